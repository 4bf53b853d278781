// The desktop window backend (SDL2): the PC's screens drawn pixel-exact
// from code page 437 fonts, scaled by a whole factor.
//
// Every screen is shown as 640 x 400 before scaling: the text mode at that
// size, the 640 x 200 mode with each line doubled, the 320 x 200 mode with
// each pixel doubled both ways, so all keep the PC's 4:3 shape. The picture
// is scaled by the largest whole factor that fits the window and centred on
// black. Blinking cells blink at about 2 Hz.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/png.h"

namespace pc {

std::unique_ptr<Backend> MakeWindowBackend(std::string& whyNot);

// The picture the window shows right now, read back from the renderer
// (the scaled screen without the black margins); false when the backend is
// not a window or the read fails.
bool ReadWindowPicture(Backend& backend, RgbImage& picture);

}  // namespace pc
