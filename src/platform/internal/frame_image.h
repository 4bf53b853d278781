// SPDX-License-Identifier: GPL-3.0-or-later
// What the PC's screen shows, as an RGB image: the text mode as 640 x 400
// (80 x 25 cells of the 8 x 16 font, cell colours from the PC palette), the
// graphics modes at their own size (320 x 200 or 640 x 200).
#pragma once

#include "platform/internal/machine.h"
#include "platform/internal/png.h"

namespace pc {

// Blinking cells show their character in the "on" phase and only their
// background in the "off" phase.
RgbImage FrameImage(const Machine& m, bool blinkOn = true);

// True when some text cell blinks (so the picture changes with the phase).
bool HasBlinkingCells(const Machine& m);

// The size a screen is shown at within an area of the given pixels: a
// 4:3 picture, as on the PC's monitor (the text mode's 640 x 400 and the
// graphics modes' 200 rows all filled its screen), the same for every
// mode so that nothing moves from one screen to the next. It is a whole
// multiple of 320 x 240, so that the 320 mode's columns are all equally
// wide and the 640 mode's too at even multiples, with the rows spread
// evenly over the height (at 640 x 480 the graphics modes' 200 rows take
// 2, 3, 2, 3, 2 pixel rows in turn, six each at 1600 x 1200). Where even
// 640 x 480 does not fit, the largest 4:3 size that does.
struct PictureSize {
  int width = 0, height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
PictureSize FitPicture(ScreenMode mode, int availableWidth, int availableHeight);

// The source coordinate shown at coordinate `shown` of a picture scaled
// from sourceSize to shownSize: the source pixel under the shown pixel's
// centre.
int SourceCoordinate(int shown, int shownSize, int sourceSize);

// The image scaled to the given size: pixels repeated (sampled at their
// centres) when it grows, averaged over the area they cover when it
// shrinks, so that thin lines and text stay visible.
RgbImage ScaleImage(const RgbImage& image, int width, int height);

// The colour around the shown picture: the background colour in the
// graphics modes (the CGA border took it), black in the text mode.
std::uint32_t MarginColor(const Machine& m);

}  // namespace pc
