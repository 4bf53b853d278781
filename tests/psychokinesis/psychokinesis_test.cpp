// SPDX-License-Identifier: GPL-3.0-or-later
#include "psychokinesis/psychokinesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "mainscreen/mainscreen.h"
#include "platform/screen.h"
#include "session/session_fixture.h"

using testenv::Row;

namespace {

// What a session writes and shows, from the seeds of its clock.
struct Expected {
  std::string trialFile, rawFile;
  // Entry 0 of the three vectors is a filler, so they are indexed by the trial number itself.
  std::vector<int> targets{0}, results{0};  // 1 HIGH, 2 LOW, from trial 1
  std::vector<std::int32_t> sums{0};
  int matches = 0;
};

class Kinesis : public fixture::Session {
 protected:
  // countdownMs: how far the clock moves during each trial's countdown.
  Expected Simulate(int trials, long long countdownMs) {
    // Repeats the session's arithmetic with the reference generator and the same clock, so the
    // order of the steps counts: seed, swap the target, move the clock, then flip. Any other order
    // would give different flips or a different target.
    Expected e;
    pc::LocalTime clock = fixture::kNoon;
    ref::Seeds s = seeder.Seed(clock);
    // With a draw from 0 up to but not including 1 this gives 1 or 2: 0.3 gives floor(0.6) + 1 =
    // 1, and 0.7 gives floor(1.4) + 1 = 2.
    int target = static_cast<int>(std::floor(2.0f * ref::Next(s))) + 1;
    // Running totals for each target, indexed 1 and 2; entry 0 is not used.
    std::int32_t totals[3] = {};
    for (int trial = 1; trial <= trials; ++trial) {
      // Seeded from the time at which the trial starts, before its countdown moves the clock.
      s = seeder.Seed(clock);
      // Swaps 1 and 2, so the targets alternate. The swap comes before the first trial too: a draw
      // of 2 makes trial 1 a HIGH trial.
      target = 3 - target;
      // The reference clock counts hundredths of a second, so a countdown of 3000 ms adds 300.
      clock = ref::AtHundredths(clock, ref::Hundredths(clock) + countdownMs / 10);
      std::int32_t sum = 0;
      for (int flip = 1; flip <= settings.flipsPerTrial; ++flip) {
        const int value = ref::Flip(s);
        totals[target] += value;
        sum += value;
        e.rawFile +=
            ref::Num(trial) + ref::Num(flip) + ref::Num(value) + ref::Num(sum) + ref::Num(totals[target]) + "\r\n";
      }
      e.trialFile += ref::Line({42, trial, sum, totals[target], target == 1 ? 1 : -1, settings.flipsPerTrial});
      // A sum of 0, possible with an even number of flips, counts as LOW.
      const int result = sum > 0 ? 1 : 2;
      e.matches += result == target;
      e.targets.push_back(target);
      e.results.push_back(result);
      e.sums.push_back(sum);
    }
    return e;
  }
};

const char* Name(int target) { return target == 1 ? "HIGH" : "LOW"; }

TEST_F(Kinesis, TwoTrialsWithTheirMessagesWindowsAndFiles) {
  session.trialCount = 2;
  const Expected e = Simulate(2, 3000);
  ASSERT_NE(e.targets[1], e.targets[2]);
  h.keys.Key("\r");
  for (int trial = 1; trial <= 2; ++trial) {
    // Counts only the trials before this one, since the message appears before the current trial
    // has its result.
    const int matchesSoFar = trial == 1 ? 0 : e.results[1] == e.targets[1];
    // trial and matchesSoFar are captured by value: the callback runs inside PsychokinesisTest,
    // when this loop is long over. e lives until the end of the test and can be captured by
    // reference.
    h.keys.Then([&, trial, matchesSoFar] {
      if (trial == 1) {
        EXPECT_EQ(pc::ScreenText(21, 3, 27), "This is for trial number 1.");
        EXPECT_EQ(pc::RowText(22).substr(2), "So far you have 0.");
      } else {
        EXPECT_EQ(pc::ScreenText(21, 3, 23), "This is the last trial.");
        EXPECT_EQ(pc::RowText(22).substr(2), "So far you have " + std::to_string(matchesSoFar));
      }
      EXPECT_NE(Row(3).find("  Subject Name: " + fixture::kSubjectName + "  Subject File Code: 007"), std::string::npos)
          << Row(3);
      EXPECT_NE(Row(4).find("  Number of Trials:  2"), std::string::npos) << Row(4);
      EXPECT_NE(Row(7).find(" Trial # " + std::to_string(trial) + " "), std::string::npos) << Row(7);
      EXPECT_NE(Row(8).find(std::string("  OBJECT -------- > ") + Name(e.targets[trial]) + "  "), std::string::npos);
      EXPECT_NE(Row(11).find("  Beginning in 3 seconds."), std::string::npos) << Row(11);
    });
    // Must be the same 3000 ms that Simulate was given, or the next trial would be seeded from
    // another time and its flips would differ.
    h.keys.Wait(3000);
    const bool match = e.results[trial] == e.targets[trial];
    h.keys.Then([&, trial, match] {
      EXPECT_NE(Row(11).find(std::string("Result was ") + Name(e.results[trial])), std::string::npos) << Row(11);
      const std::string verdict = match ? " A MATCH! " : " Sorry, No Match. ";
      const std::size_t at = Row(12).find(verdict);
      ASSERT_NE(at, std::string::npos) << Row(12);
      // at counts from 0 and columns from 1, and the verdict begins with a blank. Found at 10, its
      // first letter is at index 11, which is column 12.
      EXPECT_EQ(testenv::Fg(12, static_cast<int>(at) + 2), testenv::kColours[match ? kBold : kNormal].fg);
      EXPECT_NE(Row(16).find("  Press Any Key to continue.  "), std::string::npos);
    });
    h.keys.Key(" ");
  }
  h.keys.Then([&] {
    EXPECT_EQ(pc::ScreenText(21, 3, 38), "Enter any observations about the test.");
    const std::string correct = "Number of Correct Calls:" + ref::Num(e.matches);
    EXPECT_EQ(Row(8).substr(7, correct.size()), correct);
    EXPECT_EQ(Row(9).substr(7, 18), "Total Attempts: 2 ");
  });
  // The observation typed here is expected as the closing text of the session's record.
  h.keys.Type("pk").Key("\r");
  PsychokinesisTest(settings, session, true);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(DataFile("KN000042.007"), e.trialFile);
  EXPECT_EQ(DataFile("KR000042.007"), e.rawFile);
  EXPECT_EQ(DataFile("VTRECORD.TBL"),
            ExpectedRecord("KN000042.007", "000042", static_cast<std::int16_t>(e.matches), "pk"));
}

TEST_F(Kinesis, HighAndLowTotalsNeverMix) {
  session.trialCount = 6;
  // An odd number of flips can never add up to 0, so every trial has a clear direction.
  settings.flipsPerTrial = 9;
  settings.recordRawData = false;
  const Expected e = Simulate(6, 3000);
  h.keys.Key("\r");
  for (int trial = 1; trial <= 6; ++trial) h.keys.Wait(3000).Key(" ");
  // Esc leaves the observations without entering any.
  h.keys.Key("\x1b");
  PsychokinesisTest(settings, session, true);
  EXPECT_EQ(DataFile("KN000042.007"), e.trialFile);
  EXPECT_FALSE(std::filesystem::exists(settings.dataPath + "KR000042.007"));
  // Field 4 of trial 5 holds the trials 1, 3 and 5 only, which share a target.
  EXPECT_EQ(e.targets[1], e.targets[5]);
  // Built from the single sums and not from the simulation's own totals, so a mistake in adding up
  // the totals would show here.
  const std::string fifth =
      ref::Line({42, 5, e.sums[5], e.sums[1] + e.sums[3] + e.sums[5], e.targets[5] == 1 ? 1 : -1, 9});
  EXPECT_NE(e.trialFile.find(fifth), std::string::npos);
}

TEST_F(Kinesis, OneFlipPerTrialIsTheTrialsResult) {
  session.trialCount = 4;
  settings.flipsPerTrial = 1;
  const Expected e = Simulate(4, 3000);
  h.keys.Key("\r");
  for (int trial = 1; trial <= 4; ++trial) h.keys.Wait(3000).Key(" ");
  h.keys.Key("\x1b");
  PsychokinesisTest(settings, session, true);
  EXPECT_EQ(DataFile("KN000042.007"), e.trialFile);
  EXPECT_EQ(DataFile("KR000042.007"), e.rawFile);
  // With one flip the sum is that flip, +1 or -1.
  for (int trial = 1; trial <= 4; ++trial) EXPECT_EQ(std::abs(e.sums[static_cast<std::size_t>(trial)]), 1);
}

TEST_F(Kinesis, KeyInTheCountdownIsNotConsumedAndAnswersTheResult) {
  session.trialCount = 2;
  // A waiting key ends the countdown before the clock moves, so the simulation lets no time pass.
  const Expected e = Simulate(2, 0);
  // "a" cuts the first countdown short and, still unread, answers that trial's result; "b" does
  // the same for the second. If the countdown took its key, the script would run short and the
  // observation "k" would be lost.
  h.keys.Key("\r").Key("a").Key("b");
  h.keys.Type("k").Key("\r");
  PsychokinesisTest(settings, session, true);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(DataFile("KN000042.007"), e.trialFile);
  EXPECT_EQ(DataFile("VTRECORD.TBL"),
            ExpectedRecord("KN000042.007", "000042", static_cast<std::int16_t>(e.matches), "k"));
}

TEST_F(Kinesis, EscAfterATrialEndsTheSessionCountingTrialsDone) {
  session.trialCount = 4;
  // One trial is simulated although four are planned: Esc at the first result must leave exactly
  // one line in the file.
  const Expected e = Simulate(1, 3000);
  h.keys.Key("\r").Wait(3000).Key("\x1b");
  h.keys.Then([] { EXPECT_EQ(Row(9).substr(7, 18), "Total Attempts: 1 "); });
  h.keys.Key("\x1b");
  PsychokinesisTest(settings, session, true);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(DataFile("KN000042.007"), e.trialFile);
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("KN000042.007", "000042", 0, ""));
}

