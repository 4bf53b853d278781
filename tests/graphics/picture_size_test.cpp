// SPDX-License-Identifier: GPL-3.0-or-later
// The size a screen is shown at and how its image is scaled there, for
// the window and the terminal pictures alike.
#include <gtest/gtest.h>

#include "platform/internal/frame_image.h"

namespace {

using pc::FitPicture;
using pc::PictureSize;
using pc::RgbImage;
using pc::ScreenMode;

struct FitCase {
  ScreenMode mode;
  int availableWidth, availableHeight;
  PictureSize expected;
};

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, LargestSizeOfTheScreensShape) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FitPicture(c.mode, c.availableWidth, c.availableHeight), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, Fit,
    ::testing::Values(
        // Text as graphics: at 1100 x 900 three times 320 x 240, not 640 x 400.
        FitCase{ScreenMode::kText, 1100, 900, {960, 720}}, FitCase{ScreenMode::kText, 1280, 960, {1280, 960}},
        FitCase{ScreenMode::kText, 1919, 1200, {1600, 1200}}, FitCase{ScreenMode::kText, 700, 380, {506, 380}},
        FitCase{ScreenMode::kText, 320, 240, {320, 240}},
        // Graphics: 320 x 240 times 2 or more, else the largest 4:3 that fits.
        FitCase{ScreenMode::kCga320, 640, 480, {640, 480}}, FitCase{ScreenMode::kCga640, 1000, 700, {640, 480}},
        FitCase{ScreenMode::kCga640, 1400, 740, {960, 720}}, FitCase{ScreenMode::kCga320, 1600, 1200, {1600, 1200}},
        FitCase{ScreenMode::kCga640, 639, 1000, {639, 479}}, FitCase{ScreenMode::kCga320, 700, 380, {506, 380}},
        FitCase{ScreenMode::kCga320, 0, 480, {0, 0}}));

// Growing repeats the pixel under each shown pixel's centre: 5 pixels in
// 12 take 2, 3, 2, 3, 2.
TEST(ScaleImage, GrowingRepeatsEachPixelEvenly) {
  RgbImage row{5, 1, {1, 2, 3, 4, 5}};
  const RgbImage grown = pc::ScaleImage(row, 12, 1);
  EXPECT_EQ(grown.pixels, (std::vector<std::uint32_t>{1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5}));
}

// Shrinking averages what each shown pixel covers: of three pixels in two,
// the first shown pixel is two thirds of the first and one third of the
// second, the second one third of the second and two thirds of the third.
TEST(ScaleImage, ShrinkingAveragesTheCoveredPixels) {
  RgbImage row{3, 1, {0xFF00FF, 0x000000, 0x0000FF}};
  const RgbImage shrunk = pc::ScaleImage(row, 2, 1);
  EXPECT_EQ(shrunk.pixels, (std::vector<std::uint32_t>{0xAA00AA, 0x0000AA}));
  RgbImage stripes{1, 4, {0xFFFFFF, 0, 0xFFFFFF, 0}};
  EXPECT_EQ(pc::ScaleImage(stripes, 1, 2).pixels, (std::vector<std::uint32_t>{0x808080, 0x808080}));
}

}  // namespace
