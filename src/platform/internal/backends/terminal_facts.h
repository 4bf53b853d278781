// SPDX-License-Identifier: GPL-3.0-or-later
// What the host says of the terminal beyond what can be asked of it: the
// key sequences it sends, whether it can place its cursor, its colours.
// On a POSIX terminal they come from the terminfo entry
// (terminal_terminfo.h); the Windows console has a table of its own
// (console_keys_windows.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pc::term {

struct TerminalFacts {
  bool found = false;             // the terminal is described (TERM names an entry)
  bool cursorAddressing = false;  // cup: the cursor can be put anywhere
  // Sequence and the PC key text it stands for.
  std::vector<std::pair<std::string, std::string>> keys;
  bool trueColor = false;        // the RGB or Tc flag
  bool backgroundErase = false;  // bce: erasing fills with the current background
  int colors = 0;                // the number of colours, 0 when not given
};

// Why the screens cannot be shown in this terminal (TERM=dumb, or an entry
// without cursor addressing); empty when they can. A TERM without an entry
// is taken to be a terminal like any other.
std::string UnusableTerminal(const TerminalFacts& facts, const std::string& term);

// An entry with fewer than eight colours (or none) is shown in monochrome.
bool Monochrome(const TerminalFacts& facts);

}  // namespace pc::term
