// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "platform/screen.h"
#include "support/testenv.h"

using testenv::Row;

namespace {

constexpr ColorPair kPlain{7, 0};

class Windows : public ::testing::Test {
 protected:
  void SetUp() override { testenv::StartSession(); }
};

TEST_F(Windows, MessageAreaFrameAndTitle) {
  DrawWindow(21, 2, 22, 79, {2, 0}, " Message Area ");
  testenv::ExpectFrame(20, 1, 23, 80);
  EXPECT_EQ(pc::ScreenChar(20, 33), 181);
  EXPECT_EQ(pc::ScreenText(20, 34, 14), " Message Area ");
  EXPECT_EQ(pc::ScreenChar(20, 48), 198);
  EXPECT_EQ(testenv::Fg(21, 1), 2);
}

TEST_F(Windows, TitleOffsetsRoundHalfToEven) {
  // w - length = 5, 7, 9, 3 give offsets 2, 2, 4, 0.
  struct Case {
    int w, length, offset;
  } cases[] = {{10, 5, 2}, {12, 5, 2}, {14, 5, 4}, {8, 5, 0}};
  for (const Case& c : cases) {
    pc::Color(7, 0);
    pc::Cls();
    DrawWindow(5, 10, 6, 10 + c.w - 1, {7, 0}, std::string(static_cast<std::size_t>(c.length), 'T'));
    EXPECT_EQ(pc::ScreenChar(4, 10 + c.offset), 181) << "w=" << c.w;
  }
}

TEST_F(Windows, CaptionBandAndEdgeCases) {
  DrawWindow(6, 7, 8, 50, {7, 0}, " Title ~Caption");
  EXPECT_EQ(pc::ScreenChar(3, 6), 201);
  EXPECT_EQ(pc::ScreenChar(5, 6), 204);
  EXPECT_EQ(pc::ScreenChar(5, 51), 185);
  EXPECT_NE(Row(4).find("Caption"), std::string::npos);
  EXPECT_NE(Row(3).find(" Title "), std::string::npos);

  pc::Cls();
  DrawWindow(6, 7, 8, 50, {7, 0}, "~Only caption");
  EXPECT_EQ(Row(3).find('\xB5'), std::string::npos);  // no title bracket
  EXPECT_NE(Row(4).find("Only caption"), std::string::npos);

  pc::Cls();
  DrawWindow(6, 7, 8, 50, {7, 0}, "Title~");
  EXPECT_EQ(pc::ScreenChar(5, 6), 204);
  EXPECT_EQ(Row(4).substr(6, 44), std::string(44, ' '));
}

TEST_F(Windows, ShowTextWindowPlacement) {
  const std::string lines[] = {"AAAAA", "BB"};
  EXPECT_EQ(ShowTextWindow(5, 0, kPlain, kPlain, lines, ""), 36);
  EXPECT_EQ(pc::ScreenChar(5, 35), 186);
  EXPECT_EQ(pc::ScreenChar(5, 43), 186);
  EXPECT_EQ(pc::ScreenText(5, 37, 5), "AAAAA");
  EXPECT_EQ(pc::ScreenText(6, 39, 2), "BB");

  pc::Cls();
  EXPECT_EQ(ShowTextWindow(5, -1, kPlain, kPlain, lines, ""), 36);
  EXPECT_EQ(pc::ScreenText(6, 37, 2), "BB");

  pc::Cls();
  const std::string wide[] = {std::string(26, 'x')};
  EXPECT_EQ(ShowTextWindow(5, 52, kPlain, kPlain, wide, ""), 52);
  EXPECT_EQ(pc::ScreenChar(5, 80), 186);
  const std::string narrower[] = {std::string(25, 'x')};
  pc::Cls();
  ShowTextWindow(5, 52, kPlain, kPlain, narrower, "");
  EXPECT_EQ(pc::ScreenChar(5, 79), 186);
}

TEST_F(Windows, EmptyLineLeavesBlankRow) {
  const std::string lines[] = {"one", "", "three"};
  ShowTextWindow(5, 10, kPlain, kPlain, lines, "");
  EXPECT_EQ(pc::ScreenText(6, 10, 7), std::string(7, ' '));
  EXPECT_EQ(pc::ScreenText(7, 11, 5), "three");
}

TEST_F(Windows, SaveAndRestoreGiveBackCharactersAndColours) {
  pc::Color(14, 1);
  pc::Locate(5, 5);
  pc::Print("hello");
  pc::Color(19, 0);  // blinking cyan
  pc::Print("X");
  const SavedArea saved = SaveScreen(4, 4, 6, 12);
  pc::Color(7, 0);
  pc::Cls();
  RestoreScreen(saved);
  EXPECT_EQ(pc::ScreenText(5, 5, 6), "helloX");
  EXPECT_EQ(testenv::Fg(5, 5), 14);
  EXPECT_EQ(testenv::Bg(5, 5), 1);
  EXPECT_TRUE(pc::CellAt(5, 10).blink);
  EXPECT_EQ(pc::CellAt(5, 10).fg, 3);
}

}  // namespace
