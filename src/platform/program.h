// Running one of the programs: picks the backend from the command line
// (--terminal, default, or --window), answers --help and --version, runs
// the body, restores the host on every way out and, as a DOS program would,
// leaves the last screen's non-blank rows standing on the normal screen.
#pragma once

namespace pc {

// summary: what the program does, shown by --help.
int RunProgram(int argc, char** argv, const char* name, void (*body)(), const char* summary = "");

}  // namespace pc