TEST_F(Kinesis, NoSessionWithoutSubjectOrAfterEscOnThePreparationScreen) {
  // Maps each path to its contents, with an empty text for directories. Comparing the two maps at
  // the end finds files that were added, removed or changed.
  std::map<std::string, std::string> before;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir.path()))
    before[f.path().string()] = f.is_regular_file() ? testenv::ReadFile(f.path().string()) : "";
  for (bool chosen : {false, true}) {
    // Old text is put on the screen first, so that empty rows afterwards prove that they were
    // cleared.
    ShowMessage(testenv::kColours, "old message", "old second line");
    pc::Locate(5, 5);
    pc::Print("old work area");
    // Without a subject the call has to return without reading a key, so only the other case
    // queues the Esc for the preparation screen.
    if (chosen) h.keys.Key("\x1b");
    PsychokinesisTest(settings, session, chosen);
    EXPECT_TRUE(h.keys.ScriptDone());
    for (int r = 2; r <= 19; ++r) EXPECT_EQ(pc::RowText(r), "") << r;
    EXPECT_EQ(pc::RowText(21).find("old"), std::string::npos);
    EXPECT_EQ(pc::RowText(22).find("old"), std::string::npos);
  }
  std::map<std::string, std::string> after;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir.path()))
    after[f.path().string()] = f.is_regular_file() ? testenv::ReadFile(f.path().string()) : "";
  EXPECT_EQ(after, before);
}

