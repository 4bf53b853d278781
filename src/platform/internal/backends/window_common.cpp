// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/window_common.h"

#include <algorithm>

#include "platform/keyboard.h"

namespace pc {

namespace {

std::vector<std::uint32_t> Opaque(const RgbImage& image) {
  std::vector<std::uint32_t> argb(image.pixels.size());
  std::transform(image.pixels.begin(), image.pixels.end(), argb.begin(),
                 [](std::uint32_t rgb) { return 0xFF000000u | rgb; });
  return argb;
}

// The keypad's keys without Num Lock.
WindowKey PadWithoutNumLock(WindowKey key) {
  switch (key) {
    case WindowKey::kPad8: return WindowKey::kUp;
    case WindowKey::kPad2: return WindowKey::kDown;
    case WindowKey::kPad4: return WindowKey::kLeft;
    case WindowKey::kPad6: return WindowKey::kRight;
    case WindowKey::kPad7: return WindowKey::kHome;
    case WindowKey::kPad1: return WindowKey::kEnd;
    case WindowKey::kPad9: return WindowKey::kPageUp;
    case WindowKey::kPad3: return WindowKey::kPageDown;
    case WindowKey::kPad0: return WindowKey::kInsert;
    case WindowKey::kPadPoint: return WindowKey::kDelete;
    default: return WindowKey::kNone;
  }
}

}  // namespace

PictureSize InitialWindowSize(int usableWidth, int usableHeight) {
  if (usableWidth <= 0 || usableHeight <= 0) return {640, 480};
  const int steps =
      std::min((usableWidth - kWindowDecorationWidth) / 640, (usableHeight - kWindowDecorationHeight) / 480);
  if (steps >= 1) return {640 * steps, 480 * steps};
  return FitPicture(ScreenMode::kCga320, std::max(kWindowMinimumWidth, usableWidth - kWindowDecorationWidth),
                    std::max(kWindowMinimumHeight, usableHeight - kWindowDecorationHeight));
}

bool TicksReached(std::uint32_t now, std::uint32_t due) { return static_cast<std::int32_t>(due - now) <= 0; }

void WindowPicture::Show(const Machine& m, std::uint32_t now) {
  mode_ = m.mode;
  shownOn_ = FrameImage(m, true);
  margin_ = MarginColor(m);
  const bool blinked = blinks_;
  blinks_ = HasBlinkingCells(m);
  shownOff_ = blinks_ ? FrameImage(m, false) : RgbImage{};
  if (blinks_ && !blinked) {
    blinkOn_ = true;
    nextBlink_ = now + kBlinkHalfPeriodMs;
  }
  stale_ = true;
}

void WindowPicture::Fit(int areaWidth, int areaHeight) {
  if (Empty() || (!stale_ && areaWidth == areaWidth_ && areaHeight == areaHeight_)) return;
  const PictureSize size = FitPicture(mode_, areaWidth, areaHeight);
  if (size.width <= 0 || size.height <= 0) return;
  areaWidth_ = areaWidth;
  areaHeight_ = areaHeight;
  place_ = {(areaWidth - size.width) / 2, (areaHeight - size.height) / 2, size.width, size.height};
  scaledOn_ = Opaque(ScaleImage(shownOn_, size.width, size.height));
  scaledOff_ = blinks_ ? Opaque(ScaleImage(shownOff_, size.width, size.height)) : std::vector<std::uint32_t>{};
  stale_ = false;
}

bool WindowPicture::BlinkIfDue(std::uint32_t now) {
  if (!blinks_ || !TicksReached(now, nextBlink_)) return false;
  blinkOn_ = !blinkOn_;
  nextBlink_ = now + kBlinkHalfPeriodMs;
  return true;
}

int WindowPicture::WaitBefore(std::uint32_t now, int left) const {
  if (!blinks_) return left;
  return std::clamp(static_cast<int>(static_cast<std::int32_t>(nextBlink_ - now)), 1, std::max(left, 1));
}

std::string PcKeyText(WindowKey key, bool numLock) {
  if (key >= WindowKey::kPad0) {
    if (numLock) return {};  // the digit or point arrives as text
    key = PadWithoutNumLock(key);
  }
  if (key >= WindowKey::kF1 && key <= WindowKey::kF10)
    return ExtendedKey(static_cast<unsigned char>(kF1 + (static_cast<int>(key) - static_cast<int>(WindowKey::kF1))));
  switch (key) {
    case WindowKey::kEnter: return "\r";
    case WindowKey::kEscape: return "\x1b";
    case WindowKey::kTab: return "\t";
    case WindowKey::kBackspace: return "\b";
    case WindowKey::kUp: return ExtendedKey(kUp);
    case WindowKey::kDown: return ExtendedKey(kDown);
    case WindowKey::kLeft: return ExtendedKey(kLeft);
    case WindowKey::kRight: return ExtendedKey(kRight);
    case WindowKey::kHome: return ExtendedKey(kHome);
    case WindowKey::kEnd: return ExtendedKey(kEnd);
    case WindowKey::kPageUp: return ExtendedKey(kPgUp);
    case WindowKey::kPageDown: return ExtendedKey(kPgDn);
    case WindowKey::kInsert: return ExtendedKey(kIns);
    case WindowKey::kDelete: return ExtendedKey(kDel);
    default: return {};
  }
}

WindowKey KeyOfVirtualKey(unsigned virtualKey) {
  // VK_F1 .. VK_F10 and VK_NUMPAD0 .. VK_NUMPAD9 run in order.
  constexpr unsigned kF1Code = 0x70, kNumpad0Code = 0x60;
  if (virtualKey >= kF1Code && virtualKey < kF1Code + 10)
    return static_cast<WindowKey>(static_cast<int>(WindowKey::kF1) + static_cast<int>(virtualKey - kF1Code));
  if (virtualKey >= kNumpad0Code && virtualKey < kNumpad0Code + 10)
    return static_cast<WindowKey>(static_cast<int>(WindowKey::kPad0) + static_cast<int>(virtualKey - kNumpad0Code));
  switch (virtualKey) {
    case 0x08: return WindowKey::kBackspace;  // VK_BACK
    case 0x09: return WindowKey::kTab;        // VK_TAB
    case 0x0D: return WindowKey::kEnter;      // VK_RETURN, the keypad's Enter too
    case 0x1B: return WindowKey::kEscape;     // VK_ESCAPE
    case 0x21: return WindowKey::kPageUp;     // VK_PRIOR
    case 0x22: return WindowKey::kPageDown;   // VK_NEXT
    case 0x23: return WindowKey::kEnd;        // VK_END
    case 0x24: return WindowKey::kHome;       // VK_HOME
    case 0x25: return WindowKey::kLeft;       // VK_LEFT
    case 0x26: return WindowKey::kUp;         // VK_UP
    case 0x27: return WindowKey::kRight;      // VK_RIGHT
    case 0x28: return WindowKey::kDown;       // VK_DOWN
    case 0x2D: return WindowKey::kInsert;     // VK_INSERT
    case 0x2E: return WindowKey::kDelete;     // VK_DELETE
    case 0x6E: return WindowKey::kPadPoint;   // VK_DECIMAL
    default: return WindowKey::kNone;
  }
}

}  // namespace pc
