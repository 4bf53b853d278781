// SPDX-License-Identifier: GPL-3.0-or-later
// Running one of the programs: picks the backend from the command line
// (--terminal, default, or --window), answers --help and --version, runs
// the body, restores the host on every way out and, as a DOS program would,
// leaves the last screen's non-blank rows standing on the normal screen.
#pragma once

#include <functional>

namespace pc {

// Thrown to end the program; caught by RunProgram (and by tests).
struct ProgramEnd {
  int status;
};
// Thrown when input has ended for good (terminal closed, SIGTERM, the
// headless script ran out): the program unwinds, closing its files.
struct InputClosed {
  int status;
};
[[noreturn]] void EndProgram(int status);

// What the window does with the last screen when the body has ended: close
// at once, or keep it until a key or the window's close (for a program
// whose last screen is its result, such as the installer's closing box).
enum class LastScreen { kClose, kHoldInWindow };

// summary: what the program does, shown by --help; options: the lines of
// the program's own options for --help (the caller takes them out of argv
// before this call).
int RunProgram(int argc, char** argv, const char* name, const std::function<void()>& body, const char* summary = "",
               LastScreen last = LastScreen::kClose, const char* options = "");

}  // namespace pc
