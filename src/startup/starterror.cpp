// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/starterror.h"

#include <string>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/screen.h"

using datafiles::kHelpIndexName;
using datafiles::kSetupFileName;
using dialogs::DrawWindow;
using mainscreen::ShowFileError;
using values::PrintedNumber;

namespace startup {

namespace {

constexpr std::string_view kRunInstaller = "RUN 'VSSETUP3' TO SET UP DIRECTORIES!";

// The instruction screen: a plain window on rows 9 to 13 with the problem
// on row 10 and the instruction on row 12; the program ends normally.
[[noreturn]] void InstallationProblem(const std::string& problem, int instructionCol) {
  pc::Color(7, 0);
  pc::Cls();
  DrawWindow(10, 2, 12, 79, {7, 0}, "");
  pc::Color(7, 0);
  pc::PrintAt(10, 15, problem);
  pc::PrintAt(12, instructionCol, kRunInstaller);
  pc::EndProgram(0);
}

[[noreturn]] void UnexpectedError(pc::ErrorNumber e) {
  pc::Cls();
  pc::Print("Unexpected Error Encountered-- Number" + PrintedNumber(e));
  pc::NewLine();
  ShowFileError(e);
  StopProgram();
}

}  // namespace

void StopProgram() {
  pc::NewLine();
  pc::Print("STOP");
  pc::EndProgram(1);
}

void SetupValueError(std::string_view fileName, std::string_view setting, std::string_view rule) {
  pc::Cls();
  pc::Print("Unusable Value in Setup File-- " + std::string(fileName));
  pc::NewLine();
  pc::Print(setting);
  pc::NewLine();
  pc::Print(rule);
  pc::NewLine();
  StopProgram();
}

void StartupError(pc::ErrorNumber e, ErrorRegion region, std::string_view programPath) {
  const std::string directory(programPath);
  if (region == ErrorRegion::kSetup && e == pc::kFileNotFound)
    InstallationProblem("CANNOT FIND SETUP FILE ---> " + directory + std::string(kSetupFileName), 20);
  if (region == ErrorRegion::kIndex && (e == pc::kPathFileAccessError || e == pc::kPathNotFound)) {
    // An index that is there but no plain file (a directory, a FIFO) is
    // named itself: the directory alone may be the current one, "".
    const std::string index = directory + std::string(kHelpIndexName);
    InstallationProblem("CANNOT FIND PATH ---> " + (pc::FileExists(index) ? index : directory), 18);
  }
  UnexpectedError(e);
}

}  // namespace startup
