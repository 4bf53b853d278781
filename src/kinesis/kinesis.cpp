// The psychokinesis test: trials of coin flips aimed at HIGH or LOW.
#include "kinesis/kinesis.h"

#include <cmath>
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "ready/ready.h"
#include "scrwind/scrwind.h"

namespace {

enum Target { kHigh = 1, kLow = 2 };

constexpr int kEsc = 27;
constexpr int kCountdownSeconds = 3;

struct Seeds {
  std::int32_t s1 = 0, s2 = 0, s3 = 0;
};

struct Session {
  SessionFiles files;
  Seeds seeds;
  int target = kHigh;
  std::int32_t totals[3] = {};  // running totals of the HIGH and LOW trials
  int matches = 0;
  int trialsDone = 0;
};

int Direction(int target) { return target == kHigh ? 1 : -1; }

void ShowWindow(int top, int col, ColorRole role, int lines, std::string_view title) {
  const ColorPair pair = ColorTable[role];
  ShowTextWindow(top, col, pair.fg, pair.bg, pair.fg, pair.bg, lines, title);
}

void ShowCentred(int top, ColorRole role, int lines, std::string_view title) { ShowWindow(top, 0, role, lines, title); }

void ShowSubjectWindow() {
  ClearWorkArea(3);
  TextLines[1] = "  Subject Name: " + SubjectName + "  Subject File Code: " + SubjectCode;
  TextLines[2] = "  Number of Trials: " + DecimalText(TrialCount);
  ShowWindow(3, 2, kNormal, 2, " Psychokinesis Test ");
}

void ShowTrialMessages(int trial, int matches) {
  if (trial < TrialCount) {
    ShowMessage("This is for trial number" + DecimalText(trial) + ".", "So far you have" + DecimalText(matches) + ".");
  } else {
    ShowMessage("This is the last trial.", "So far you have" + DecimalText(matches));
  }
}

void CountDown() {
  for (int n = kCountdownSeconds; n >= 1; --n) {
    TextLines[1] = "  Beginning in" + DecimalText(n) + " seconds.";
    ShowCentred(11, kBold, 1, "");
    pc::WaitSeconds(1);
  }
}

// Every so many flips the raw-data lines made so far go to the file (a
// trial's lines are never all held in memory) and the program looks
// whether it is to end.
constexpr std::int32_t kFlipsBetweenChecks = 4096;

// Flips the trial's coins; returns the trial sum.
std::int32_t FlipCoins(Session& s, int trial) {
  std::int32_t sum = 0;
  std::int32_t& total = s.totals[s.target];
  for (std::int32_t flip = 1; flip <= FlipsPerTrial; ++flip) {
    const int value = FlipCoin(s.seeds.s1, s.seeds.s2, s.seeds.s3);
    total += value;
    sum += value;
    s.files.WriteRawText(FlipRawLine(trial, flip, value, sum, total));
    if (flip % kFlipsBetweenChecks == 0) {
      s.files.FlushRaw();
      pc::CheckDuringWork();
    }
  }
  return sum;
}

void ShowResult(int result, bool match) {
  ClearWorkArea(11);
  TextLines[1] = "Result was " + TargetName[result];
  TextLines[2] = match ? " A MATCH! " : " Sorry, No Match. ";
  ShowCentred(11, match ? kBold : kNormal, 2, "");
}

// One trial, up to its key wait; false when the session is to end.
bool RunTrial(Session& s, int trial) {
  ShowTrialMessages(trial, s.matches);
  SeedRandom(s.seeds.s1, s.seeds.s2, s.seeds.s3);
  s.target = s.target == kHigh ? kLow : kHigh;
  TextLines[1] = "  OBJECT -------- > " + TargetName[s.target] + "  ";
  ShowCentred(8, kBold, 1, " Trial #" + DecimalText(trial) + " ");
  CountDown();
  ClearWorkArea(11);
  TextLines[1] = "  GENERATING!  ";
  ShowCentred(11, kWarning, 1, "");
  pc::CheckDuringWork();
  const std::int32_t sum = FlipCoins(s, trial);
  s.files.FlushRaw();
  s.files.WriteTrialLine(s.files.number, trial, sum, s.totals[s.target], Direction(s.target), FlipsPerTrial);
  if (s.files.error != pc::kNoError) return false;
  s.trialsDone = trial;
  const int result = sum > 0 ? kHigh : kLow;
  const bool match = result == s.target;
  if (match) ++s.matches;
  ShowResult(result, match);
  TextLines[1] = "  Press Any Key to continue.  ";
  ShowCentred(16, kBold, 1, "");
  const std::string key = WaitKey();
  ClearWorkArea(8);
  return key[0] != kEsc;
}

void ClearSessionScreen() {
  ShowMessage("", "");
  ClearWorkArea(3);
}

}  // namespace

void PsychokinesisTest() {
  if (SubjectChosen == 1) {
    HelpTopic = "PSYCHOKINESIS";
    PrepareScreen();
  }
  if (SubjectChosen != 1) {
    ClearSessionScreen();
    return;
  }
  ShowSubjectWindow();
  Session s;
  SeedRandom(s.seeds.s1, s.seeds.s2, s.seeds.s3);
  if (RecordSession("KN", s.files) != pc::kNoError) return;
  float u = 0;
  NextRandom(s.seeds.s1, s.seeds.s2, s.seeds.s3, u);
  s.target = static_cast<int>(std::floor(2.0f * u)) + 1;
  for (int trial = 1; trial <= TrialCount; ++trial) {
    if (!RunTrial(s, trial)) break;
  }
  s.files.Close();
  if (s.files.error != pc::kNoError) {
    WarnFileError(s.files.error, s.files.errorFile);
    return;
  }
  ClearSessionScreen();
  ShowSummary(static_cast<std::int16_t>(s.matches), static_cast<std::int16_t>(s.trialsDone), kCoinChance);
}
