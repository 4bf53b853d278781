// SPDX-License-Identifier: GPL-3.0-or-later
#include "summary/summary.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dialogs/dialogs.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "session/session_fixture.h"
#include "support/recorded.h"

using datafiles::TestKind;
using dialogs::CurrentHelpTopic;
using session::RecordSession;
using session::SessionFiles;
using summary::kCardChance;
using summary::kCoinChance;
using summary::ShowSummary;
using summary::Verdict;
using testenv::Row;

namespace {

// Checks the screen that closes a test: the verdict chosen for a score, the rows drawn, and the
// notes and correct calls stored in VTRECORD.TBL. The verdict tests call Verdict directly, while
// the others queue keys and then run ShowSummary. Tests of the stored record first record a
// session and pass its record() on, which tells ShowSummary what to rewrite.
class SummaryScreen : public fixture::Session {};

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

// Steps to the neighbouring float, so a bound is tested as tightly as the type allows. The 1000
// sets just the direction and must lie beyond the percentages used.
float Above(float x) { return std::nextafter(x, 1000.0f); }
float Below(float x) { return std::nextafter(x, -1000.0f); }

// Checks both sides of each bound. For coins 65 itself is still "better" and the next float above
// it is significant; 35 is still "slightly worse" and the next float below it is much worse. From
// 49.4 to 50 inclusive the result is not significant, yet anything just above 50 is already
// slightly better.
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
    // 100 trials are the least that get a verdict; with 99 the size message replaces it whatever
    // the percentage.
    EXPECT_STREQ(Verdict(c.percentage, chance, 99), kTooSmall);
  }
}

TEST(Verdicts, CoinTestsAgainstFiftyPercent) { ExpectVerdicts(50.0f, 65.0f, 50.6f, 35.0f, 49.4f); }
// The card bounds lie as far from chance as the coin bounds: 15 and 0.6 to either side, so 20
// gives 35, 20.6, 19.4 and 5.
TEST(Verdicts, CardTestsAgainstTwentyPercent) { ExpectVerdicts(20.0f, 35.0f, 20.6f, 5.0f, 19.4f); }

// The size rule looks at trialCount, not at attempts: 1 of 3 with 100 trials gets a verdict, while
// 80 of 100 with 99 trials is too small.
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

TEST_F(SummaryScreen, ShowsScorePercentageAndVerdict) {
  for (const SummaryCase& c : kSummaries) {
    session.trialCount = c.trialCount;
    session.testNumber = 3;
    // The rows are checked while the screen is up, because ShowSummary clears rows 7 to 19 before
    // it returns.
    h.keys.Then([&] {
      EXPECT_NE(Row(7).find("  Results for Test Number 3  "), std::string::npos) << Row(7);
      const std::string correct = "Number of Correct Calls:" + ref::Num(c.correct);
      EXPECT_EQ(Row(8).substr(7, correct.size()), correct);
      EXPECT_EQ(Row(9).substr(7, 15 + ref::Num(c.attempts).size()), "Total Attempts:" + ref::Num(c.attempts));
      // The number is padded to at least six places, so each of these texts is 27 characters long,
      // from "  4.00" to "100.00".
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

class Summary : public SummaryScreen {
 protected:
  void SetUp() override {
    // The base sets up the settings and session that the recording uses, so it must run first.
    SummaryScreen::SetUp();
    files = testenv::Recorded(settings, session, TestKind::kClairvoyance);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use files
    // without a check.
    ASSERT_TRUE(files);
  }
  std::unique_ptr<SessionFiles> files;
};

TEST_F(Summary, NotesAndCorrectCallsRewriteTheLastRecordInPlace) {
  const std::string notes70(70, 'n');
  h.keys.Type("steady").Key("\r");
  ShowSummary(settings, session, 7, 25, kCardChance, files->record());
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("CL000042.007", "000042", 7, "steady"));
  // A second summary on the same record must replace both the count and the notes, and must not
  // append a record.
  h.keys.Type(notes70).Key("\r");
  ShowSummary(settings, session, 9, 25, kCardChance, files->record());
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("CL000042.007", "000042", 9, notes70));
}

TEST_F(Summary, EscLeavesTheRecordAsItWas) {
  const std::string before = DataFile("VTRECORD.TBL");
  h.keys.Type("never stored").Key("\x1b");
  ShowSummary(settings, session, 12, 25, kCardChance, files->record());
  EXPECT_EQ(DataFile("VTRECORD.TBL"), before);
  // Recording alone already stores the record, with 0 correct calls and empty notes.
  EXPECT_EQ(before, ExpectedRecord("CL000042.007", "000042", 0, ""));
}

TEST_F(Summary, OnlyTheLastRecordChanges) {
  const std::unique_ptr<SessionFiles> second = testenv::Recorded(settings, session, TestKind::kPsychokinesis);
  ASSERT_TRUE(second);
  // One record takes 202 bytes, so two make 404 and the second starts at position 202.
  const std::string first = DataFile("VTRECORD.TBL").substr(0, 202);
  h.keys.Type("ok").Key("\r");
  ShowSummary(settings, session, 3, 4, kCoinChance, second->record());
  const std::string table = DataFile("VTRECORD.TBL");
  ASSERT_EQ(table.size(), 404u);
  EXPECT_EQ(table.substr(0, 202), first);
  EXPECT_EQ(table.substr(202), ExpectedRecord("KN000043.007", "000043", 3, "ok"));
}

TEST_F(Summary, RecordThatCannotBeWrittenIsReported) {
  // The directory is changed after the recording, so it is the rewriting of the record that fails.
  settings.dataPath = dir / "gone/";
  h.keys.Type("lost").Key("\r");
  h.keys.Then([&] { EXPECT_NE(Row(22).find(settings.dataPath + "VTRECORD.TBL"), std::string::npos) << Row(22); });
  h.keys.Key(" ");
  ShowSummary(settings, session, 3, 25, kCardChance, files->record());
  // Shows that the message was reached and that the space after it was read.
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(h.keys.ToneCount(), 1);
}

}  // namespace
