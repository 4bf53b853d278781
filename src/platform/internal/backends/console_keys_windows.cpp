// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/console_keys_windows.h"

#include <algorithm>

#include "platform/keyboard.h"

namespace pc::term {

namespace {

// The keys the program has a PC key for, with what the console sends for
// them in virtual-terminal input mode. F11 and F12 (ESC [ 23 ~ and 24 ~)
// have no PC key here, as on a POSIX terminal.
constexpr ConsoleKey kConsoleKeys[] = {
    {VK_UP, false, "\x1b[A", kUp, nullptr},
    {VK_DOWN, false, "\x1b[B", kDown, nullptr},
    {VK_RIGHT, false, "\x1b[C", kRight, nullptr},
    {VK_LEFT, false, "\x1b[D", kLeft, nullptr},
    {VK_HOME, false, "\x1b[H", kHome, nullptr},
    {VK_END, false, "\x1b[F", kEnd, nullptr},
    {VK_INSERT, false, "\x1b[2~", kIns, nullptr},
    {VK_DELETE, false, "\x1b[3~", kDel, nullptr},
    {VK_PRIOR, false, "\x1b[5~", kPgUp, nullptr},
    {VK_NEXT, false, "\x1b[6~", kPgDn, nullptr},
    {VK_F1, false, "\x1bOP", kF1, nullptr},
    {VK_F2, false, "\x1bOQ", kF2, nullptr},
    {VK_F3, false, "\x1bOR", kF3, nullptr},
    {VK_F4, false, "\x1bOS", kF4, nullptr},
    {VK_F5, false, "\x1b[15~", kF5, nullptr},
    {VK_F6, false, "\x1b[17~", kF6, nullptr},
    {VK_F7, false, "\x1b[18~", kF7, nullptr},
    {VK_F8, false, "\x1b[19~", kF8, nullptr},
    {VK_F9, false, "\x1b[20~", kF9, nullptr},
    {VK_F10, false, "\x1b[21~", kF10, nullptr},
    {VK_TAB, true, "\x1b[Z", 15, nullptr},
    {VK_TAB, false, "\t", 0, "\t"},
    {VK_BACK, false, "\x7f", 0, "\b"},
    {VK_RETURN, false, "\r", 0, "\r"},
    {VK_ESCAPE, false, "\x1b", 0, "\x1b"},
};

constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr char16_t kCtrlC = 3;

const ConsoleKey* FindKey(WORD virtualKey, bool shift) {
  for (const ConsoleKey& key : kConsoleKeys) {
    if (key.virtualKey == virtualKey && key.shift == shift) return &key;
  }
  return nullptr;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::span<const ConsoleKey> ConsoleKeyTable() { return kConsoleKeys; }

TerminalFacts ConsoleFacts() {
  TerminalFacts facts;
  facts.found = true;
  facts.cursorAddressing = true;
  facts.trueColor = true;
  facts.colors = 256;
  for (const ConsoleKey& key : kConsoleKeys) {
    facts.keys.emplace_back(key.sequence, key.scan != 0 ? ExtendedKey(key.scan) : std::string(key.text));
  }
  return facts;
}

void ConsoleKeyReader::AppendCharacter(char32_t c, std::string& bytes) {
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | (c >> 6));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes += static_cast<char>(0xE0 | (c >> 12));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (c >> 18));
    bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void ConsoleKeyReader::Take(const KEY_EVENT_RECORD& key, std::string& bytes) {
  if (!key.bKeyDown) return;
  const auto unit = static_cast<char16_t>(key.uChar.UnicodeChar);
  const bool shift = (key.dwControlKeyState & SHIFT_PRESSED) != 0;
  const bool alt = (key.dwControlKeyState & kAlt) != 0 && (key.dwControlKeyState & kCtrl) == 0;
  if (unit == kCtrlC) {
    interrupt_ = true;
    return;
  }
  std::string once;
  if (const ConsoleKey* shifted = shift ? FindKey(key.wVirtualKeyCode, true) : nullptr) {
    once = shifted->sequence;
  } else if (IsHighSurrogate(unit)) {
    highSurrogate_ = unit;
    return;
  } else if (IsLowSurrogate(unit)) {
    if (highSurrogate_ == 0) return;
    AppendCharacter(0x10000 + ((char32_t(highSurrogate_) - 0xD800) << 10) + (unit - 0xDC00), once);
  } else if (unit != 0) {
    if (alt) once += '\x1b';
    AppendCharacter(unit, once);
  } else if (const ConsoleKey* plain = FindKey(key.wVirtualKeyCode, false)) {
    once = plain->sequence;
  }
  highSurrogate_ = 0;
  for (WORD i = 0; i < std::max<WORD>(key.wRepeatCount, 1); ++i) bytes += once;
}

bool ConsoleKeyReader::TakeInterrupt() {
  const bool interrupt = interrupt_;
  interrupt_ = false;
  return interrupt;
}

}  // namespace pc::term
