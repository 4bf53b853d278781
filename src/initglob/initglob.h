// Start-up of the main program: the card and target tables, the setup
// file, the help index, and the start-up error handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

void InitGlobals();
void LoadSetup();
// Fills HelpTopicCount, HelpKey and HelpRange from the bytes of an index:
// its first 50 records (a last partial record counts when it is at least
// half a record, its missing bytes read as zero); further records are
// ignored.
void LoadHelpIndex(std::string_view indexBytes);

// Where the help files installed with the program are looked for when the
// program directory has none: the running program's own directory, then
// the installation's help directory. Each text ends in "/".
std::vector<std::string> InstalledHelpDirectories();
