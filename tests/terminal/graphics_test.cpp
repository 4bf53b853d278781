// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/internal/backends/terminal_graphics.h"
#include "platform/internal/font.h"
#include "platform/screen.h"
#include "support/testenv.h"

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

// Text alone, as a plot writes its labels: at every terminal size the grid
// holds the characters and blanks, and no dot of their glyphs beside them.
TEST(UnicodeGraphics, TextLeavesNoDotsAtAnySize) {
  testenv::StartSession();
  if (!pc::GraphicsFont().Loaded()) GTEST_SKIP() << "console fonts (console-data) not installed";
  pc::SetScreenMode(ScreenMode::kCga640);
  const std::pair<int, int> places[] = {{1, 1}, {1, 20}, {1, 55}, {12, 1}, {24, 1}, {24, 20}};
  const char* labels[] = {" 250 ", "BASE LINE", "Trial Scale: 0 - 100 ", "0", "-250 ", "press any key to continue..."};
  for (int i = 0; i < 6; ++i) {
    pc::Locate(places[i].first, places[i].second);
    pc::Print(labels[i]);
  }
  for (const auto& [width, height] : {std::pair{80, 25}, {100, 30}, {97, 31}, {120, 40}, {160, 50}}) {
    const Grid g = pc::term::ComposeGraphics(pc::TheMachine(), width, height);
    std::string all;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const char32_t ch = g.At(x, y).ch;
        EXPECT_TRUE(ch >= U' ' && ch < 0x7F) << width << "x" << height << " cell (" << x << ", " << y << ")";
      }
      all += g.RowText(y) + "\n";
    }
    for (const char* label : {"BASE LINE", "Trial Scale: 0 - 100", "press any key to continue..."})
      EXPECT_NE(all.find(label), std::string::npos) << label << " at " << width << "x" << height;
  }
}

// Where the picture goes and how big it is, for terminals that report
// their cell size (or their pixels, divided by their cells) and for those
// that report neither (8 x 16 assumed).
struct PlacementCase {
  ScreenMode mode;
  int columns, rows, cellWidth, cellHeight;
  int imageWidth, imageHeight;  // all columns, all rows but the last, whole sixel bands
  int pictureX, pictureY, pictureWidth, pictureHeight;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, FourToThreeCentredInTheWholeTerminal) {
  const PlacementCase& c = GetParam();
  const auto p = pc::term::PlaceImage(Blank(c.mode), c.columns, c.rows, c.cellWidth, c.cellHeight);
  EXPECT_EQ(p.widthPx, c.imageWidth);
  EXPECT_EQ(p.heightPx, c.imageHeight);
  EXPECT_EQ(p.heightPx % 6, 0);
  EXPECT_EQ(p.columns, c.columns);
  EXPECT_LE(p.rows, c.rows - 1);
  EXPECT_EQ(p.pictureX, c.pictureX);
  EXPECT_EQ(p.pictureY, c.pictureY);
  EXPECT_EQ(p.pictureWidth, c.pictureWidth);
  EXPECT_EQ(p.pictureHeight, c.pictureHeight);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Placement,
                         ::testing::Values(
                             // xterm at 80 x 25 with 10 x 20 cells: 640 x 480 in the middle of 800 x 480.
                             PlacementCase{ScreenMode::kCga320, 80, 25, 10, 20, 800, 480, 80, 0, 640, 480},
                             PlacementCase{ScreenMode::kCga640, 80, 25, 10, 20, 800, 480, 80, 0, 640, 480},
                             // 100 x 30: 29 rows are 580 pixel rows, 576 in whole bands;
                             // the picture centred in the 580.
                             PlacementCase{ScreenMode::kCga640, 100, 30, 10, 20, 1000, 576, 180, 50, 640, 480},
                             // 100 x 30 with 6 x 13 cells: 377 rows, 372 in whole bands, all
                             // taken by the picture, which cannot go lower.
                             PlacementCase{ScreenMode::kCga640, 100, 30, 6, 13, 600, 372, 52, 0, 496, 372},
                             // 200 x 60: 1280 x 960, four times 320 x 240.
                             PlacementCase{ScreenMode::kCga320, 200, 60, 10, 20, 2000, 1176, 360, 110, 1280, 960},
                             // Too small for 640 x 480: the largest 4:3 picture that fits.
                             PlacementCase{ScreenMode::kCga640, 80, 25, 6, 13, 480, 312, 32, 0, 416, 312},
                             PlacementCase{ScreenMode::kCga320, 80, 25, 0, 0, 640, 384, 64, 0, 512, 384}));

