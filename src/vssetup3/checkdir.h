// The installer's directory test and its helpers.
#pragma once

#include <string>

#include "basfunct/colors.h"

// The installer shows every text white on black.
inline constexpr ColorPair kInstallerText{7, 0};
inline constexpr Palette kInstallerColors{
    {kInstallerText, kInstallerText, kInstallerText, kInstallerText, kInstallerText, ColorPair{}}};

// 1 when the directory under test was accepted, 0 when its question is to
// be asked again.
extern int DirectoryOk;
// The error number TrapDirectoryError recorded last, 0 when none.
extern int DirectoryError;

// Tests that directory text d can hold files by creating (exclusively, so
// that no file of the user's is touched) and deleting a test file
// d + "TEMP$$$.DAT"; offers to create a missing directory, and asks again
// when that fails. A text the setup file could not hold is refused.
void CheckDirectory(const std::string& d);
// Records an expected error of the directory test; any other ends the
// installer.
void TrapDirectoryError(int error);
// Blanks rows 13 to 23.
void ClearLowerRows();
