// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module INITGLOB
// Start-up of the main program: the setup file, the help index, and the
// start-up error handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"

// The settings of the setup file in the current directory; help gets the
// help index of the program directory they name (or of the copies
// installed with the program). Asks whether to go on when there is no help.
Settings InitGlobals(HelpIndex& help);
// The settings of the setup file in programPath; a file that cannot be
// read, or holds a value the setup screen would refuse, ends the program.
Settings LoadSetup(std::string_view programPath);
// The entries of an index from its bytes: its first 50 records, counted as
// the length / 28 rounded with a half to the even neighbour (so a last
// partial record counts when it is more than half a record, or exactly half
// after an odd number of whole ones; its missing bytes read as zero);
// further records are ignored.
std::vector<HelpIndexEntry> LoadHelpIndex(std::string_view indexBytes);

// Where the help files installed with the program are looked for when the
// program directory has none: the running program's own directory, then
// the installation's data directories. Each text ends in "/".
std::vector<std::string> InstalledHelpDirectories();
