// SPDX-License-Identifier: GPL-3.0-or-later
#include "ready/ready.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ready/session_fixture.h"
#include "scrwind/scrwind.h"

using testenv::Row;

namespace {

class Ready : public fixture::Session {};

// ---- Preparation screens ---------------------------------------------------

struct OpeningCase {
  bool (*screen)(const Palette&, ::Session&);
  const char* line1;
  const char* line3;
};

const OpeningCase kOpenings[] = {
    {PrepareScreen, "PREPARE YOURSELF! -- Take a deep breath and focus your thoughts. ",
     "To stop the test at any time, press ESC.    -- GOOD LUCK!        "},
    {ShowReminder, " --- REMINDER! --- ", "To stop test, press ESC. -- For Help press F1-Help.  "},
};

TEST_F(Ready, OpeningScreensShowTitleTextsAndClearAfterwards) {
  for (const OpeningCase& c : kOpenings) {
    session.testNumber = 7;
    pc::Color(7, 0);
    pc::Cls();
    h.keys.Then([&] {
      EXPECT_NE(Row(8).find("  Test Number 1  "), std::string::npos) << Row(8);
      EXPECT_NE(Row(9).find(c.line1), std::string::npos) << Row(9);
      EXPECT_NE(Row(11).find(c.line3), std::string::npos) << Row(11);
      EXPECT_NE(Row(14).find("  Press Any Key when you ready to begin the test.  "), std::string::npos);
      EXPECT_EQ(testenv::Fg(9, 40), testenv::kColours[kWarning].fg);
      EXPECT_EQ(testenv::Bg(14, 40), testenv::kColours[kBold].bg);
    });
    h.keys.Key("\r");
    EXPECT_TRUE(c.screen(settings.colors, session));
    EXPECT_EQ(session.testNumber, 1);
    for (int r = 8; r <= 19; ++r) EXPECT_EQ(pc::RowText(r), "") << r;
    EXPECT_EQ(pc::ScreenText(24, 1, 9), "F1 - Help");
  }
}

TEST_F(Ready, OnlyEscStopsTheSession) {
  struct Case {
    std::string key;
    int chosen;
  } cases[] = {{"\x1b", 0}, {"\r", 1}, {pc::ExtendedKey(pc::kRight), 1}, {pc::ExtendedKey(pc::kF3), 1}, {"q", 1}};
  for (const OpeningCase& screen : kOpenings) {
    for (const Case& c : cases) {
      h.keys.Key(c.key);
      EXPECT_EQ(screen.screen(settings.colors, session), c.chosen == 1) << static_cast<int>(c.key.back());
    }
  }
}

int helpCalls = 0;
std::string helpTopicSeen;
void CountHelp() {
  ++helpCalls;
  helpTopicSeen = CurrentHelpTopic();
}

TEST_F(Ready, F1ShowsHelpAndTheScreenKeepsWaiting) {
  helpCalls = 0;
  pc::SetHelpHandler(CountHelp);
  pc::ArmHelpKey(true);
  const HelpTopic topic("CLAIRVOYANCE");
  h.keys.Press(pc::kF1).Key("x");
  EXPECT_TRUE(PrepareScreen(settings.colors, session));
  EXPECT_EQ(helpCalls, 1);
  EXPECT_EQ(helpTopicSeen, "CLAIRVOYANCE");
}

// ---- Recording -------------------------------------------------------------

TEST_F(Ready, RecordSessionNumbersRecordsAndCreatesTheFiles) {
  SessionFiles files;
  ASSERT_EQ(RecordSession(settings, session, TestKind::kClairvoyance, files), 0);
  EXPECT_EQ(files.number, 42);
  EXPECT_EQ(LastSession(), 42);
  EXPECT_EQ(files.trialFileName, settings.dataPath + "CL000042.007");
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("CL000042.007", "000042", 0, ""));
  EXPECT_TRUE(std::filesystem::exists(settings.dataPath + "CL000042.007"));
  EXPECT_TRUE(std::filesystem::exists(settings.dataPath + "CR000042.007"));
  files.Close();

