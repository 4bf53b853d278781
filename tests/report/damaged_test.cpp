// SPDX-License-Identifier: GPL-3.0-or-later
// Directories put together byte by byte: damaged files that must become
// warnings of their sessions, files copied from DOS, and the selection
// options with their exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "datafiles/datafiles.h"
#include "report/analysis.h"
#include "report/directory.h"
#include "report/json.h"
#include "report_files.h"

using datafiles::SetupLayout;
using datafiles::SetupValues;
using datafiles::WriteSetupFile;

namespace {

using nlohmann::json;
using reporttest::Line;
using reporttest::Record;
using reporttest::Report;

class DamagedDirectory : public ::testing::Test {
 protected:
  testenv::TempDir dir;
  std::string data = dir / "data";

  void SetUp() override {
    std::filesystem::create_directory(data);
    std::string table;
    // 1: a good set, an unreadable line, a good set.
    table += Record("CL000001.001", "M\x9aLLER", "000001", "01-10-1990", 3, 7);
    Put("cl000001.001", Line(1, 1, 2, 2, 5, 25) + "garbage here\r\n" + Line(1, 2, 0, 2, 5, 25));
    // 2: its trial file is missing.
    table += Record("PC000002.001", "M\x9aLLER", "000002", "01-11-1990", 3, 0, "");
    // 3: correct calls that no set scored.
    table += Record("TL000003.002", "ZOE", "000003", "02-01-1990", 1, 17);
    Put("TL000003.002", Line(3, 1, 1, 1, 5, 25) + Line(3, 2, 1, 2, 1, 501));
    // 4: psychokinesis with a sum larger than its flips, and no line end at the end.
    table += Record("KN000004.002", "ZOE", "000004", "02-02-1990", 3, 1);
    Put("KN000004.002", Line(4, 1, 3, 3, 1, 5) + Line(4, 2, 9, 9, -1, 5) + " 4  3 -1 -1 -1  5 ");
    // 5: a date no calendar has.
    table += Record("CL000005.002", "ZOE", "000050", "13-45-1990", 1, 5);
    Put("CL000005.002", Line(5, 1, 0, 0, 5, 25));
    // 6: a record with no file name.
    table += std::string(202, '\0');
    // 7 and 8: the same file name; the later session overwrote the files.
    table += Record("CL000007.002", "ZOE", "000007", "03-01-1990", 1, 5);
    table += Record("CL000007.002", "ZOE", "000007", "03-02-1990", 1, 6);
    Put("CL000007.002", Line(7, 1, 1, 1, 5, 25));
    // A partial record at the end of the table.
    table += std::string(40, 'x');
    Put("vtrecord.tbl", table);
  }

  void Put(const std::string& name, const std::string& bytes) { testenv::WriteFile(data + "/" + name, bytes); }

  json Sessions() {
    const auto run = Report({"--format", "json", "--trials", data});
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }

