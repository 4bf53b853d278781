// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/internal/machine.h"
#include "support/testenv.h"

namespace {

class Cga320 : public ::testing::Test {
 protected:
  void SetUp() override { pc::SetScreenMode(pc::ScreenMode::kCga320); }
  pc::Headless h_ = testenv::StartSession();
};

class Cga640 : public ::testing::Test {
 protected:
  void SetUp() override { pc::SetScreenMode(pc::ScreenMode::kCga640); }
  pc::Headless h_ = testenv::StartSession();
};

int CountPixels(int color, int x1 = 0, int y1 = 0, int x2 = pc::GraphicsWidth() - 1, int y2 = 199) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += pc::Point(x, y) == color;
  return n;
}

TEST_F(Cga320, LineSetsBothEndpointsAndLeavesThePenAtTheEnd) {
  pc::Line(2, 3, 10, 7, 2);
  EXPECT_EQ(pc::Point(2, 3), 2);
  EXPECT_EQ(pc::Point(10, 7), 2);
  EXPECT_EQ(CountPixels(2), 9);  // one pixel per column of the longer run
  EXPECT_EQ(pc::PenX(), 10);
  EXPECT_EQ(pc::PenY(), 7);
}

TEST_F(Cga320, BoxOutlineDrawsOnlyTheFrameAndEndsAtTheSecondCorner) {
  pc::BoxOutline(30, 40, 10, 20, 1);
  EXPECT_EQ(CountPixels(1), 2 * 21 + 2 * 19);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 20}, {30, 20}, {10, 40}, {30, 40}, {20, 20}, {10, 30}})
    EXPECT_EQ(pc::Point(x, y), 1) << x << "," << y;
  EXPECT_EQ(CountPixels(1, 11, 21, 29, 39), 0);
  EXPECT_EQ(pc::PenX(), 10);
  EXPECT_EQ(pc::PenY(), 20);
}

TEST_F(Cga320, PaintFillsOutToTheBorderColourOnly) {
  pc::BoxOutline(10, 10, 20, 20, 2);
  pc::PSet(15, 15, 3);  // other colours inside are painted over
  pc::BoxOutline(40, 10, 50, 20, 1);
  pc::Paint(12, 12, 1, 2);
  EXPECT_EQ(CountPixels(1, 11, 11, 19, 19), 81);
  EXPECT_EQ(CountPixels(2), 40);
  EXPECT_EQ(pc::Point(9, 15), 0);
  EXPECT_EQ(CountPixels(0, 41, 11, 49, 19), 81);  // a second box is not reached
}

TEST_F(Cga320, PaintDoesNotLeakThroughDiagonalBorders) {
  pc::Draw("BM100,50 M+20,+20 M-20,+20 M-20,-20 M+20,-20");
  pc::Paint(100, 70, 3, 3);
  EXPECT_EQ(pc::Point(100, 70), 3);
  EXPECT_EQ(pc::Point(100, 49), 0);
  EXPECT_EQ(pc::Point(121, 70), 0);
  EXPECT_EQ(pc::Point(0, 0), 0);
  EXPECT_EQ(pc::PenX(), 100);
  EXPECT_EQ(pc::PenY(), 70);
}

TEST_F(Cga320, PaintOnABorderPixelDoesNothing) {
  pc::BoxOutline(10, 10, 20, 20, 3);
  pc::Paint(10, 15, 1, 3);
  EXPECT_EQ(CountPixels(1), 0);
}

TEST_F(Cga320, TileFillIsAlignedToTheScreenAndStopsAtTheBorder) {
  pc::BoxOutline(9, 5, 30, 24, 3);
  pc::PaintTile(17, 14, "\x33\xCC", 3);
  for (int y = 6; y <= 23; ++y)
    for (int x = 10; x <= 29; ++x) ASSERT_EQ(pc::Point(x, y), (x + y) % 2 ? 3 : 0) << x << "," << y;
  EXPECT_EQ(pc::Point(8, 14), 0);
  EXPECT_EQ(pc::Point(31, 14), 0);
  EXPECT_EQ(pc::Point(20, 25), 0);
}

TEST_F(Cga640, TileFillUsesEightPixelsPerByte) {
  pc::BoxOutline(0, 0, 20, 3, 1);
  pc::PaintTile(5, 1, std::string("\xF0\x0F", 2), 1);
  // Row 1 of the screen takes the tile's second byte, row 2 its first.
  EXPECT_EQ(pc::Point(3, 1), 0);
  EXPECT_EQ(pc::Point(4, 1), 1);
  EXPECT_EQ(pc::Point(3, 2), 1);
  EXPECT_EQ(pc::Point(12, 2), 0);
  EXPECT_EQ(pc::Point(12, 1), 1);
}