  SessionFiles second;
  ASSERT_EQ(RecordSession(settings, session, TestKind::kPsychokinesis, second), 0);
  EXPECT_EQ(DataFile("VTRECORD.TBL").substr(202), ExpectedRecord("KN000043.007", "000043", 0, ""));
}

TEST_F(Ready, RawDataFileOnlyForExactlyY) {
  for (const char* setting : {"y", "N", ""}) {
    SetupValues values = SetupValuesOf(settings);
    values.recordRawData = setting;
    settings = SettingsOf(values);
    SessionFiles files;
    ASSERT_EQ(RecordSession(settings, session, TestKind::kPrecognition, files), 0);
    const std::string name = "PR0000" + std::to_string(files.number) + ".007";
    EXPECT_FALSE(std::filesystem::exists(settings.dataPath + name)) << setting;
    EXPECT_FALSE(files.rawOpen);
  }
}

TEST_F(Ready, NumbersThatComeRoundAgainNeverEmptyEarlierFiles) {
  testenv::WriteFile(settings.programPath + "SESSION.TBL", fixture::CounterFile(31999));
  testenv::WriteFile(settings.dataPath + "CL032000.007", "old trial data");
  testenv::WriteFile(settings.dataPath + "CR000000.007", "old raw data");
  testenv::WriteFile(settings.dataPath + "KL000001.007", "another test's file");
  SessionFiles files;
  ASSERT_EQ(RecordSession(settings, session, TestKind::kClairvoyance, files), 0);
  EXPECT_EQ(files.number, 1);
  EXPECT_EQ(LastSession(), 1);
  EXPECT_EQ(DataFile("CL032000.007"), "old trial data");
  EXPECT_EQ(DataFile("CR000000.007"), "old raw data");
  EXPECT_EQ(DataFile("VTRECORD.TBL").substr(0, 12), "CL000001.007");
}

TEST_F(Ready, SessionAfter32000IsZeroWhenItsFilesAreFree) {
  testenv::WriteFile(settings.programPath + "SESSION.TBL", fixture::CounterFile(32000));
  SessionFiles files;
  ASSERT_EQ(RecordSession(settings, session, TestKind::kTelepathy, files), 0);
  EXPECT_EQ(files.number, 0);
  EXPECT_EQ(files.trialFileName, settings.dataPath + "TL000000.007");
  EXPECT_EQ(DataFile("VTRECORD.TBL").substr(37, 6), "000000");
}

TEST_F(Ready, WorkedExampleLinesAndTrueThirtyTwoBitValues) {
  SessionFiles files;
  ASSERT_EQ(RecordSession(settings, session, TestKind::kClairvoyance, files), 0);
  files.WriteTrialLine(42, 1, 2, 2, 5, 25);
  files.WriteTrialLine(42, 2, -2, 0, 5, 25);
  files.WriteTrialLine(42, 3, 0, 0, 5, 25);
  files.WriteTrialLine(1, 2, 40001, -70000, -1, 99999);
  // Each line is with the operating system as soon as it is written.
  EXPECT_EQ(DataFile("CL000042.007"),
            " 42  1  2  2  5  25 \r\n"
            " 42  2 -2  0  5  25 \r\n"
            " 42  3  0  0  5  25 \r\n"
            " 1  2  40001 -70000 -1  99999 \r\n");
}

TEST_F(Ready, RawLinesReachTheFileAtFlushAndAtClose) {
  SessionFiles files;
  ASSERT_EQ(RecordSession(settings, session, TestKind::kPsychokinesis, files), 0);
  files.WriteRawText(FlipLineText(1, 1, -1, -1, -1));
  files.FlushRaw();
  EXPECT_EQ(DataFile("KR000042.007"), " 1  1 -1 -1 -1 \r\n");
  files.WriteRawText(FlipLineText(1, 100000, 1, 40000, -33000));
  files.Close();
  EXPECT_EQ(DataFile("KR000042.007"), " 1  1 -1 -1 -1 \r\n 1  100000  1  40000 -33000 \r\n");
}

