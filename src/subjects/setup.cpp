// SPDX-License-Identifier: GPL-3.0-or-later
// The program setup screen: edits working copies of the settings and
// writes them to the setup file on commit.
//
// A directory field left empty stays empty, which means the current
// directory; any other directory text gets a closing separator. A
// directory with a comma, or one that begins with a double quote, is
// refused: the setup file could not be read back. A new program directory
// must exist, and the committed setup file is written into it as well as
// into the old one, so that the next opening of this screen finds it. A
// directory text longer than its field (from a setup file written by hand)
// shows its first 35 characters and is kept whole unless it is changed.
#include <optional>
#include <string>
#include <string_view>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "startup/startup.h"
#include "subjects/forms.h"
#include "subjects/subjects.h"

using datafiles::kSetupFileName;
using datafiles::Settings;
using datafiles::SettingsOf;
using datafiles::SetupLayout;
using datafiles::SetupValues;
using datafiles::SetupValuesOf;
using datafiles::WriteSetupFile;
using dialogs::AskInErrorColours;
using dialogs::DrawWindow;
using dialogs::HelpTopic;
using mainscreen::Beep;
using mainscreen::ClearWorkArea;
using mainscreen::ShowKeyLegend;
using mainscreen::ShowMessage;
using mainscreen::WarnFileError;
using startup::LoadSetup;
using values::ColorPair;
using values::CompleteDirectory;
using values::FieldValue;
using values::kError;
using values::kGraphic;
using values::kNormal;
using values::Palette;
using values::PrintedNumber;
using values::RoundHalfEven;
using values::SetupFileCanHold;

