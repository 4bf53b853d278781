// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows console's keys, where a POSIX terminal has its terminfo
// entry: the sequences the console sends in virtual-terminal input mode,
// and its key records turned into the bytes the key decoder reads.
//
// In virtual-terminal input mode the console puts the sequences in its
// input buffer as key records carrying one character each; a console that
// does not translate (wine's) gives the virtual-key code alone, and the
// table gives the sequence the translating console would have sent. So
// both reach the decoder as the same bytes.
//
// - A key record that carries a character gives that character as UTF-8
//   (a surrogate pair may come in two records), as many times as it
//   repeats; with Alt held (and not Ctrl, which with Alt is AltGr) it comes
//   after an Esc, as the translating console sends it.
// - Ctrl-C, which comes as the character 3 with processed input off,
//   interrupts (as Ctrl-C is a signal on a POSIX terminal); it gives no
//   byte.
// - Key releases give nothing, nor do keys without a character that are
//   not in the table (Shift, Ctrl, Alt on their own).
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/internal/backends/terminal_facts.h"

namespace pc::term {

struct ConsoleKey {
  WORD virtualKey;
  bool shift;            // the key with Shift held (Shift-Tab)
  const char* sequence;  // what the console sends for it
  // The PC key it stands for: the extended code's scan, or 0 for a key
  // given by its character.
  unsigned char scan;
  const char* text;  // the key text when scan is 0
};

std::span<const ConsoleKey> ConsoleKeyTable();

// The console as the backend sees it: it places its cursor, shows 24-bit
// colour and sends the table's sequences.
TerminalFacts ConsoleFacts();

class ConsoleKeyReader {
 public:
  // Appends the bytes of one key record.
  void Take(const KEY_EVENT_RECORD& key, std::string& bytes);
  // Ctrl-C came since the last call.
  bool TakeInterrupt();

 private:
  void AppendCharacter(char32_t c, std::string& bytes);
  char16_t highSurrogate_ = 0;
  bool interrupt_ = false;
};

}  // namespace pc::term