// Within a sixel limit the image covers the whole cells the limit allows,
// centred, and the picture is centred in the whole terminal (within the
// image): xterm with DejaVu Sans Mono at 16 points, 1044 x 679 pixels in
// 87 x 29 cells of 12 x 23 (a limit of 1000 x 1000), and smaller limits.
struct LimitCase {
  int widthLimit, heightLimit;
  int imageWidth, imageHeight, column, row;
  int pictureX, pictureY, pictureWidth, pictureHeight;
  bool fits;
};

class Limit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limit, ImageWithinTheLimitPictureCentred) {
  const LimitCase& c = GetParam();
  const Machine m = Blank(ScreenMode::kCga640);
  const pc::term::PixelLimit limit{c.widthLimit, c.heightLimit};
  const auto p = pc::term::PlaceImage(m, 87, 29, 12, 23, limit);
  EXPECT_LE(p.widthPx, c.widthLimit);
  EXPECT_LE(p.heightPx, c.heightLimit);
  EXPECT_EQ(p.widthPx, c.imageWidth);
  EXPECT_EQ(p.heightPx, c.imageHeight);
  EXPECT_EQ(p.column, c.column);
  EXPECT_EQ(p.row, c.row);
  EXPECT_EQ(p.pictureX, c.pictureX);
  EXPECT_EQ(p.pictureY, c.pictureY);
  EXPECT_EQ(p.pictureWidth, c.pictureWidth);
  EXPECT_EQ(p.pictureHeight, c.pictureHeight);
  EXPECT_EQ(pc::term::PictureFits(m, 87, 29, 12, 23, limit), c.fits);
  // The picture's left edge is where a picture centred on the terminal's
  // 1044 pixels would be, to a pixel.
  EXPECT_NEAR(p.column * 12 + p.pictureX, (1044 - p.pictureWidth) / 2.0, 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, Limit,
                         ::testing::Values(
                             // 83 columns of 12 = 996 pixels from column 2 (24 pixels in); 28
                             // rows of 23 = 644, 642 in bands; the picture 640 x 480 at
                             // (1044 - 640) / 2 - 24 = 178 and (644 - 480) / 2 = 82.
                             LimitCase{1000, 1000, 996, 642, 2, 0, 178, 82, 640, 480, true},
                             // 600 x 400: 50 columns from column 18 (216 pixels in), 396 pixel
                             // rows (18 rows) from row 5; the picture the 528 x 396 that fits,
                             // at (1044 - 528) / 2 - 216 = 42, as high as the image.
                             LimitCase{600, 400, 600, 396, 18, 5, 42, 0, 528, 396, true},
                             // 150 rows (7 rows from row 10): no room for the screen's 200.
                             LimitCase{1000, 150, 996, 150, 2, 10, 398, 0, 200, 150, false}));

// Reads a sixel image back into colour register numbers (-1 where no
// sixel set a pixel), independently of the writer: "#n" selects a colour
// ("#n;2;r;g;b" defines one), "!k" repeats the next sixel k times, "$"
// returns to the band's start, "-" goes to the next band of six rows.
struct SixelPicture {
  int width = 0, height = 0;
  std::vector<int> pixels;
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

SixelPicture DecodeSixel(const std::string& sixel) {
  SixelPicture out;
  std::size_t i = sixel.find('q') + 1;
  auto number = [&sixel, &i] {
    int n = 0;
    while (i < sixel.size() && std::isdigit(static_cast<unsigned char>(sixel[i]))) n = n * 10 + (sixel[i++] - '0');
    return n;
  };
  if (sixel[i] == '"') {
    ++i;
    number();
    ++i;
    number();
    ++i;
    out.width = number();
    ++i;
    out.height = number();
  }
  out.pixels.assign(static_cast<std::size_t>(out.width * out.height), -1);
  int x = 0, band = 0, color = 0;
  while (i < sixel.size() && sixel[i] != '\x1b') {
    const char c = sixel[i];
    if (c == '#') {
      ++i;
      color = number();
      while (i < sixel.size() && sixel[i] == ';') {
        ++i;
        number();
      }
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      ++i;
      repeat = number();
    }
    const char s = sixel[i++];
    if (s == '$') {
      x = 0;
    } else if (s == '-') {
      x = 0;
      band += 6;
    } else if (s >= '?' && s <= '~') {
      for (int r = 0; r < repeat; ++r, ++x)
        for (int k = 0; k < 6; ++k)
          if (((s - '?') >> k) & 1 && x < out.width && band + k < out.height)
            out.pixels[static_cast<std::size_t>((band + k) * out.width + x)] = color;
    }
  }
  return out;
}

// The whole sixel image of an 80 x 25 terminal with 10 x 20 cells: the
// screen's pixels at 640 x 480, each shown pixel the one under its centre,
// in the middle of 800 x 480, the background colour around it.
TEST(Sixel, PictureIsCentredAtFourToThreeOnTheBackgroundColour) {
  Machine m = Blank(ScreenMode::kCga320);
  m.cgaBackground = 1;  // blue around the picture
  m.cgaPalette = 1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) Set(m, x, y, (x * 7 + y * 13 + x * y) % 4);
  const auto place = pc::term::PlaceImage(m, 80, 25, 10, 20);
  const SixelPicture sixel = DecodeSixel(pc::term::SixelImage(m, place));
  ASSERT_EQ(sixel.width, 800);
  ASSERT_EQ(sixel.height, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 800; ++x) {
      int expected = 1;
      if (x >= 80 && x < 720) {
        const int sx = static_cast<int>((x - 80 + 0.5) * 320 / 640), sy = static_cast<int>((y + 0.5) * 200 / 480);
        expected = pc::PixelPcColor(m, m.pixels[static_cast<std::size_t>(sy * 320 + sx)]);
      }
      ASSERT_EQ(sixel.At(x, y), expected) << "(" << x << ", " << y << ")";
    }
  }
}

