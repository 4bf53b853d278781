// SPDX-License-Identifier: GPL-3.0-or-later
// What a POSIX terminal's terminfo entry (through libtinfo) adds: the key
// sequences this terminal sends, whether it can place the cursor, and its
// colours.
#pragma once

#include "platform/internal/backends/terminal_facts.h"

namespace pc::term {

// Reads the entry named by TERM; empty facts when there is none.
TerminalFacts ReadTerminfo(int fd);

}  // namespace pc::term