TEST_F(Cga320, CircleVerticalRadiusIsFiveSixths) {
  pc::Circle(160, 100, 30, 3);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{190, 100}, {130, 100}, {160, 75}, {160, 125}})
    EXPECT_EQ(pc::Point(x, y), 3) << x << "," << y;
  EXPECT_EQ(CountPixels(3, 160, 0, 160, 74), 0);
  EXPECT_EQ(CountPixels(3, 160, 76, 160, 124), 0);
  EXPECT_EQ(CountPixels(3, 191, 0, 319, 199), 0);
  EXPECT_EQ(pc::PenX(), 160);
  EXPECT_EQ(pc::PenY(), 100);
}

TEST_F(Cga640, CircleVerticalRadiusIsFiveTwelfths) {
  pc::Circle(320, 100, 24, 1);
  EXPECT_EQ(pc::Point(344, 100), 1);
  EXPECT_EQ(pc::Point(320, 90), 1);
  EXPECT_EQ(pc::Point(320, 110), 1);
  EXPECT_EQ(CountPixels(1, 0, 0, 639, 89), 0);
}

TEST_F(Cga320, CircleOutlineIsClosedForAFill) {
  pc::Circle(100, 100, 22, 3);
  pc::Paint(100, 100, 3, 3);
  EXPECT_EQ(pc::Point(0, 0), 0);
  EXPECT_EQ(pc::Point(100, 100), 3);
}

struct TurtleCase {
  const char* commands;
  int endX, endY;
  std::vector<std::pair<int, int>> drawn;
  int pixelCount;
};

class Turtle : public Cga320, public ::testing::WithParamInterface<TurtleCase> {};

TEST_P(Turtle, DrawsFromThePen) {
  const TurtleCase& c = GetParam();
  pc::PSet(50, 50, 0);
  pc::Draw(c.commands);
  EXPECT_EQ(pc::PenX(), c.endX);
  EXPECT_EQ(pc::PenY(), c.endY);
  for (auto [x, y] : c.drawn) EXPECT_EQ(pc::Point(x, y), 3) << x << "," << y;
  EXPECT_EQ(CountPixels(3), c.pixelCount);
}

INSTANTIATE_TEST_SUITE_P(Commands, Turtle,
                         ::testing::Values(TurtleCase{"R5", 55, 50, {{50, 50}, {55, 50}}, 6},
                                           TurtleCase{"u3 l2", 48, 47, {{50, 47}, {48, 47}}, 6},
                                           TurtleCase{"D 4 R 2", 52, 54, {{50, 54}, {52, 54}}, 7},
                                           TurtleCase{"BR5", 55, 50, {}, 0},
                                           TurtleCase{"BU5R2", 52, 45, {{50, 45}, {52, 45}}, 3},
                                           TurtleCase{"M+4,-4", 54, 46, {{50, 50}, {52, 48}, {54, 46}}, 5},
                                           TurtleCase{"m-3,+0", 47, 50, {{47, 50}}, 4},
                                           TurtleCase{"M60,50", 60, 50, {{60, 50}}, 11},
                                           TurtleCase{"bm10,20 d2", 10, 22, {{10, 20}, {10, 22}}, 3},
                                           TurtleCase{"B M + 2 , - 2 R1", 53, 48, {{52, 48}, {53, 48}}, 2}));

TEST_F(Cga320, TurtleIsCaseBlind) {
  pc::PSet(10, 10, 0);
  pc::Draw("d6r15BM+3,+3u2");
  std::vector<std::uint8_t> upper = pc::TheMachine().pixels;
  pc::SetScreenMode(pc::ScreenMode::kCga320);
  pc::PSet(10, 10, 0);
  pc::Draw("D6R15bm+3,+3U2");
  EXPECT_EQ(pc::TheMachine().pixels, upper);
  EXPECT_EQ(pc::PenX(), 28);
  EXPECT_EQ(pc::PenY(), 17);
}

TEST_F(Cga320, BlockCopyReplacesWhatIsThere) {
  pc::BoxOutline(0, 0, 9, 9, 2);
  pc::PSet(4, 4, 1);
  pc::PixelBlock block = pc::GetBlock(0, 0, 9, 9);
  ASSERT_EQ(block.width, 10);
  ASSERT_EQ(block.height, 10);
  pc::BoxOutline(100, 100, 109, 109, 3);
  pc::Paint(105, 105, 3, 3);
  pc::PutBlock(100, 100, block);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(pc::Point(100 + x, 100 + y), pc::Point(x, y)) << x << "," << y;
  EXPECT_EQ(pc::Point(110, 100), 0);
}

