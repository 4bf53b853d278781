// The result summary: score, percentage, verdict and the closing notes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ready/ready.h"
#include "scrwind/scrwind.h"
#include "tables/tables.h"

namespace {

constexpr std::int16_t kMinimumTrials = 100;

void SetColors(ColorRole role) { pc::Color(ColorTable[role].fg, ColorTable[role].bg); }

void DrawBanner() {
  SetColors(kBold);
  pc::PrintAt(1, 1, std::string(80, ' '));
  pc::PrintAt(1, 22, "--------<<  VESPRAN TESTER  >>--------");
  SetColors(kNormal);
}

// "Percentage Correct:####.##%".
std::string PercentageLine(float percentage) {
  char field[32];
  std::snprintf(field, sizeof field, "%7.2f", static_cast<double>(percentage));
  return std::string("Percentage Correct:") + field + "%";
}

void ShowScore(std::int16_t correct, std::int16_t attempts, float chanceLevel) {
  ClearWorkArea(8);
  const ColorPair normal = ColorTable[kNormal];
  DrawWindow(8, 4, 11, 76, normal.fg, normal.bg, "  Results for Test Number" + DecimalText(TestNumber) + "  ");
  SetColors(kNormal);
  const float percentage = static_cast<float>(correct) / static_cast<float>(attempts) * 100.0f;
  pc::PrintAt(8, 8, "Number of Correct Calls:" + NumberText(correct));
  pc::PrintAt(9, 8, "Total Attempts:" + NumberText(attempts));
  pc::PrintAt(10, 8, PercentageLine(percentage));
  pc::PrintAt(11, 8, Verdict(percentage, chanceLevel, TrialCount));
}

// The operator's observations; false when the edit was left with Esc.
bool AskClosingNotes(std::string& notes) {
  ClearWorkArea(16);
  const ColorPair normal = ColorTable[kNormal];
  DrawWindow(16, 2, 17, 79, normal.fg, normal.bg, "");
  SetColors(kNormal);
  pc::PrintAt(16, 3, "Closing Notes:");
  ShowKeyLegend(0);
  const ColorPair warning = ColorTable[kWarning];
  DrawWindow(21, 2, 22, 79, warning.fg, warning.bg, " Message Area ");
  ShowMessage("Enter any observations about the test.", "");
  int exitKey = 0;
  EditFields(17, 3, 70, 0, exitKey, notes);
  return std::abs(exitKey) != pc::kEsc;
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

int CompleteRecord(std::int32_t record, std::int16_t correct, std::string_view closingNotes) {
  RecordFile table;
  int error = table.Open(DataPath + std::string(kRecordFileName), kTestRecordLength);
  if (error != pc::kNoError) return error;
  if (record < 1 || record > table.Count()) return pc::kBadRecordNumber;
  std::string bytes;
  error = table.Read(record, bytes);
  if (error != pc::kNoError) return error;
  PutInt16(bytes, kRecCorrect.offset, correct);
  PutText(bytes, kRecClosingNotes, closingNotes);
  return table.Write(record, bytes);
}

void ShowSummary(std::int16_t correct, std::int16_t attempts, float chanceLevel, std::int32_t record) {
  const HelpTopic topic(kSummaryHelpTopic);
  DrawBanner();
  ShowScore(correct, attempts, chanceLevel);
  std::string notes;
  if (AskClosingNotes(notes)) {
    const int error = CompleteRecord(record, correct, notes);
    if (error != pc::kNoError) WarnFileError(error, DataPath + std::string(kRecordFileName));
  }
  ShowKeyLegend(0);
  ClearWorkArea(8);
}
