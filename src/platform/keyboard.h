// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard: keys arrive as the text the PC's BIOS gives them, one
// character for an ordinary key, or a zero character followed by the scan
// code for an extended key (arrows, function keys, ...).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pc {

// Extended scan codes.
enum Scan : unsigned char {
  kF1 = 59,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kIns = 82,
  kDel = 83,
};

// Codes of the ordinary keys the screens name.
enum Ascii : unsigned char {
  kBackspace = 8,
  kTab = 9,
  kEnter = 13,
  kEsc = 27,
};

inline std::string ExtendedKey(unsigned char scan) { return std::string(1, '\0') + char(scan); }
// True for a key text of the extended form: a zero character and a scan code.
inline bool IsExtendedKey(std::string_view key) { return key.size() >= 2 && key[0] == '\0'; }

// Non-blocking read of one key; "" when none is waiting. Also the point
// where a pending help event is handled (see below) and where the screen is
// presented to the user.
std::string InKey();
// True when a key is waiting (it is not consumed).
bool KeyWaiting();
// Waits until a key is waiting or the time has passed; consumes nothing.
void WaitForKeyOrTimeout(int milliseconds);

// For long work (making coin flips, searching the records), called every so
// often: shows the screen if it changed and, once input has ended for good
// (SIGTERM, SIGHUP, a closed terminal), ends the program the way a key
// wait does (InputClosed), so that it unwinds and closes its files. Keys
// typed meanwhile stay unread.
void CheckDuringWork();
// The same without showing the screen: for work that draws a picture,
// which is shown once, whole, by the key wait that follows it.
void CheckInputDuringWork();

// The help event: while armed, F1 is not delivered as a key; it is noted
// and the handler runs at the next event check (every InKey), never twice
// at once. Disarmed, F1 is an ordinary key. The handler carries what it
// shows (the program's help index).
using HelpHandler = std::function<void()>;
void SetHelpHandler(HelpHandler handler);
void ArmHelpKey(bool armed);
bool HelpKeyArmed();

}  // namespace pc
