// SPDX-License-Identifier: GPL-3.0-or-later
// The two CGA graphics modes, with BASIC-like drawing operations.
//
// 320 x 200 with four colours (colour 0 the background colour, colours 1-3
// from palette 0: green, red, brown, or palette 1: cyan, magenta, white) and
// 640 x 200 with two colours (0 black, 1 white). Both have 8 x 8 text cells
// (40 or 80 columns, 25 rows) which Locate/Print of screen.h write into.
// Coordinates are pixels, x to the right and y down from (0, 0), unless a
// plot window is set (SetWindow), which maps plot coordinates onto the
// viewport with y growing upwards.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pc {

enum class ScreenMode { kText, kCga320, kCga640 };

// Switching modes clears the screen; the viewport and window are reset.
void SetScreenMode(ScreenMode mode);
ScreenMode CurrentScreenMode();
int GraphicsWidth();  // 320 or 640 (80 in text mode, unused)

// 320 x 200 mode: the background colour (0-15) and the palette (even 0, odd 1).
void SetCgaColors(int background, int palette);

int Point(int x, int y);  // colour of a pixel, -1 outside the screen
void PSet(int x, int y, int color);
void Line(int x1, int y1, int x2, int y2, int color);
void BoxOutline(int x1, int y1, int x2, int y2, int color);
// Fills the area around (x, y) out to pixels of the border colour.
void Paint(int x, int y, int fill, int border);
// The same with a tile pattern: one byte per row, each byte holding the
// pixels of that row (four 2-bit pixels in 320 mode, eight 1-bit in 640).
void PaintTile(int x, int y, std::string_view tile, int border);
// Circle with the mode's aspect correction (vertical radius 5/6 of the
// radius in 320 mode, 5/12 in 640 mode).
void Circle(int cx, int cy, int radius, int color);
// The turtle command string: U D L R n, M x,y (signed: relative), B prefix.
void Draw(std::string_view commands);
// The pen: where the last drawing operation ended.
int PenX();
int PenY();

struct PixelBlock {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, one colour per pixel
};
// The block of the rectangle's part on the screen (empty when none is).
PixelBlock GetBlock(int x1, int y1, int x2, int y2);
// Replaces what is there; a block with fewer pixels than its size is ignored.
void PutBlock(int x, int y, const PixelBlock& block);

// Plot viewport: a clipping rectangle in pixels, and the plot coordinates
// mapped onto it (x1 at the left edge, x2 at the right, y1 at the bottom,
// y2 at the top). LineTo draws in plot coordinates, clipped to the viewport.
void SetViewport(int x1, int y1, int x2, int y2);
void SetWindow(double x1, double y1, double x2, double y2);
void ResetViewport();
void PlotLine(double x1, double y1, double x2, double y2, int color);
void PlotMoveTo(double x, double y);
void PlotLineTo(double x, double y, int color);

}  // namespace pc
