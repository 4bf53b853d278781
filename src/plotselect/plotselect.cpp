// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotselect/plotselect.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "plot/plot.h"

using datafiles::FieldSpan;
using datafiles::GetInt16;
using datafiles::kRecBeginNotes;
using datafiles::kRecClosingNotes;
using datafiles::kRecFileName;
using datafiles::kRecordFileName;
using datafiles::kRecSessionNumber;
using datafiles::kRecSubjectName;
using datafiles::kRecTestDate;
using datafiles::kRecTestTime;
using datafiles::kRecTrials;
using datafiles::kTestRecordLength;
using datafiles::RecordCount;
using datafiles::Settings;
using dialogs::DrawWindow;
using dialogs::HelpTopic;
using dialogs::MenuSelect;
using dialogs::ShowTextWindow;
using mainscreen::Beep;
using mainscreen::ClearWorkArea;
using mainscreen::EditFields;
using mainscreen::ShowKeyLegend;
using mainscreen::ShowMessage;
using mainscreen::WaitKey;
using mainscreen::WarnFileError;
using plot::DrawPlot;
using values::ColorPair;
using values::DateToNumber;
using values::kBold;
using values::kMenu;
using values::kNormal;
using values::Palette;
using values::PrintedNumber;
using values::ReadNumberPrefix;
using values::Trim;
using values::TrimEnds;

namespace plotselect {

namespace {

std::string_view Field(std::string_view record, FieldSpan field) { return record.substr(field.offset, field.width); }

// The text after the file name's first point, leading blanks removed,
// equals the criterion.
bool FileCodeMatches(std::string_view fileName, const std::string& fileCode) {
  if (fileCode.empty()) return true;
  const std::size_t point = fileName.find('.');
  if (point == std::string_view::npos) return false;
  std::string_view code = fileName.substr(point + 1);
  code.remove_prefix(std::min(code.find_first_not_of(' '), code.size()));
  return code == fileCode;
}

bool RecordMatches(std::string_view record, const PlotCriteria& criteria, bool anyTest) {
  const std::string_view fileName = Field(record, kRecFileName);
  if (!anyTest && fileName.substr(0, 2) != criteria.testCode) return false;
  if (!FileCodeMatches(fileName, criteria.fileCode)) return false;
  const std::int32_t date = DateToNumber(Field(record, kRecTestDate));
  return date >= criteria.beginDate && date <= criteria.endDate;
}

std::string ListLine(std::string_view record) {
  std::string line;
  line.reserve(68);
  for (FieldSpan field : {kRecFileName, kRecSubjectName, kRecSessionNumber, kRecTestDate, kRecTestTime}) {
    line += Field(record, field);
    line += "  ";
  }
  return line;
}

// The table is scanned in blocks of this many records, so that memory
// stays small whatever its size.
constexpr std::int32_t kBlockRecords = 1024;

// Records first to last into bytes (its room used again from block to
// block), bytes past the end of the file read as zeros.
void ReadRecords(pc::File& table, std::int32_t first, std::int32_t last, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(last - first + 1) * kTestRecordLength);
  // Records a read cannot reach read as zeros, as those past the end do.
  const std::size_t got =
      table.ReadAt(static_cast<std::int64_t>(first - 1) * kTestRecordLength, bytes.data(), bytes.size()).value_or(0);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(got, bytes.size())), bytes.end(), '\0');
}

// ---- The selection criteria form ----------------------------------------

struct TestType {
  const char* menuLine;
  const char* code;
  const char* name;
};

constexpr TestType kTestTypes[] = {
    {" ALL FILES", "??", "ALL FILES"},
    {" Clairvoyance ", "CL", "Clairvoyance"},
    {" Precognition ", "PC", "Precognition"},
    {" Psychokinesis - High ", "KN1", "PK - High"},
    {" Psychokinesis - Low ", "KN-1", "PK - Low"},
    {" Telepathy ", "TL", "Telepathy"},
    {" BASE LINE DATA ", "BL", "BASE LINE"},
};
constexpr int kBaseLineItem = 7;

constexpr const char* kCriteriaTopic = "VIEW PLOT--Selection";
constexpr const char* kFileCodePrompt = "Enter subject's File Code.  Three characters maximum.";

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

struct CriteriaForm {
  std::int32_t beginDate = 0;
  std::int32_t endDate = 99999999;
  std::string fileCode;
  std::string secondLine;
};

