// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/internal/backends/terminal_render.h"

namespace {

using pc::term::ColorDepth;
using pc::term::ColorParameters;
using pc::term::Grid;
using pc::term::Renderer;
using pc::term::TermCell;

// A grid filled with one colour pair, as the PC's cleared screen is.
Grid Filled(int w, int h, std::uint8_t fg, std::uint8_t bg) {
  Grid g(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) g.At(x, y) = TermCell{U' ', fg, bg, false};
  }
  return g;
}

TEST(ColorMapping, SixteenColoursUseTheAnsiOrder) {
  struct Case {
    int pc;
    const char* fg;
    const char* bg;
  };
  const Case cases[] = {{0, "30", "40"},   {1, "34", "44"},   {2, "32", "42"},  {3, "36", "46"},  {4, "31", "41"},
                        {5, "35", "45"},   {6, "33", "43"},   {7, "37", "47"},  {8, "90", "100"}, {9, "94", "104"},
                        {12, "91", "101"}, {14, "93", "103"}, {15, "97", "107"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ColorParameters(static_cast<std::uint8_t>(c.pc), false, ColorDepth::kAnsi16), c.fg) << c.pc;
    EXPECT_EQ(ColorParameters(static_cast<std::uint8_t>(c.pc), true, ColorDepth::kAnsi16), c.bg) << c.pc;
  }
}

TEST(ColorMapping, TrueColourIsThePcPalette) {
  EXPECT_EQ(ColorParameters(6, false, ColorDepth::kTrueColor), "38;2;170;85;0");
  EXPECT_EQ(ColorParameters(1, true, ColorDepth::kTrueColor), "48;2;0;0;170");
  EXPECT_EQ(ColorParameters(14, false, ColorDepth::kTrueColor), "38;2;255;255;85");
  EXPECT_EQ(ColorParameters(0, true, ColorDepth::kTrueColor), "48;2;0;0;0");
}

// The nearest entries of the 256-colour palette, worked out by hand: the
// cube's levels are 0, 95, 135, 175, 215, 255 (entry 16 + 36 r + 6 g + b),
// the greys 8, 18, ..., 238 (entries 232-255). 0xAA is nearest 175 (level
// 3), 0x55 nearest 95 (level 1); light grey 0xAAAAAA is nearer grey 168
// (entry 248) than cube 175, dark grey 0x555555 nearer grey 88 (240).
TEST(ColorMapping, TwoHundredFiftySixColoursUseTheFixedEntries) {
  const int nearest[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int c = 0; c < 16; ++c) {
    const auto pcColor = static_cast<std::uint8_t>(c);
    EXPECT_EQ(ColorParameters(pcColor, false, ColorDepth::kPalette256), "38;5;" + std::to_string(nearest[c])) << c;
    EXPECT_EQ(ColorParameters(pcColor, true, ColorDepth::kPalette256), "48;5;" + std::to_string(nearest[c])) << c;
  }
}

