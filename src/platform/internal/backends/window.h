// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop window backend: the PC's screens drawn pixel-exact from code
// page 437 fonts, with SDL2 on Linux (window.cpp, a module loaded for
// --window) and with GDI on Windows (window_windows.cpp, built into the
// programs), by the rules of window_common.h.
//
// Every screen is shown at 4:3 as the PC's monitor showed it, in a whole
// multiple of 320 x 240 (see FitPicture); below the smallest of these
// sizes the picture shrinks to fit, averaged. It is centred on the margin
// colour: black around text, the background colour around graphics.
// Blinking cells blink at about 2 Hz. Without a sound device the tones are
// silent. When the connection to the display is lost (the X server went
// away; on Windows, the session ends) the input ends, as on a signal (on
// Linux no display call is made again).
#pragma once

#include <memory>
#include <string>

#include "platform/internal/machine.h"
#include "platform/internal/png.h"

namespace pc {

std::unique_ptr<Backend> MakeWindowBackend(std::string& whyNot);

// The picture the window shows right now, read back from the renderer:
// the scaled screen, or with withMargins the whole window with the margins
// around it; false when the backend is not a window or the read fails.
bool ReadWindowPicture(Backend& backend, RgbImage& picture, bool withMargins = false);

}  // namespace pc
