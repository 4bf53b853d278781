// SPDX-License-Identifier: GPL-3.0-or-later
// The width of UTF-8 text set in DejaVu Sans, for laying out the plots
// where cairo is not there to measure it (the Windows build). Each
// character's advance is rounded to whole pixels, as cairo's text does;
// cairo's hinting makes a few characters a pixel wider or narrower at some
// sizes, so a line may come out a few pixels apart from cairo's measure.
#pragma once

#include <string_view>

namespace report {

// In pixels, at a font size of `size` pixels, in the regular or bold face.
double TextWidth(std::string_view text, double size, bool bold);

}  // namespace report