TEST_F(Kinesis, FullDiskEndsTheSessionAndKeepsTheFinishedTrials) {
  SKIP_WITHOUT_FILE_SIZE_LIMITS();
  session.trialCount = 4;
  settings.recordRawData = false;
  const Expected e = Simulate(1, 3000);
  const std::string first = e.trialFile;
  h.keys.Key("\r");
  // Once the first trial's line is written, the file may not grow further.
  h.keys.Wait(3000).Then([&] { fixture::LimitFileSize(static_cast<long long>(first.size())); }).Key(" ");
  h.keys.Wait(3000).Then([] {
    // Lifted as soon as the warning is up, so that the session's record can still be written to
    // the table.
    fixture::LimitFileSize(-1);
    EXPECT_EQ(pc::ScreenText(21, 3, 9), "Disk Full");
    EXPECT_NE(Row(22).find("KN000042.007"), std::string::npos) << Row(22);
  });
  h.keys.Key(" ");
  PsychokinesisTest(settings, session, true);
  // Lifts the limit again in case the script never reached its callback; the checks and later
  // tests need to write files.
  fixture::LimitFileSize(-1);
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(DataFile("KN000042.007"), first);
  EXPECT_EQ(DataFile("VTRECORD.TBL"), ExpectedRecord("KN000042.007", "000042", 0, ""));
}

}  // namespace

