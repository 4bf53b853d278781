// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics screen as a compact text, for golden frames: the characters
// of the 8 x 8 text cells, then for each pixel row the runs of lit pixels.
// Pixels of cells that hold a character are left out (their glyphs come
// from the font installed); the characters themselves are compared.
#pragma once

#include <string>

namespace plotframe {

std::string FrameText();
// Compares the frame with tests/plot/golden/<name>.txt; with
// VESP_UPDATE_GOLDEN set in the environment the golden file is written.
void ExpectGolden(const std::string& name, const std::string& frame);

}  // namespace plotframe
