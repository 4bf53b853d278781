// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "platform/screen.h"
#include "support/testenv.h"

namespace {

constexpr ColorPair kItems{14, 0}, kRed{4, 0};

using pc::kDown;
using pc::kPgDn;
using pc::kPgUp;
using pc::kUp;

class Menu : public ::testing::Test {
 protected:
  void SetUp() override { h_ = std::make_unique<pc::Headless>(testenv::StartSession()); }
  pc::HeadlessBackend& keys() { return h_->keys; }
  int RunMainMenu() {
    const std::string items[] = {
        " Clairvoyance Test ",       " Precognition Test ",           " Psychokinesis Test ", " Telepathy Test ",
        " Setup Program Parmeters ", " Validate Random # Generator ", " View Results Plot ",  " EXIT PROGRAM "};
    return MenuSelect(testenv::kColours, 7, 26, kItems, kItems, items, 8, " Main Menu ");
  }
  int RunList(int n, int visible) {
    std::vector<std::string> items;
    for (int k = 1; k <= n; ++k) items.push_back("Item " + std::to_string(k));
    return MenuSelect(testenv::kColours, 6, 7, kItems, kItems, items, visible, "");
  }
  // The item highlighted (reversed colours) among the rows shown.
  std::string Highlighted(int top, int rows) {
    for (int r = top; r < top + rows; ++r)
      if (testenv::Bg(r, 28) == 14 || testenv::Bg(r, 8) == 14) return testenv::Row(r);
    return {};
  }
  std::string Message() { return pc::ScreenText(21, 3, 40); }
  std::unique_ptr<pc::Headless> h_;
};

TEST_F(Menu, MainMenuWindowAndFirstSelection) {
  keys()
      .Then([&] {
        EXPECT_EQ(pc::ScreenChar(6, 25), 201);
        EXPECT_EQ(pc::ScreenChar(15, 57), 188);
        EXPECT_EQ(pc::ScreenChar(6, 35), 181);
        EXPECT_EQ(pc::ScreenText(7, 27, 19), " Clairvoyance Test ");
        EXPECT_EQ(testenv::Bg(7, 27), 14);
        EXPECT_EQ(testenv::Fg(7, 27), 0);
      })
      .Type("\r");
  EXPECT_EQ(RunMainMenu(), 1);
}

TEST_F(Menu, MainMenuEdges) {
  struct Case {
    std::vector<unsigned char> moves;
    int expected;
    const char* warning;
  } cases[] = {
      {{kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown}, 8, "I can't move the cursor any lower."},
      {{kDown, kDown, kDown, kDown, kPgDn}, 1, nullptr},
      {{kPgDn}, 1, "I can't move the cursor any lower."},
      {{kDown, kDown, kDown, kDown, kPgUp}, 1, nullptr},
      {{kUp}, 1, "I can't move the cursor any higher."},
  };
  for (const Case& c : cases) {
    SetUp();
    for (unsigned char m : c.moves) keys().Press(m);
    std::string message;
    keys().Then([&] { message = Message(); }).Type("\r");
    EXPECT_EQ(RunMainMenu(), c.expected);
    if (c.warning) {
      EXPECT_EQ(message.substr(0, std::string(c.warning).size()), c.warning);
      EXPECT_EQ(h_->keys.ToneCount(), 1);
    }
  }
}

TEST_F(Menu, FirstLetterCycling) {
  struct Case {
    const char* typed;
    int expected;
  } cases[] = {{"V", 6}, {"VV", 7}, {"VVV", 6}, {"P", 2}, {"PP", 3}, {"PPP", 2}, {"e", 8}, {"t", 4}};
  for (const Case& c : cases) {
    SetUp();
    keys().Type(c.typed).Type("\r");
    EXPECT_EQ(RunMainMenu(), c.expected) << c.typed;
  }
}

TEST_F(Menu, UnknownLetterAndKeyWarn) {
  std::string first, second;
  keys().Type("Q").Then([&] { first = Message(); }).Press(pc::kF5).Then([&] { second = Message(); }).Key("\x1b");
  EXPECT_EQ(RunMainMenu(), 0);
  EXPECT_EQ(first.substr(0, 30), "I don't know what that key is.");
  EXPECT_EQ(second.substr(0, 30), "I don't know what that key is.");
  EXPECT_EQ(h_->keys.ToneCount(), 2);
}

TEST_F(Menu, TwentyItemsTenAtATime) {
  // PgDn from item 1 selects 11 with the page 11-20; again warns.
  std::string top;
  keys().Press(kPgDn).Then([&] { top = pc::ScreenText(6, 8, 7); }).Press(kPgDn).Type("\r");
  EXPECT_EQ(RunList(20, 10), 11);
  EXPECT_EQ(top, "Item 11");
  EXPECT_EQ(h_->keys.ToneCount(), 1);

  // Down from item 10 scrolls to 2-11 and selects 11.
  SetUp();
  for (int i = 0; i < 10; ++i) keys().Press(kDown);
  keys().Then([&] { top = pc::ScreenText(6, 8, 7); }).Type("\r");
  EXPECT_EQ(RunList(20, 10), 11);
  EXPECT_EQ(top, "Item 2 ");

  // Up from item 11 on page 11-20 scrolls to 10-19.
  SetUp();
  keys().Press(kPgDn).Press(kUp).Then([&] { top = pc::ScreenText(6, 8, 7); }).Type("\r");
  EXPECT_EQ(RunList(20, 10), 10);
  EXPECT_EQ(top, "Item 10");
}

TEST_F(Menu, AskYesNoAnswers) {
  struct Case {
    const char* typed;
    int answer;
  } cases[] = {{"Y\r", 2}, {"\r", 1}, {"\x1b", 0}};
  for (const Case& c : cases) {
    SetUp();
    const std::string question[] = {"      Are you sure you wish to exit Vespran Tester       "};
    bool noHighlighted = false;
    keys()
        .Then([&] { noHighlighted = pc::ScreenText(14, 37, 5) == " No  " && testenv::Bg(14, 37) == 4; })
        .Type(c.typed);
    EXPECT_EQ(AskYesNo(testenv::kColours, 10, 0, kRed, kRed, question), c.answer) << c.typed;
    EXPECT_TRUE(noHighlighted);
    EXPECT_EQ(pc::ScreenText(10, 11, 10), "      Are ");
    EXPECT_EQ(pc::ScreenChar(10, 9), 186);
    EXPECT_EQ(pc::ScreenChar(10, 69), 186);
  }
}

TEST_F(Menu, AskYesNoCoversTheFourthLineOfALongerMessage) {
  std::vector<std::string> message;
  for (int k = 1; k <= 4; ++k) message.push_back("Message line " + std::to_string(k));
  std::string row13, row14;
  keys()
      .Then([&] {
        row13 = pc::ScreenText(13, 35, 9);
        row14 = pc::ScreenText(14, 35, 9);
      })
      .Type("\r");
  EXPECT_EQ(AskYesNo(testenv::kColours, 10, 0, kRed, kRed, message), 1);
  EXPECT_EQ(pc::ScreenText(12, 33, 14), "Message line 3");
  EXPECT_EQ(row13, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");  // the choice window's top edge
  EXPECT_EQ(row14, "\xBA  No   \xBA");
  EXPECT_EQ(pc::ScreenText(13, 32, 3), " Me");  // the rest of line 4 stays
  EXPECT_EQ(pc::ScreenText(13, 44, 4), "e 4 ");
}

// An item whose text begins with the byte of Enter or Esc (a name typed
// with one, or a damaged table) must not take those keys for a jump.
TEST_F(Menu, ItemsStartingWithEnterOrEscLeaveTheKeysTheirMeaning) {
  const struct {
    const char* key;
    int result;
  } cases[] = {{"\r", 1}, {"\x1b", 0}};
  for (const char* first : {"\x1b"
                            "bad name",
                            "\r"
                            "bad name",
                            "\x1b\r"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::PrintToString(std::string(first)) + " " + testing::PrintToString(std::string(c.key)));
      SetUp();
      const std::string items[] = {" >> ADD A NEW SUBJECT << ", first, std::string(first) + " again"};
      keys().Type(c.key);
      EXPECT_EQ(MenuSelect(testenv::kColours, 6, 7, kItems, kItems, items, 3, ""), c.result);
      EXPECT_TRUE(keys().ScriptDone());
    }
  }
}

// With the second item selected, Enter chooses it and does not step on.
TEST_F(Menu, EnterOnAnItemStartingWithCarriageReturnChoosesThatItem) {
  const std::string items[] = {"first", "\r second", "\r third"};
  keys().Press(kDown).Type("\r");
  EXPECT_EQ(MenuSelect(testenv::kColours, 6, 7, kItems, kItems, items, 3, ""), 2);
}

}  // namespace
