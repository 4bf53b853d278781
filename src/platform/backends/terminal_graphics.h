// The graphics modes in a terminal: as Unicode braille cells with their
// colours where the terminal shows only text, or as the exact picture in
// sixel or the kitty graphics protocol where it shows pixels.
#pragma once

#include <string>

#include "platform/backends/terminal_render.h"
#include "platform/machine.h"

namespace pc::term {

// The graphics screen as a grid of the terminal's size: the picture in
// braille cells (two by four dots each, the cell's most common colour as
// background, the next as the dots' colour), filling as much of the
// terminal as keeps the screen's shape, with every character written into
// the screen's 8 x 8 text cells shown as that character on the
// background colour, runs of them side by side so words stay words.
Grid ComposeGraphics(const Machine& m, int width, int height);

// Where a picture goes: its size in pixels, and the terminal cells it
// covers from the top-left.
struct ImagePlacement {
  int widthPx = 0, heightPx = 0;
  int columns = 0, rows = 0;
};

// The largest picture that fits the terminal (leaving the last row free so
// the terminal never scrolls) with the screen's 4:3 shape, scaled by a
// whole factor across; when the cell size is unknown, 8 x 16 is assumed.
ImagePlacement PlaceImage(const Machine& m, int columns, int rows, int cellWidthPx, int cellHeightPx);

// The picture as a sixel image (DCS q ... ST), 16-colour palette, run-length coded.
std::string SixelImage(const Machine& m, const ImagePlacement& place);
// The picture for the kitty graphics protocol (RGB, base64, in chunks),
// replacing the previous picture with the same id.
std::string KittyImage(const Machine& m, const ImagePlacement& place);
std::string KittyDeleteImages();

}  // namespace pc::term
