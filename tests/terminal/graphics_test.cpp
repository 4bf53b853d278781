#include <gtest/gtest.h>

#include <string>

#include "platform/backends/terminal_graphics.h"

namespace {

using pc::Machine;
using pc::ScreenMode;
using pc::term::Grid;

Machine Blank(ScreenMode mode) {
  Machine m;
  m.mode = mode;
  m.gfxWidth = mode == ScreenMode::kCga320 ? 320 : 640;
  m.pixels.assign(static_cast<std::size_t>(m.gfxWidth * 200), 0);
  return m;
}

void Set(Machine& m, int x, int y, int v) {
  m.pixels[static_cast<std::size_t>(y * m.gfxWidth + x)] = static_cast<std::uint8_t>(v);
}

void PutText(Machine& m, int row, int col, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The graphics screen records a blank as no character.
    const auto ch = static_cast<std::uint8_t>(text[i] == ' ' ? 0 : text[i]);
    m.gfxText[static_cast<std::size_t>((row - 1) * pc::kCols + col - 1) + i] = ch;
  }
}

// Rows [0, rows) of columns [0, cols) as text.
std::string Snapshot(const Grid& g, int cols, int rows) {
  std::string out;
  for (int y = 0; y < rows; ++y) {
    std::string row = g.RowText(y);
    // Braille and blanks: cut to cols characters (braille is 3 bytes).
    std::string cut;
    int n = 0;
    for (std::size_t i = 0; i < row.size() && n < cols; ++n) {
      const std::size_t len = (static_cast<unsigned char>(row[i]) & 0x80) ? 3 : 1;
      cut += row.substr(i, len);
      i += len;
    }
    out += cut + "\n";
  }
  return out;
}

// Background colours of the same area as hex digits.
std::string Backgrounds(const Grid& g, int cols, int rows) {
  std::string out;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) out += "0123456789ABCDEF"[g.At(x, y).bg & 15];
    out += "\n";
  }
  return out;
}

TEST(UnicodeGraphics, PixelsBecomeBrailleAndTextStaysText) {
  Machine m = Blank(ScreenMode::kCga640);
  for (int x = 0; x < 40; ++x) Set(m, x, 0, 1);   // a line along the top: cells 0-4
  for (int y = 0; y < 16; ++y) Set(m, 44, y, 1);  // a vertical line in cell 5, rows 0-1
  for (int y = 16; y < 24; ++y) {                 // a solid block: cells 0-1 of row 2
    for (int x = 0; x < 16; ++x) Set(m, x, y, 1);
  }
  PutText(m, 2, 2, "Hi");
  const Grid g = pc::term::ComposeGraphics(m, 80, 25);
  EXPECT_EQ(Snapshot(g, 7, 3),
            "⠉⠉⠉⠉⠉⢸ \n"
            " Hi  ⢸ \n"
            "       \n");
  EXPECT_EQ(Backgrounds(g, 7, 3),
            "0000000\n"
            "0000000\n"
            "FF00000\n");
  EXPECT_EQ(g.At(1, 1).fg, 15);
}

TEST(UnicodeGraphics, FourColourModeTakesTheCommonColourAsBackground) {
  Machine m = Blank(ScreenMode::kCga320);
  m.cgaBackground = 1;  // blue
  m.cgaPalette = 1;     // cyan, magenta, light grey
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 4; ++x) Set(m, x, y, 2);  // magenta fills cell 0
  }
  Set(m, 4, 0, 3);  // one white pixel at the top-left of cell 1
  const Grid g = pc::term::ComposeGraphics(m, 80, 25);
  EXPECT_EQ(Snapshot(g, 3, 1), " ⠁ \n");
  EXPECT_EQ(g.At(0, 0).bg, 5);
  EXPECT_EQ(g.At(1, 0).fg, 7);  // palette 1 "white" is light grey
  EXPECT_EQ(g.At(1, 0).bg, 1);
  EXPECT_EQ(g.At(2, 0).bg, 1);
}

TEST(UnicodeGraphics, FortyColumnTextKeepsItsWordsTogether) {
  Machine m = Blank(ScreenMode::kCga320);
  PutText(m, 3, 5, "Card 12 of 25   Cross");
  const Grid g = pc::term::ComposeGraphics(m, 80, 25);
  EXPECT_EQ(Snapshot(g, 50, 3).substr(Snapshot(g, 50, 2).size()),
            "        Card 12 of 25                   Cross     \n");
  EXPECT_EQ(g.At(8, 2).fg, 6);  // palette 0's highest colour, brown
}

TEST(UnicodeGraphics, FinePatternShowsAsShadeNotAsSolidBlock) {
  Machine m = Blank(ScreenMode::kCga320);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) Set(m, x, y, (x + y) % 2 ? 3 : 0);  // the card back's checkerboard
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) Set(m, x, y, 3);  // solid
  const Grid g = pc::term::ComposeGraphics(m, 80, 25);
  EXPECT_EQ(Snapshot(g, 8, 1), "\u2592\u2592\u2592\u2592    \n");
  EXPECT_EQ(g.At(4, 0).bg, 6);  // the solid part is a block of its colour
}

TEST(UnicodeGraphics, LargerTerminalUsesMoreCells) {
  Machine m = Blank(ScreenMode::kCga640);
  for (int x = 0; x < 640; ++x) Set(m, x, 199, 1);  // bottom line
  const Grid small = pc::term::ComposeGraphics(m, 80, 25);
  const Grid large = pc::term::ComposeGraphics(m, 160, 50);
  EXPECT_EQ(small.RowText(24).substr(0, 3), "⣀");
  EXPECT_EQ(large.RowText(49).substr(0, 3), "⣀");
  EXPECT_EQ(large.RowText(49).size(), 160u * 3);
}

TEST(ImagePlacement, WholeFactorAcrossWithinTheTerminal) {
  const Machine m320 = Blank(ScreenMode::kCga320);
  const auto p = pc::term::PlaceImage(m320, 80, 25, 8, 16);
  EXPECT_EQ(p.widthPx, 640);
  EXPECT_EQ(p.heightPx, 384);  // 24 rows: the last row stays free
  const auto big = pc::term::PlaceImage(m320, 200, 60, 10, 20);
  EXPECT_EQ(big.widthPx, 1920);
  EXPECT_EQ(big.heightPx, 1180);
}

TEST(Sixel, ImageHasRasterSizePaletteAndBands) {
  Machine m = Blank(ScreenMode::kCga640);
  Set(m, 0, 0, 1);
  const pc::term::ImagePlacement place{640, 12, 80, 1};
  const std::string sixel = pc::term::SixelImage(m, place);
  EXPECT_EQ(sixel.rfind("\x1bPq\"1;1;640;12#0;2;0;0;0", 0), 0u);
  EXPECT_NE(sixel.find("#15;2;100;100;100"), std::string::npos);
  // First band: white has only the top-left pixel, black the rest of it.
  EXPECT_NE(sixel.find("#0}!639~$#15@-"), std::string::npos);
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
}

}  // namespace
