// SPDX-License-Identifier: GPL-3.0-or-later
// The installer: asks for the program and data directories and the kind of
// monitor, makes sure both directories can hold files, and writes the setup
// file and the counter file the main program needs.
#include "vssetup3/installer.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "vssetup3/checkdir.h"

using datafiles::InitialiseCounters;
using datafiles::kSetupFileName;
using datafiles::SetupLayout;
using datafiles::SetupValues;
using datafiles::WriteSetupFile;
using dialogs::DrawWindow;
using dialogs::Lines;
using dialogs::ShowTextWindow;
using mainscreen::Beep;
using mainscreen::EditFields;
using mainscreen::FieldEdit;
using mainscreen::ShowFileError;
using values::CompleteDirectory;
using values::PrintedNumber;

namespace vssetup3 {

namespace {

constexpr int kDirectoryFieldLength = 35;
constexpr std::string_view kBanner = "VESPRAN TESTER  --  Installation of the program and its data directories";

void ShowCentredLines(int top, Lines lines) { ShowTextWindow(top, 0, kInstallerText, kInstallerText, lines, ""); }

// Edits a field whose text is already on the screen; Esc ends the installer.
std::string EditAnswer(int row, int col, int length) {
  FieldEdit edit = EditFields(kInstallerColors, row, col, length, 1);
  if (std::abs(edit.exitKey) == pc::kEsc) pc::EndProgram(0);
  return std::move(edit.value);
}

bool IsYesOrNo(std::string_view answer) { return answer == "Y" || answer == "N"; }

// A yes/no answer edited in place until it is Y or N.
std::string AskLetter(int row, int col, const std::string& prompt, int fieldCol, std::string answer) {
  for (;;) {
    pc::Color(7, 0);
    pc::PrintAt(row, col, prompt + answer);
    answer = EditAnswer(row, fieldCol, 1);
    if (IsYesOrNo(answer)) return answer;
    Beep();
  }
}

// Asks for a directory until CheckDirectory accepts it.
std::string AskDirectory(int row, const std::string& question, std::string answer) {
  do {
    pc::Color(7, 0);
    pc::PrintAt(row, 4, question);
    pc::PrintAt(row + 1, 4, "---> " + answer);
    answer = CompleteDirectory(EditAnswer(row + 1, 9, kDirectoryFieldLength));
    pc::Color(7, 0);
    std::string shown = answer;
    shown.resize(std::max<std::size_t>(shown.size(), kDirectoryFieldLength), ' ');
    pc::PrintAt(row + 1, 9, shown);
  } while (!CheckDirectory(answer).accepted);
  return answer;
}

void ShowBanner() {
  DrawWindow(2, 2, 2, 79, kInstallerText, "");
  pc::Color(7, 0);
  pc::PrintAt(2, 5, kBanner);
  pc::WaitSeconds(1);
}

[[noreturn]] void EndWithoutSpace() {
  pc::Cls();
  static const std::string kNotice[] = {"INSTALL TERMINATED.  Please free up at least 300K and retry."};
  ShowCentredLines(12, kNotice);
  pc::EndProgram(0);
}

// A file the installer could not write: its error, and the end.
[[noreturn]] void EndWithFileError(pc::ErrorNumber error) {
  pc::Color(7, 0);
  pc::Cls();
  pc::Print("Error Encountered: " + PrintedNumber(error));
  pc::NewLine();
  ShowFileError(error);
  pc::EndProgram(1);
}

SetupValues DefaultSetup(const std::string& executableDir, const std::string& dataDir, bool colour) {
  SetupValues values;
  values.programPath = executableDir;
  values.dataPath = dataDir;
  values.flipsPerTrial = 501;
  if (colour) {
    values.fg = {7, 14, 2, 14, 4, 0};
    values.bg = {0, 1, 0, 0, 0, 0};
  } else {
    values.fg = {7, 7, 7, 7, 7, 0};
    values.bg = {0, 0, 0, 0, 0, 0};
  }
  values.recordRawData = "N";
  return values;
}

void WriteInstallation(const std::string& executableDir, const std::string& dataDir, bool colour) {
  ClearLowerRows();
  static const std::string kInstalling[] = {"INSTALLING ...."};
  ShowCentredLines(14, kInstalling);
  std::string setupName = executableDir + std::string(kSetupFileName);
  if (const pc::ErrorNumber err =
          WriteSetupFile(setupName, DefaultSetup(executableDir, dataDir, colour), SetupLayout::kPrintZones))
    EndWithFileError(err);
  if (const pc::ErrorNumber err = InitialiseCounters(executableDir)) EndWithFileError(err);
}

void ShowCompletion() {
  pc::Color(7, 0);
  pc::Cls();
  static const std::string kCompletion[] = {
      " -- INSTALLATION COMPLETE -- ", " ", " TO RUN VESPRAN TESTER Enter --> VSPTEST3 ",
      " Instruction manual is in VSPUSER3.DOC ", " If you haven't already, be sure to read READ_ME.1ST !"};
  ShowCentredLines(10, kCompletion);
}

}  // namespace

void InstallerMain() {
  pc::SetScreenMode(pc::ScreenMode::kText);
  pc::Color(kInstallerText.fg, kInstallerText.bg);
  pc::Cls();
  ShowBanner();
  DrawWindow(5, 2, 6, 79, kInstallerText, "");
  pc::Color(7, 0);
  pc::PrintAt(24, 1, "ESC - EXIT PROGRAM");
  std::string space;
  do {
    pc::Color(7, 0);
    pc::PrintAt(5, 4, " Do you have at least 300 Kbytes of storage on your target disk? ");
    pc::PrintAt(6, 4, " ---->  Y ");
    space = EditAnswer(6, 12, 1);
    if (!IsYesOrNo(space)) Beep();
  } while (!IsYesOrNo(space));
  if (space == "N") EndWithoutSpace();

  DrawWindow(5, 2, 11, 79, kInstallerText, "");
  std::string executableDir = AskDirectory(5, "In what directory do you want the executable to go?", "");
  std::string dataDir = AskDirectory(8, "What directory do you want the data files to go?", "DATABASE\\");
  std::string colour = AskLetter(11, 4, "Are you using a color monitor? ---> ", 40, "Y");
  WriteInstallation(executableDir, dataDir, colour == "Y");
  ShowCompletion();
}

}  // namespace vssetup3