TEST_F(Ready, RawTextWrittenAtOnceFollowsWhatWasCollected) {
  SessionFiles files;
  ASSERT_EQ(RecordSession(settings, session, TestKind::kPsychokinesis, files), 0);
  files.WriteRawText(FlipLineText(1, 1, 1, 1, 1));
  files.WriteRawNow(FlipLineText(1, 2, -1, 0, 0));
  EXPECT_EQ(DataFile("KR000042.007"), " 1  1  1  1  1 \r\n 1  2 -1  0  0 \r\n");
  files.WriteRawNow(FlipLineText(1, 3, 1, 1, 1));
  files.FlushRaw();
  EXPECT_EQ(DataFile("KR000042.007"), " 1  1  1  1  1 \r\n 1  2 -1  0  0 \r\n 1  3  1  1  1 \r\n");
}

// ---- Files that cannot be written ------------------------------------------

TEST_F(Ready, FullDiskAtTheRecordIsReportedAndNothingMoreIsCreated) {
  SKIP_WITHOUT_FILE_SIZE_LIMITS();
  testenv::WriteFile(settings.dataPath + "VTRECORD.TBL", std::string(kTestRecordLength, ' '));
  fixture::LimitFileSize(kTestRecordLength);  // the second record does not fit
  h.keys.Then([] {
    EXPECT_EQ(pc::ScreenText(21, 3, 9), "Disk Full");
    EXPECT_NE(Row(22).find("VTRECORD.TBL"), std::string::npos) << Row(22);
  });
  h.keys.Key("\r");
  SessionFiles files;
  EXPECT_EQ(RecordSession(settings, session, TestKind::kClairvoyance, files), pc::kDiskFull);
  fixture::LimitFileSize(-1);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(h.keys.ToneCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(settings.dataPath + "CL000042.007"));
}

// Links planted in the data directory may not carry the files's writes
// elsewhere: the table's or a trial file's, made to point outside.
TEST_F(Ready, PlantedLinksOutOfTheDataDirectoryAreRefused) {
  for (const char* planted : {"VTRECORD.TBL", "CL000042.007", "CR000042.007"}) {
    SCOPED_TRACE(planted);
    SetUp();
    testenv::WriteFile(dir / "victim", "precious");
    std::error_code linked;
    std::filesystem::create_symlink(dir / "victim", settings.dataPath + planted, linked);
    // Wine answers a program's request for a link as done and makes none.
    if (!std::filesystem::is_symlink(settings.dataPath + planted))
      GTEST_SKIP() << "this host made no symbolic link (" << linked.message() << ")";
    std::string shown;
    h.keys.Then([&] { shown = Row(21).substr(2, 18); }).Key("\r");
    SessionFiles files;
    const int error = RecordSession(settings, session, TestKind::kClairvoyance, files);
    EXPECT_EQ(testenv::ReadFile(dir / "victim"), "precious");
    // The table is refused outright; a trial file's name is passed over as
    // taken, and the next files number's files are made.
    if (std::string(planted) == "VTRECORD.TBL") {
      EXPECT_EQ(error, pc::kPathFileAccessError);
      EXPECT_EQ(shown, "Path/File access e");
    } else {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(files.number, 43);
    }
    files.Close();
    std::filesystem::remove_all(data);
  }
}

TEST_F(Ready, DataDirectoryThatCannotHoldFilesIsReported) {
  testenv::WriteFile(dir / "plainfile", "not a directory");
  settings.dataPath = dir / "plainfile/";
  h.keys.Then([&] { EXPECT_NE(Row(22).find(settings.dataPath + "VTRECORD.TBL"), std::string::npos) << Row(22); });
  h.keys.Key("\r");
  SessionFiles files;
  EXPECT_NE(RecordSession(settings, session, TestKind::kClairvoyance, files), 0);
  EXPECT_FALSE(files.trial.IsOpen());
  EXPECT_EQ(testenv::ReadFile(dir / "plainfile"), "not a directory");
}

