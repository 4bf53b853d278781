// SPDX-License-Identifier: GPL-3.0-or-later
// The PC's text screen: 25 rows of 80 cells, each a code page 437 byte and a
// colour attribute. Rows and columns count from 1, as on the PC.
//
// The same calls write text into the 8 x 8 character cells of the graphics
// modes (40 or 80 columns) while one of them is active.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;  // 0-15
  std::uint8_t bg = 0;  // 0-15
  bool blink = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Selects the colours of the text written next. A foreground of 16 or more
// blinks (foreground - 16 is the colour); colours are taken modulo 16/32.
void Color(int fg, int bg);
void Locate(int row, int col);
int CursorRow();
int CursorCol();

// Writes bytes at the cursor in the selected colours; the cursor moves on.
// After the last column the cursor waits there and wraps to the next row
// before the next byte is written; below row 25 the screen scrolls.
void Print(std::string_view text);
// Locate, then Print.
void PrintAt(int row, int col, std::string_view text);
// Moves the cursor to column 1 of the next row (scrolling at the bottom).
void NewLine();
// Fills the screen with blanks in the selected colours; cursor to (1, 1).
void Cls();

// Reading back. The attribute is fg + 16 * bg + 256 when the cell blinks.
int ScreenChar(int row, int col);
int ScreenAttr(int row, int col);
const Cell& CellAt(int row, int col);

// The 25 rows as text (CP437 bytes), trailing blanks removed; for tests and
// for printing the last screen when a program ends.
std::string RowText(int row);

}  // namespace pc
