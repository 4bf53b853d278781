// SPDX-License-Identifier: GPL-3.0-or-later
// The page set of the HTML report, its links, its escaping and its structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "fixture.h"
#include "report/html.h"
#include "report/html_text.h"
#include "report/json.h"
#include "support/testenv.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Write(const report::Report& r, const fs::path& out, std::string& error, report::HtmlOptions options = {}) {
  options.created = fixture::kCreated;
  const pc::TextResult<> written = report::WriteHtmlReport(r, out, options);
  error = written.error();
  return written.ok();
}

std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
  }
  return files;
}

class HtmlReport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Write(fixture::Report(), out_, error)) << error;
  }
  std::string Page(const std::string& name) const { return Read(out_ / name); }

  testenv::TempDir dir_;
  fs::path out_ = fs::path(dir_.path()) / "report out";
};

TEST_F(HtmlReport, WritesOnePageAndPlotPerSubjectAndSessionUnderNamesOfItsOwn) {
  std::set<std::string> expected = {"index.html", "report.css"};
  for (const char* page :
       {"subjects/subject-1-a-b-cl", "subjects/subject-2-a-b-cl", "subjects/subject-3-007-kn",
        "subjects/subject-4-tbl-bl", "sessions/session-1-cl000003-a-b", "sessions/session-2-cl000001-a-b",
        "sessions/session-3-cl000001-a-b", "sessions/session-4-kn000005-007", "sessions/session-5-bl000006-tbl"}) {
    for (const char* extension : {".html", ".svg"}) expected.insert(std::string(page) + extension);
  }
  // The charts of each subject and test, and of each test overall.
  for (const char* group : {"subjects/subject-1-a-b-cl", "subjects/subject-2-a-b-cl", "subjects/subject-3-007-kn",
                            "subjects/subject-4-tbl-bl", "overall-1-cl"})
    for (const char* chart : {"-forest.svg", "-funnel.svg", "-robustness.svg", "-histogram.svg"})
      expected.insert(std::string(group) + chart);
  EXPECT_EQ(FilesUnder(out_), expected);
}

TEST(HtmlReportPng, WithPngEachPlotIsDrawnAsPngTooAndLinked) {
  testenv::TempDir dir;
  std::string error;
  ASSERT_TRUE(Write(fixture::Report(), dir / "out", error, {.png = true, .progress = {}, .created = {}})) << error;
  size_t pngs = 0;
  for (const std::string& name : FilesUnder(dir / "out")) pngs += fs::path(name).extension() == ".png";
  EXPECT_EQ(pngs, 9u);
  EXPECT_NE(Read(dir / "out/sessions/session-1-cl000003-a-b.html").find("href=\"session-1-cl000003-a-b.png\">PNG</a>"),
            std::string::npos);
}

// The pages and the JSON document read the same typed report: each
// session's row of its subject's page shows the figures its JSON object
// holds, written as the pages write figures.
TEST_F(HtmlReport, SessionRowsShowTheFiguresOfTheJsonDocument) {
  const report::Report r = fixture::Report();
  for (const auto& [subject, page] :
       {std::pair{0, "subjects/subject-1-a-b-cl.html"}, std::pair{2, "subjects/subject-3-007-kn.html"},
        std::pair{3, "subjects/subject-4-tbl-bl.html"}}) {
    const std::string html = Page(page);
    for (const size_t i : r.subjects[subject].sessions) {
      const json s = report::SessionJson(r, i, {});
      const auto cell = [](const json& value, report::Figure figure) {
        return "<td class=\"num\">" +
               (value.is_null() ? "\xE2\x80\x93" : report::FormatFigure(value.get<double>(), figure)) + "</td>";
      };
      const std::string cells = cell(s["n"], report::Figure::kCount) + cell(s["hits"], report::Figure::kCount) +
                                cell(s["p_exact"], report::Figure::kProbability) +
                                cell(s["p_holm"], report::Figure::kProbability) +
                                cell(s["z"], report::Figure::kDecimal);
      EXPECT_NE(html.find(cells), std::string::npos) << page << ": " << cells;
    }
  }
  // The baseline run's one-sided p is none in both.
  EXPECT_TRUE(report::SessionJson(r, 4, {})["p_exact"].is_null());
  EXPECT_NE(Page("subjects/subject-4-tbl-bl.html").find("<td class=\"num\">\xE2\x80\x93</td>"), std::string::npos);
}

