// What the PC's screen shows, as an RGB image: the text mode as 640 x 400
// (80 x 25 cells of the 8 x 16 font, cell colours from the PC palette), the
// graphics modes at their own size (320 x 200 or 640 x 200).
#pragma once

#include "platform/machine.h"
#include "platform/png.h"

namespace pc {

// Blinking cells show their character in the "on" phase and only their
// background in the "off" phase.
RgbImage FrameImage(const Machine& m, bool blinkOn = true);

// True when some text cell blinks (so the picture changes with the phase).
bool HasBlinkingCells(const Machine& m);

}  // namespace pc
