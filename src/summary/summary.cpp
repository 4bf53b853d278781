// SPDX-License-Identifier: GPL-3.0-or-later
// The result summary: score, percentage, verdict and the closing notes.
#include "summary/summary.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using datafiles::kRecClosingNotes;
using datafiles::kRecCorrect;
using datafiles::kRecordFileName;
using datafiles::kTestRecordLength;
using datafiles::PutInt16;
using datafiles::PutText;
using datafiles::RecordFile;
using datafiles::Settings;
using dialogs::DrawWindow;
using dialogs::HelpTopic;
using mainscreen::ClearWorkArea;
using mainscreen::EditFields;
using mainscreen::FieldEdit;
using mainscreen::ShowKeyLegend;
using mainscreen::ShowMessage;
using mainscreen::WarnFileError;
using session::Session;
using values::ColorPair;
using values::kBold;
using values::kNormal;
using values::kWarning;
using values::Palette;
using values::PrintedNumber;
using values::SignedDigits;

namespace summary {

namespace {

constexpr std::int16_t kMinimumTrials = 100;

void SetColors(ColorPair pair) { pc::Color(pair.fg, pair.bg); }

void DrawBanner(const Palette& colors) {
  SetColors(colors[kBold]);
  pc::PrintAt(1, 1, std::string(80, ' '));
  pc::PrintAt(1, 22, "--------<<  VESPRAN TESTER  >>--------");
  SetColors(colors[kNormal]);
}

// "Percentage Correct:####.##%".
std::string PercentageLine(float percentage) {
  char field[32];
  std::snprintf(field, sizeof field, "%7.2f", static_cast<double>(percentage));
  return std::string("Percentage Correct:") + field + "%";
}

void ShowScore(const Palette& colors, const Session& session, std::int16_t correct, std::int16_t attempts,
               float chanceLevel) {
  ClearWorkArea(colors, 8);
  DrawWindow(8, 4, 11, 76, colors[kNormal], "  Results for Test Number" + SignedDigits(session.testNumber) + "  ");
  SetColors(colors[kNormal]);
  const float percentage = static_cast<float>(correct) / static_cast<float>(attempts) * 100.0f;
  pc::PrintAt(8, 8, "Number of Correct Calls:" + PrintedNumber(correct));
  pc::PrintAt(9, 8, "Total Attempts:" + PrintedNumber(attempts));
  pc::PrintAt(10, 8, PercentageLine(percentage));
  pc::PrintAt(11, 8, Verdict(percentage, chanceLevel, session.trialCount));
}

// The operator's observations; false when the edit was left with Esc.
bool AskClosingNotes(const Palette& colors, std::string& notes) {
  ClearWorkArea(colors, 16);
  DrawWindow(16, 2, 17, 79, colors[kNormal], "");
  SetColors(colors[kNormal]);
  pc::PrintAt(16, 3, "Closing Notes:");
  ShowKeyLegend(colors, 0);
  DrawWindow(21, 2, 22, 79, colors[kWarning], " Message Area ");
  ShowMessage(colors, "Enter any observations about the test.", "");
  const FieldEdit edit = EditFields(colors, 17, 3, 70, 0);
  notes = edit.value;
  return std::abs(edit.exitKey) != pc::kEsc;
}

}  // namespace

const char* Verdict(float percentage, float chanceLevel, std::int16_t trialCount) {
  if (trialCount < kMinimumTrials) return "The number of calls was too small for Statistical Analysis.";
  const float significant = chanceLevel + 15.0f;
  const float better = chanceLevel + 0.6f;
  const float muchWorse = chanceLevel - 15.0f;
  const float worse = chanceLevel - 0.6f;
  if (percentage > significant) return "This is statistically significant.";
  if (percentage > better) return "Better than chance alone would allow -- further testing needed.";
  if (percentage > chanceLevel) return "Slightly better than chance.";
  if (percentage < muchWorse) return "Much WORSE than chance would allow.  Statistically significant.";
  if (percentage < worse) return "Slightly WORSE than chance.  Re-test and see if trend is maintained.";
  return "Not Statistically significant.";
}

pc::ErrorNumber CompleteRecord(std::string_view dataPath, std::int32_t record, std::int16_t correct,
                               std::string_view closingNotes) {
  RecordFile table;
  pc::ErrorNumber error = table.Open(std::string(dataPath) + std::string(kRecordFileName), kTestRecordLength);
  if (error != pc::kNoError) return error;
  if (record < 1 || record > table.Count()) return pc::kBadRecordNumber;
  pc::Result<std::string> read = table.Read(record);
  if (!read) return read.error();
  std::string& bytes = *read;
  PutInt16(bytes, kRecCorrect.offset, correct);
  PutText(bytes, kRecClosingNotes, closingNotes);
  return table.Write(record, bytes);
}

void ShowSummary(const Settings& settings, const Session& session, std::int16_t correct, std::int16_t attempts,
                 float chanceLevel, std::int32_t record) {
  const HelpTopic topic(kSummaryHelpTopic);
  const Palette& colors = settings.colors;
  DrawBanner(colors);
  ShowScore(colors, session, correct, attempts, chanceLevel);
  std::string notes;
  if (AskClosingNotes(colors, notes)) {
    const pc::ErrorNumber error = CompleteRecord(settings.dataPath, record, correct, notes);
    if (error != pc::kNoError) WarnFileError(colors, error, settings.dataPath + std::string(kRecordFileName));
  }
  ShowKeyLegend(colors, 0);
  ClearWorkArea(colors, 8);
}

}  // namespace summary