TEST_F(HtmlReport, EveryLinkAndImageLeadsToAFileOfTheReport) {
  const std::regex reference("(href|src)=\"([^\"]*)\"");
  int references = 0;
  for (const std::string& name : FilesUnder(out_)) {
    if (fs::path(name).extension() != ".html") continue;
    const std::string page = Page(name);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[2];
      const fs::path resolved = fs::weakly_canonical(out_ / fs::path(name).parent_path() / target);
      EXPECT_TRUE(fs::is_regular_file(resolved)) << name << ": " << target;
      EXPECT_EQ(resolved.string().rfind(fs::weakly_canonical(out_).string(), 0), 0u) << name << ": " << target;
      ++references;
    }
  }
  EXPECT_GT(references, 40);
}

TEST_F(HtmlReport, TextFromTheDataIsEscapedOnEveryPage) {
  for (const char* name : {"index.html", "subjects/subject-1-a-b-cl.html", "sessions/session-1-cl000003-a-b.html"}) {
    const std::string page = Page(name);
    EXPECT_NE(page.find(fixture::kHostileNameEscaped), std::string::npos) << name;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << name;
    EXPECT_EQ(page.find("<script"), std::string::npos) << name;
    EXPECT_NE(page.find("/data/&lt;dir&gt;"), std::string::npos) << name;
  }
  const std::string session = Page("sessions/session-1-cl000003-a-b.html");
  EXPECT_NE(session.find("calm &lt;/dd&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(session.find("tired &amp; &quot;done&quot;"), std::string::npos);
  EXPECT_NE(session.find("<li>set 2 cut short &amp; counted as 25 &lt;cards&gt;</li>"), std::string::npos);
  EXPECT_NE(Page("index.html").find("Zo\xC3\xAB \xC3\x9Cnal \xE2\x98\xBA"), std::string::npos);
}

// A text with markup and a javascript: link in every field a data file or
// the command line sets: no page and no plot carries it as markup, each is
// shown as text somewhere, and the pages stay balanced HTML without scripts.
TEST(HtmlReportHostile, EveryTextFromTheDataOrTheCommandLineIsEscapedOnEveryPage) {
  testenv::TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";
  const fixture::HostileFixture hostile = fixture::HostileReport();
  std::string error;
  ASSERT_TRUE(Write(hostile.report, out, error)) << error;
  std::map<std::string, std::string> pages;  // the pages and the SVG plots
  for (const std::string& name : FilesUnder(out)) {
    const std::string extension = fs::path(name).extension().string();
    if (extension == ".html" || extension == ".svg") pages[name] = Read(out / name);
  }
  // The index and a page per subject and per session, beside their plots and charts.
  ASSERT_EQ(std::count_if(pages.begin(), pages.end(),
                          [](const auto& page) { return fs::path(page.first).extension() == ".html"; }),
            1 + 4 + 6);
  const std::regex scriptTarget("(href|src)\\s*=\\s*[\"']?\\s*javascript:", std::regex::icase);
  for (const auto& [name, page] : pages) {
    EXPECT_FALSE(std::regex_search(page, scriptTarget)) << name;
    if (fs::path(name).extension() == ".html") {
      EXPECT_NE(page.find(fixture::HostileEscaped("directory")), std::string::npos) << name;
    }
  }
  const std::set<std::string> fields(hostile.marks.begin(), hostile.marks.end());
  // The directory, the filter and its warning; code and name of each
  // subject and of the one left out; eight texts of each listed session, ten
  // of the sixth (its code and test code too); a stopped session's detail in
  // each of the four subjects and one overall.
  ASSERT_EQ(fields.size(), 3u + 5 * 2 + 5 * 8 + 10 + 5);
  for (const std::string& field : fields) {
    bool shown = false;
    for (const auto& [name, page] : pages) {
      EXPECT_EQ(page.find(fixture::Hostile(field)), std::string::npos) << field << " unescaped in " << name;
      shown |= page.find(fixture::HostileEscaped(field)) != std::string::npos;
    }
    EXPECT_TRUE(shown) << field << " is on no page";
  }
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string command = "python3 '" VESP_SOURCE_DIR "/tests/report_html/check_report.py' '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(HtmlReport, TheIndexListsSubjectsTheirPooledResultsAndLinks) {
  const std::string index = Page("index.html");
  for (const char* text :
       {"href=\"subjects/subject-1-a-b-cl.html\"", "href=\"subjects/subject-3-007-kn.html\"",
        "href=\"subjects/subject-4-tbl-bl.html\"", "<td class=\"num\">75</td>", "<td class=\"num\">19</td>",
        "<td class=\"num\">0.0668</td>", "VTSUBJCT.TBL: record 4 is cut short",
        "on 2026-03-03T08:00:00Z from /data/&lt;dir&gt;.", "Beta(20,80) for cards", "All subjects together"}) {
    EXPECT_NE(index.find(text), std::string::npos) << text;
  }
}

TEST_F(HtmlReport, ASubjectPageListsItsSessionsInDateOrderUnderItsPlot) {
  const std::string page = Page("subjects/subject-1-a-b-cl.html");
  const size_t plot = page.find("<figure>\n<svg ");
  const size_t first = page.find("href=\"../sessions/session-2-cl000001-a-b.html\"");
  const size_t second = page.find("href=\"../sessions/session-1-cl000003-a-b.html\"");
  ASSERT_NE(plot, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(plot, first);
  EXPECT_LT(first, second);
  EXPECT_EQ(page.find("session-3-cl000001-a-b"), std::string::npos);  // the other subject's
  EXPECT_NE(page.find("href=\"subject-1-a-b-cl.svg\">SVG</a>"), std::string::npos);
  EXPECT_EQ(page.find(".png"), std::string::npos);
}

TEST_F(HtmlReport, ASessionPageLinksTheSubjectsEarlierAndLaterSessions) {
  const std::string earlier = Page("sessions/session-2-cl000001-a-b.html");  // 2026-03-01
  const std::string later = Page("sessions/session-1-cl000003-a-b.html");    // 2026-03-02
  EXPECT_NE(earlier.find("href=\"session-1-cl000003-a-b.html\">later session"), std::string::npos);
  EXPECT_EQ(earlier.find("earlier session"), std::string::npos);
  EXPECT_NE(later.find("href=\"session-2-cl000001-a-b.html\">\xE2\x80\xB9 earlier session"), std::string::npos);
  EXPECT_EQ(later.find("later session"), std::string::npos);
  const std::string alone = Page("sessions/session-3-cl000001-a-b.html");
  EXPECT_EQ(alone.find("earlier session"), std::string::npos);
  EXPECT_EQ(alone.find("later session"), std::string::npos);
}

TEST_F(HtmlReport, ASessionPageHasDetailsResultsNotesPlotAndTrials) {
  const std::string pk = Page("sessions/session-4-kn000005-007.html");
  for (const char* text :
       {"<th scope=\"col\">HIGH aim</th>", "<th scope=\"col\">LOW aim</th>", "Trials whose result matched",
        "<figure>\n<svg ", ">HIGH aim</text>", "href=\"../subjects/subject-3-007-kn.html\"", "<td>HIGH</td>",
        "<td>LOW</td>", "Before the session", "<p>None.</p>"}) {
    EXPECT_NE(pk.find(text), std::string::npos) << text;
  }
  const std::string trials = pk.substr(pk.find("<table class=\"trials\">"));
  int rows = 0;
  for (size_t at = trials.find("<tr><td"); at != std::string::npos; at = trials.find("<tr><td", at + 1)) ++rows;
  EXPECT_EQ(rows, 3);
  EXPECT_NE(Page("sessions/session-5-bl000006-tbl.html").find("Spread of the trials"), std::string::npos);
  EXPECT_EQ(pk.find("Spread of the trials"), std::string::npos);
}

TEST_F(HtmlReport, PagesAreBalancedHtml5AndPlotsAreSvgDocuments) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string command = "python3 '" VESP_SOURCE_DIR "/tests/report_html/check_report.py' '" + out_.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(HtmlReport, OpensInHeadlessChromiumWithItsTablesAndPlot) {
  const std::string command = "bash '" VESP_SOURCE_DIR "/tests/report_html/open_in_browser.sh' '" + out_.string() +
                              "' sessions/session-4-kn000005-007.html 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  if (output.rfind("SKIP", 0) == 0) GTEST_SKIP() << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("PASS"), std::string::npos) << output;
}

TEST(HtmlReportFailure, AnOutputDirectoryThatCannotBeMadeIsAnError) {
  testenv::TempDir dir;
  testenv::WriteFile(dir / "file", "x");
  std::string error;
  EXPECT_FALSE(Write(fixture::Report(), dir / "file/report", error));
  EXPECT_NE(error.find("file/report"), std::string::npos) << error;
}

TEST(HtmlReportProgress, CountsEveryPageOnceInOrder) {
  testenv::TempDir dir;
  std::vector<std::pair<size_t, size_t>> calls;
  std::string error;
  const report::HtmlOptions options{.progress = [&](size_t done, size_t total) { calls.emplace_back(done, total); },
                                    .created = {}};
  ASSERT_TRUE(Write(fixture::Report(), dir / "out", error, options)) << error;
  ASSERT_EQ(calls.size(), 9u);  // four subjects, five sessions
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], std::make_pair(i + 1, size_t{9}));
}

TEST(HtmlReportTrials, HalfHitDeviationsOfOddFlipCountsAreShownAsTheyAre) {
  testenv::TempDir dir;
  report::Report doc = fixture::Report();
  doc.sessions[3].trials = {{.trial = 1, .target = 1, .deviation = 3.5, .running = 3.5, .flips = 501, .hits = 254},
                            {.trial = 2, .target = -1, .deviation = -0.5, .running = -0.5, .flips = 501, .hits = 250}};
  std::string error;
  ASSERT_TRUE(Write(doc, dir / "out", error)) << error;
  const std::string page = Read(dir / "out/sessions/session-4-kn000005-007.html");
  EXPECT_NE(page.find("<tr><td class=\"num\">1</td><td>HIGH</td><td class=\"num\">3.5</td><td class=\"num\">3.5</td>"
                      "<td class=\"num\">501</td><td class=\"num\">254</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<td>LOW</td><td class=\"num\">-0.5</td>"), std::string::npos);
}

TEST(HtmlReportUnlisted, ASessionOfNoListedSubjectIsListedOnTheIndex) {
  testenv::TempDir dir;
  report::Report doc = fixture::Report();
  doc.subjects.erase(doc.subjects.begin() + 2);  // Kim's psychokinesis
  std::string error;
  ASSERT_TRUE(Write(doc, dir / "out", error)) << error;
  const std::string index = Read(dir / "out/index.html");
  const size_t heading = index.find("<h2>Sessions of no listed subject</h2>");
  ASSERT_NE(heading, std::string::npos);
  EXPECT_NE(index.find("href=\"sessions/session-4-kn000005-007.html\"", heading), std::string::npos);
  EXPECT_EQ(index.find("href=\"sessions/session-1-cl000003-a-b.html\""), std::string::npos);
  const std::string page = Read(dir / "out/sessions/session-4-kn000005-007.html");
  EXPECT_EQ(page.find("../subjects/"), std::string::npos);
}

TEST(HtmlReportEmpty, ADocumentWithoutSessionsGivesAnIndexOnly) {
  testenv::TempDir dir;
  report::Report doc = fixture::Report();
  doc.sessions.clear();
  doc.subjects.clear();
  doc.overall.clear();
  std::string error;
  ASSERT_TRUE(Write(doc, dir / "out", error)) << error;
  EXPECT_EQ(FilesUnder(dir / "out"), (std::set<std::string>{"index.html", "report.css"}));
  EXPECT_NE(Read(dir / "out/index.html").find("Sessions: 0."), std::string::npos);
}

}  // namespace
