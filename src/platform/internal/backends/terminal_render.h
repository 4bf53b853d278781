// SPDX-License-Identifier: GPL-3.0-or-later
// Frames for the terminal: a grid of cells the size of the terminal, and
// the renderer that brings the terminal from the last frame it emitted to
// the next one, writing only the cells that changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace pc::term {

// A colour of a terminal cell: a PC colour 0-15, or the terminal's own
// default colour (used around the PC's screen and for notices).
constexpr std::uint8_t kDefaultColor = 0xFF;

struct TermCell {
  char32_t ch = U' ';
  std::uint8_t fg = kDefaultColor;
  std::uint8_t bg = kDefaultColor;
  bool blink = false;
  friend bool operator==(const TermCell&, const TermCell&) = default;
};

class Grid {
 public:
  Grid() = default;
  Grid(int width, int height) : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height)) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  // x and y count from 0.
  TermCell& At(int x, int y) { return cells_[static_cast<std::size_t>(y * width_ + x)]; }
  const TermCell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y * width_ + x)]; }
  // The characters of row y as UTF-8, for tests.
  std::string RowText(int y) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<TermCell> cells_;
};

// kMonochrome (NO_COLOR): no colours, only the attributes of the PC's
// monochrome display; see MonochromeLook.
enum class ColorDepth { kMonochrome, kAnsi16, kPalette256, kTrueColor };

// How a cell looks on a monochrome display: reverse video where the ground
// is lighter than the text (by the luminance of the PC's palette; the
// terminal's default colours count as light text on a dark ground), bold
// for text in one of the bright colours (8-15) in normal video, and
// hidden (shown as a blank) where text and ground are the same colour, as
// the PC hides such text. Blink is the cell's own.
struct MonochromeLook {
  bool bold = false;
  bool reverse = false;
  bool hidden = false;
};
MonochromeLook MonochromeLookOf(std::uint8_t fg, std::uint8_t bg);

// The SGR parameters that select PC colour c (0-15) as foreground or
// background: "38;2;r;g;b" / "48;2;r;g;b" in 24-bit colour; with the
// 256-colour palette "38;5;n" / "48;5;n", n the nearest of its fixed
// entries 16-255 (the colour cube and the grey ramp; the first 16 are the
// terminal's own, set by its user); else the nearest ANSI colour (the PC's
// order of the eight base colours differs from ANSI's: blue and red, cyan
// and brown trade places).
std::string ColorParameters(std::uint8_t pcColor, bool background, ColorDepth depth);

// The text screen in the middle of a terminal of the given size, the
// margins around it blanks of the PC's black (the colour a PC showed
// around its text screen), so that the screen sits where the graphics
// screens' pictures do.
Grid ComposeText(const std::array<Cell, kRows * kCols>& text, int width, int height);
// The notice shown while the terminal is smaller than 80 x 25.
Grid SmallTerminalNotice(int width, int height);
bool TooSmall(int width, int height);

// How blanks are written: as blanks, or (where the terminal's erase
// sequences fill with the current background, terminfo's `bce`) a run of
// them as one erase: the screen clear, erase to the end of the line (EL),
// erase characters (ECH).
enum class Blanks { kWritten, kErased };

class Renderer {
 public:
  explicit Renderer(ColorDepth depth, Blanks blanks = Blanks::kWritten) : depth_(depth), blanks_(blanks) {}
  // Forgets what the terminal shows: the next frame clears and repaints.
  void Invalidate() { valid_ = false; }
  // Bytes written around the renderer (a picture) moved the cursor.
  void CursorMoved() { cursorX_ = cursorY_ = -1; }
  // Appends the bytes that turn the last frame into this one.
  void Render(const Grid& frame, std::string& out);

 private:
  struct Attributes {
    std::uint8_t fg = kDefaultColor, bg = kDefaultColor;
    bool blink = false;
    bool bold = false, reverse = false;  // monochrome only
    friend bool operator==(const Attributes&, const Attributes&) = default;
  };
  Attributes Needed(const TermCell& cell) const;
  Attributes NeededInMonochrome(const TermCell& cell) const;
  char32_t Shown(const TermCell& cell) const;
  void Clear(const Grid& frame, std::string& out);
  void MoveTo(int x, int y, const Grid& frame, std::string& out);
  void SetAttributes(const Attributes& a, std::string& out);
  void Put(int x, int y, const TermCell& cell, std::string& out);
  bool Erase(int x, int end, int y, const Grid& frame, std::string& out);

  ColorDepth depth_;
  Blanks blanks_;
  bool valid_ = false;
  Grid last_;
  Attributes sgr_;
  int cursorX_ = -1, cursorY_ = -1;  // -1: not known
};

}  // namespace pc::term
