// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <string>

#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/screen.h"

namespace {

constexpr char kTopLeft = '\xC9', kHorizontal = '\xCD', kTopRight = '\xBB', kVertical = '\xBA', kBottomLeft = '\xC8',
               kBottomRight = '\xBC', kDividerLeft = '\xCC', kDividerRight = '\xB9', kTitleLeft = '\xB5',
               kTitleRight = '\xC6';

// Offset of a text of the given length centred in width w, as the frame
// places titles and captions: (w - length) / 2 - 1, a half to even.
int CentreOffset(int w, int length) { return static_cast<int>(RoundHalfEven((w - length) / 2.0 - 1)); }

std::string Edge(char left, char fill, char right, int w) {
  std::string line(1, left);
  line.append(static_cast<std::size_t>(std::max(w, 0)), fill);
  line += right;
  return line;
}

}  // namespace

void DrawWindow(int top, int left, int bottom, int right, ColorPair frame, std::string_view windowText) {
  const int w = right - left + 1;
  pc::Color(frame.fg, frame.bg);
  std::string_view title = windowText;
  std::string_view caption;
  bool hasCaption = false;
  if (auto tilde = windowText.find('~'); tilde != std::string_view::npos) {
    title = windowText.substr(0, tilde);
    caption = windowText.substr(tilde + 1);
    hasCaption = true;
  }
  int topEdge = top - 1;
  if (hasCaption) {
    topEdge = top - 3;
    pc::PrintAt(top - 3, left - 1, Edge(kTopLeft, kHorizontal, kTopRight, w));
    pc::PrintAt(top - 2, left - 1, Edge(kVertical, ' ', kVertical, w));
    pc::PrintAt(top - 1, left - 1, Edge(kDividerLeft, kHorizontal, kDividerRight, w));
    pc::PrintAt(top - 2, left + CentreOffset(w, static_cast<int>(caption.size())), caption);
  } else {
    pc::PrintAt(top - 1, left - 1, Edge(kTopLeft, kHorizontal, kTopRight, w));
  }
  if (!title.empty()) {
    std::string bracketed(1, kTitleLeft);
    bracketed.append(title);
    bracketed += kTitleRight;
    pc::PrintAt(topEdge, left + CentreOffset(w, static_cast<int>(title.size())), bracketed);
  }
  for (int r = top; r <= bottom; ++r) pc::PrintAt(r, left - 1, Edge(kVertical, ' ', kVertical, w));
  pc::PrintAt(bottom + 1, left - 1, Edge(kBottomLeft, kHorizontal, kBottomRight, w));
}

int ShowTextWindow(int top, int col, ColorPair frame, ColorPair text, Lines lines, std::string_view windowText) {
  int longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, static_cast<int>(line.size()));
  const bool centredLines = col == 0;
  if (col == 0 || col == -1) col = 39 - (longest + 1) / 2;
  int right = col + longest + 1;
  if (right > 78) right = 79;
  DrawWindow(top, col, top + static_cast<int>(lines.size()) - 1, right, frame, windowText);
  pc::Color(text.fg, text.bg);
  int row = top;
  for (const std::string& line : lines) {
    if (!line.empty()) {
      int at = centredLines ? 40 - (static_cast<int>(line.size()) + 1) / 2 : col + 1;
      pc::PrintAt(row, at, line);
    }
    ++row;
  }
  return col;
}

SavedArea SaveScreen(int top, int left, int bottom, int right) {
  SavedArea area{top, left, bottom, right, {}};
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      if (static_cast<int>(area.cells.size()) == kSavedAreaCells) return area;
      int attr = pc::ScreenAttr(r, c);
      area.cells.push_back({static_cast<std::int16_t>(pc::ScreenChar(r, c)), static_cast<std::int16_t>(attr % 16),
                            static_cast<std::int16_t>(attr / 16)});
    }
  }
  return area;
}

void RestoreScreen(const SavedArea& area) {
  std::size_t next = 0;
  int lastFg = -1, lastBg = -1;
  for (int r = area.top; r <= area.bottom; ++r) {
    pc::Locate(r, area.left);
    for (int c = area.left; c <= area.right; ++c) {
      if (next == area.cells.size()) return;
      const SavedArea::Cell& cell = area.cells[next++];
      if (cell.fg != lastFg || cell.bg != lastBg) {
        lastFg = cell.fg;
        lastBg = cell.bg;
        // A background value of 16 or more carries the blink of the cell.
        pc::Color(cell.fg + (cell.bg >= 16 ? 16 : 0), cell.bg % 16);
      }
      pc::Print(std::string(1, static_cast<char>(cell.ch)));
    }
  }
}
