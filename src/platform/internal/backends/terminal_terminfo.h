// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal's terminfo entry (through libtinfo) adds: the key
// sequences this terminal sends, whether it can place the cursor, and its
// colours.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pc::term {

struct TerminfoFacts {
  bool found = false;             // TERM names an entry
  bool cursorAddressing = false;  // cup: the cursor can be put anywhere
  // Sequence and the PC key text it stands for.
  std::vector<std::pair<std::string, std::string>> keys;
  bool trueColor = false;        // the RGB or Tc flag
  bool backgroundErase = false;  // bce: erasing fills with the current background
  int colors = 0;                // the number of colours, 0 when not given
};

// Reads the entry named by TERM; empty facts when there is none.
TerminfoFacts ReadTerminfo(int fd);

// Why the screens cannot be shown in this terminal (TERM=dumb, or an entry
// without cursor addressing); empty when they can. A TERM without an entry
// is taken to be a terminal like any other.
std::string UnusableTerminal(const TerminfoFacts& facts, const std::string& term);

// An entry with fewer than eight colours (or none) is shown in monochrome.
bool Monochrome(const TerminfoFacts& facts);

}  // namespace pc::term