TEST_F(Cga640, ViewportMapsPlotCoordinatesWithYUp) {
  pc::SetViewport(20, 10, 620, 180);
  pc::SetWindow(0, -50, 100, 50);
  pc::PlotLine(0, -50, 0, 50, 1);
  pc::PlotMoveTo(0, 0);
  pc::PlotLineTo(100, 0, 1);
  EXPECT_EQ(pc::Point(20, 10), 1);
  EXPECT_EQ(pc::Point(20, 180), 1);
  EXPECT_EQ(pc::Point(620, 95), 1);
  EXPECT_EQ(pc::Point(320, 95), 1);
  EXPECT_EQ(CountPixels(1), 171 + 600);
  pc::PlotLineTo(50, 25, 1);         // from the current point (100, 0)
  EXPECT_EQ(pc::Point(320, 53), 1);  // 52.5 rounds down the screen
}

TEST_F(Cga640, PlotLinesAreClippedToTheViewport) {
  pc::SetViewport(20, 10, 620, 180);
  pc::SetWindow(0, -10, 10, 10);
  pc::PlotLine(0, 0, 10, 100, 1);
  pc::PlotLine(-5, 5, 20, 5, 1);
  EXPECT_EQ(CountPixels(1, 0, 0, 639, 9), 0);
  EXPECT_EQ(CountPixels(1, 0, 0, 19, 199), 0);
  EXPECT_EQ(CountPixels(1, 621, 0, 639, 199), 0);
  EXPECT_EQ(CountPixels(1, 20, 10, 620, 10), 1);  // the steep line leaves through the top edge
  EXPECT_EQ(pc::Point(20, 53), 1);
  EXPECT_EQ(pc::Point(620, 53), 1);
}

TEST_F(Cga640, PixelDrawingIsClippedToTheViewportToo) {
  pc::SetViewport(20, 10, 620, 180);
  pc::Line(0, 5, 639, 5, 1);
  pc::Line(0, 100, 639, 100, 1);
  EXPECT_EQ(CountPixels(1), 601);
  pc::ResetViewport();
  pc::Line(0, 5, 639, 5, 1);
  EXPECT_EQ(CountPixels(1), 601 + 640);
}

TEST_F(Cga640, WindowSetBeforeTheViewportMapsOntoIt) {
  pc::SetWindow(0, 0, 10, 10);
  pc::SetViewport(100, 50, 200, 150);
  pc::PlotLine(0, 0, 10, 10, 1);
  EXPECT_EQ(pc::Point(100, 150), 1);
  EXPECT_EQ(pc::Point(200, 50), 1);
}

TEST_F(Cga320, BlockCopyIsClippedToTheViewport) {
  pc::BoxOutline(0, 0, 9, 9, 3);
  pc::Paint(5, 5, 3, 3);
  pc::PixelBlock block = pc::GetBlock(0, 0, 9, 9);
  pc::SetViewport(100, 100, 104, 200);
  pc::PutBlock(100, 100, block);
  EXPECT_EQ(CountPixels(3, 100, 100, 109, 109), 50);
  EXPECT_EQ(pc::Point(105, 100), 0);
}

TEST_F(Cga640, ScreenModeSwitchClearsAndDropsTheViewport) {
  pc::SetViewport(20, 10, 620, 180);
  pc::SetWindow(0, 0, 1, 1);
  pc::Line(30, 30, 40, 30, 1);
  pc::SetScreenMode(pc::ScreenMode::kCga640);
  EXPECT_EQ(CountPixels(1), 0);
  pc::PlotLine(0, 0, 5, 0, 1);  // plain pixel coordinates again
  EXPECT_EQ(pc::Point(0, 0), 1);
  EXPECT_EQ(pc::Point(5, 0), 1);
  EXPECT_EQ(pc::PenX(), 0);
}

TEST_F(Cga320, ReturningToTextModeBlanksTheTextScreen) {
  pc::SetScreenMode(pc::ScreenMode::kText);
  pc::Color(14, 1);
  pc::Locate(3, 5);
  pc::Print("left over");
  pc::SetScreenMode(pc::ScreenMode::kCga320);
  pc::SetScreenMode(pc::ScreenMode::kText);
  EXPECT_EQ(pc::RowText(3), "");
  EXPECT_EQ(pc::CellAt(3, 5).bg, 0);
  EXPECT_EQ(pc::CursorRow(), 1);
}

