// The psychokinesis test: trials of coin flips aimed at HIGH or LOW.
#include "kinesis/kinesis.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "ready/ready.h"
#include "scrwind/scrwind.h"
#include "tables/tables.h"

namespace {

enum Target { kHigh = 1, kLow = 2 };

constexpr int kCountdownSeconds = 3;

struct Session {
  SessionFiles files;
  std::unique_ptr<rnd::Source> source;
  bool sourceFailed = false;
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

// Flips the trial's coins, each written as its raw-data line when raw
// data are recorded; returns the trial sum. A source that fails leaves
// the trial unfinished (sourceFailed), its last piece of flips unwritten.
std::int32_t FlipCoins(Session& s, int trial) {
  std::int32_t& total = s.totals[s.target];
  std::optional<RawLineWriter> raw;
  if (s.files.rawOpen) raw.emplace([&s](std::string_view piece) { s.files.WriteRawNow(piece); });
  std::uint64_t masks[kFlipsBetweenChecks / 64];
  std::int32_t sum = 0;
  for (std::int32_t done = 0; done < FlipsPerTrial; done += kFlipsBetweenChecks) {
    const std::int32_t count = std::min(kFlipsBetweenChecks, FlipsPerTrial - done);
    if (raw) {
      s.sourceFailed = !s.source->FlipMasks(masks, count);
      if (s.sourceFailed) return sum;
      raw->FlipLines(trial, done + 1, masks, count, sum, total);
      raw->Flush();
    } else {
      std::int64_t part = 0;
      s.sourceFailed = !s.source->FlipSum(count, part);
      if (s.sourceFailed) return sum;
      sum += static_cast<std::int32_t>(part);
      total += static_cast<std::int32_t>(part);
    }
    if (count == kFlipsBetweenChecks) pc::CheckDuringWork();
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
  s.source->Reseed();
  s.target = s.target == kHigh ? kLow : kHigh;
  TextLines[1] = "  OBJECT -------- > " + TargetName[s.target] + "  ";
  ShowCentred(8, kBold, 1, " Trial #" + DecimalText(trial) + " ");
  CountDown();
  ClearWorkArea(11);
  TextLines[1] = "  GENERATING!  ";
  ShowCentred(11, kWarning, 1, "");
  pc::CheckDuringWork();
  const std::int32_t sum = FlipCoins(s, trial);
  // An unfinished trial gets no trial line.
  if (s.sourceFailed) return false;
  s.files.FlushRaw();
  s.files.WriteTrialLine(s.files.number, trial, sum, s.totals[s.target], Direction(s.target), FlipsPerTrial);
  if (s.files.error != pc::kNoError) return false;
  s.trialsDone = trial;
  const int result = sum > 0 ? kHigh : kLow;
  const bool match = result == s.target;
  if (match) ++s.matches;
  s.files.hits = s.matches;
  ShowResult(result, match);
  TextLines[1] = "  Press Any Key to continue.  ";
  ShowCentred(16, kBold, 1, "");
  const std::string key = WaitKey();
  ClearWorkArea(8);
  return key[0] != pc::kEsc;
}

void ClearSessionScreen() {
  ShowMessage("", "");
  ClearWorkArea(3);
}

// Ends the session after its last trial, as the closing entry tells it;
// false when it ended by a failure, already reported.
bool EndTrials(Session& s, const rnd::SourceChoice& choice) {
  if (s.files.error != pc::kNoError) {
    EndSession(s.files, journal::Ending::kFileError,
               "error " + std::to_string(s.files.error) + " on " + s.files.errorFile.substr(DataPath.size()));
    return false;
  }
  if (s.sourceFailed) {
    EndSession(s.files, journal::Ending::kSourceFailure, s.source->Failure());
    WarnSourceFailure(*s.source, choice);
    return false;
  }
  if (s.trialsDone < TrialCount) {
    EndSession(s.files, journal::Ending::kStopped, "Esc after trial " + std::to_string(s.trialsDone));
  } else {
    EndSession(s.files, journal::Ending::kCompleted, "");
  }
  return s.files.error == pc::kNoError;
}

}  // namespace

void PsychokinesisTest(const rnd::SourceChoice& choice) {
  const HelpTopic topic("PSYCHOKINESIS");
  if (SubjectChosen == 1) {
    PrepareScreen();
  }
  if (SubjectChosen != 1) {
    ClearSessionScreen();
    return;
  }
  ShowSubjectWindow();
  Session s;
  s.source = OpenSessionSource(choice);
  if (!s.source) return;
  s.source->Reseed();
  if (RecordSession("KN", s.files, choice.Name()) != pc::kNoError) return;
  s.sourceFailed = !s.source->Either(s.target);
  for (int trial = 1; trial <= TrialCount && !s.sourceFailed; ++trial) {
    if (!RunTrial(s, trial)) break;
  }
  if (!EndTrials(s, choice)) return;
  ClearSessionScreen();
  ShowSummary(static_cast<std::int16_t>(s.matches), static_cast<std::int16_t>(s.trialsDone), kCoinChance,
              s.files.record);
}
