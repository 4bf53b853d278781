// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/terminal_facts.h"

namespace pc::term {

std::string UnusableTerminal(const TerminalFacts& facts, const std::string& term) {
  if (term != "dumb" && (!facts.found || facts.cursorAddressing)) return {};
  return "this terminal (TERM=" + term +
         ") cannot place its cursor, which a full screen needs; run in a terminal such as xterm, or with --window";
}

bool Monochrome(const TerminalFacts& facts) { return facts.found && facts.colors < 8; }

}  // namespace pc::term
