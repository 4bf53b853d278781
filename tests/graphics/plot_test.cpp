// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics.h"
#include "platform/screen.h"
#include "support/golden.h"
#include "support/testenv.h"

namespace {

// A session of 20 trials on a scale of 10 whose running sum climbs past
// the top of the plot.
class Plot : public ::testing::Test {
 protected:
  pc::Headless h_ = testenv::StartSession();
};

TEST_F(Plot, CumulativeDeviationClippedAtTheTop) {
  const int trials = 20, scale = 10;
  pc::SetScreenMode(pc::ScreenMode::kCga640);
  pc::SetViewport(20, 10, 620, 180);
  pc::SetWindow(0, -scale, trials, scale);
  bool texts = golden::FontsInstalled();
  if (texts) {
    pc::Locate(1, 1);
    pc::Print(" 10 ");
    pc::Locate(24, 1);
    pc::Print("-10 ");
    pc::Locate(12, 1);
    pc::Print("0");
    pc::Locate(1, 55);
    pc::Print("Trial Scale: 0 - 20 ");
    pc::Locate(1, 20);
    pc::Print("SAMPLE PLOT");
  }
  pc::PlotLine(0, -scale, 0, scale, 1);
  pc::PlotLine(0, 0, trials, 0, 1);
  pc::PlotMoveTo(0, 0);
  const int deviations[trials] = {-1, -2, 1, 3, 2, -1, 4, 2, 3, 1, 2, -2, -3, 1, 2, 0, -1, -2, -4, -3};
  int sum = 0;
  for (int k = 0; k < trials; ++k) {
    sum += deviations[k];
    pc::PlotLineTo(k + 1, sum, 1);
  }
  // Between the first text row and the plotting area nothing is drawn;
  // the curve leaves the area through its top edge and comes back.
  int aboveArea = 0, onTopEdge = 0;
  for (int x = 0; x < 640; ++x) {
    aboveArea += pc::Point(x, 8) + pc::Point(x, 9);
    onTopEdge += pc::Point(x, 10);
  }
  EXPECT_EQ(aboveArea, 0);
  EXPECT_GE(onTopEdge, 2);
  EXPECT_EQ(pc::Point(20, 95), 1);
  if (!texts) GTEST_SKIP() << "console fonts (console-data) not installed";
  EXPECT_TRUE(golden::MatchesGolden("plot"));
}

}  // namespace
