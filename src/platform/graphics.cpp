#include "platform/graphics.h"

#include <algorithm>

#include "platform/machine.h"

namespace pc {

void SetScreenMode(ScreenMode mode) {
  Machine& m = TheMachine();
  m.mode = mode;
  m.gfxWidth = mode == ScreenMode::kCga320 ? 320 : 640;
  std::fill(m.pixels.begin(), m.pixels.end(), 0);
  m.gfxText.fill(0);
  MarkChanged();
}

ScreenMode CurrentScreenMode() { return TheMachine().mode; }

void GraphicsPutChar(int row, int col, std::uint8_t ch, int) {
  Machine& m = TheMachine();
  m.gfxText[static_cast<std::size_t>((row - 1) * kCols + (col - 1))] = ch;
}

}  // namespace pc
