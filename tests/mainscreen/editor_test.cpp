// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/testenv.h"

namespace {

using pc::ExtendedKey;

// A field at row 10, column 20, printed white on blue before each edit.
constexpr int kRow = 10, kCol = 20, kFg = 7, kBg = 1;

// Each test prints a field on the headless screen, queues keys and then calls EditFields, which
// reads its starting text and colours from the screen cells. The keys must be scripted before the
// call, because EditFields returns only when one of them ends the field. Results are checked in
// the returned exit key and value, in the screen cells and in the tone count kept by h_.
class Editor : public ::testing::Test {
 protected:
  void SetUp() override { h_ = std::make_unique<pc::Headless>(testenv::StartSession()); }
  void PrintField(const std::string& text) {
    pc::Color(kFg, kBg);
    pc::Locate(kRow, kCol);
    pc::Print(text);
  }
  void Script(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) h_->keys.Key(k);
  }
  std::unique_ptr<pc::Headless> h_;
};

// One scripted edit and its outcome. exitKey is 13 for Enter, 27 for Esc, 9 for Tab or the scan
// code of an extended key, and it turns negative when the text was changed. tones counts the
// refused keys. The width of the field is the length of start, so trailing blanks in start matter.
struct Case {
  const char* name;
  const char* start;
  int type;
  std::vector<std::string> keys;
  int exitKey;
  const char* value;
  int tones;
};

// Held as std::string because an extended key begins with a zero byte, at which a plain C string
// would end.
const std::string kEnter = "\r", kLeft = ExtendedKey(pc::kLeft), kRight = ExtendedKey(pc::kRight),
                  kIns = ExtendedKey(pc::kIns), kDel = ExtendedKey(pc::kDel), kBack = "\b";