// xterm's own 6 x 13 font gives 480 x 312 pixels: the 640 mode shrinks to
// 416 columns, and no line one pixel thin may fall between them.
TEST(Sixel, ThinLinesSurviveAPictureNarrowerThanTheScreen) {
  Machine m = Blank(ScreenMode::kCga640);
  int lines = 0;
  for (int x = 3; x < 640; x += 7, ++lines)
    for (int y = 20; y < 180; ++y) Set(m, x, y, 1);
  const auto place = pc::term::PlaceImage(m, 80, 25, 6, 13);
  ASSERT_EQ(place.pictureWidth, 416);
  const SixelPicture sixel = DecodeSixel(pc::term::SixelImage(m, place));
  int whiteColumns = 0;
  for (int x = 0; x < sixel.width; ++x) whiteColumns += sixel.At(x, place.pictureY + place.pictureHeight / 2) == 15;
  EXPECT_EQ(whiteColumns, lines);
}

TEST(PictureBackground, EveryCellABlankOfTheBackgroundColour) {
  Machine m = Blank(ScreenMode::kCga320);
  m.cgaBackground = 4;
  const Grid g = pc::term::PictureBackground(m, 100, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(g.At(x, y), (pc::term::TermCell{U' ', 4, 4, false}));
}

TEST(Sixel, ImageHasRasterSizePaletteAndBands) {
  Machine m = Blank(ScreenMode::kCga640);
  Set(m, 0, 8, 1);  // 200 rows in 12: the top pixel row shows source row 8
  const pc::term::ImagePlacement place{640, 12, 80, 1, 0, 0, 640, 12};
  const std::string sixel = pc::term::SixelImage(m, place);
  EXPECT_EQ(sixel.rfind("\x1bPq\"1;1;640;12#0;2;0;0;0", 0), 0u);
  EXPECT_NE(sixel.find("#15;2;100;100;100"), std::string::npos);
  // First band: white has only the top-left pixel, black the rest of it.
  EXPECT_NE(sixel.find("#0}!639~$#15@-"), std::string::npos);
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
}

}  // namespace