namespace subjects {

namespace {

using forms::Refusal;

constexpr int kDirectoryLength = 35;
constexpr int kColourPairs = 6;
constexpr int kGraphicPair = kGraphic - 1;
constexpr int kErrorPair = kError - 1;

enum FieldIndex { kDataDirectory, kProgramDirectory, kFlips, kRawData, kFirstColour, kFieldCount = kFirstColour + 12 };

constexpr std::string_view kPairLabels[kColourPairs] = {
    "Normal:   ", "Bold:     ", "Warning:  ", "Menu:     ", "Error:    ", "Graphic:  "};
constexpr std::string_view kColourLegend[8] = {"0 = black      8 = grey",        "1 = blue       9 = light blue",
                                               "2 = green     10 = light green", "3 = cyan      11 = light cyan",
                                               "4 = red       12 = light red",   "5 = magenta   13 = light magenta",
                                               "6 = brown     14 = yellow ",     "7 = white     15 = bright white"};

int PairOf(int field) { return (field - kFirstColour) / 2; }
bool IsForeground(int field) { return (field - kFirstColour) % 2 == 0; }

forms::Field FieldAt(int field) {
  switch (field) {
    case kDataDirectory: return {3, 24, kDirectoryLength, 1};
    case kProgramDirectory: return {4, 35, kDirectoryLength, 1};
    case kFlips: return {5, 40, 5, 3};
    case kRawData: return {6, 27, 1, 1};
    default: return {10 + PairOf(field), IsForeground(field) ? 16 : 28, 2, 3};
  }
}

// A directory as its field shows it: at most the field's width.
std::string ShownDirectory(const std::string& directory) { return directory.substr(0, kDirectoryLength); }

void DrawScreen(const Palette& colors, const SetupValues& v) {
  ClearWorkArea(colors, 3);
  const ColorPair normal = colors[kNormal];
  DrawWindow(3, 2, 15, 79, normal, " Program Setup ");
  forms::PrintAt(3, 3, "Data Base Path Name: " + ShownDirectory(v.dataPath), normal);
  forms::PrintAt(4, 3, "Executable and Table Path Name: " + ShownDirectory(v.programPath), normal);
  forms::PrintAt(5, 3, "Number of Flips per Trial (PK only):" + PrintedNumber(v.flipsPerTrial), normal);
  forms::PrintAt(6, 3, "Record Raw Data? (Y/N): " + v.recordRawData, normal);
  forms::PrintAt(8, 3, "COLORS:  Foreground  Background", normal);
  forms::PrintAt(9, 12, "----------  ----------", normal);
  for (int p = 0; p < kColourPairs; ++p) {
    forms::PrintAt(10 + p, 5, std::string(kPairLabels[p]) + PrintedNumber(v.fg[p]), normal);
    forms::PrintAt(10 + p, 27, PrintedNumber(v.bg[p]), normal);
  }
  for (int r = 0; r < 8; ++r) forms::PrintAt(8 + r, 47, kColourLegend[r], normal);
  ShowKeyLegend(colors, 1);
}

long long RoundedValue(std::string_view text) { return RoundHalfEven(FieldValue(text)); }

std::optional<Refusal> CheckDirectory(const std::string& programPath, int field, std::string_view value) {
  const std::string directory = CompleteDirectory(value);
  if (!SetupFileCanHold(directory))
    return Refusal{"Please enter a directory without a comma.", "Nor may it begin with a double quote."};
  if (field == kProgramDirectory && directory != programPath && !pc::DirectoryExists(directory))
    return Refusal{"This directory does not exist.", "Enter the directory that holds the program's tables."};
  return std::nullopt;
}

std::optional<Refusal> Check(const Settings& settings, int field, std::string_view value) {
  switch (field) {
    case kDataDirectory:
    case kProgramDirectory: return CheckDirectory(settings.programPath, field, value);
    case kFlips: {
      long long v = RoundedValue(value);
      if (v >= 1 && v % 2 != 0) return std::nullopt;
      return Refusal{"Please enter an odd number between 1 and 99999.", "Note that he number MUST be odd."};
    }
    case kRawData:
      if (value == "Y" || value == "N") return std::nullopt;
      return Refusal{"This field must be 'Y' for Yes or 'N' for No.", ""};
    default: {
      long long v = RoundedValue(value);
      if (PairOf(field) == kGraphicPair) {
        if (v >= 0 && v <= 7) return std::nullopt;
        return Refusal{"Enter a value between 0 and 7", "Note the color table on the right."};
      }
      if (v >= 0 && v <= 15) return std::nullopt;
      return Refusal{"Enter a number between 0 and 15.", "Note the color table on the right."};
    }
  }
}

void Store(const Palette& colors, int field, const std::string& value, SetupValues& v) {
  switch (field) {
    case kDataDirectory:
    case kProgramDirectory: {
      std::string& directory = field == kDataDirectory ? v.dataPath : v.programPath;
      directory = CompleteDirectory(value);
      const forms::Field f = FieldAt(field);
      std::string shown = ShownDirectory(directory);
      if (shown.size() < static_cast<std::size_t>(f.length)) shown.resize(static_cast<std::size_t>(f.length), ' ');
      forms::PrintAt(f.row, f.col, shown, colors[kNormal]);
      break;
    }
    case kFlips: v.flipsPerTrial = static_cast<std::int32_t>(RoundedValue(value)); break;
    case kRawData: v.recordRawData = value; break;
    default: {
      auto colour = static_cast<std::int16_t>(RoundedValue(value));
      (IsForeground(field) ? v.fg : v.bg)[static_cast<std::size_t>(PairOf(field))] = colour;
    }
  }
}

// Writes the setup file where it was read from and, when the program
// directory changed, into the new one too.
void Commit(Settings& settings, const std::string& fileName, const SetupValues& v) {
  ShowMessage(settings.colors, "Committing data to " + fileName, "");
  const bool moved = v.programPath != settings.programPath;
  settings = SettingsOf(v);
  if (const pc::ErrorNumber err = WriteSetupFile(fileName, v, SetupLayout::kCompact)) {
    WarnFileError(settings.colors, err, fileName);
    return;
  }
  if (!moved) return;
  const std::string newFileName = v.programPath + std::string(kSetupFileName);
  if (const pc::ErrorNumber err = WriteSetupFile(newFileName, v, SetupLayout::kCompact))
    WarnFileError(settings.colors, err, newFileName);
}

bool IsErrorForeground(int field) {
  return field >= kFirstColour && PairOf(field) == kErrorPair && IsForeground(field);
}

constexpr std::string_view kLongDirectoryNote = "This directory is longer than its field: kept whole unless changed.";

// The working copy of a directory field whose text is longer than the
// field, or nullptr.
const std::string* LongDirectory(int field, const SetupValues& v) {
  if (field != kDataDirectory && field != kProgramDirectory) return nullptr;
  const std::string& directory = field == kDataDirectory ? v.dataPath : v.programPath;
  return directory.size() > static_cast<std::size_t>(kDirectoryLength) ? &directory : nullptr;
}

enum class Outcome { kCommitted, kLeft };

// Edits the fields in a ring until the operator commits or leaves.
Outcome EditScreen(const Settings& settings, SetupValues& v, bool& changed) {
  const Palette& colors = settings.colors;
  int field = kDataDirectory;
  bool refused = false;
  for (;;) {
    const std::string* whole = LongDirectory(field, v);
    if (whole && !refused) ShowMessage(colors, kLongDirectoryNote, "");
    auto [value, key, fieldChanged] = forms::Edit(colors, FieldAt(field));
    if (fieldChanged) changed = true;
    if (whole && !fieldChanged) value = *whole;
    std::optional<Refusal> refusal;
    if (key != pc::kEsc || IsErrorForeground(field)) refusal = Check(settings, field, value);
    refused = refusal.has_value();
    if (refusal) {
      forms::Refuse(colors, *refusal);
      continue;
    }
    if (key == pc::kEsc) return Outcome::kLeft;
    Store(colors, field, value, v);
    ShowMessage(colors, "", "");
    if (key == pc::kF3) return Outcome::kCommitted;
    field = forms::NextField(field, key, kFieldCount);
  }
}

bool AskToSave(const Palette& colors) {
  static const std::string kQuestion[] = {" YOU HAVE NOT SAVED YOUR CHANGES.  Save them now? "};
  Beep();
  return AskInErrorColours(colors, 12, kQuestion) == 2;
}

}  // namespace

void ProgramSetup(Settings& settings) {
  const HelpTopic topic("SETUP");
  bool changed = false;
  const std::string fileName = settings.programPath + std::string(kSetupFileName);
  settings = LoadSetup(settings.programPath);
  SetupValues working = SetupValuesOf(settings);
  DrawScreen(settings.colors, working);
  ShowMessage(settings.colors, "", "");
  Outcome outcome = EditScreen(settings, working, changed);
  if (outcome == Outcome::kCommitted || (changed && AskToSave(settings.colors))) Commit(settings, fileName, working);
}

}  // namespace subjects