// The value keeps the full width of the field: deleting A from "ABCD" gives "BCD " with a blank
// moved in at the end. Insert pushes text out on the right instead: Right, Ins, x, y turns "ABCD"
// into "AxBC" and then "AxyB". Type 3 clears the field when the first key is a character, but
// after a cursor key it overwrites single cells.
TEST_F(Editor, EdgeCases) {
  const Case cases[] = {
      {"unchanged Enter keeps blanks", "AB  ", 0, {kEnter}, 13, "AB  ", 0},
      {"one character", "AB  ", 0, {"x", kEnter}, -13, "xB  ", 0},
      {"Backspace alone at first cell", "AB  ", 0, {kBack, kEnter}, 13, "AB  ", 1},
      {"Backspace after Right", "ABCD", 0, {kRight, kBack, kEnter}, -13, "BCD ", 0},
      {"Del alone", "ABCD", 0, {kDel, kEnter}, -13, "BCD ", 0},
      {"Del on last cell", "ABCD", 0, {kRight, kRight, kRight, kDel, kEnter}, -13, "ABC ", 0},
      {"type 3 blanks on first character", "05-03-1990", 3, {"1", kEnter}, -13, "1         ", 0},
      {"type 3 after Right overwrites", "05-03-1990", 3, {kRight, "1", kEnter}, -13, "01-03-1990", 0},
      {"type 3 refuses a letter", "1234", 3, {"a", kEnter}, 13, "1234", 1},
      {"type 3 takes comma colon slash", "    ", 3, {",", ":", "/", kEnter}, -13, ",:/ ", 0},
      {"typing past the end replaces last", "    ", 0, {"a", "b", "c", "d", "e", kEnter}, -13, "abce", 0},
      {"insert pushes out the last cell", "ABCD", 0, {kIns, "x", kEnter}, -13, "xABC", 0},
      {"insert in the middle", "ABCD", 0, {kRight, kIns, "x", "y", kEnter}, -13, "AxyB", 0},
      {"Left on first cell", "AB", 0, {kLeft, kEnter}, 13, "AB", 1},
      {"Right on last cell", "AB", 0, {kRight, kRight, kEnter}, 13, "AB", 1},
      {"type 1 capitals", "  ", 1, {"a", "\x84", kEnter}, -13, "A\x84", 0},
      {"type 0 keeps case and CP437", "  ", 0, {"a", "\x82", kEnter}, -13, "a\x82", 0},
      {"End is refused", "AB", 0, {ExtendedKey(pc::kEnd), kEnter}, 13, "AB", 1},
      {"F3", "AB", 0, {kRight, ExtendedKey(pc::kF3)}, 61, "AB", 0},
      {"F1 unarmed ends the field", "AB", 0, {ExtendedKey(pc::kF1)}, 59, "AB", 0},
      {"F10", "AB", 0, {ExtendedKey(pc::kF10)}, 68, "AB", 0},
      {"Up", "AB", 0, {kRight, ExtendedKey(pc::kUp)}, 72, "AB", 0},
      {"Home", "AB", 0, {kRight, ExtendedKey(pc::kHome)}, 71, "AB", 0},
      {"PgUp", "AB", 0, {ExtendedKey(pc::kPgUp)}, 73, "AB", 0},
      {"Down", "AB", 0, {ExtendedKey(pc::kDown)}, 80, "AB", 0},
      {"PgDn", "AB", 0, {ExtendedKey(pc::kPgDn)}, 81, "AB", 0},
      {"Esc after a change", "AB", 0, {"z", "\x1b"}, -27, "zB", 0},
      {"Tab", "AB", 0, {"\t"}, 9, "AB", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each row, so that tones, unread keys and screen text of the row before
    // cannot count in this one.
    SetUp();
    PrintField(c.start);
    Script(c.keys);
    const auto [exitKey, value] =
        EditFields(testenv::kColours, kRow, kCol, static_cast<int>(std::string(c.start).size()), c.type);
    EXPECT_EQ(exitKey, c.exitKey);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(h_->keys.ToneCount(), c.tones);
    // The screen must show the same text that is returned, also after Esc, which keeps the change.
    EXPECT_EQ(pc::ScreenText(kRow, kCol, static_cast<int>(value.size())), value);
  }
}

// Cells of the open field show the field's colours swapped, the cursor cell has a background of 3,
// and in insert mode it has foreground 19, which is 3 plus 16 for blinking. The original colours
// must be back in all three cells afterwards.
TEST_F(Editor, ColoursWhileEditingAndAfter) {
  PrintField("ABC");
  int fgDuring = -1, bgDuring = -1, cursorFg = -1, cursorBg = -1, insFg = -1, insBg = -1;
  // Then runs after the key before it has been handled and before the next is given, so the
  // colours are taken in the middle of the edit. The start values of -1 make the checks fail if it
  // never runs.
  h_->keys.Key(kRight).Then([&] {
    fgDuring = testenv::Fg(kRow, kCol);
    bgDuring = testenv::Bg(kRow, kCol);
    cursorFg = testenv::Fg(kRow, kCol + 1);
    cursorBg = testenv::Bg(kRow, kCol + 1);
  });
  h_->keys.Key(kIns).Then([&] {
    insFg = testenv::Fg(kRow, kCol + 1);
    insBg = testenv::Bg(kRow, kCol + 1);
  });
  h_->keys.Key(kEnter);
  EXPECT_EQ(EditFields(testenv::kColours, kRow, kCol, 3, 0).value, "ABC");
  EXPECT_EQ(fgDuring, kBg);
  EXPECT_EQ(bgDuring, kFg);
  EXPECT_EQ(cursorFg, kBg);
  EXPECT_EQ(cursorBg, 3);
  EXPECT_EQ(insFg, 19);
  EXPECT_EQ(insBg, 0);
  for (int c = kCol; c < kCol + 3; ++c) {
    EXPECT_EQ(testenv::Fg(kRow, c), kFg);
    EXPECT_EQ(testenv::Bg(kRow, c), kBg);
  }
}

// Insert mode belongs to one call of EditFields. If it lasted into the second call, x would give
// "xABC" and not "xBCD".
TEST_F(Editor, InsertIndicatorShownAndClearedAndNextFieldOverwrites) {
  PrintField("ABCD");
  std::string shown;
  int indicatorFg = -1, indicatorBg = -1;
  h_->keys.Key(kIns).Then([&] {
    shown = pc::ScreenText(24, 64, 5);
    indicatorFg = testenv::Fg(24, 64);
    indicatorBg = testenv::Bg(24, 64);
  });
  h_->keys.Key(kEnter);
  EXPECT_EQ(EditFields(testenv::kColours, kRow, kCol, 4, 0).exitKey, 13);
  EXPECT_EQ(shown, " INS ");
  // The indicator is shown in the bold colours swapped, with 16 added to the foreground to make it
  // blink.
  EXPECT_EQ(indicatorFg, testenv::kColours[kBold].bg + 16);
  EXPECT_EQ(indicatorBg, testenv::kColours[kBold].fg);
  EXPECT_EQ(pc::ScreenText(24, 64, 5), "     ");
  EXPECT_EQ(testenv::Fg(24, 64), testenv::kColours[kBold].fg);

  h_->keys.Type("x\r");
  EXPECT_EQ(EditFields(testenv::kColours, kRow, kCol, 4, 0).value, "xBCD");
}

// The cell is printed with foreground 14 + 16, yet the field is put back with 14: the blink bit is
// dropped and the background 4 stays.
TEST_F(Editor, FieldColoursComeFromABlinkingFirstCell) {
  pc::Color(14 + 16, 4);
  pc::Locate(kRow, kCol);
  pc::Print("Q");
  h_->keys.Key(kEnter);
  EXPECT_EQ(EditFields(testenv::kColours, kRow, kCol, 1, 0).value, "Q");
  EXPECT_EQ(testenv::Fg(kRow, kCol), 14);
  EXPECT_EQ(testenv::Bg(kRow, kCol), 4);
}

// The help handler is a plain function without captures, so its count lives outside the test and
// is set to 0 at its start.
int helpShown = 0;
void CountHelp() { ++helpShown; }

TEST_F(Editor, ArmedF1ShowsHelpAndTheEditGoesOn) {
  helpShown = 0;
  pc::SetHelpHandler(CountHelp);
  pc::ArmHelpKey(true);
  PrintField("ABC");
  // The x after the help must land in the second cell, which shows that the cursor kept its place
  // and that F1 neither ended the field nor counted as a character.
  h_->keys.Key(kRight).Key(ExtendedKey(pc::kF1)).Type("x\r");
  const auto [exitKey, value] = EditFields(testenv::kColours, kRow, kCol, 3, 0);
  // Handler and arming are set through free functions and not through h_, so the test takes both
  // back itself.
  pc::ArmHelpKey(false);
  pc::SetHelpHandler(nullptr);
  EXPECT_EQ(helpShown, 1);
  EXPECT_EQ(exitKey, -13);
  EXPECT_EQ(value, "AxC");
}

// With a width of 0 there is no cell to write to: the letter only sounds a tone, and Enter still
// ends the field as unchanged.
TEST_F(Editor, EmptyFieldRefusesTyping) {
  h_->keys.Type("a\r");
  const auto [exitKey, value] = EditFields(testenv::kColours, kRow, kCol, 0, 0);
  EXPECT_EQ(exitKey, 13);
  EXPECT_EQ(value, "");
  EXPECT_EQ(h_->keys.ToneCount(), 1);
}

}  // namespace