TEST_F(Ready, TrialLineThatCannotBeWrittenKeepsTheFirstError) {
  SKIP_WITHOUT_FILE_SIZE_LIMITS();
  SessionFiles files;
  files.trialFileName = settings.dataPath + "CL000042.007";
  ASSERT_EQ(files.trial.Open(files.trialFileName, pc::File::Mode::kCreate), 0);
  fixture::LimitFileSize(0);
  files.WriteTrialLine(1, 1, 0, 0, 5, 25);
  files.WriteTrialLine(1, 2, 0, 0, 5, 25);
  fixture::LimitFileSize(-1);
  EXPECT_EQ(files.error, pc::kDiskFull);
  EXPECT_EQ(files.errorFile, settings.dataPath + "CL000042.007");
}

// ---- The summary -----------------------------------------------------------

struct VerdictCase {
  float percentage;
  const char* verdict;
};

const char* const kSignificant = "This is statistically significant.";
const char* const kBetter = "Better than chance alone would allow -- further testing needed.";
const char* const kSlightlyBetter = "Slightly better than chance.";
const char* const kMuchWorse = "Much WORSE than chance would allow.  Statistically significant.";
const char* const kSlightlyWorse = "Slightly WORSE than chance.  Re-test and see if trend is maintained.";
const char* const kNotSignificant = "Not Statistically significant.";
const char* const kTooSmall = "The number of calls was too small for Statistical Analysis.";

float Above(float x) { return std::nextafter(x, 1000.0f); }
float Below(float x) { return std::nextafter(x, -1000.0f); }

void ExpectVerdicts(float chance, float upper, float better, float lower, float worse) {
  const VerdictCase cases[] = {
      {Above(upper), kSignificant},
      {upper, kBetter},
      {Above(better), kBetter},
      {better, kSlightlyBetter},
      {Above(chance), kSlightlyBetter},
      {chance, kNotSignificant},
      {worse, kNotSignificant},
      {Below(worse), kSlightlyWorse},
      {lower, kSlightlyWorse},
      {Below(lower), kMuchWorse},
      {0.0f, kMuchWorse},
      {100.0f, kSignificant},
  };
  for (const VerdictCase& c : cases) {
    EXPECT_STREQ(Verdict(c.percentage, chance, 100), c.verdict) << chance << " " << c.percentage;
    EXPECT_STREQ(Verdict(c.percentage, chance, 99), kTooSmall);
  }
}

TEST(Verdicts, CoinTestsAgainstFiftyPercent) { ExpectVerdicts(50.0f, 65.0f, 50.6f, 35.0f, 49.4f); }
TEST(Verdicts, CardTestsAgainstTwentyPercent) { ExpectVerdicts(20.0f, 35.0f, 20.6f, 5.0f, 19.4f); }

struct SummaryCase {
  std::int16_t correct, attempts, trialCount;
  float chance;
  const char* percentage;
  const char* verdict;
};

const SummaryCase kSummaries[] = {
    {51, 100, 100, kCoinChance, "Percentage Correct:  51.00%", kBetter},
    {50, 100, 100, kCoinChance, "Percentage Correct:  50.00%", kNotSignificant},
    {65, 100, 100, kCoinChance, "Percentage Correct:  65.00%", kBetter},
    {66, 100, 100, kCoinChance, "Percentage Correct:  66.00%", kSignificant},
    {35, 100, 100, kCoinChance, "Percentage Correct:  35.00%", kSlightlyWorse},
    {34, 100, 100, kCoinChance, "Percentage Correct:  34.00%", kMuchWorse},
    {80, 100, 99, kCoinChance, "Percentage Correct:  80.00%", kTooSmall},
    {1, 3, 100, kCoinChance, "Percentage Correct:  33.33%", kMuchWorse},
    {5, 25, 100, kCardChance, "Percentage Correct:  20.00%", kNotSignificant},
    {6, 25, 100, kCardChance, "Percentage Correct:  24.00%", kBetter},
    {9, 25, 100, kCardChance, "Percentage Correct:  36.00%", kSignificant},
    {4, 25, 100, kCardChance, "Percentage Correct:  16.00%", kSlightlyWorse},
    {1, 25, 100, kCardChance, "Percentage Correct:   4.00%", kMuchWorse},
    {25, 25, 1, kCardChance, "Percentage Correct: 100.00%", kTooSmall},
};

