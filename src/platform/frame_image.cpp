#include "platform/frame_image.h"

#include <algorithm>

#include "platform/font.h"

namespace pc {

namespace {

constexpr int kCellWidth = 8;
constexpr int kTextCellHeight = 16;
constexpr int kGraphicsHeight = 200;

void DrawTextCell(RgbImage& image, const Cell& cell, int row, int col, bool blinkOn) {
  const Font& font = TextFont();
  std::uint32_t fg = kPcPalette[cell.fg & 15], bg = kPcPalette[cell.bg & 15];
  bool showGlyph = font.Loaded() && (blinkOn || !cell.blink);
  int x0 = col * kCellWidth, y0 = row * kTextCellHeight;
  for (int y = 0; y < kTextCellHeight; ++y) {
    std::uint8_t bits = showGlyph && y < font.height ? font.Glyph(cell.ch)[y] : 0;
    for (int x = 0; x < kCellWidth; ++x)
      image.pixels[static_cast<std::size_t>((y0 + y) * image.width + x0 + x)] = (bits >> (7 - x)) & 1 ? fg : bg;
  }
}

RgbImage TextFrame(const Machine& m, bool blinkOn) {
  RgbImage image{kCols * kCellWidth, kRows * kTextCellHeight, {}};
  image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) DrawTextCell(image, m.At(r, c), r - 1, c - 1, blinkOn);
  return image;
}

RgbImage GraphicsFrame(const Machine& m) {
  RgbImage image{m.gfxWidth, kGraphicsHeight, {}};
  image.pixels.reserve(static_cast<std::size_t>(image.width * image.height));
  for (int i = 0; i < image.width * image.height; ++i)
    image.pixels.push_back(kPcPalette[static_cast<std::size_t>(PixelPcColor(m, m.pixels[static_cast<std::size_t>(i)]))]);
  return image;
}

}  // namespace

RgbImage FrameImage(const Machine& m, bool blinkOn) {
  return m.mode == ScreenMode::kText ? TextFrame(m, blinkOn) : GraphicsFrame(m);
}

bool HasBlinkingCells(const Machine& m) {
  return m.mode == ScreenMode::kText && std::any_of(m.text.begin(), m.text.end(), [](const Cell& c) { return c.blink; });
}

}  // namespace pc