// Edits field k (1 to 3) once; gives the key that ended the edit.
int EditCriterion(const Palette& colors, int k, CriteriaForm& form) {
  ShowKeyLegend(colors, 1);
  ShowMessage(colors, k == 3 ? kFileCodePrompt : "", k == 3 ? form.secondLine : "");
  static constexpr int kRows[] = {0, 9, 10, 11}, kLengths[] = {0, 10, 10, 3}, kTypes[] = {0, 3, 3, 1};
  const auto [exitKey, value] = EditFields(colors, kRows[k], 47, kLengths[k], kTypes[k]);
  if (k == 1) form.beginDate = IsBlank(value) ? 0 : DateToNumber(value);
  if (k == 2) form.endDate = IsBlank(value) ? 99999999 : DateToNumber(value);
  if (k == 3) form.fileCode = Trim(value, TrimEnds::kTrailing);
  return std::abs(exitKey);
}

// Runs the form's ring of fields; true on F3, false on Esc.
bool EditCriteria(const Palette& colors, CriteriaForm& form) {
  int k = 1;
  for (;;) {
    const int key = EditCriterion(colors, k, form);
    if (key == pc::kEsc) return false;
    if (k == 3 && form.fileCode == "TBL") {
      Beep();
      form.secondLine = "File Code of TBL is not allowed.";
      continue;
    }
    if (k == 2 && key != pc::kF3 && key != pc::kUp) form.secondLine.clear();
    if (key == pc::kF3) return true;
    k = key == pc::kUp ? (k == 1 ? 3 : k - 1) : (k == 3 ? 1 : k + 1);
  }
}

void DrawCriteriaForm(const Palette& colors, const std::string& shownFileCode) {
  const ColorPair normal = colors[kNormal];
  DrawWindow(9, 23, 11, 79, normal, " Selection Criteria ");
  pc::Color(normal.fg, normal.bg);
  pc::PrintAt(9, 25, "Beginning Date Range:             (blank for earliest)");
  pc::PrintAt(10, 25, "   Ending Date Range:             (blank for latest)");
  pc::PrintAt(11, 25, " Subject's File Code: " + shownFileCode);
}

// ---- The list, the detail window and the scale ---------------------------

// Shows the no-match notice; true when the operator wants another search.
bool AskToSearchAgain(const Palette& colors) {
  static const std::string kNotice[] = {"  No Entries Matched Selection Criteria.  ", "", "  Press ESC to exit... ",
                                        "  Any other key to try again.  "};
  Beep();
  ShowTextWindow(14, 0, colors[kBold], colors[kBold], kNotice, "");
  return WaitKey()[0] != pc::kEsc;
}

// The chosen line of the session list (0 on Esc).
int ChooseSession(const Palette& colors, const SessionMatches& matches) {
  ClearWorkArea(colors, 3);
  const HelpTopic topic("VIEW PLOT--Recorded");
  const int count = static_cast<int>(matches.lines.size());
  return MenuSelect(colors, 6, 7, colors[kMenu], colors[kMenu], matches.lines, std::min(count, 10),
                    " Recorded Data in System ~   File         Subject                 Session   Date      Time");
}

void ShowSessionDetail(const Palette& colors, std::string_view record) {
  ClearWorkArea(colors, 3);
  const ColorPair normal = colors[kNormal];
  DrawWindow(3, 2, 9, 79, normal, "");
  pc::Color(normal.fg, normal.bg);
  pc::PrintAt(3, 3, "Session Number: " + std::string(Field(record, kRecSessionNumber)));
  pc::PrintAt(4, 3, "Subject Name: " + std::string(Field(record, kRecSubjectName)));
  pc::PrintAt(
      4, 45,
      "Test Date: " + std::string(Field(record, kRecTestDate)) + "  Time: " + std::string(Field(record, kRecTestTime)));
  pc::PrintAt(5, 3, "Number of Trials: " + PrintedNumber(GetInt16(record, kRecTrials.offset)));
  pc::PrintAt(5, 45, "File Name: " + std::string(Field(record, kRecFileName)));
  pc::PrintAt(6, 3, "Begining Notes: ");
  pc::PrintAt(7, 6, Field(record, kRecBeginNotes));
  pc::PrintAt(8, 3, "Ending Notes: ");
  pc::PrintAt(9, 6, Field(record, kRecClosingNotes));
}

const std::string kScaleLines[] = {
    "        -50 to +50        ", "       -100 to +100       ", "       -250 to +250       ",
    "       -500 to +500       ", "      -1000 to +1000      ", "      -5000 to +5000      ",
    "     -10000 to +10000     ",
};

// The scale chosen (its lower bound), or 0 on Esc.
std::int16_t ChooseScale(const Palette& colors) {
  const HelpTopic topic("VIEW PLOT--Select Ve");
  const int choice =
      MenuSelect(colors, 12, 27, colors[kMenu], colors[kMenu], kScaleLines, 7, " Select Vertical Scale ");
  if (choice == 0) return 0;
  return static_cast<std::int16_t>(ReadNumberPrefix(kScaleLines[choice - 1]));
}

