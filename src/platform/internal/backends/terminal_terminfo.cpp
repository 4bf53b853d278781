// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/terminal_terminfo.h"

#include <curses.h>
#include <term.h>

#include <algorithm>

#include "platform/keyboard.h"

namespace pc::term {

namespace {

struct KeyCapability {
  const char* name;
  unsigned char scan;  // 0: not an extended key, see text
  const char* text;
};

// The terminfo key capabilities the program has a PC key for.
constexpr KeyCapability kKeyCapabilities[] = {
    {"kcuu1", kUp, nullptr},   {"kcud1", kDown, nullptr}, {"kcub1", kLeft, nullptr}, {"kcuf1", kRight, nullptr},
    {"khome", kHome, nullptr}, {"kend", kEnd, nullptr},   {"kpp", kPgUp, nullptr},   {"knp", kPgDn, nullptr},
    {"kich1", kIns, nullptr},  {"kdch1", kDel, nullptr},  {"kf1", kF1, nullptr},     {"kf2", kF2, nullptr},
    {"kf3", kF3, nullptr},     {"kf4", kF4, nullptr},     {"kf5", kF5, nullptr},     {"kf6", kF6, nullptr},
    {"kf7", kF7, nullptr},     {"kf8", kF8, nullptr},     {"kf9", kF9, nullptr},     {"kf10", kF10, nullptr},
    {"kcbt", 15, nullptr},     {"kent", 0, "\r"},         {"kbs", 0, "\b"},
};

// A string capability the terminal has: terminfo gives null for an unknown
// name and (char*)-1 for a capability that is not a string.
bool HasText(const char* capability) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return capability != nullptr && capability != reinterpret_cast<char*>(-1) && *capability != '\0';
}

}  // namespace

TerminalFacts ReadTerminfo(int fd) {
  TerminalFacts facts;
  int status = 0;
  if (setupterm(nullptr, fd, &status) != OK) return facts;
  facts.found = true;
  const char* cup = tigetstr("cup");
  facts.cursorAddressing = HasText(cup);
  for (const KeyCapability& cap : kKeyCapabilities) {
    const char* sequence = tigetstr(cap.name);
    if (!HasText(sequence)) continue;
    facts.keys.emplace_back(sequence, cap.text ? std::string(cap.text) : ExtendedKey(cap.scan));
  }
  facts.trueColor = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
  facts.backgroundErase = tigetflag("bce") > 0;
  facts.colors = std::max(0, tigetnum("colors"));
  del_curterm(cur_term);
  return facts;
}

}  // namespace pc::term
