// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics modes in a terminal: as Unicode braille cells with their
// colours where the terminal shows only text, or as the exact picture in
// sixel or the kitty graphics protocol where it shows pixels.
#pragma once

#include <cstdint>
#include <string>

#include "platform/internal/backends/terminal_render.h"
#include "platform/internal/machine.h"

namespace pc::term {

// The graphics screen as a grid of the terminal's size: the picture in
// braille cells (two by four dots each, the cell's most common colour as
// background, the next as the dots' colour), filling as much of the
// terminal as keeps the screen's shape, with every character written into
// the screen's 8 x 8 text cells shown as that character on the
// background colour, runs of them side by side so words stay words. The
// pixels of those text cells are left out of the braille, so that no part
// of a glyph shows as dots beside its character.
Grid ComposeGraphics(const Machine& m, int width, int height);

// Where a picture goes. The image covers every column and every row but
// the last (so the terminal never scrolls), its height cut to whole sixel
// bands of six pixel rows; where the terminal takes no image that large
// (a sixel limit), it covers as many whole cells as the limit allows,
// centred. The screen's 4:3 picture (FitPicture) is centred in the
// terminal's rows above the last, as far as the image reaches, and the
// rest of the image is the screen's background colour.
struct ImagePlacement {
  int widthPx = 0, heightPx = 0;                                        // the image
  int columns = 0, rows = 0;                                            // the cells it covers
  int pictureX = 0, pictureY = 0, pictureWidth = 0, pictureHeight = 0;  // the screen within it
  int column = 0, row = 0;                                              // its top-left cell, from 0
};

// The largest image the terminal takes, 0 where it has no limit.
struct PixelLimit {
  int widthPx = 0, heightPx = 0;
};

// The placement for a terminal of the given size and cell size; when the
// cell size is unknown (0), 8 x 16 is assumed.
ImagePlacement PlaceImage(const Machine& m, int columns, int rows, int cellWidthPx, int cellHeightPx,
                          PixelLimit limit = {});

// True when the limit leaves room for a picture worth showing: one as
// large as without the limit, or at least the screen's 200 pixel rows;
// else the braille cells show the screen.
bool PictureFits(const Machine& m, int columns, int rows, int cellWidthPx, int cellHeightPx, PixelLimit limit);

// The graphics screen's background colour (PC colour 0-15).
std::uint8_t BackgroundColor(const Machine& m);
// The cells under and around a picture: blanks in the background colour,
// so that no text from before shows beside it.
Grid PictureBackground(const Machine& m, int width, int height);

// The picture as a sixel image (DCS q ... ST), 16-colour palette, run-length coded.
std::string SixelImage(const Machine& m, const ImagePlacement& place);
// The picture for the kitty graphics protocol (RGB, base64, in chunks),
// replacing the previous picture with the same id, in front of the text.
std::string KittyImage(const Machine& m, const ImagePlacement& place);
std::string KittyDeleteImages();

}  // namespace pc::term
