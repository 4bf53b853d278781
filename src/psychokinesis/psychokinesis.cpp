// SPDX-License-Identifier: GPL-3.0-or-later
// The psychokinesis test: trials of coin flips aimed at HIGH or LOW.
#include "psychokinesis/psychokinesis.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "random/classic.h"
#include "session/session.h"
#include "summary/summary.h"

using datafiles::FormatTrialLine;
using datafiles::InfoOf;
using datafiles::RawLineWriter;
using datafiles::Settings;
using datafiles::TestKind;
using dialogs::HelpTopic;
using dialogs::Lines;
using dialogs::ShowTextWindow;
using mainscreen::ClearWorkArea;
using mainscreen::ShowMessage;
using mainscreen::WaitKey;
using session::EndSession;
using session::OpenSessionSource;
using session::PrepareScreen;
using session::RecordSession;
using session::Session;
using session::SessionFiles;
using session::WarnSourceFailure;
using summary::kCoinChance;
using summary::ShowSummary;
using values::ColorPair;
using values::kBold;
using values::kNormal;
using values::kWarning;
using values::Palette;
using values::SignedDigits;

namespace psychokinesis {

namespace {

// The values double as indexes into kTargetNames and the totals arrays, whose slot 0 stays unused,
// so they must remain 1 and 2.
enum Target { kHigh = 1, kLow = 2 };
constexpr std::string_view kTargetNames[] = {"", "HIGH", "LOW"};

constexpr int kCountdownSeconds = 3;

// What one session carries from trial to trial. Settings and session are held by reference and
// must outlive it. The files and sources start out null; RunTrial and EndTrials use them
// unchecked, so PsychokinesisTest fills all three before calling either.
struct Run {
  Run(const Settings& s, const Session& of) : settings(s), session(of) {}
  const Settings& settings;
  const Session& session;
  std::unique_ptr<SessionFiles> files;  // once the session is recorded
  std::unique_ptr<rnd::Source> source;
  std::unique_ptr<rnd::Source> decoys;  // the decoy runs: the session's negative control
  bool sourceFailed = false;
  int target = kHigh;
  std::int32_t totals[3] = {};       // running totals of the HIGH and LOW trials
  std::int32_t decoyTotals[3] = {};  // the same of the decoy runs
  int matches = 0;
  int trialsDone = 0;
};

// The aim as a sign, which goes into the trial line beside the sum: +1 for HIGH, -1 for LOW.
int Direction(int target) { return target == kHigh ? 1 : -1; }

std::string TargetName(int target) { return std::string(kTargetNames[target]); }

void ShowWindow(int top, int col, ColorPair pair, Lines lines, std::string_view title) {
  ShowTextWindow(top, col, pair, pair, lines, title);
}

void ShowCentred(int top, ColorPair pair, Lines lines, std::string_view title) {
  ShowWindow(top, 0, pair, lines, title);
}

void ShowSubjectWindow(const Palette& colors, const Session& session) {
  ClearWorkArea(colors, 3);
  const std::string lines[] = {"  Subject Name: " + session.subjectName + "  Subject File Code: " + session.subjectCode,
                               "  Number of Trials: " + SignedDigits(session.trialCount)};
  ShowWindow(3, 2, colors[kNormal], lines, " Psychokinesis Test ");
}

// Shown before the trial's flips, so the matches are those of the trials already finished. In a
// session of 5, trials 1 to 4 get the numbered message and trial 5 the other.
void ShowTrialMessages(const Palette& colors, int trial, int trials, int matches) {
  if (trial < trials) {
    ShowMessage(colors, "This is for trial number" + SignedDigits(trial) + ".",
                "So far you have" + SignedDigits(matches) + ".");
  } else {
    ShowMessage(colors, "This is the last trial.", "So far you have" + SignedDigits(matches));
  }
}

// Shows 3, 2 and 1 in the same place, a second each; the keyboard is not read here.
void CountDown(const Palette& colors) {
  for (int n = kCountdownSeconds; n >= 1; --n) {
    const std::string line[] = {"  Beginning in" + SignedDigits(n) + " seconds."};
    ShowCentred(11, colors[kBold], line, "");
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
std::int32_t FlipCoins(Run& s, int trial) {
  const std::int32_t flipsPerTrial = s.settings.flipsPerTrial;
  // A reference, so adding to it changes the running total of the current target at once.
  std::int32_t& total = s.totals[s.target];
  std::optional<RawLineWriter> raw;
  // The lambda sends each piece of lines straight to the session's files. Without raw data there
  // is no writer, and the loop asks only for sums.
  if (s.files->RecordsRawData()) raw.emplace([&s](std::string_view piece) { s.files->WriteRawNow(piece); });
  // Room for the largest piece: 4096 / 64 = 64 words.
  std::uint64_t masks[kFlipsBetweenChecks / 64];
  std::int32_t sum = 0;
  for (std::int32_t done = 0; done < flipsPerTrial; done += kFlipsBetweenChecks) {
    // The last piece may be shorter: 10000 flips are taken as 4096, 4096 and 1808.
    const std::int32_t count = std::min(kFlipsBetweenChecks, flipsPerTrial - done);
    if (raw) {
      s.sourceFailed = !s.source->FlipMasks(masks, count);
      // Earlier pieces are already in the running total by now, but RunTrial gives up on
      // sourceFailed before it uses the sum or the total.
      if (s.sourceFailed) return sum;
      // Flips are numbered from 1 within the trial, so the pieces start at 1, 4097, 8193 and so
      // on. Nothing else on this path adds to sum and total.
      raw->FlipLines(trial, done + 1, masks, count, sum, total);
      raw->Flush();
    } else {
      const std::optional<std::int64_t> part = s.source->FlipSum(count);
      s.sourceFailed = !part;
      if (s.sourceFailed) return sum;
      sum += static_cast<std::int32_t>(*part);
      total += static_cast<std::int32_t>(*part);
    }
    // Only a full piece is followed by a check, so a trial of fewer than 4096 flips relies on the
    // one RunTrial makes before the flips.
    if (count == kFlipsBetweenChecks) pc::CheckDuringWork();
  }
  return sum;
}

void ShowResult(const Palette& colors, int result, bool match) {
  ClearWorkArea(colors, 11);
  const std::string lines[] = {"Result was " + TargetName(result), match ? " A MATCH! " : " Sorry, No Match. "};
  ShowCentred(11, colors[match ? kBold : kNormal], lines, "");
}

// One trial, up to its key wait; false when the session is to end.
bool RunTrial(Run& s, int trial) {
  const Palette& colors = s.settings.colors;
  ShowTrialMessages(colors, trial, s.session.trialCount, s.matches);
  s.source->Reseed();
  s.decoys->Reseed();
  // The aim alternates from trial to trial. It is turned before use, so the first trial gets the
  // opposite of the target drawn at the start: HIGH drawn means LOW, HIGH, LOW.
  s.target = s.target == kHigh ? kLow : kHigh;
  const std::string object[] = {"  OBJECT -------- > " + TargetName(s.target) + "  "};
  ShowCentred(8, colors[kBold], object, " Trial #" + SignedDigits(trial) + " ");
  CountDown(colors);
  ClearWorkArea(colors, 11);
  static const std::string kGenerating[] = {"  GENERATING!  "};
  ShowCentred(11, colors[kWarning], kGenerating, "");
  pc::CheckDuringWork();
  // The decoy run of the trial, drawn as it starts; its flips are never shown.
  const std::optional<std::int64_t> decoyRun = s.decoys->FlipSum(s.settings.flipsPerTrial);
  // The same flag serves both sources; a failed decoy run ends the session before any of the
  // trial's own flips are drawn.
  s.sourceFailed = !decoyRun;
  if (s.sourceFailed) return false;
  const std::int64_t decoySum = *decoyRun;
  const std::int32_t sum = FlipCoins(s, trial);
  // An unfinished trial gets no trial line.
  if (s.sourceFailed) return false;
  s.files->FlushRaw();
  // The running total given is that of the current target alone; HIGH and LOW trials are never
  // added together.
  s.files->WriteTrialLine(s.files->number(), trial, sum, s.totals[s.target], Direction(s.target),
                          s.settings.flipsPerTrial);
  s.decoyTotals[s.target] += static_cast<std::int32_t>(decoySum);
  s.files->WriteDecoyText(FormatTrialLine(s.files->number(), trial, static_cast<std::int32_t>(decoySum),
                                          s.decoyTotals[s.target], Direction(s.target), s.settings.flipsPerTrial));
  // One check covers the writes above. A trial that could not be written is neither counted as
  // done nor scored.
  if (s.files->error() != pc::kNoError) return false;
  s.trialsDone = trial;
  // A sum of exactly 0 counts as LOW. A sum of 12 matches when HIGH was the aim, a sum of 0 when
  // LOW was.
  const int result = sum > 0 ? kHigh : kLow;
  const bool match = result == s.target;
  if (match) ++s.matches;
  // Set before the key wait, so the files have the current count even if the session ends there.
  s.files->SetHits(s.matches);
  ShowResult(colors, result, match);
  static const std::string kPressAnyKey[] = {"  Press Any Key to continue.  "};
  ShowCentred(16, colors[kBold], kPressAnyKey, "");
  const std::string key = WaitKey();
  ClearWorkArea(colors, 8);
  // Esc ends the session after this trial, which is already written and counted.
  return key[0] != pc::kEsc;
}

void ClearSessionScreen(const Palette& colors) {
  ShowMessage(colors, "", "");
  ClearWorkArea(colors, 3);
}

// Ends the session after its last trial, as the closing entry tells it;
// false when it ended by a failure, already reported.
bool EndTrials(Run& s, const rnd::SourceChoice& choice) {
  const Palette& colors = s.settings.colors;
  // RunTrial gives the same false for a file error, a failed source and Esc, so the cause is found
  // here. Failures are tested first; otherwise a broken session would be entered as stopped by
  // Esc.
  if (s.files->error() != pc::kNoError) {
    EndSession(colors, *s.files, journal::Ending::kFileError,
               "error " + std::to_string(s.files->error()) + " on " + s.files->ErrorFileName());
    return false;
  }
  if (s.sourceFailed) {
    EndSession(colors, *s.files, journal::Ending::kSourceFailure, s.source->Failure());
    WarnSourceFailure(colors, *s.source, choice);
    return false;
  }
  // Esc at the key wait of the last trial still makes a completed session: with 5 trials,
  // trialsDone is 5 by then.
  if (s.trialsDone < s.session.trialCount) {
    EndSession(colors, *s.files, journal::Ending::kStopped, "Esc after trial " + std::to_string(s.trialsDone));
  } else {
    EndSession(colors, *s.files, journal::Ending::kCompleted, "");
  }
  // Asked again because an error can also arise while the session is being closed.
  return s.files->error() == pc::kNoError;
}

}  // namespace

void PsychokinesisTest(const Settings& settings, Session& session, bool subjectChosen, rnd::RunSource run) {
  const rnd::SourceChoice& choice = run.choice();
  const Palette& colors = settings.colors;
  const HelpTopic topic(InfoOf(TestKind::kPsychokinesis).helpTopic);
  if (subjectChosen) {
    // Leaving at this step is treated like a selection that was left.
    subjectChosen = PrepareScreen(colors, session);
  }
  if (!subjectChosen) {
    ClearSessionScreen(colors);
    return;
  }
  ShowSubjectWindow(colors, session);
  Run s(settings, session);
  s.source = OpenSessionSource(colors, run);
  // No session has been recorded yet, so there is nothing to close.
  if (!s.source) return;
  s.decoys = rnd::OpenDecoySource(*s.source, choice);
  s.source->Reseed();
  pc::Result<std::unique_ptr<SessionFiles>> recorded =
      RecordSession(settings, session, TestKind::kPsychokinesis, choice.Name());
  if (!recorded) return;
  s.files = std::move(*recorded);
  // Drawn only after the session is recorded: a source that fails here skips the loop, and
  // EndTrials still closes the session with the failure.
  const std::optional<int> first = s.source->Either();
  s.sourceFailed = !first;
  if (first) s.target = *first;
  for (int trial = 1; trial <= session.trialCount && !s.sourceFailed; ++trial) {
    if (!RunTrial(s, trial)) break;
  }
  if (!EndTrials(s, choice)) return;
  ClearSessionScreen(colors);
  // Reached after Esc as well, so the summary is given the trials done, not the number planned.
  ShowSummary(settings, session, static_cast<std::int16_t>(s.matches), static_cast<std::int16_t>(s.trialsDone),
              kCoinChance, s.files->record());
}

}  // namespace psychokinesis
