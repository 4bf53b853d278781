// The generator validation: 100 trials of coin flips recorded as a
// baseline session, then its plot.
#include "rndverif/rndverif.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "basfunct/basfunct.h"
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
  explicit RunState(rnd::Source& from) : source(from) {}
  rnd::Source& source;
  std::int32_t total = 0;
  bool sourceFailed = false;  // the trial was broken off
};

std::int32_t FlipTrial(RunState& run) {
  std::int64_t sum = 0;
  run.sourceFailed = !run.source.FlipSum(FlipsPerTrial, sum);
  run.total += static_cast<std::int32_t>(sum);
  return static_cast<std::int32_t>(sum);
}

// The same flips, each written as its raw-data line.
std::int32_t FlipTrialWithRawData(RunState& run, std::int32_t trial, RawLineWriter& raw) {
  constexpr std::int32_t kBlock = 64 * 64;
  std::uint64_t masks[kBlock / 64];
  std::int32_t sum = 0;
  for (std::int32_t done = 0; done < FlipsPerTrial;) {
    const std::int32_t count = std::min(kBlock, FlipsPerTrial - done);
    run.sourceFailed = !run.source.FlipMasks(masks, count);
    if (run.sourceFailed) break;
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
int RecordBaseline(SessionFiles& files, const rnd::SourceChoice& choice) {
  const std::string subjectCode = SubjectCode, subjectName = SubjectName;
  SubjectCode = "tbl";
  SubjectName = "ESTABLISH BASELINE";
  TestDate = DateToNumber(pc::DateText());
  TestTime = pc::TimeText().substr(0, 5);
  TrialCount = static_cast<std::int16_t>(kTrials);
  const int error = RecordSession("BL", files, choice.Name());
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

// Runs the 100 trials; a file that cannot be written, or a source that
// fails, ends the run. False when the source failed.
bool RunTrials(SessionFiles& files, rnd::Source& source) {
  std::optional<RawLineWriter> raw;
  if (files.rawOpen) raw.emplace([&files](std::string_view piece) { files.WriteRawNow(piece); });
  RunState run(source);
  for (std::int32_t trial = 1; trial <= kTrials; ++trial) {
    source.Reseed();
    pc::Locate(kCounterRow, kCounterCol);
    pc::Print(NumberText(trial));
    // Shown now: the trial runs without a pause that would show it; and a
    // SIGTERM or a closed terminal ends the run here.
    pc::CheckDuringWork();
    const std::int32_t sum = raw ? FlipTrialWithRawData(run, trial, *raw) : FlipTrial(run);
    // Raw data go out with each trial's line, as that trial's.
    if (raw) raw->Flush();
    if (run.sourceFailed) return false;
    files.WriteTrialLine(0, trial, sum, run.total, 0, FlipsPerTrial);
    if (files.error != pc::kNoError) return true;
  }
  return true;
}

// Writes the end of the run into its record: no correct calls, blank notes.
void CompleteBaselineRecord(std::int32_t record) {
  const int error = CompleteRecord(record, 0, std::string(70, ' '));
  if (error != pc::kNoError) WarnFileError(error, DataPath + std::string(kRecordFileName));
}

void RunBaseline(SessionFiles& files, rnd::Source& source, const rnd::SourceChoice& choice) {
  ShowCounterWindow();
  if (!RunTrials(files, source)) {
    EndSession(files, journal::Ending::kSourceFailure, source.Failure());
    WarnSourceFailure(source, choice);
  } else if (files.error != pc::kNoError) {
    EndSession(files, journal::Ending::kFileError,
               "error " + std::to_string(files.error) + " on " + files.errorFile.substr(DataPath.size()));
  } else {
    CompleteBaselineRecord(files.record);
    EndSession(files, journal::Ending::kCompleted, "");
    if (files.error == pc::kNoError) DrawPlot(files.trialFileName, kTrials, 250, 0, "BASE LINE");
  }
}

}  // namespace

void VerifyGenerator(const rnd::SourceChoice& choice) {
  const HelpTopic topic("VERIFY");
  if (ConfirmRun()) {
    const std::unique_ptr<rnd::Source> source = OpenSessionSource(choice);
    SessionFiles files;
    if (source && RecordBaseline(files, choice) == pc::kNoError) RunBaseline(files, *source, choice);
  }
  ClearWorkArea(7);
}