TEST(Renderer, FirstFrameClearsAndPaintsEveryCell) {
  Renderer r(ColorDepth::kAnsi16);
  Grid g = Filled(4, 2, 7, 1);
  g.At(1, 0).ch = U'A';
  std::string out;
  r.Render(g, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[H\x1b[2J\x1b[37;44m A  \r\n    ");
}

// A frame after the first writes only what changed since, each case on
// a grid of one colour pair.
TEST(Renderer, ALaterFrameWritesOnlyWhatChanged) {
  struct Case {
    const char* what;
    ColorDepth depth;
    int width, height;
    std::uint8_t fg, bg;
    std::function<void(Grid&)> change;
    const char* written;
  };
  const Case cases[] = {
      {"an identical frame emits nothing", ColorDepth::kTrueColor, 80, 25, 14, 1, [](Grid&) {}, ""},
      {"one changed cell is one move and one character", ColorDepth::kTrueColor, 80, 25, 7, 0,
       [](Grid& g) { g.At(9, 4).ch = U'X'; }, "\x1b[5;10HX"},
      {"changed colours are set once for a run", ColorDepth::kAnsi16, 10, 3, 7, 0,
       [](Grid& g) {
         for (int x = 2; x < 6; ++x) g.At(x, 1) = TermCell{U'-', 15, 4, false};
       },
       "\x1b[2;3H\x1b[97;41m----"},
      // One unchanged blank between a and b is rewritten; the nine between
      // b and c are a cursor move.
      {"short gaps are rewritten, long gaps skipped", ColorDepth::kAnsi16, 20, 1, 7, 0,
       [](Grid& g) {
         g.At(0, 0).ch = U'a';
         g.At(2, 0).ch = U'b';
         g.At(12, 0).ch = U'c';
       },
       "\ra b\x1b[9Cc"},
      {"blinking cells use SGR 5", ColorDepth::kAnsi16, 3, 1, 7, 0,
       [](Grid& g) {
         g.At(1, 0) = TermCell{U'*', 7, 0, true};
       },
       "\x1b[1;2H\x1b[5m*"},
  };
  for (const Case& c : cases) {
    Renderer r(c.depth);
    Grid g = Filled(c.width, c.height, c.fg, c.bg);
    std::string out;
    r.Render(g, out);
    c.change(g);
    out.clear();
    r.Render(g, out);
    EXPECT_EQ(out, c.written) << c.what;
  }
}

TEST(Renderer, CodePage437IsWrittenAsUtf8) {
  std::array<pc::Cell, pc::kRows * pc::kCols> text{};
  text[0] = pc::Cell{0xC9, 7, 0, false};  // double-line corner
  text[1] = pc::Cell{0x01, 7, 0, false};  // smiling face
  const Grid g = pc::term::ComposeText(text, 80, 25);
  EXPECT_EQ(g.RowText(0).substr(0, 6), "\xe2\x95\x94\xe2\x98\xba");
}

// The text screen in the middle of a larger terminal, the margins black
// blanks: each cell of the terminal is either the screen's cell (row r,
// column c from the screen's top-left at ((width - 80) / 2, (height - 25) /
// 2), rounded down) or a margin blank. An 80 x 25 terminal is the screen.
TEST(Renderer, LargerTerminalCentresTheScreenOnBlackMargins) {
  struct Case {
    int width, height, left, top;
  };
  const Case cases[] = {{80, 25, 0, 0}, {100, 30, 10, 2}, {81, 26, 0, 0}, {83, 28, 1, 1}, {200, 60, 60, 17}};
  std::array<pc::Cell, pc::kRows * pc::kCols> text{};
  for (int i = 0; i < pc::kRows * pc::kCols; ++i)
    text[static_cast<std::size_t>(i)] = pc::Cell{static_cast<std::uint8_t>('A' + i % 26), 14, 1, false};
  for (const Case& c : cases) {
    const Grid g = pc::term::ComposeText(text, c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int r = y - c.top, col = x - c.left;
        const bool inside = r >= 0 && r < pc::kRows && col >= 0 && col < pc::kCols;
        const TermCell expected = inside ? TermCell{static_cast<char32_t>('A' + (r * 80 + col) % 26), 14, 1, false}
                                         : TermCell{U' ', 7, 0, false};
        ASSERT_EQ(g.At(x, y), expected) << c.width << "x" << c.height << " at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(Renderer, ResizeRepaintsEverything) {
  Renderer r(ColorDepth::kAnsi16);
  std::string out;
  r.Render(Filled(80, 25, 7, 0), out);
  out.clear();
  r.Render(Filled(90, 30, 7, 0), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
}

TEST(SmallTerminal, NoticeNamesTheSizes) {
  EXPECT_TRUE(pc::term::TooSmall(79, 25));
  EXPECT_TRUE(pc::term::TooSmall(80, 24));
  EXPECT_FALSE(pc::term::TooSmall(80, 25));
  const Grid g = pc::term::SmallTerminalNotice(70, 10);
  EXPECT_EQ(g.RowText(4), "    Please enlarge this terminal to at least 80 x 25 (now 70 x 10)    ");
}

TEST(SmallTerminal, NoticeWrapsInANarrowTerminal) {
  const Grid g = pc::term::SmallTerminalNotice(30, 8);
  std::string all;
  for (int y = 0; y < g.Height(); ++y) {
    std::string row = g.RowText(y);
    row.erase(0, row.find_first_not_of(' '));
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) all += (all.empty() ? "" : " ") + row;
  }
  EXPECT_EQ(all, "Please enlarge this terminal to at least 80 x 25 (now 30 x 8)");
  bool sizesTogether = false;
  for (int y = 0; y < g.Height(); ++y) sizesTogether |= g.RowText(y).find("(now 30 x 8)") != std::string::npos;
  EXPECT_TRUE(sizesTogether);
}

}  // namespace

namespace {

TEST(Renderer, BlanksKeepTheSelectedForeground) {
  Renderer r(ColorDepth::kAnsi16);
  Grid g = Filled(6, 1, 7, 0);
  std::string out;
  r.Render(g, out);
  g.At(2, 0) = TermCell{U' ', 14, 0, false};
  g.At(3, 0) = TermCell{U' ', 14, 1, false};
  out.clear();
  r.Render(g, out);
  EXPECT_EQ(out, "\x1b[1;3H \x1b[93;44m ");
}

}  // namespace

namespace {

using pc::term::MonochromeLook;
using pc::term::MonochromeLookOf;

// Expected looks from the palette's luminance (0.299 R + 0.587 G + 0.114 B):
// black 0, blue 19, red 51, magenta 70, dark grey 85, green 100, brown 101,
// light blue 110, cyan 119, light red 139, light magenta 159, light grey
// 170, light green 188, light cyan 208, yellow 236, white 255.
TEST(Monochrome, LookFollowsTheLighterOfTextAndGround) {
  struct Case {
    std::uint8_t fg, bg;
    MonochromeLook look;  // bold, reverse, hidden
  };
  const Case cases[] = {
      {7, 0, {false, false, false}},  // light grey on black: normal
      {15, 0, {true, false, false}},  // white on black: bright
      {14, 1, {true, false, false}},  // yellow on blue: bright
      {2, 0, {false, false, false}},  // green on black: normal
      {0, 7, {false, true, false}},   // black on light grey: reverse
      {1, 7, {false, true, false}},   // blue on light grey: reverse
      {9, 14, {false, true, false}},  // light blue on yellow: reverse, not bright
      {6, 12, {false, true, false}},  // brown on light red: reverse
      {12, 6, {true, false, false}},  // light red on brown: bright
      {4, 1, {false, false, false}},  // red on blue: normal, red is lighter
      {4, 4, {false, false, true}},   // same colour: hidden
      {0, 0, {false, false, true}},   // black on black: hidden
      {8, 8, {false, false, true}},   // bright grey on itself: hidden, not bright
      {pc::term::kDefaultColor, pc::term::kDefaultColor, {false, false, false}},
  };
  for (const Case& c : cases) {
    const MonochromeLook look = MonochromeLookOf(c.fg, c.bg);
    EXPECT_EQ(look.bold, c.look.bold) << int(c.fg) << " on " << int(c.bg);
    EXPECT_EQ(look.reverse, c.look.reverse) << int(c.fg) << " on " << int(c.bg);
    EXPECT_EQ(look.hidden, c.look.hidden) << int(c.fg) << " on " << int(c.bg);
  }
}

// Every SGR parameter the renderer wrote; monochrome output may use only
// reset, bold, blink, reverse and their offs.
std::vector<std::string> SgrParameters(const std::string& out) {
  std::vector<std::string> params;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
    const std::size_t end = out.find_first_of("ABCDHJKm", at + 2);
    if (end == std::string::npos || out[end] != 'm') continue;
    std::string list = out.substr(at + 2, end - at - 2);
    for (std::size_t from = 0;;) {
      const std::size_t semi = list.find(';', from);
      params.push_back(list.substr(from, semi - from));
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
  }
  return params;
}

TEST(Monochrome, RendererWritesAttributesAndNoColours) {
  Renderer r(ColorDepth::kMonochrome);
  Grid g = Filled(5, 1, 7, 0);
  g.At(0, 0).ch = U'A';
  g.At(1, 0) = TermCell{U'B', 15, 0, false};
  g.At(2, 0) = TermCell{U'C', 0, 7, false};
  g.At(3, 0) = TermCell{U'D', 4, 4, false};
  g.At(4, 0) = TermCell{U'E', 14, 1, true};
  std::string out;
  r.Render(g, out);
  EXPECT_EQ(out,
            "\x1b[0m\x1b[H\x1b[2J"
            "A\x1b[1mB\x1b[22;7mC\x1b[27m \x1b[1;5mE");
}

TEST(Monochrome, AWholePcScreenOfEveryColourPairUsesOnlyMonochromeAttributes) {
  Renderer r(ColorDepth::kMonochrome);
  Grid g(80, 25);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x)
      g.At(x, y) = TermCell{U'x', static_cast<std::uint8_t>(x % 16), static_cast<std::uint8_t>(y % 16), x % 3 == 0};
  std::string out;
  r.Render(g, out);
  g.At(5, 5).fg = 9;  // a second frame: changes only
  r.Render(g, out);
  const std::vector<std::string> allowed = {"0", "1", "22", "5", "25", "7", "27"};
  for (const std::string& p : SgrParameters(out))
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), p), allowed.end()) << "SGR parameter " << p;
  // The hidden pairs (text colour = ground colour) show no text.
  Grid same = Filled(3, 1, 5, 5);
  same.At(1, 0).ch = U'Q';
  Renderer hiding(ColorDepth::kMonochrome);
  std::string hidden;
  hiding.Render(same, hidden);
  EXPECT_EQ(hidden.find('Q'), std::string::npos);
}

}  // namespace
