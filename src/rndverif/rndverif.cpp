// The generator validation: 100 trials of coin flips recorded as a
// baseline session, then its plot.
#include "rndverif/rndverif.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "basfunct/basfunct.h"
#include "basfunct/flips.h"
#include "globals/globals.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/screen.h"
#include "plotdist/plotdist.h"
#include "ready/ready.h"
#include "scrwind/scrwind.h"
#include "tables/tables.h"

namespace {

constexpr std::int32_t kTrials = 100;
constexpr int kCounterRow = 11, kCounterCol = 51;

struct RunState {
  std::int32_t s1 = 0, s2 = 0, s3 = 0;
  std::int32_t total = 0;
};

std::int32_t FlipTrial(RunState& run) {
  const auto sum = static_cast<std::int32_t>(FlipSum(run.s1, run.s2, run.s3, FlipsPerTrial));
  run.total += sum;
  return sum;
}

// The same flips, each written as its raw-data line.
std::int32_t FlipTrialWithRawData(RunState& run, std::int32_t trial, RawLineWriter& raw) {
  constexpr std::int32_t kBlock = 64 * 64;
  std::uint64_t masks[kBlock / 64];
  std::int32_t sum = 0;
  for (std::int32_t done = 0; done < FlipsPerTrial;) {
    const std::int32_t count = std::min(kBlock, FlipsPerTrial - done);
    FlipMasks(run.s1, run.s2, run.s3, masks, count);
    raw.FlipLines(trial, done + 1, masks, count, sum, run.total);
    done += count;
  }
  return sum;
}

bool ConfirmRun() {
  TextLines[1] = " WARNING!!  This test will take a few minutes to run! ";
  TextLines[2] = " Do you wish to proceed? ";
  ClearWorkArea(7);
  const int answer = AskInErrorColours(7, 2);
  ClearWorkArea(7);
  return answer == 2;
}

// Records the run as a baseline session of its own subject and file code.
int RecordBaseline(SessionFiles& files) {
  const std::string subjectCode = SubjectCode, subjectName = SubjectName;
  SubjectCode = "tbl";
  SubjectName = "ESTABLISH BASELINE";
  TestDate = DateToNumber(pc::DateText());
  TestTime = pc::TimeText().substr(0, 5);
  TrialCount = static_cast<std::int16_t>(kTrials);
  const int error = RecordSession("BL", files);
  SubjectCode = subjectCode;
  SubjectName = subjectName;
  return error;
}

void ShowCounterWindow() {
  ClearWorkArea(11);
  const ColorPair normal = ColorTable[kNormal];
  DrawWindow(11, 26, 11, 56, normal.fg, normal.bg, "");
  pc::Color(normal.fg, normal.bg);
  pc::Locate(kCounterRow, 28);
  pc::Print("GENERATING TRIAL NUMBER 0");
}

// Runs the 100 trials; a file that cannot be written ends the run.
void RunTrials(SessionFiles& files) {
  std::optional<RawLineWriter> raw;
  if (files.rawOpen) raw.emplace([&files](std::string_view piece) { files.WriteRawNow(piece); });
  RunState run;
  for (std::int32_t trial = 1; trial <= kTrials; ++trial) {
    SeedRandom(run.s1, run.s2, run.s3);
    pc::Locate(kCounterRow, kCounterCol);
    pc::Print(NumberText(trial));
    // Shown now: the trial runs without a pause that would show it; and a
    // SIGTERM or a closed terminal ends the run here.
    pc::CheckDuringWork();
    const std::int32_t sum = raw ? FlipTrialWithRawData(run, trial, *raw) : FlipTrial(run);
    // Raw data go out with each trial's line, as that trial's.
    if (raw) raw->Flush();
    files.WriteTrialLine(0, trial, sum, run.total, 0, FlipsPerTrial);
    if (files.error != pc::kNoError) return;
  }
}

// Writes the end of the run into its record: no correct calls, blank notes.
void CompleteBaselineRecord() {
  const int error = CompleteLastRecord(0, std::string(70, ' '));
  if (error != pc::kNoError) WarnFileError(error, DataPath + std::string(kRecordFileName));
}

}  // namespace

void VerifyGenerator() {
  HelpTopic = "VERIFY";
  if (ConfirmRun()) {
    SessionFiles files;
    if (RecordBaseline(files) == pc::kNoError) {
      ShowCounterWindow();
      RunTrials(files);
      files.Close();
      if (files.error != pc::kNoError) {
        WarnFileError(files.error, files.errorFile);
      } else {
        CompleteBaselineRecord();
        DrawPlot(files.trialFileName, kTrials, 250, 0, "BASE LINE");
      }
    }
  }
  ClearWorkArea(7);
}
