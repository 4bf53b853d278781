// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/frame_image.h"

#include <algorithm>
#include <vector>

#include "platform/internal/font.h"

namespace pc {

namespace {

constexpr int kCellWidth = 8;
constexpr int kTextCellHeight = 16;
constexpr int kGraphicsHeight = 200;
// The 4:3 graphics picture grows in steps of 320 x 240 from 640 x 480 on.
constexpr int kGraphicsStepWidth = 320, kGraphicsStepHeight = 240;
constexpr int kGraphicsSmallestSteps = 2;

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
    image.pixels.push_back(
        kPcPalette[static_cast<std::size_t>(PixelPcColor(m, m.pixels[static_cast<std::size_t>(i)]))]);
  return image;
}

// The largest size of the shape shapeWidth : shapeHeight within the area.
PictureSize FitShape(int shapeWidth, int shapeHeight, int availableWidth, int availableHeight) {
  if (availableWidth <= 0 || availableHeight <= 0) return {};
  const long long w = availableWidth, h = availableHeight;
  if (w * shapeHeight <= h * shapeWidth) {
    return {availableWidth, static_cast<int>(std::max(1LL, w * shapeHeight / shapeWidth))};
  }
  return {static_cast<int>(std::max(1LL, h * shapeWidth / shapeHeight)), availableHeight};
}

// The share of each source pixel in one shown pixel along one axis.
struct Tap {
  int source, weight;
};

// For each shown pixel: the source pixel under its centre when the axis
// grows, else every source pixel it overlaps, weighted by the overlap (in
// units where a source pixel is shownSize wide and a shown pixel
// sourceSize wide).
std::vector<std::vector<Tap>> AxisTaps(int shownSize, int sourceSize) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(shownSize));
  for (int i = 0; i < shownSize; ++i) {
    auto& tap = taps[static_cast<std::size_t>(i)];
    if (shownSize >= sourceSize) {
      tap.push_back({SourceCoordinate(i, shownSize, sourceSize), 1});
      continue;
    }
    const long long from = static_cast<long long>(i) * sourceSize, to = from + sourceSize;
    for (long long j = from / shownSize; j * shownSize < to; ++j) {
      const long long overlap = std::min(to, (j + 1) * shownSize) - std::max(from, j * shownSize);
      if (overlap > 0) tap.push_back({static_cast<int>(j), static_cast<int>(overlap)});
    }
  }
  return taps;
}

std::uint32_t Blend(const std::vector<Tap>& taps, const auto& sourceAt) {
  if (taps.size() == 1) return sourceAt(taps.front().source);
  long long r = 0, g = 0, b = 0, total = 0;
  for (const Tap& t : taps) {
    const std::uint32_t p = sourceAt(t.source);
    r += static_cast<long long>(p >> 16) * t.weight;
    g += static_cast<long long>((p >> 8) & 0xFF) * t.weight;
    b += static_cast<long long>(p & 0xFF) * t.weight;
    total += t.weight;
  }
  auto mean = [total](long long sum) { return static_cast<std::uint32_t>((sum + total / 2) / total); };
  return (mean(r) << 16) | (mean(g) << 8) | mean(b);
}

}  // namespace

PictureSize FitPicture(ScreenMode, int availableWidth, int availableHeight) {
  const int steps = std::min(availableWidth / kGraphicsStepWidth, availableHeight / kGraphicsStepHeight);
  if (steps >= kGraphicsSmallestSteps) return {kGraphicsStepWidth * steps, kGraphicsStepHeight * steps};
  return FitShape(4, 3, availableWidth, availableHeight);
}

int SourceCoordinate(int shown, int shownSize, int sourceSize) {
  return static_cast<int>((2LL * shown + 1) * sourceSize / (2LL * shownSize));
}

RgbImage ScaleImage(const RgbImage& image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  const auto across = AxisTaps(width, image.width);
  const auto down = AxisTaps(height, image.height);
  // Across first, into rows of the new width, then down.
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    auto at = [&image, y](int x) { return image.At(x, y); };
    for (int x = 0; x < width; ++x)
      rows[static_cast<std::size_t>(y * width + x)] = Blend(across[static_cast<std::size_t>(x)], at);
  }
  RgbImage scaled{width, height, {}};
  scaled.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int x = 0; x < width; ++x) {
    auto at = [&rows, width, x](int y) { return rows[static_cast<std::size_t>(y * width + x)]; };
    for (int y = 0; y < height; ++y)
      scaled.pixels[static_cast<std::size_t>(y * width + x)] = Blend(down[static_cast<std::size_t>(y)], at);
  }
  return scaled;
}

std::uint32_t MarginColor(const Machine& m) {
  return m.mode == ScreenMode::kText ? kPcPalette[0] : kPcPalette[static_cast<std::size_t>(PixelPcColor(m, 0))];
}

RgbImage FrameImage(const Machine& m, bool blinkOn) {
  return m.mode == ScreenMode::kText ? TextFrame(m, blinkOn) : GraphicsFrame(m);
}

bool HasBlinkingCells(const Machine& m) {
  return m.mode == ScreenMode::kText &&
         std::any_of(m.text.begin(), m.text.end(), [](const Cell& c) { return c.blink; });
}

}  // namespace pc
