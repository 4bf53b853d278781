// SPDX-License-Identifier: GPL-3.0-or-later
// A baseline run chosen from the tester's main menu on the headless PC,
// with raw data and the journal, the clock standing at 05-03-1990 12:00:00
// but for the program's own pauses: built for Linux and for Windows, so
// that the files the two builds write can be compared byte for byte
// (baseline_matches_linux.sh).
// Usage: baseline_files DIR   (DIR: an empty directory to run in)
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/keyboard.h"
#include "platform/program.h"
#include "support/testenv.h"
#include "vsptest3/mainmenu.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: baseline_files DIR\n");
    return 2;
  }
  std::filesystem::current_path(argv[1]);
  // A colour installation that records raw data, 501 flips per trial, and
  // no help files (the start-up question is answered below).
  testenv::WriteFile("VSPSETUP.TBL", "\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nY\r\n");
  pc::Headless pc = testenv::StartSession();
  pc.keys.Press(pc::kDown).Type("\r");  // go on without help files
  for (int i = 0; i < 5; ++i) pc.keys.Press(pc::kDown);
  pc.keys.Type("\r");                               // Validate Random # Generator
  pc.keys.Type("Y\r");                              // run it
  pc.keys.Type(" ");                                // leave the plot
  pc.keys.Type("E\r").Press(pc::kDown).Type("\r");  // exit, Yes
  try {
    MainMenu();
  } catch (const pc::ProgramEnd& end) {
    return end.status;
  } catch (const pc::InputClosed&) {
    std::fprintf(stderr, "baseline_files: the key script ran out before the tester ended\n");
    return 1;
  }
  std::fprintf(stderr, "baseline_files: the main menu returned\n");
  return 1;
}
