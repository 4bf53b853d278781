// SPDX-License-Identifier: GPL-3.0-or-later
// The journal in the report: --verify's listing and exit status, and each
// session's journal facts in the text, CSV and JSON reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "journal/journal_fixture.h"
#include "report_files.h"

namespace {

using reporttest::Report;

class JournalReport : public jfix::Journalled {
 protected:
  void SetUp() override {
    jfix::Journalled::SetUp();
    RunKinesis(2, 2);                                                           // session 42: completed
    RunKinesis(4, 1, rnd::SourceChoice{rnd::SourceChoice::Kind::kSystem, ""});  // session 43: stopped after trial 1
    std::string dosRecord = DataFile("VTRECORD.TBL").substr(0, 202);            // a record the DOS program wrote
    dosRecord.replace(0, 12, "CL000007.001");
    dosRecord.replace(37, 6, "000007");
    testenv::WriteFile(settings.dataPath + "VTRECORD.TBL", DataFile("VTRECORD.TBL") + dosRecord);
  }
};

TEST_F(JournalReport, VerifyListsFindingsAndFailsOnlyOnTamperingOrDamage) {
  const reporttest::Run clean = Report({"--verify", data});
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  // The station's public key, as its configuration directory publishes it.
  const std::string published = testenv::ReadFile(dir.station() + "/vespran/station.pub");
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(clean.out,
            "Station key " + published.substr(0, 64) + " (" + host + "), announced in line 1, signed 5 entries\n" +
                "KN000043.007: stopped (Esc after trial 1), 1 of 4 trials\n"
                "CL000007.001: record 3 has no journal entry (recorded before the journal, or by another program)\n"
                "Verification of " +
                settings.dataPath + ": no tampering or damage found.\n");

  const std::string trial = DataFile("KN000042.007");
  testenv::WriteFile(settings.dataPath + "KN000042.007", trial.substr(0, trial.size() - 3) + "9 \r\n");
  const reporttest::Run changed = Report({"--verify", data});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.out.find("KN000042.007: DAMAGED: KN000042.007 was changed after its session closed\n"),
            std::string::npos)
      << changed.out;
  EXPECT_NE(changed.out.find(": 1 finding of tampering or damage.\n"), std::string::npos) << changed.out;
  testenv::WriteFile(settings.dataPath + "KN000042.007", trial);

  const std::vector<std::string> lines = JournalLines();
  testenv::WriteFile(JournalPath(), lines[0] + "\n" + lines[2] + "\n" + lines[3] + "\n");
  const reporttest::Run cut = Report({"--verify", data});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("VTJOURNL.LOG: DAMAGED: line 2 does not follow the line before it"), std::string::npos)
      << cut.out;
}