TEST_F(Ready, SummaryShowsScorePercentageAndVerdict) {
  for (const SummaryCase& c : kSummaries) {
    session.trialCount = c.trialCount;
    session.testNumber = 3;
    h.keys.Then([&] {
      EXPECT_NE(Row(7).find("  Results for Test Number 3  "), std::string::npos) << Row(7);
      const std::string correct = "Number of Correct Calls:" + ref::Num(c.correct);
      EXPECT_EQ(Row(8).substr(7, correct.size()), correct);
      EXPECT_EQ(Row(9).substr(7, 15 + ref::Num(c.attempts).size()), "Total Attempts:" + ref::Num(c.attempts));
      EXPECT_EQ(Row(10).substr(7, 27), c.percentage);
      EXPECT_EQ(Row(11).substr(7, std::string(c.verdict).size()), c.verdict);
      EXPECT_EQ(Row(16).substr(2, 14), "Closing Notes:");
      EXPECT_EQ(pc::ScreenText(21, 3, 38), "Enter any observations about the test.");
      EXPECT_EQ(pc::ScreenText(1, 22, 38), "--------<<  VESPRAN TESTER  >>--------");
      EXPECT_EQ(CurrentHelpTopic(), "SUMMARY");
    });
    h.keys.Key("\x1b");
    ShowSummary(settings, session, c.correct, c.attempts, c.chance, 0);
    for (int r = 7; r <= 19; ++r) EXPECT_EQ(pc::RowText(r), "") << r;
  }
}

class Summary : public Ready {
 protected:
  void SetUp() override {
    Ready::SetUp();
    ASSERT_EQ(RecordSession(settings, session, TestKind::kClairvoyance, files), 0);
  }
  SessionFiles files;
};

TEST_F(Summary, NotesAndCorrectCallsRewriteTheLastRecordInPlace) {
  const std::string notes70(70, 'n');
  h.keys.Type("steady").Key("\r");
  ShowSummary(settings, session, 7, 25, kCardChance, files.record);
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("CL000042.007", "000042", 7, "steady"));
  h.keys.Type(notes70).Key("\r");
  ShowSummary(settings, session, 9, 25, kCardChance, files.record);
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("CL000042.007", "000042", 9, notes70));
}

TEST_F(Summary, EscLeavesTheRecordAsItWas) {
  const std::string before = DataFile("VTRECORD.TBL");
  h.keys.Type("never stored").Key("\x1b");
  ShowSummary(settings, session, 12, 25, kCardChance, files.record);
  EXPECT_EQ(DataFile("VTRECORD.TBL"), before);
  EXPECT_EQ(before, ExpectedRecord("CL000042.007", "000042", 0, ""));
}

TEST_F(Summary, OnlyTheLastRecordChanges) {
  SessionFiles second;
  ASSERT_EQ(RecordSession(settings, session, TestKind::kPsychokinesis, second), 0);
  const std::string first = DataFile("VTRECORD.TBL").substr(0, 202);
  h.keys.Type("ok").Key("\r");
  ShowSummary(settings, session, 3, 4, kCoinChance, second.record);
  const std::string table = DataFile("VTRECORD.TBL");
  ASSERT_EQ(table.size(), 404u);
  EXPECT_EQ(table.substr(0, 202), first);
  EXPECT_EQ(table.substr(202), ExpectedRecord("KN000043.007", "000043", 3, "ok"));
}

TEST_F(Summary, RecordThatCannotBeWrittenIsReported) {
  settings.dataPath = dir / "gone/";
  h.keys.Type("lost").Key("\r");
  h.keys.Then([&] { EXPECT_NE(Row(22).find(settings.dataPath + "VTRECORD.TBL"), std::string::npos) << Row(22); });
  h.keys.Key(" ");
  ShowSummary(settings, session, 3, 25, kCardChance, files.record);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(h.keys.ToneCount(), 1);
}

}  // namespace
