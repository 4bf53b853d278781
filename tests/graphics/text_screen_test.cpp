// SPDX-License-Identifier: GPL-3.0-or-later
// The text screen's own rules, as the PC's text screen keeps them: the
// cursor waiting in column 80, the scroll below row 25, colour numbers
// kept to the attribute's bits, and the cursor kept on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"
#include "support/testenv.h"

namespace {

struct Placed {
  int row, col;
  char ch;
};

struct WrapCase {
  const char* what;
  int row, col;
  std::string text;
  std::vector<Placed> placed;
  int cursorRow, cursorCol;
  Placed untouched;  // a cell the text must not reach
};

TEST(TextScreen, ColumnEightyKeepsTheCursorUntilTheNextCharacter) {
  const WrapCase cases[] = {
      {"the last column written", 5, 80, "A", {{5, 80, 'A'}}, 5, 80, {6, 1, ' '}},
      {"the next character on the next row", 5, 80, "AB", {{5, 80, 'A'}, {6, 1, 'B'}}, 6, 2, {6, 2, ' '}},
      {"a text across the edge",
       5,
       78,
       "WXYZ",
       {{5, 78, 'W'}, {5, 79, 'X'}, {5, 80, 'Y'}, {6, 1, 'Z'}},
       6,
       2,
       {6, 2, ' '}},
      {"a whole row", 7, 1, std::string(80, '#'), {{7, 1, '#'}, {7, 80, '#'}}, 7, 80, {8, 1, ' '}},
  };
  for (const WrapCase& c : cases) {
    testenv::StartSession();
    pc::PrintAt(c.row, c.col, c.text);
    for (const Placed& p : c.placed) EXPECT_EQ(pc::ScreenChar(p.row, p.col), p.ch) << c.what;
    EXPECT_EQ(pc::ScreenChar(c.untouched.row, c.untouched.col), c.untouched.ch) << c.what;
    EXPECT_EQ(pc::CursorRow(), c.cursorRow) << c.what;
    EXPECT_EQ(pc::CursorCol(), c.cursorCol) << c.what;
  }
}

TEST(TextScreen, WaitingCursorIsTakenByLocateAndByNewLine) {
  testenv::StartSession();
  pc::PrintAt(5, 80, "A");
  pc::PrintAt(5, 80, "B");  // Locate drops the wait: B replaces A, row 6 stays blank
  EXPECT_EQ(pc::ScreenChar(5, 80), 'B');
  EXPECT_EQ(pc::ScreenChar(6, 1), ' ');
  pc::NewLine();  // one row on from the waiting cursor, not two
  EXPECT_EQ(pc::CursorRow(), 6);
  EXPECT_EQ(pc::CursorCol(), 1);
}

// Row r holds the letter 'A' + r - 1 in colours of its own, so that a
// moved row is known by its letter and its colours.
void MarkEveryRow() {
  for (int r = 1; r <= pc::kRows; ++r) {
    pc::Color(r % 16, (r + 3) % 8);
    pc::PrintAt(r, 1, std::string(pc::kCols - 1, static_cast<char>('A' + r - 1)));
  }
}

// Text printed from (row, col), then a new line when asked for.
struct ScrollCase {
  const char* what;
  int row, col;
  std::string text;
  bool newLine;
  int shift;                   // rows the screen moved up
  std::vector<Placed> placed;  // what was printed, where it is afterwards
  int cursorRow, cursorCol;
};

TEST(TextScreen, BelowRowTwentyFiveTheScreenScrollsUp) {
  const ScrollCase cases[] = {
      {"a character after the bottom right cell", 25, 80, "xy", false, 1, {{24, 80, 'x'}, {25, 1, 'y'}}, 25, 2},
      {"the bottom right cell alone", 25, 80, "x", false, 0, {{25, 80, 'x'}}, 25, 80},
      {"a new line on row 25", 25, 10, "", true, 1, {}, 25, 1},
      {"a new line from the waiting bottom right cell", 25, 80, "x", true, 1, {{24, 80, 'x'}}, 25, 1},
      {"a new line on row 24", 24, 10, "", true, 0, {}, 25, 1},
  };
  for (const ScrollCase& c : cases) {
    testenv::StartSession();
    MarkEveryRow();
    pc::Color(14, 1);
    pc::PrintAt(c.row, c.col, c.text);
    if (c.newLine) pc::NewLine();
    for (int r = 1; r <= pc::kRows; ++r) {
      const int from = r + c.shift;  // the row shown here before
      if (from > pc::kRows) {
        EXPECT_EQ(pc::ScreenChar(r, 40), ' ') << c.what << ", row " << r;
        EXPECT_EQ(pc::ScreenAttr(r, 40), 14 + 16 * 1) << c.what << ", new row in the current colours";
        continue;
      }
      EXPECT_EQ(pc::ScreenChar(r, 40), 'A' + from - 1) << c.what << ", row " << r;
      EXPECT_EQ(pc::ScreenAttr(r, 40), from % 16 + 16 * ((from + 3) % 8)) << c.what << ", row " << r;
    }
    for (const Placed& p : c.placed) EXPECT_EQ(pc::ScreenChar(p.row, p.col), p.ch) << c.what;
    EXPECT_EQ(pc::CursorRow(), c.cursorRow) << c.what;
    EXPECT_EQ(pc::CursorCol(), c.cursorCol) << c.what;
  }
}

// The attribute keeps the low bits of the numbers given: four of the
// foreground and one for blinking, four of the background (two's
// complement, so that -1 is all ones).
TEST(TextScreen, ColourNumbersKeepTheirLowBits) {
  const int numbers[][2] = {{7, 0},   {15, 15}, {16, 0},  {31, 7}, {32, 0}, {47, 9},
                            {-1, -1}, {-16, 0}, {-17, 3}, {5, 16}, {5, 17}, {5, -8}};
  for (const auto& [fg, bg] : numbers) {
    testenv::StartSession();
    pc::Color(fg, bg);
    pc::PrintAt(3, 3, "c");
    const int expected = (fg & 15) + 16 * (bg & 15) + ((fg & 16) ? 256 : 0);
    EXPECT_EQ(pc::ScreenAttr(3, 3), expected) << "Color(" << fg << ", " << bg << ")";
  }
}

TEST(TextScreen, LocateKeepsTheCursorOnTheScreen) {
  struct Case {
    int row, col, cursorRow, cursorCol;
  };
  const Case cases[] = {{0, 0, 1, 1},      {-3, 40, 1, 40}, {26, 81, 25, 80},
                        {13, 200, 13, 80}, {99, -7, 25, 1}, {25, 80, 25, 80}};
  for (const Case& c : cases) {
    testenv::StartSession();
    pc::Locate(c.row, c.col);
    EXPECT_EQ(pc::CursorRow(), c.cursorRow) << "Locate(" << c.row << ", " << c.col << ")";
    EXPECT_EQ(pc::CursorCol(), c.cursorCol) << "Locate(" << c.row << ", " << c.col << ")";
    pc::Print("L");
    EXPECT_EQ(pc::ScreenChar(c.cursorRow, c.cursorCol), 'L') << "Locate(" << c.row << ", " << c.col << ")";
  }
}

}  // namespace