TEST_F(JournalReport, EverySessionShowsWhetherItIsJournalledPlannedAgainstDoneAndHowItEnded) {
  const reporttest::Run text = Report({data});
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* line : {"        journal: classic source, 2 planned, 2 done, completed\n",
                           "        journal: system source, 4 planned, 1 done, stopped (Esc after trial 1)\n",
                           "        journal: no entry\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;

  const reporttest::Run csv = Report({"--format", "csv", data});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = reporttest::ParseCsv(csv.out);
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::string> header(rows[0].end() - 6, rows[0].end());
  EXPECT_EQ(header, (std::vector<std::string>{"journalled", "source", "journal_planned", "journal_done", "ended",
                                              "ended_detail"}));
  const std::vector<std::vector<std::string>> expected = {{"yes", "classic", "2", "2", "completed", ""},
                                                          {"yes", "system", "4", "1", "stopped", "Esc after trial 1"},
                                                          {"no", "", "", "", "", ""}};
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(std::vector<std::string>(rows[k + 1].end() - 6, rows[k + 1].end()), expected[k]) << k;

  const std::string out = dir / "out";
  const reporttest::Run json = Report({"--format", "json", "--out", out, data});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json doc = nlohmann::json::parse(testenv::ReadFile(out + "/report.json"));
  EXPECT_EQ(doc["sessions"][0]["journal"],
            nlohmann::json::parse(R"({"journalled":true,"source":"classic","planned":2,"done":2,)"
                                  R"("ended":"completed","detail":""})"));
  EXPECT_EQ(doc["sessions"][1]["journal"]["ended"], "stopped");
  EXPECT_EQ(doc["sessions"][2]["journal"],
            nlohmann::json::parse(R"({"journalled":false,"source":null,"planned":null,"done":null,)"
                                  R"("ended":null,"detail":null})"));

  const std::string html = dir / "html";
  ASSERT_EQ(Report({"--format", "html", "--out", html, data}).status, 0);
  const std::pair<const char*, const char*> pages[] = {
      {"session-1-kn000042-007", "classic source, 2 planned, 2 done, completed"},
      {"session-2-kn000043-007", "system source, 4 planned, 1 done, stopped (Esc after trial 1)"},
      {"session-3-cl000007-001", "no entry"}};
  for (const auto& [page, journal] : pages) {
    const std::string pageText = testenv::ReadFile(html + "/sessions/" + page + ".html");
    EXPECT_NE(pageText.find(std::string("<th scope=\"row\">Journal</th><td>") + journal + "</td>"), std::string::npos)
        << page;
  }

  if (!reporttest::HaveJsonSchema()) GTEST_SKIP() << "python3 jsonschema not available";
  EXPECT_EQ(reporttest::SchemaProblems(out + "/report.json", dir.path()), "");
}

// --head prints the anchor; --verify --anchor finds the journal without
// that entry; --trust refuses a key not in the file and takes the station's
// own station.pub.
TEST_F(JournalReport, TheHeadIsAnchoredAndKeysAreTrustedFromTheCommandLine) {
  const reporttest::Run head = Report({"--head", data});
  ASSERT_EQ(head.status, 0) << head.err;
  const std::vector<std::string> lines = JournalLines();
  const nlohmann::json last = nlohmann::json::parse(lines.back());
  EXPECT_EQ(head.out, Sha256Of(lines.back()) + " " + last["sig"].get<std::string>() + " " +
                          last["key"].get<std::string>() + "\n");
  const std::string hash = head.out.substr(0, 64);
  EXPECT_EQ(Report({"--verify", "--anchor", hash, data}).status, 0);

  const std::string published = dir.station() + "/vespran/station.pub";
  EXPECT_EQ(Report({"--verify", "--trust", published, data}).status, 0);
  testenv::WriteFile(dir / "others.pub", "# another station\n" + std::string(64, 'a') + " elsewhere\n");
  const reporttest::Run foreign = Report({"--verify", "--trust", dir / "others.pub", data});
  EXPECT_EQ(foreign.status, 1);
  EXPECT_NE(foreign.out.find("VTJOURNL.LOG: DAMAGED: line 1 is signed by station key "), std::string::npos)
      << foreign.out;
  EXPECT_EQ(Report({"--verify", "--trust", dir / "others.pub", "--trust", published, data}).status, 0);

  testenv::WriteFile(JournalPath(),
                     testenv::ReadFile(JournalPath()).substr(0, JournalText().size() - 1 - lines.back().size()));
  const reporttest::Run cut = Report({"--verify", "--anchor", hash, data});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("VTJOURNL.LOG: DAMAGED: holds no entry " + hash + " (the anchor)"), std::string::npos)
      << cut.out;

  struct Case {
    std::vector<std::string> args;
    std::string err;
  } usage[] = {
      {{"--anchor", hash, data}, "--trust and --anchor go with --verify"},
      {{"--verify", "--anchor", "abc", data}, "--anchor: 'abc' is not a SHA-256 (64 hex digits)"},
      {{"--head", "--verify", data}, "--head and --verify are two runs"},
  };
  for (const Case& c : usage) {
    const reporttest::Run run = Report(c.args);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  testenv::WriteFile(dir / "bad.pub", "not a key\n");
  const reporttest::Run bad = Report({"--verify", "--trust", dir / "bad.pub", data});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "vspreport: --trust: " + dir / "bad.pub" + ": line 1 is not a public key (64 hex digits)\n");
}

// A link planted in --out under an output's name, pointing into the data
// directory, was written through (VTRECORD.TBL overwritten with CSV): now
// every format refuses it and the target stays as it was.
TEST_F(JournalReport, OutputsAreNeverWrittenThroughALink) {
  const std::string records = DataFile("VTRECORD.TBL");
  // A subject's plot, by the name the HTML report gives it.
  ASSERT_EQ(Report({"--format", "html", "--out", dir / "probe", data}).status, 0);
  std::string subjectPlot;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "probe/subjects"))
    if (entry.path().extension() == ".svg") subjectPlot = "subjects/" + entry.path().filename().string();
  ASSERT_FALSE(subjectPlot.empty());
  struct Case {
    std::vector<std::string> args;
    std::string linked;
  } cases[] = {
      {{"--format", "csv", "--trials", "--raw"}, "sessions.csv"},
      {{"--format", "csv", "--trials", "--raw"}, "raw.csv"},
      {{"--format", "text"}, "report.txt"},
      {{"--format", "json"}, "report.json"},
      {{"--format", "html"}, "index.html"},
      {{"--format", "html"}, "report.css"},
      {{"--format", "html"}, "sessions"},
      {{"--format", "html", "--png"}, "sessions/session-1-kn000042-007.png"},
      {{"--format", "html"}, subjectPlot},
      {{"--format", "psych-ds", "--raw"}, "dataset_description.json"},
      {{"--format", "psych-ds", "--raw"}, "data"},
  };
  int k = 0;
  for (Case& c : cases) {
    const std::string out = dir / ("out" + std::to_string(++k));
    std::filesystem::create_directories(std::filesystem::path(out + "/" + c.linked).parent_path());
    const bool directory = c.linked == "sessions" || c.linked == "data";
    std::filesystem::create_symlink(directory ? data : settings.dataPath + "VTRECORD.TBL", out + "/" + c.linked);
    c.args.insert(c.args.end(), {"--out", out, data});
    const reporttest::Run run = Report(c.args);
    EXPECT_EQ(run.status, 1) << c.linked << run.err;
    EXPECT_NE(run.err.find(out + "/" + c.linked + ": is a symbolic link and is not written through"), std::string::npos)
        << run.err;
    EXPECT_EQ(DataFile("VTRECORD.TBL"), records) << c.linked;
  }
}

}  // namespace
