// SPDX-License-Identifier: GPL-3.0-or-later
#include "vssetup3/checkdir.h"

#include <algorithm>
#include <array>
#include <string>

#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/screen.h"

using dialogs::AskYesNo;
using dialogs::ShowTextWindow;
using mainscreen::Beep;
using values::PrintedNumber;
using values::SetupFileCanHold;

namespace vssetup3 {

namespace {

constexpr std::array<pc::ErrorNumber, 10> kTrappedErrors = {
    pc::kBadFileNameOrNumber, pc::kFileNotFound,      pc::kBadFileMode,  pc::kDeviceIOError,       pc::kBadRecordNumber,
    pc::kBadFileName,         pc::kDeviceUnavailable, pc::kDiskNotReady, pc::kPathFileAccessError, pc::kPathNotFound};
constexpr int kNoChoice = 1;

[[noreturn]] void EndWithText(const std::string& text) {
  pc::Color(7, 0);
  pc::Cls();
  pc::Print(text);
  pc::NewLine();
  pc::EndProgram(1);
}

// Test file names: TEMP$$$.DAT, or TEMP$001.DAT and on when a file of that
// name is already there (it is the user's and stays untouched).
constexpr int kTestFileNames = 1000;

std::string TestFileName(const std::string& d, int k) {
  if (k == 0) return d + "TEMP$$$.DAT";
  std::string digits = "00" + std::to_string(k);
  return d + "TEMP$" + digits.substr(digits.size() - 3) + ".DAT";
}

// Creates and closes a test file of a name nothing else has; errors go to
// the trap, and their number to error. Gives the name of the file created.
std::string TryTestFile(const std::string& d, pc::ErrorNumber& error) {
  for (int k = 0; k < kTestFileNames; ++k) {
    std::string name = TestFileName(d, k);
    pc::File file;
    const pc::ErrorNumber err = file.Open(name, pc::File::Mode::kCreateNew);
    if (err == pc::kFileAlreadyExists) continue;
    if (err) error = TrapDirectoryError(err);
    return name;
  }
  error = TrapDirectoryError(pc::kPathFileAccessError);
  return {};
}

void ShowInvalidDirectory() {
  Beep();
  ClearLowerRows();
  static const std::string kNotice[] = {" Invalid Directory Specified! "};
  ShowTextWindow(14, 0, kInstallerText, kInstallerText, kNotice, "");
}

// Offers to create the missing directory d, which the test found with
// the error trapped; accepted once it is made.
DirectoryCheck OfferToCreate(const std::string& d, pc::ErrorNumber trapped) {
  const std::string question[] = {"  Directory " + d + " Does not exist.  Create it?  "};
  if (AskYesNo(kInstallerColors, 14, 0, kInstallerText, kInstallerText, question) == kNoChoice) {
    ClearLowerRows();
    return {false, trapped};
  }
  const pc::ErrorNumber err = pc::MakeDirectory(d.substr(0, d.empty() ? 0 : d.size() - 1));
  ClearLowerRows();
  if (err == pc::kNoError) return {true, trapped};
  // The directory could not be made: its question is asked again.
  const DirectoryCheck check{false, TrapDirectoryError(err)};
  ShowInvalidDirectory();
  return check;
}

void ShowUnreadableDirectory() {
  Beep();
  ClearLowerRows();
  static const std::string kNotice[] = {" A directory may not hold a comma or begin with a quote! "};
  ShowTextWindow(14, 0, kInstallerText, kInstallerText, kNotice, "");
}

}  // namespace

void ClearLowerRows() {
  pc::Color(7, 0);
  const std::string blanks(79, ' ');
  for (int row = 13; row <= 23; ++row) {
    pc::Locate(row, 1);
    pc::Print(blanks);
  }
}

pc::ErrorNumber TrapDirectoryError(pc::ErrorNumber error) {
  if (std::find(kTrappedErrors.begin(), kTrappedErrors.end(), error) != kTrappedErrors.end()) return error;
  EndWithText(error == pc::kDiskFull ? std::string("Disk is Full") : "Error " + PrintedNumber(error));
}

DirectoryCheck CheckDirectory(const std::string& d) {
  if (!SetupFileCanHold(d)) {
    ShowUnreadableDirectory();
    return {};
  }
  pc::ErrorNumber error = pc::kNoError;
  const std::string testFile = TryTestFile(d, error);
  switch (error) {
    // The test file is left behind if it cannot be removed; the directory is usable.
    case pc::kNoError: static_cast<void>(pc::RemoveFile(testFile)); return {true, error};
    case pc::kPathFileAccessError: ShowInvalidDirectory(); return {false, error};
    case pc::kPathNotFound:
    case pc::kBadRecordNumber:
    case pc::kBadFileName: return OfferToCreate(d, error);
    default: EndWithText("Error Encountered: " + PrintedNumber(error));
  }
}

}  // namespace vssetup3