TEST_F(Cga320, ColoursFollowTheGraphicPair) {
  pc::SetCgaColors(1, 3);
  const pc::Machine& m = pc::TheMachine();
  EXPECT_EQ(pc::PixelPcColor(m, 0), 1);
  EXPECT_EQ(pc::PixelPcColor(m, 3), 7);
  pc::SetCgaColors(17, 2);
  EXPECT_EQ(pc::PixelPcColor(m, 0), 1);
  EXPECT_EQ(pc::PixelPcColor(m, 1), 2);
  EXPECT_EQ(pc::GraphicsWidth(), 320);
}

// Coordinates far outside the screen: only what lies on the screen is
// drawn, nothing overflows, and no call walks the far-out part pixel by
// pixel.
TEST_F(Cga320, LinesReachingFarOutDrawTheirPartOnTheScreen) {
  struct Case {
    int x1, y1, x2, y2;
    int pixels;
    std::pair<int, int> drawn;
  };
  const Case cases[] = {
      {INT_MIN, 100, INT_MAX, 100, 320, {0, 100}},
      {-2000000000, 5, 2000000000, 5, 320, {319, 5}},
      {7, INT_MIN, 7, INT_MAX, 200, {7, 199}},
      {0, 0, INT_MAX, INT_MAX, 200, {199, 199}},
      {INT_MIN, INT_MIN, INT_MIN + 5, INT_MIN, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    pc::SetScreenMode(pc::ScreenMode::kCga320);
    pc::Line(c.x1, c.y1, c.x2, c.y2, 2);
    EXPECT_EQ(CountPixels(2), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    if (c.pixels > 0) {
      EXPECT_EQ(pc::Point(c.drawn.first, c.drawn.second), 2);
    }
    EXPECT_EQ(pc::PenX(), c.x2);
  }
}

TEST_F(Cga320, HugeCircleDrawsOnlyItsArcOnTheScreen) {
  pc::Circle(-100000, 100, 100160, 3);  // passes through (160, 100)
  EXPECT_EQ(pc::Point(160, 100), 3);
  EXPECT_EQ(CountPixels(3, 0, 0, 150, 199), 0);
  pc::SetScreenMode(pc::ScreenMode::kCga320);
  pc::Circle(160, 100, INT_MAX, 3);
  EXPECT_EQ(CountPixels(3), 0);
  pc::Circle(INT_MAX, INT_MIN, INT_MAX, 3);
  EXPECT_EQ(pc::PenX(), INT_MAX);
}

TEST_F(Cga320, TurtleCountsBeyondTheScreenStopAtTheEdgeOfIntegers) {
  pc::PSet(INT_MAX - 5, 10, 0);
  pc::Draw("R100");
  EXPECT_EQ(pc::PenX(), INT_MAX);
  pc::PSet(INT_MIN + 5, 10, 0);
  pc::Draw("L100 M-5,+0");
  EXPECT_EQ(pc::PenX(), INT_MIN);
  EXPECT_EQ(CountPixels(3), 0);
  pc::Draw("BM10,10 R1234567 BM10,20 U5");
  EXPECT_EQ(pc::PenY(), 15);  // every digit of the count belongs to R
  EXPECT_EQ(CountPixels(3, 0, 10, 319, 10), 310);
  EXPECT_EQ(CountPixels(3, 10, 15, 10, 20), 6);
}

TEST_F(Cga320, BlocksOfOddRectangles) {
  pc::BoxOutline(0, 0, 319, 199, 1);
  const pc::PixelBlock all = pc::GetBlock(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(all.width, 320);
  EXPECT_EQ(all.height, 200);
  ASSERT_EQ(all.pixels.size(), 320u * 200u);
  EXPECT_EQ(all.pixels[0], 1);
  const pc::PixelBlock corner = pc::GetBlock(-5, -5, 1, 1);
  EXPECT_EQ(corner.width, 2);
  EXPECT_EQ(corner.height, 2);
  const pc::PixelBlock none = pc::GetBlock(400, 0, 500, 10);
  EXPECT_EQ(none.width * none.height, 0);
  pc::PutBlock(50, 50, none);
  pc::PutBlock(50, 50, pc::PixelBlock{10, 10, {}});  // fewer pixels than its size
  pc::PutBlock(INT_MAX - 3, INT_MAX - 3, all);
  EXPECT_EQ(CountPixels(1), 2 * 320 + 2 * 198);
}

}  // namespace
