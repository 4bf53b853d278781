// SPDX-License-Identifier: GPL-3.0-or-later
// The generator validation: 100 trials of coin flips recorded as a
// baseline session, then its plot.
#include "baseline/baseline.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "plot/plot.h"
#include "session/session.h"
#include "summary/summary.h"

using datafiles::InfoOf;
using datafiles::kRecordFileName;
using datafiles::RawLineWriter;
using datafiles::Settings;
using datafiles::TestKind;
using dialogs::AskInErrorColours;
using dialogs::DrawWindow;
using dialogs::HelpTopic;
using mainscreen::ClearWorkArea;
using mainscreen::WarnFileError;
using plot::DrawPlot;
using session::EndSession;
using session::OpenSessionSource;
using session::RecordSession;
using session::Session;
using session::SessionFiles;
using session::WarnSourceFailure;
using summary::CompleteRecord;
using values::ColorPair;
using values::DateToNumber;
using values::kNormal;
using values::kWarning;
using values::Palette;
using values::PrintedNumber;

namespace baseline {

namespace {

constexpr std::int32_t kTrials = 100;
constexpr int kCounterRow = 11, kCounterCol = 51;

struct RunState {
  RunState(rnd::Source& from, std::int32_t flips) : source(from), flipsPerTrial(flips) {}
  rnd::Source& source;
  std::int32_t flipsPerTrial;
  std::int32_t total = 0;
  bool sourceFailed = false;  // the trial was broken off
};

// The trial's sum; a trial the source breaks off has none (and no line).
std::int32_t FlipTrial(RunState& run) {
  const std::optional<std::int64_t> sum = run.source.FlipSum(run.flipsPerTrial);
  run.sourceFailed = !sum;
  if (!sum) return 0;
  run.total += static_cast<std::int32_t>(*sum);
  return static_cast<std::int32_t>(*sum);
}

// The same flips, each written as its raw-data line.
std::int32_t FlipTrialWithRawData(RunState& run, std::int32_t trial, RawLineWriter& raw) {
  constexpr std::int32_t kBlock = 64 * 64;
  std::uint64_t masks[kBlock / 64];
  std::int32_t sum = 0;
  for (std::int32_t done = 0; done < run.flipsPerTrial;) {
    const std::int32_t count = std::min(kBlock, run.flipsPerTrial - done);
    run.sourceFailed = !run.source.FlipMasks(masks, count);
    if (run.sourceFailed) break;
    raw.FlipLines(trial, done + 1, masks, count, sum, run.total);
    done += count;
  }
  return sum;
}

bool ConfirmRun(const Palette& colors) {
  static const std::string kWarning[] = {" WARNING!!  This test will take a few minutes to run! ",
                                         " Do you wish to proceed? "};
  ClearWorkArea(colors, 7);
  const int answer = AskInErrorColours(colors, 7, kWarning);
  ClearWorkArea(colors, 7);
  return answer == 2;
}

// The run's session: today, 100 trials, recorded as the current session's
// date, time and trial count (the next subject form starts from them, as
// after any session); its own copy, with the beginning notes it finds,
// carries the baseline's subject name and file code.
Session BaselineSession(Session& current) {
  current.testDate = DateToNumber(pc::DateText());
  current.testTime = pc::TimeText().substr(0, 5);
  current.trialCount = static_cast<std::int16_t>(kTrials);
  Session run = current;
  run.subjectCode = "tbl";
  run.subjectName = "ESTABLISH BASELINE";
  run.study = {};  // a baseline run belongs to no study
  return run;
}

void ShowCounterWindow(const Palette& colors) {
  ClearWorkArea(colors, 11);
  const ColorPair normal = colors[kNormal];
  DrawWindow(11, 26, 11, 56, normal, "");
  pc::Color(normal.fg, normal.bg);
  pc::Locate(kCounterRow, 28);
  pc::Print("GENERATING TRIAL NUMBER 0");
}

// Runs the 100 trials; a file that cannot be written, or a source that
// fails, ends the run. False when the source failed.
bool RunTrials(std::int32_t flipsPerTrial, SessionFiles& files, rnd::Source& source) {
  std::optional<RawLineWriter> raw;
  if (files.RecordsRawData()) raw.emplace([&files](std::string_view piece) { files.WriteRawNow(piece); });
  RunState run(source, flipsPerTrial);
  for (std::int32_t trial = 1; trial <= kTrials; ++trial) {
    source.Reseed();
    pc::Locate(kCounterRow, kCounterCol);
    pc::Print(PrintedNumber(trial));
    // Shown now: the trial runs without a pause that would show it; and a
    // SIGTERM or a closed terminal ends the run here.
    pc::CheckDuringWork();
    const std::int32_t sum = raw ? FlipTrialWithRawData(run, trial, *raw) : FlipTrial(run);
    // Raw data go out with each trial's line, as that trial's.
    if (raw) raw->Flush();
    if (run.sourceFailed) return false;
    files.WriteTrialLine(0, trial, sum, run.total, 0, flipsPerTrial);
    if (files.error() != pc::kNoError) return true;
  }
  return true;
}

// Writes the end of the run into its record: no correct calls, blank notes.
void CompleteBaselineRecord(const Settings& settings, std::int32_t record) {
  const pc::ErrorNumber error = CompleteRecord(settings.dataPath, record, 0, std::string(70, ' '));
  if (error != pc::kNoError) WarnFileError(settings.colors, error, settings.dataPath + std::string(kRecordFileName));
}

void RunBaseline(const Settings& settings, SessionFiles& files, rnd::Source& source, const rnd::SourceChoice& choice) {
  const Palette& colors = settings.colors;
  ShowCounterWindow(colors);
  if (!RunTrials(settings.flipsPerTrial, files, source)) {
    EndSession(colors, files, journal::Ending::kSourceFailure, source.Failure());
    WarnSourceFailure(colors, source, choice);
  } else if (files.error() != pc::kNoError) {
    EndSession(colors, files, journal::Ending::kFileError,
               "error " + std::to_string(files.error()) + " on " + files.ErrorFileName());
  } else {
    CompleteBaselineRecord(settings, files.record());
    EndSession(colors, files, journal::Ending::kCompleted, "");
    if (files.error() == pc::kNoError)
      DrawPlot(files.trialFileName(), kTrials, 250, 0, InfoOf(TestKind::kBaseline).name);
  }
}

}  // namespace

void VerifyGenerator(const Settings& settings, Session& session, rnd::RunSource run) {
  const HelpTopic topic(InfoOf(TestKind::kBaseline).helpTopic);
  const rnd::SourceChoice& choice = run.choice();
  if (ConfirmRun(settings.colors)) {
    const std::unique_ptr<rnd::Source> source = OpenSessionSource(settings.colors, run);
    if (source) {
      const pc::Result<std::unique_ptr<SessionFiles>> files =
          RecordSession(settings, BaselineSession(session), TestKind::kBaseline, choice.Name());
      if (files) RunBaseline(settings, **files, *source, choice);
    }
  }
  ClearWorkArea(settings.colors, 7);
}

}  // namespace baseline