namespace {

// The verdict on the 50 percent scale of a coin flip.
std::string CoinVerdict(double percentage) {
  // The order of the tests sets the ranges: 65.0 itself is still "Better than chance", 50.6 is
  // "Slightly better", and 49.4 to 50.0 falls through to "Not Statistically significant".
  if (percentage > 65.0) return "This is statistically significant.";
  if (percentage > 50.6) return "Better than chance alone would allow -- further testing needed.";
  if (percentage > 50.0) return "Slightly better than chance.";
  if (percentage < 35.0) return "Much WORSE than chance would allow.  Statistically significant.";
  if (percentage < 49.4) return "Slightly WORSE than chance.  Re-test and see if trend is maintained.";
  return "Not Statistically significant.";
}

TEST_F(Kinesis, SummaryJudgesAgainstFiftyPercent) {
  // Far more trials than are played, so that Esc and not the last trial ends the session.
  session.trialCount = 100;
  settings.flipsPerTrial = 1;
  const Expected e = Simulate(12, 3000);
  int stopAt = 0, matches = 0;
  for (int k = 1; k <= 12 && stopAt == 0; ++k) {
    matches += e.results[static_cast<std::size_t>(k)] == e.targets[static_cast<std::size_t>(k)];
    // Looks for the first trial with at least one match and no more than 65 percent, which keeps
    // both extremes out of the test. One match in one trial is 100 percent and goes on; one in two
    // gives 100 <= 130 and stops at 2. Whole numbers avoid rounding at the limit.
    if (matches > 0 && matches * 100 <= 65 * k) stopAt = k;
  }
  // None of the 12 simulated trials need meet the condition, and with stopAt at 0 the percentage
  // below would divide by zero.
  ASSERT_GT(stopAt, 0);
  h.keys.Key("\r");
  for (int k = 1; k <= stopAt; ++k) h.keys.Wait(3000).Key(k == stopAt ? "\x1b" : " ");
  const std::string verdict = CoinVerdict(100.0 * matches / stopAt);
  h.keys.Then([verdict] { EXPECT_EQ(Row(11).substr(7, verdict.size()), verdict) << Row(11); });
  h.keys.Key("\x1b");
  PsychokinesisTest(settings, session, true);
  EXPECT_TRUE(h.keys.ScriptDone());
}

// The first n lines of a text of CR LF lines.
std::string FirstLines(const std::string& text, std::size_t n) {
  // end stands just behind the last line break found: for "a\r\nb\r\n" it goes from 0 to 3 to 6.
  // The text must hold at least n lines, because a failed search would set end back to 0.
  std::size_t end = 0;
  for (std::size_t k = 0; k < n; ++k) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

TEST_F(Kinesis, GeneratingWindowIsShownBeforeTheFlips) {
  session.trialCount = 2;
  bool shown = false;
  // Looks at every screen update, since the window is gone again before the program next waits for
  // a key, when a Then callback could run. Once seen, shown stays true.
  h.keys.OnPresent([&] { shown = shown || Row(11).find("  GENERATING!  ") != std::string::npos; });
  h.keys.Key("\r").Wait(3000).Key(" ").Wait(3000).Key(" ").Key("\x1b");
  PsychokinesisTest(settings, session, true);
  EXPECT_TRUE(shown);
}

// SIGTERM, SIGHUP or a closed terminal while the flips are made: the
// program ends at once (the headless PC ends its input at a chosen check),
// with every finished trial line, and the raw lines made so far, on disk.
TEST_F(Kinesis, InputEndingDuringTheFlipsEndsTheProgramKeepingFinishedLines) {
  session.trialCount = 4;
  settings.flipsPerTrial = 3 * 4096 + 1;  // four checks a trial: before the flips, and every 4096 flips
  const Expected e = Simulate(2, 3000);
  h.keys.EndInputAtCheck(6);  // trial 2, after its 4096th flip
  // More keys than the session can use: the input ends in trial 2, so some must be left, which the
  // last check confirms.
  h.keys.Key("\r").Wait(3000).Key(" ").Wait(3000).Key(" ").Key(" ");
  EXPECT_THROW(PsychokinesisTest(settings, session, true), pc::InputClosed);
  EXPECT_EQ(DataFile("KN000042.007"), FirstLines(e.trialFile, 1));
  // The first trial's 12289 raw lines and 4096 of the second. The trial file has only one line,
  // since the second trial never finished.
  EXPECT_EQ(DataFile("KR000042.007"), FirstLines(e.rawFile, settings.flipsPerTrial + 4096));
  EXPECT_FALSE(h.keys.ScriptDone());
}

// The data directory removed during a session: the next line written finds
// its file gone, and the session ends there with the file warning.
TEST_F(Kinesis, RemovedDataDirectoryEndsTheSessionAtTheNextLine) {
  // Some systems do not let a directory go while a file in it is open, and there the situation
  // cannot be set up.
  if (!testenv::OpenFilesLetTheirDirectoryGo(dir / "probe"))
    GTEST_SKIP() << "this host keeps a directory while a file in it is open";
  session.trialCount = 4;
  settings.recordRawData = false;
  std::vector<std::string> message;
  // The directory goes while the first result waits, so trial 1 is already written and the line of
  // trial 2 is the first to find it missing.
  h.keys.Key("\r").Wait(3000).Then([&] { std::filesystem::remove_all(data); }).Key(" ");
  h.keys.Wait(3000).Then([&] { message = {pc::RowText(21).substr(2), pc::RowText(22).substr(2)}; }).Key(" ");
  PsychokinesisTest(settings, session, true);
  EXPECT_EQ(message, (std::vector<std::string>{"Path not found", settings.dataPath + "KN000042.007"}));
  EXPECT_TRUE(h.keys.ScriptDone());
  // Reporting the error must not bring the directory back.
  EXPECT_FALSE(std::filesystem::exists(data));
}

// A disk that fills in the middle of the raw lines leaves them whole.
TEST_F(Kinesis, FullDiskInTheMiddleOfARawLineLeavesOnlyWholeLines) {
  SKIP_WITHOUT_FILE_SIZE_LIMITS();
  session.trialCount = 4;
  const Expected e = Simulate(2, 3000);
  const std::string firstTrial = FirstLines(e.rawFile, settings.flipsPerTrial);
  const long long limit = static_cast<long long>(firstTrial.size()) + 25;  // one line and a half more
  std::vector<std::string> message;
  h.keys.Key("\r");
  // Set after the first trial's raw lines are on disk, so the limit falls inside the second
  // trial's.
  h.keys.Wait(3000).Then([&] { fixture::LimitFileSize(limit); }).Key(" ");
  h.keys.Wait(3000).Then([&] {
    fixture::LimitFileSize(-1);
    message = {pc::RowText(21).substr(2), pc::RowText(22).substr(2)};
  });
  h.keys.Key(" ");
  PsychokinesisTest(settings, session, true);
  fixture::LimitFileSize(-1);
  const std::string raw = DataFile("KR000042.007");
  // Byte limit - 1 is the last that fits. The search goes back from there to the nearest line end,
  // and + 1 keeps that line break: with a limit of 100 and a break at 92, 93 bytes remain.
  EXPECT_EQ(raw, e.rawFile.substr(0, e.rawFile.rfind('\n', static_cast<std::size_t>(limit) - 1) + 1));
  // At least one line of the second trial must have been kept, or the test would not show a cut in
  // the middle of the raw lines.
  EXPECT_GT(raw.size(), firstTrial.size());
  EXPECT_EQ(message, (std::vector<std::string>{"Disk Full", settings.dataPath + "KR000042.007"}));
  // The second trial has no line here, because its raw lines could not be completed.
  EXPECT_EQ(DataFile("KN000042.007"), FirstLines(e.trialFile, 1));
}

}  // namespace