  static std::string Warnings(const json& session) { return session["warnings"].dump(); }
};

TEST_F(DamagedDirectory, EachProblemIsAWarningOfItsSession) {
  const json doc = Sessions();
  const json& s = doc["sessions"];
  ASSERT_EQ(s.size(), 7u);  // the nameless record is left out

  EXPECT_EQ(s[0]["subject"], "M\u00dcLLER");  // CP437 0x9A shown as UTF-8
  EXPECT_EQ(s[0]["n"], 50);
  EXPECT_EQ(s[0]["hits"], 12);
  EXPECT_NE(Warnings(s[0]).find("trial line 2 does not read as six numbers"), std::string::npos) << Warnings(s[0]);
  EXPECT_NE(Warnings(s[0]).find("no raw data to tell"), std::string::npos) << Warnings(s[0]);

  EXPECT_EQ(s[1]["n"], 0);
  EXPECT_TRUE(s[1]["p_exact"].is_null());
  EXPECT_TRUE(s[1]["ci95"].is_null());
  EXPECT_EQ(s[1]["warnings"], json::array({"trial data file PC000002.001: it is missing"}));

  EXPECT_EQ(s[2]["warnings"],
            json::array({"set 2 does not end in 5 and 25 as a set of cards does; left out",
                         "the record's correct calls (17) disagree with the trial file (sets scored 6)"}));
  EXPECT_EQ(s[2]["n"], 25);

  EXPECT_EQ(s[3]["n"], 10);
  EXPECT_EQ(s[3]["hits"], 4 + 3);  // trial 1: 4 of 5 up, aimed HIGH; trial 3: 3 of 5 down, aimed LOW
  EXPECT_EQ(s[3]["trials_matched"], 2);
  EXPECT_NE(Warnings(s[3]).find("trial 2 does not hold a trial sum"), std::string::npos) << Warnings(s[3]);
  EXPECT_NE(Warnings(s[3]).find("correct calls (1) disagree"), std::string::npos) << Warnings(s[3]);

  EXPECT_TRUE(s[4]["date"].is_null());
  EXPECT_EQ(s[4]["warnings"], json::array({"the record's session number 000050 is not the one in its file name",
                                           "the record's date \"13-45-1990\" cannot be read"}));
  EXPECT_EQ(s[4]["session"], 50);

  EXPECT_EQ(s[5]["n"], 0);
  EXPECT_NE(Warnings(s[5]).find("overwritten by the session of record 8"), std::string::npos) << Warnings(s[5]);
  EXPECT_EQ(s[6]["hits"], 6);
  EXPECT_TRUE(s[6]["warnings"].empty()) << Warnings(s[6]);

  const std::string top = doc["warnings"].dump();
  EXPECT_NE(top.find("record 6 names no session"), std::string::npos) << top;
  EXPECT_NE(top.find("not a whole number of 202-byte records"), std::string::npos) << top;
}

TEST_F(DamagedDirectory, FifoOrDirectoryInPlaceOfAFileIsAWarningNotAWait) {
  ASSERT_EQ(mkfifo((data + "/PC000002.001").c_str(), 0644), 0);
  std::filesystem::create_directory(data + "/TL000003.002.dir");
  std::filesystem::remove(data + "/TL000003.002");
  std::filesystem::rename(data + "/TL000003.002.dir", data + "/TL000003.002");
  const json s = Sessions()["sessions"];
  EXPECT_EQ(s[1]["warnings"], json::array({"trial data file PC000002.001: it is not a regular file"}));
  EXPECT_EQ(s[2]["warnings"], json::array({"trial data file TL000003.002: it is not a regular file"}));
}

TEST_F(DamagedDirectory, EveryFormatListsTheWarnings) {
  const auto text = Report({data});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("! trial data file PC000002.001: it is missing"), std::string::npos) << text.out;
  const std::string out = dir / "out";
  EXPECT_EQ(Report({"--format", "csv", "--out", out, data}).status, 0);
  const auto rows = reporttest::CsvRecords(testenv::ReadFile(out + "/sessions.csv"));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_NE(rows[1].at("warnings").find("it is missing"), std::string::npos);
  EXPECT_EQ(rows[1].at("p_exact"), "");
  EXPECT_EQ(rows[0].at("subject"), "M\u00dcLLER");
  if (!reporttest::HaveJsonSchema()) GTEST_SKIP() << "python3 jsonschema not available";
  testenv::WriteFile(out + "/report.json", Sessions().dump());
  EXPECT_EQ(reporttest::SchemaProblems(out + "/report.json", dir.path()), "");
}

