#include <gtest/gtest.h>

#include <string>

#include "platform/backends/terminal_render.h"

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

TEST(Renderer, SecondIdenticalFrameEmitsNothing) {
  Renderer r(ColorDepth::kTrueColor);
  Grid g = Filled(80, 25, 14, 1);
  std::string out;
  r.Render(g, out);
  out.clear();
  r.Render(g, out);
  EXPECT_EQ(out, "");
}

TEST(Renderer, OneChangedCellIsOneMoveAndOneCharacter) {
  Renderer r(ColorDepth::kTrueColor);
  Grid g = Filled(80, 25, 7, 0);
  std::string out;
  r.Render(g, out);
  g.At(9, 4).ch = U'X';
  out.clear();
  r.Render(g, out);
  EXPECT_EQ(out, "\x1b[5;10HX");
}

TEST(Renderer, ChangedColoursAreSetOnceForARun) {
  Renderer r(ColorDepth::kAnsi16);
  Grid g = Filled(10, 3, 7, 0);
  std::string out;
  r.Render(g, out);
  for (int x = 2; x < 6; ++x) g.At(x, 1) = TermCell{U'-', 15, 4, false};
  out.clear();
  r.Render(g, out);
  EXPECT_EQ(out, "\x1b[2;3H\x1b[97;41m----");
}

TEST(Renderer, ShortGapsAreRewrittenLongGapsAreSkipped) {
  Renderer r(ColorDepth::kAnsi16);
  Grid g = Filled(20, 1, 7, 0);
  std::string out;
  r.Render(g, out);
  g.At(0, 0).ch = U'a';
  g.At(2, 0).ch = U'b';   // one unchanged blank between: rewritten
  g.At(12, 0).ch = U'c';  // nine between: a cursor move
  out.clear();
  r.Render(g, out);
  EXPECT_EQ(out, "\ra b\x1b[9Cc");
}

TEST(Renderer, BlinkingCellsUseSgr5) {
  Renderer r(ColorDepth::kAnsi16);
  Grid g = Filled(3, 1, 7, 0);
  std::string out;
  r.Render(g, out);
  g.At(1, 0) = TermCell{U'*', 7, 0, true};
  out.clear();
  r.Render(g, out);
  EXPECT_EQ(out, "\x1b[1;2H\x1b[5m*");
}

TEST(Renderer, CodePage437IsWrittenAsUtf8) {
  std::array<pc::Cell, pc::kRows * pc::kCols> text{};
  text[0] = pc::Cell{0xC9, 7, 0, false};  // double-line corner
  text[1] = pc::Cell{0x01, 7, 0, false};  // smiling face
  const Grid g = pc::term::ComposeText(text, 80, 25);
  EXPECT_EQ(g.RowText(0).substr(0, 6), "\xe2\x95\x94\xe2\x98\xba");
}

TEST(Renderer, LargerTerminalKeepsTheScreenTopLeftAndTheRestDefault) {
  std::array<pc::Cell, pc::kRows * pc::kCols> text{};
  text.fill(pc::Cell{'x', 7, 1, false});
  const Grid g = pc::term::ComposeText(text, 100, 30);
  EXPECT_EQ(g.At(79, 24), (TermCell{U'x', 7, 1, false}));
  EXPECT_EQ(g.At(80, 0), TermCell{});
  EXPECT_EQ(g.At(0, 25), TermCell{});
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
