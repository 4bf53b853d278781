// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated PC as a whole: the state every service of the platform works
// on, the backend that shows it and the clock it keeps. Only the platform
// and the tests that drive it see this; the application modules use the
// platform's public headers (platform/*.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace pc {

// A pixel rectangle, edges included.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(long long x, long long y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// What the drawing operations remember between calls. Every graphics screen
// starts with SetScreenMode, which puts all of it back to the start values.
struct DrawState {
  int penX = 0, penY = 0;
  bool viewportSet = false;
  PixelRect viewport;
  bool windowSet = false;
  double windowLeft = 0, windowBottom = 0, windowRight = 0, windowTop = 0;
  double plotX = 0, plotY = 0;
};

// The help key: the handler the program installed, whether F1 is taken as
// the help event now, a press not yet served, and a handler running.
struct HelpEvent {
  HelpHandler handler;
  bool armed = false;
  bool pending = false;
  bool running = false;
};

struct Machine {
  // Text mode.
  std::array<Cell, kRows * kCols> text{};
  int row = 1, col = 1;
  bool wrapPending = false;
  std::uint8_t fg = 7, bg = 0;
  bool blink = false;

  // Graphics modes.
  ScreenMode mode = ScreenMode::kText;
  int gfxWidth = 640;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(640 * 200);  // colour index per pixel
  int cgaBackground = 0, cgaPalette = 0;
  std::array<std::uint8_t, kRows * kCols> gfxText{};  // characters written into graphics cells, 0 = none
  DrawState draw;

  // Keys delivered by the backend and not yet read.
  std::deque<std::string> keys;
  HelpEvent help;

  // Bumped on every change of what is shown; backends present on change.
  std::uint64_t generation = 0;

  Cell& At(int r, int c) { return text[static_cast<std::size_t>((r - 1) * kCols + (c - 1))]; }
  const Cell& At(int r, int c) const { return text[static_cast<std::size_t>((r - 1) * kCols + (c - 1))]; }
};

Machine& TheMachine();

// The RGB of the 16 PC colours, 0xRRGGBB.
extern const std::array<std::uint32_t, 16> kPcPalette;
// The colour (0-15 PC colour) of pixel value v in the current graphics mode.
int PixelPcColor(const Machine& m, int v);

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the machine's state (text or graphics screen).
  virtual void Present(const Machine& m) = 0;
  // Waits up to timeout for input and appends the decoded keys. Returns
  // false once input has ended for good (terminal closed, script done).
  virtual bool Poll(int timeoutMilliseconds, std::deque<std::string>& keys) = 0;
  // True once input has ended for good; reads no input, waits for nothing.
  virtual bool InputEnded() { return false; }
  virtual void Tone(int hertz, int milliseconds) = 0;
  // Undoes everything done to the host (terminal modes, windows).
  virtual void Shutdown() = 0;
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual LocalTime Now() = 0;
  virtual void Sleep(int milliseconds) = 0;
};

void InstallBackend(std::unique_ptr<Backend> backend);
void InstallClock(std::unique_ptr<ClockSource> clock);
Backend& TheBackend();
ClockSource& TheClock();
// Shows the screen if it changed since it was last shown.
void PresentIfChanged();
void MarkChanged();

// Draws one character into graphics text cell (row, col) in the given colour.
void GraphicsPutChar(int row, int col, std::uint8_t ch, int color);

}  // namespace pc