TEST_F(DamagedDirectory, SelectionOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {{"--subject", "001"}, {"CL000001.001", "PC000002.001"}},
      {{"--test", "tl,KN"}, {"TL000003.002", "KN000004.002"}},
      {{"--test", "CL", "--test", "PC"},
       {"CL000001.001", "PC000002.001", "CL000005.002", "CL000007.002", "CL000007.002"}},
      {{"--from", "02-01-1990", "--to", "1990-02-28"}, {"TL000003.002", "KN000004.002"}},
      {{"--from", "1990-03-02"}, {"CL000007.002"}},
      {{"--to", "01-10-1990"}, {"CL000001.001"}},
      {{"--subject", "003"}, {}},
  };
  for (const Case& c : cases) {
    // The directory right after the options: --test takes one value each time.
    std::vector<std::string> args = {"--format", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(data);
    const auto run = Report(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    std::vector<std::string> files;
    for (const auto& s : doc["sessions"]) files.push_back(s["file"]);
    EXPECT_EQ(files, c.files) << testing::PrintToString(c.args);
  }
  EXPECT_NE(Report({"--subject", "003", data}).out.find("No session matches the selection."), std::string::npos);
  // Subject 002's card sessions outside the dates count as left out; the one
  // without a readable date too.
  const json doc = json::parse(Report({"--from", "1990-03-02", "--format", "json", data}).out);
  ASSERT_EQ(doc["subjects"].size(), 1u);
  EXPECT_EQ(doc["subjects"][0]["code"], "002");
  EXPECT_EQ(doc["subjects"][0]["test"], "CL");
  EXPECT_EQ(doc["subjects"][0]["left_out"], 2);
  EXPECT_EQ(doc["filters"]["from"], "1990-03-02");
}

// The document written one session at a time is, byte for byte, the dump
// of the whole document, with and without trials and raw data, and with no
// session selected.
TEST_F(DamagedDirectory, TheStreamedJsonIsTheDumpOfTheWholeDocument) {
  struct Case {
    std::vector<std::string> tests;
    bool trials, raw;
  };
  for (const Case& c :
       {Case{{}, false, false}, Case{{}, true, false}, Case{{}, true, true}, Case{{"BL"}, true, false}}) {
    report::Selection selection;
    selection.tests = c.tests;
    pc::TextResult<report::DirectoryData> read =
        report::ReadDataDirectory(data + "/", selection, {.allRaw = c.raw, .progress = {}});
    ASSERT_TRUE(read) << read.error();
    const report::Report analysed = report::Analyse(std::move(*read), selection);
    const report::JsonOptions options{.trials = c.trials, .raw = c.raw, .created = "2027-01-01T00:00:00Z"};
    std::ostringstream streamed;
    report::WriteReportJson(analysed, options, streamed);
    EXPECT_EQ(streamed.str(),
              report::ReportJson(analysed, options).dump(1, '\t', false, json::error_handler_t::replace) + "\n")
        << c.trials << c.raw << c.tests.size();
    EXPECT_EQ(json::parse(streamed.str())["sessions"].size(), c.tests.empty() ? 7u : 0u);
  }
}

TEST_F(DamagedDirectory, UsageErrorsAndErrorsHaveTheirStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--test", "XX"}, 2, "unknown test 'XX'"},
      {{"--from", "02-30-1990"}, 2, "not a date"},
      {{"--from", "1990-05-01", "--to", "1990-04-01"}, 2, "--from is after --to"},
      {{"--format", "csv", "--trials"}, 2, "give --out DIR"},
      {{"--format", "pdf"}, 2, "pdf"},
      {{"--format", "csv", "--png"}, 2, "--png draws the plots of --format html"},
      {{"--colour"}, 2, "--colour"},
      {{"/nonexistent/dir"}, 1, "cannot open the directory /nonexistent/dir"},
      {{"."}, 1, "no VSPSETUP.TBL or VTRECORD.TBL"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (args.size() != 1 || args[0][0] == '-') args.push_back(data);
    const auto run = Report(args);
    EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const auto help = Report({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.err.find("Beta(20,80) for cards"), std::string::npos);
  const auto version = Report({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.err.find("vspreport 3."), std::string::npos) << version.err;
}

TEST_F(DamagedDirectory, ProgramDirectoryWithADosDrivePathIsAClearError) {
  SetupValues setup;
  setup.dataPath = "C:\\VESPRAN\\DATA\\";
  ASSERT_EQ(WriteSetupFile(dir / "VSPSETUP.TBL", setup, SetupLayout::kPrintZones), pc::kNoError);
  const auto run = Report({dir.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("a DOS drive; give the data directory itself"), std::string::npos) << run.err;
  // The same setup file in a directory that holds the tables itself.
  ASSERT_EQ(WriteSetupFile(data + "/VSPSETUP.TBL", setup, SetupLayout::kCompact), pc::kNoError);
  const auto here = Report({"--format", "csv", data});
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(reporttest::CsvRecords(here.out).size(), 7u);
}

// A new installation: the setup file names a data directory that holds no
// sessions yet. That is a report of no sessions, not an error; a data
// directory that does not exist is one.
TEST_F(DamagedDirectory, NewInstallationWithoutSessionsReportsNone) {
  const std::string program = dir / "program";
  std::filesystem::create_directories(program + "/DATABASE");
  SetupValues setup;
  setup.dataPath = "DATABASE\\";
  ASSERT_EQ(WriteSetupFile(program + "/VSPSETUP.TBL", setup, SetupLayout::kPrintZones), pc::kNoError);
  const auto empty = Report({program});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.out.find("0 sessions"), std::string::npos) << empty.out;
  const auto asJson = Report({"--format", "json", program});
  EXPECT_EQ(asJson.status, 0) << asJson.err;
  EXPECT_TRUE(nlohmann::json::parse(asJson.out)["sessions"].empty());
  std::filesystem::remove(program + "/DATABASE");
  const auto missing = Report({program});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("DATABASE/ named by"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
}

}  // namespace
