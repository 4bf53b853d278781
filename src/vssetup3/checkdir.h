// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's directory test and its helpers.
#pragma once

#include <string>

#include "platform/errors.h"
#include "values/colors.h"

namespace vssetup3 {

// The installer shows every text white on black.
inline constexpr values::ColorPair kInstallerText{7, 0};
inline constexpr values::Palette kInstallerColors{
    {kInstallerText, kInstallerText, kInstallerText, kInstallerText, kInstallerText, values::ColorPair{}}};

// What the directory test found.
struct DirectoryCheck {
  bool accepted = false;                 // false: the directory's question is asked again
  pc::ErrorNumber error = pc::kNoError;  // the error the test trapped last
};

// Tests that directory text d can hold files by creating (exclusively, so
// that no file of the user's is touched) and deleting a test file
// d + "TEMP$$$.DAT"; offers to create a missing directory, and asks again
// when that fails. A text the setup file could not hold is refused.
DirectoryCheck CheckDirectory(const std::string& d);
// Gives back an error the directory test expects; any other ends the
// installer.
pc::ErrorNumber TrapDirectoryError(pc::ErrorNumber error);
// Blanks rows 13 to 23.
void ClearLowerRows();

}  // namespace vssetup3
