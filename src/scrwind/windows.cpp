/*
 * Draws framed windows on the text screen, fills them from TextLines, and saves and restores the
 * screen beneath. Rectangles given to DrawWindow are the inside of the window; the frame lies one
 * cell further out. ShowTextWindow works out the rectangle from the longest line and leaves the
 * drawing of the frame to DrawWindow. Saving and restoring share one ScreenBuffer, so a second
 * save replaces the first.
 */
#include <algorithm>
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "platform/screen.h"
#include "scrwind/scrwind.h"

namespace {

constexpr char kTopLeft = '\xC9', kHorizontal = '\xCD', kTopRight = '\xBB', kVertical = '\xBA', kBottomLeft = '\xC8',
               kBottomRight = '\xBC', kDividerLeft = '\xCC', kDividerRight = '\xB9', kTitleLeft = '\xB5',
               kTitleRight = '\xC6';

// Offset of a text of the given length centred in width w, as the frame
// places titles and captions: (w - length) / 2 - 1, a half to even.
int CentreOffset(int w, int length) { return static_cast<int>(RoundHalfEven((w - length) / 2.0 - 1)); }

// Gives w + 2 characters. A negative w counts as 0, since converted to size_t it would ask for a
// huge string.
std::string Edge(char left, char fill, char right, int w) {
  std::string line(1, left);
  line.append(static_cast<std::size_t>(std::max(w, 0)), fill);
  line += right;
  return line;
}

}  // namespace

void DrawWindow(int top, int left, int bottom, int right, int fg, int bg, std::string_view windowText) {
  const int w = right - left + 1;
  pc::Color(fg, bg);
  std::string_view title = windowText;
  std::string_view caption;
  bool hasCaption = false;
  // Text after the first tilde is a caption in a row of its own, which moves the top edge up by
  // two: with top 6, the edge is row 3, the caption row 4 and the divider row 5.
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
    // A title of 10 in width 40 gives offset 14: the bracket stands there and the text starts at
    // 15, with 15 columns on either side.
    pc::PrintAt(topEdge, left + CentreOffset(w, static_cast<int>(title.size())), bracketed);
  }
  for (int r = top; r <= bottom; ++r) pc::PrintAt(r, left - 1, Edge(kVertical, ' ', kVertical, w));
  pc::PrintAt(bottom + 1, left - 1, Edge(kBottomLeft, kHorizontal, kBottomRight, w));
}

void ShowTextWindow(int top, int& col, int frameFg, int frameBg, int textFg, int textBg, int lines,
                    std::string_view windowText) {
  int longest = 0;
  for (int k = 1; k <= lines; ++k) longest = std::max(longest, static_cast<int>(TextLines[k].size()));
  // Noted before col is overwritten: 0 centres each line, -1 only the window. The caller gets the
  // real column back.
  const bool centredLines = col == 0;
  if (col == 0 || col == -1) col = 39 - (longest + 1) / 2;
  int right = col + longest + 1;
  // Keeps the right frame within column 80.
  if (right > 78) right = 79;
  DrawWindow(top, col, top + lines - 1, right, frameFg, frameBg, windowText);
  pc::Color(textFg, textBg);
  for (int k = 1; k <= lines; ++k) {
    const std::string& line = TextLines[k];
    if (line.empty()) continue;
    int at = centredLines ? 40 - (static_cast<int>(line.size()) + 1) / 2 : col + 1;
    pc::PrintAt(top + k - 1, at, line);
  }
}

// Cells are stored row by row from index 1, without their position; those beyond
// kScreenBufferCells are dropped.
void SaveScreen(int top, int left, int bottom, int right) {
  int count = 0;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      if (++count > kScreenBufferCells) return;
      int attr = pc::ScreenAttr(r, c);
      ScreenBuffer[count] = SavedCell{static_cast<std::int16_t>(pc::ScreenChar(r, c)),
                                      static_cast<std::int16_t>(attr % 16), static_cast<std::int16_t>(attr / 16)};
    }
  }
}

// Needs the same rectangle as the save, or the cells land in the wrong places.
void RestoreScreen(int top, int left, int bottom, int right) {
  int count = 0;
  int lastFg = -1, lastBg = -1;
  for (int r = top; r <= bottom; ++r) {
    pc::Locate(r, left);
    for (int c = left; c <= right; ++c) {
      if (++count > kScreenBufferCells) return;
      const SavedCell& cell = ScreenBuffer[count];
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
