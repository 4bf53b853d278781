// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/testenv.h"

using mainscreen::ClearWorkArea;
using mainscreen::ShowFileError;
using mainscreen::ShowKeyLegend;
using mainscreen::ShowMessage;
using mainscreen::WaitKey;
using mainscreen::WarnFileError;

namespace {

// The helpers draw straight on the headless screen, and the tests read back characters, colours
// and the cursor. SetUp starts a session for each test and is called again inside loops whose
// cases need an untouched screen. Where a helper waits for a key, the script must hold one before
// the call, and a Then step looks at the screen during the wait.
class ScreenHelpers : public ::testing::Test {
 protected:
  void SetUp() override { h_ = std::make_unique<pc::Headless>(testenv::StartSession()); }
  // Fills the whole screen with a mark in colours of its own.
  static void FillScreen() {
    pc::Color(5, 6);
    for (int r = 1; r <= 25; ++r) {
      pc::Locate(r, 1);
      // Row 25 stops at column 79, so the last cell of the screen is never printed to. The marks
      // in the other cells are enough to tell the row from a blank one.
      pc::Print(std::string(r == 25 ? 79 : 80, '#'));
    }
  }
  // A row counts as blank only if its colours are 7 on 0 as well, sampled as the foreground of the
  // first cell and the background of the last.
  static bool RowBlankInNormal(int r) {
    return testenv::Row(r) == std::string(80, ' ') && testenv::Fg(r, 1) == 7 && testenv::Bg(r, 80) == 0;
  }
  std::unique_ptr<pc::Headless> h_;
};

TEST_F(ScreenHelpers, ClearWorkAreaBlanksFromTheRowBeforeDownToRow19) {
  // Clearing starts one row above the given one and ends at row 19. Row 20 therefore clears row 19
  // alone, while 21 and 25 clear nothing, written here as a first blank row of 20, past the end.
  const struct { int row, firstBlank; } cases[] = {{3, 2}, {7, 6}, {16, 15}, {20, 19}, {21, 20}, {25, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    SetUp();
    FillScreen();
    ClearWorkArea(testenv::kColours, c.row);
    for (int r = 1; r <= 25; ++r) {
      const bool blank = r >= c.firstBlank && r <= 19;
      EXPECT_EQ(RowBlankInNormal(r), blank) << "row " << r;
    }
  }
}

TEST_F(ScreenHelpers, ShowMessageLeavesNoTraceOfALongerMessage) {
  ShowMessage(testenv::kColours, std::string(77, 'x'), std::string(77, 'y'));
  // The second message is padded to the full 77 cells of columns 3 to 79, 5 letters and 72 blanks,
  // and its empty second line still wipes the 77 y's.
  ShowMessage(testenv::kColours, "short", "");
  EXPECT_EQ(pc::ScreenText(21, 3, 77), "short" + std::string(72, ' '));
  EXPECT_EQ(pc::ScreenText(22, 3, 77), std::string(77, ' '));
  EXPECT_EQ(testenv::Fg(21, 3), 2);
  EXPECT_EQ(testenv::Fg(22, 79), 2);
  EXPECT_EQ(pc::ScreenChar(21, 2), ' ');  // the frame's columns are not touched
  EXPECT_EQ(pc::ScreenChar(21, 80), ' ');
}

TEST_F(ScreenHelpers, KeyLegendWithAndWithoutCommit) {
  // 9 + 60 + 11 characters fill the 80 columns exactly.
  const std::string plain = "F1 - Help" + std::string(60, ' ') + "ESC - Quit ";
  std::string withCommit = plain;
  // "F3 - Commit" is 11 characters long and replaces 11 blanks from index 11, which is column 12,
  // so the row keeps its length.
  withCommit.replace(11, 11, "F3 - Commit");
  ShowKeyLegend(testenv::kColours, 0);
  EXPECT_EQ(testenv::Row(24), plain);
  ShowKeyLegend(testenv::kColours, 1);
  EXPECT_EQ(testenv::Row(24), withCommit);
  // Going back to 0 must remove the commit text that the call before left in the row.
  ShowKeyLegend(testenv::kColours, 0);
  EXPECT_EQ(testenv::Row(24), plain);
  EXPECT_EQ(testenv::Fg(24, 1), 14);
  EXPECT_EQ(testenv::Bg(24, 80), 1);
}

// Numbers outside the table print a single blank. The text goes to the cursor in the current
// colours, and the line is ended, so the cursor moves from row 5 to column 1 of row 6.
TEST_F(ScreenHelpers, FileErrorTexts) {
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {61, "Disk Full"}, {53, "File Not found"}, {75, "Path/File access error"}, {6, "Overflow"}, {0, " "}, {1, " "},
      {76, " "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SetUp();
    pc::Color(3, 1);
    pc::Locate(5, 10);
    ShowFileError(static_cast<pc::ErrorNumber>(c.error));  // any number the table may be asked for
    const std::string text = c.text;
    EXPECT_EQ(pc::ScreenText(5, 10, static_cast<int>(text.size())), text);
    EXPECT_EQ(testenv::Fg(5, 10), 3);
    EXPECT_EQ(testenv::Bg(5, 10), 1);
    EXPECT_EQ(pc::CursorRow(), 6);
    EXPECT_EQ(pc::CursorCol(), 1);
  }
}

TEST_F(ScreenHelpers, WaitKeyGivesExtendedKeysAsZeroAndScanCode) {
  h_->keys.Press(pc::kLeft).Type("\r");
  // The length of 2 is needed because the literal begins with a zero byte. K is character 75, the
  // scan code of the Left key.
  EXPECT_EQ(WaitKey(), std::string("\0K", 2));
  EXPECT_EQ(WaitKey(), "\r");
}

TEST_F(ScreenHelpers, FileWarningStaysUntilTheNextKey) {
  std::string first, second;
  int tones = -1;
  // This step stands before the key, so it runs once the warning waits for input, with both lines
  // drawn and the tone sounded.
  h_->keys.Then([&] {
    first = pc::ScreenText(21, 3, 9);
    second = pc::ScreenText(22, 3, 12);
    tones = h_->keys.ToneCount();
  });
  h_->keys.Type("x");
  WarnFileError(testenv::kColours, pc::kDiskFull, "VTSUBJCT.TBL");
  EXPECT_EQ(first, "Disk Full");
  EXPECT_EQ(second, "VTSUBJCT.TBL");
  EXPECT_EQ(tones, 1);
  EXPECT_TRUE(h_->keys.ScriptDone());
}

// For errors that ShowFileError prints as a blank, the warning gives a text of its own or, failing
// that, the number, as in "Error 68". Texts the table does have are kept.
TEST_F(ScreenHelpers, FileWarningNamesErrorsTheTableLeavesBlank) {
  struct Case {
    pc::ErrorNumber error;
    const char* text;
  } cases[] = {{pc::kPathNotFound, "Path not found"},
               {pc::kDeviceUnavailable, "Error 68"},
               {pc::kPathFileAccessError, "Path/File access error"}};
  for (const Case& c : cases) {
    std::string first;
    h_->keys.Then([&] { first = pc::ScreenText(21, 3, 22); }).Type("x");
    WarnFileError(testenv::kColours, c.error, "DATA/VTRECORD.TBL");
    // Padding and cutting to 22 cells, the length of the longest text, also checks that the
    // shorter "Error 68" leaves nothing of "Path not found" behind, since all cases share one
    // session.
    EXPECT_EQ(first, (std::string(c.text) + std::string(22, ' ')).substr(0, 22)) << c.error;
  }
}

}  // namespace
