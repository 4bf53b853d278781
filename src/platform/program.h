// Running one of the programs: picks the backend from the command line
// (--terminal, default, or --window), answers --help and --version, runs
// the body, restores the host on every way out and, as a DOS program would,
// leaves the last screen's non-blank rows standing on the normal screen.
#pragma once

#include <functional>

namespace pc {

// summary: what the program does, shown by --help; options: the lines
// of the program's own options for --help (the caller takes them out of
// argv before this call).
int RunProgram(int argc, char** argv, const char* name, const std::function<void()>& body, const char* summary = "",
               const char* options = "");

}  // namespace pc
