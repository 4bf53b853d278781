// Start-up of the main program: the card and target tables, the setup
// file, the help index, and the start-up error handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scrwind/scrwind.h"
#include "tables/tables.h"

// Fills the card and target tables, loads the setup file and gives the help
// index: the program directory's, or else the first one installed with the
// program that has records.
HelpIndex InitGlobals();
void LoadSetup();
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
