// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen.h"

#include <algorithm>

#include "platform/internal/machine.h"

namespace pc {

namespace {

int Columns(const Machine& m) { return m.mode == ScreenMode::kCga320 ? 40 : kCols; }

void ScrollUp(Machine& m) {
  if (m.mode != ScreenMode::kText) return;  // graphics screens are never scrolled here
  std::copy(m.text.begin() + kCols, m.text.end(), m.text.begin());
  Cell blank{' ', m.fg, m.bg, false};
  std::fill(m.text.end() - kCols, m.text.end(), blank);
}

void AdvanceRow(Machine& m) {
  m.col = 1;
  if (m.row < kRows) {
    ++m.row;
  } else {
    ScrollUp(m);
  }
}

}  // namespace

void Color(int fg, int bg) {
  Machine& m = TheMachine();
  int f = ((fg % 32) + 32) % 32;
  m.fg = static_cast<std::uint8_t>(f % 16);
  m.blink = f >= 16;
  m.bg = static_cast<std::uint8_t>(((bg % 16) + 16) % 16);
}

void Locate(int row, int col) {
  Machine& m = TheMachine();
  m.row = std::clamp(row, 1, kRows);
  m.col = std::clamp(col, 1, Columns(m));
  m.wrapPending = false;
}

int CursorRow() { return TheMachine().row; }
int CursorCol() { return TheMachine().col; }

void Print(std::string_view text) {
  Machine& m = TheMachine();
  int cols = Columns(m);
  for (char c : text) {
    if (m.wrapPending) {
      m.wrapPending = false;
      AdvanceRow(m);
    }
    auto ch = static_cast<std::uint8_t>(c);
    if (m.mode == ScreenMode::kText) {
      m.At(m.row, m.col) = Cell{ch, m.fg, m.bg, m.blink};
    } else {
      GraphicsPutChar(m.row, m.col, ch, m.mode == ScreenMode::kCga320 ? 3 : 1);
    }
    if (m.col < cols) {
      ++m.col;
    } else {
      m.wrapPending = true;
    }
  }
  MarkChanged();
}

void PrintAt(int row, int col, std::string_view text) {
  Locate(row, col);
  Print(text);
}

void NewLine() {
  Machine& m = TheMachine();
  m.wrapPending = false;
  AdvanceRow(m);
  MarkChanged();
}

void Cls() {
  Machine& m = TheMachine();
  if (m.mode == ScreenMode::kText) {
    std::fill(m.text.begin(), m.text.end(), Cell{' ', m.fg, m.bg, false});
  } else {
    SetScreenMode(m.mode);
  }
  m.row = 1;
  m.col = 1;
  m.wrapPending = false;
  MarkChanged();
}

int ScreenChar(int row, int col) { return CellAt(row, col).ch; }

int ScreenAttr(int row, int col) {
  const Cell& c = CellAt(row, col);
  return c.fg + 16 * c.bg + (c.blink ? 256 : 0);
}

const Cell& CellAt(int row, int col) { return TheMachine().At(std::clamp(row, 1, kRows), std::clamp(col, 1, kCols)); }

std::string RowText(int row) {
  const Machine& m = TheMachine();
  std::string line;
  for (int c = 1; c <= kCols; ++c) {
    if (m.mode == ScreenMode::kText) {
      line += static_cast<char>(m.At(row, c).ch);
    } else {
      std::uint8_t ch = m.gfxText[static_cast<std::size_t>((row - 1) * kCols + (c - 1))];
      line += static_cast<char>(ch ? ch : ' ');
    }
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace pc
