// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop windows of every host share, free of any host's calls:
// the window's first and smallest sizes, the picture scaled for both blink
// phases and placed in the window, the blink's timing, and the keys that
// give no text as the PC's keys (from a host-neutral key, and from the
// Windows virtual-key codes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/internal/frame_image.h"
#include "platform/internal/machine.h"

namespace pc {

// Smaller than this the text could not be read at all.
inline constexpr int kWindowMinimumWidth = 320, kWindowMinimumHeight = 240;
// Room left on the display for the window's frame and the desktop's panels.
inline constexpr int kWindowDecorationWidth = 32, kWindowDecorationHeight = 64;
// The adapter's blink: about 1.9 Hz.
inline constexpr std::uint32_t kBlinkHalfPeriodMs = 267;

// The first window's inner size on a display whose usable area is given
// (0 or less when the host cannot tell): the largest multiple of 640 x 480
// that fits with the decorations, where the text mode and both graphics
// modes scale by whole factors; on a display too small for 640 x 480 the
// largest 4:3 picture that fits, never below the minimum size; 640 x 480
// where the display's size is not known.
PictureSize InitialWindowSize(int usableWidth, int usableHeight);

// True once a millisecond counter that wraps at 2^32 has reached `due`.
bool TicksReached(std::uint32_t now, std::uint32_t due);

// Where the picture sits in the window's inner area: centred.
struct PicturePlace {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PicturePlace&, const PicturePlace&) = default;
};

// What a window shows: the machine's frame in both blink phases, scaled to
// the size FitPicture gives for the window's area, as 0xFFRRGGBB pixels
// (opaque ARGB, which is also the byte order of a 32-bit Windows DIB), and
// the margin colour around it.
class WindowPicture {
 public:
  // Takes the screen to show at tick `now`; the blink starts in its "on"
  // phase when blinking cells appear and keeps its rhythm while they stay.
  void Show(const Machine& m, std::uint32_t now);
  // Scales the frames for an inner area of that size, where the screen or
  // the size changed since they were last scaled.
  void Fit(int areaWidth, int areaHeight);
  // Turns the blink phase when it is due; true when it turned.
  bool BlinkIfDue(std::uint32_t now);
  // How long to wait for events, at most `left` milliseconds, so that the
  // next blink comes on time (at least 1 while blinking).
  int WaitBefore(std::uint32_t now, int left) const;

  bool Empty() const { return shownOn_.pixels.empty(); }
  const PicturePlace& Place() const { return place_; }
  // The pixels of the phase shown, Place().width x Place().height, by rows.
  const std::vector<std::uint32_t>& Pixels() const { return blinks_ && !blinkOn_ ? scaledOff_ : scaledOn_; }
  std::uint32_t Margin() const { return margin_; }

 private:
  ScreenMode mode_ = ScreenMode::kText;
  RgbImage shownOn_, shownOff_;
  std::uint32_t margin_ = 0;
  bool stale_ = true;
  int areaWidth_ = 0, areaHeight_ = 0;
  PicturePlace place_;
  std::vector<std::uint32_t> scaledOn_, scaledOff_;
  bool blinks_ = false, blinkOn_ = true;
  std::uint32_t nextBlink_ = 0;
};

// The keys of a desktop keyboard that give no text but a PC key.
enum class WindowKey {
  kNone,
  kEnter,
  kEscape,
  kTab,
  kBackspace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  // The keypad's digits and point: with Num Lock they give their text,
  // without it the key printed under the digit.
  kPad0,
  kPad1,
  kPad2,
  kPad3,
  kPad4,
  kPad5,
  kPad6,
  kPad7,
  kPad8,
  kPad9,
  kPadPoint,
};

// The PC key text of the key ("" when it gives none, or gives text).
std::string PcKeyText(WindowKey key, bool numLock);

// The key of a Windows virtual-key code (kNone for the others). Windows
// sends the keypad's keys without Num Lock as the arrows, Home, Delete
// and the rest, and with it as VK_NUMPAD0 to VK_NUMPAD9 and VK_DECIMAL.
WindowKey KeyOfVirtualKey(unsigned virtualKey);

}  // namespace pc