// "KN1" is the code "KN" with direction 1; codes of two characters have 0.
void SplitTestCode(std::string& code, std::int16_t& direction) {
  direction = code.size() > 2 ? static_cast<std::int16_t>(ReadNumberPrefix(code.substr(2))) : 0;
  code.resize(std::min<std::size_t>(code.size(), 2));
}

}  // namespace

SessionMatches FindSessions(pc::File& table, const PlotCriteria& criteria) {
  SessionMatches matches;
  const bool anyTest = criteria.testCode == "??";
  std::string bytes;
  for (std::int32_t last = RecordCount(table.Length(), kTestRecordLength); last >= 1; last -= kBlockRecords) {
    const std::int32_t first = std::max(1, last - kBlockRecords + 1);
    pc::CheckDuringWork();
    ReadRecords(table, first, last, bytes);
    for (std::int32_t k = last; k >= first; --k) {
      const std::string_view record =
          std::string_view(bytes).substr(static_cast<std::size_t>(k - first) * kTestRecordLength, kTestRecordLength);
      if (!RecordMatches(record, criteria, anyTest)) continue;
      matches.lines.push_back(ListLine(record));
      matches.records.push_back(k);
      if (matches.lines.size() == kMaxPlotMatches) {
        matches.limitReached = true;
        return matches;
      }
    }
  }
  return matches;
}

std::optional<PlotCriteria> SelectPlotCriteria(const Palette& colors, std::string_view lastFileCode) {
  std::vector<std::string> menuLines;
  for (const TestType& type : kTestTypes) menuLines.emplace_back(type.menuLine);
  int choice = 0;
  {
    const HelpTopic topic("VIEW PLOT--Type of T");
    choice = MenuSelect(colors, 7, 2, colors[kMenu], colors[kMenu], menuLines, 7, " Type of Test ");
  }
  std::optional<PlotCriteria> criteria;
  if (choice != 0) {
    const TestType& type = kTestTypes[choice - 1];
    const HelpTopic topic(kCriteriaTopic);
    // Baseline runs carry the file code "tbl": their search starts with
    // no file code.
    CriteriaForm form;
    form.fileCode = choice == kBaseLineItem ? "" : std::string(lastFileCode);
    DrawCriteriaForm(colors, form.fileCode);
    if (EditCriteria(colors, form))
      criteria = PlotCriteria{std::string(type.code), form.beginDate, form.endDate, form.fileCode,
                              "Single " + std::string(type.name)};
  }
  ShowKeyLegend(colors, 0);
  return criteria;
}

void ViewPlots(const Settings& settings, std::string_view lastFileCode) {
  const Palette& colors = settings.colors;
  ClearWorkArea(colors, 3);
  pc::File table;
  for (;;) {
    std::optional<PlotCriteria> chosen = SelectPlotCriteria(colors, lastFileCode);
    if (!chosen) return;
    PlotCriteria& criteria = *chosen;
    // The search's notices keep the criteria form's help topic.
    const HelpTopic topic(kCriteriaTopic);
    std::int16_t direction = 0;
    SplitTestCode(criteria.testCode, direction);
    const std::string tableName = settings.dataPath + std::string(kRecordFileName);
    // Read only: a write-protected data directory still lists its
    // sessions. A table that is missing lists none; a data directory that
    // is missing, or a table that cannot be read, is a file error.
    const pc::ErrorNumber error = table.Open(tableName, pc::File::Mode::kRead);
    if (error != pc::kNoError && error != pc::kFileNotFound) {
      WarnFileError(colors, error, tableName);
      return;
    }
    const SessionMatches matches = FindSessions(table, criteria);
    if (matches.limitReached) {
      Beep();
      ShowMessage(colors, "Maximum of 200 files exceeded!  Stopping search...", "");
    }
    if (matches.lines.empty()) {
      if (!AskToSearchAgain(colors)) return;
      table.Close();
      continue;
    }
    const int line = ChooseSession(colors, matches);
    if (line == 0) return;
    const std::int32_t k = matches.records[static_cast<std::size_t>(line - 1)];
    std::string record;
    ReadRecords(table, k, k, record);
    ShowSessionDetail(colors, record);
    const std::int16_t scale = ChooseScale(colors);
    if (scale == 0) return;
    table.Close();
    DrawPlot(settings.dataPath + std::string(Field(record, kRecFileName)), GetInt16(record, kRecTrials.offset), scale,
             direction, criteria.description);
    return;
  }
}

}  // namespace plotselect
