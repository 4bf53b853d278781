// SPDX-License-Identifier: GPL-3.0-or-later
#include "vsptest3/mainmenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialogs/dialogs.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "support/testenv.h"

namespace {

using testenv::Bg;
using testenv::Fg;
using testenv::Row;

class MainMenuFlow : public ::testing::Test {
 protected:
  void SetUp() override { testenv::InstallColourSetup(); }
  pc::HeadlessBackend& keys() { return h_.keys; }
  // Runs the program until it ends; returns its exit status (-1 when the
  // script ran out first).
  int Run() {
    try {
      MainMenu();
    } catch (const pc::ProgramEnd& end) {
      return end.status;
    } catch (const pc::InputClosed&) {
      return -1;
    }
    return -2;
  }
  testenv::TempDir dir_;
  pc::Headless h_ = testenv::StartSession();
};

TEST_F(MainMenuFlow, MainScreenLayoutAndColours) {
  keys().Then([] {
    EXPECT_EQ(Row(1).substr(21, 38), "--------<<  VESPRAN TESTER  >>--------");
    EXPECT_EQ(Fg(1, 1), 14);
    EXPECT_EQ(Bg(1, 80), 1);
    EXPECT_EQ(pc::ScreenChar(20, 1), 201);
    EXPECT_EQ(pc::ScreenText(20, 34, 14), " Message Area ");
    EXPECT_EQ(Fg(21, 1), 2);
    EXPECT_EQ(Row(24), "F1 - Help" + std::string(60, ' ') + "ESC - Quit ");
    EXPECT_EQ(Fg(24, 1), 14);
    EXPECT_EQ(Bg(24, 1), 1);
    EXPECT_EQ(Row(25), std::string(80, ' '));
    EXPECT_EQ(Fg(25, 1), 14);
    EXPECT_EQ(Bg(25, 79), 0);
    EXPECT_EQ(pc::ScreenText(6, 35, 1), "\xB5");
    EXPECT_EQ(pc::ScreenText(14, 27, 14), " EXIT PROGRAM ");
    EXPECT_EQ(CurrentHelpTopic(), "MAIN MENU");
  });
  EXPECT_EQ(Run(), -1);
}

TEST_F(MainMenuFlow, ExitThroughTheMenuItem) {
  keys()
      .Type("E\r")
      .Then([] {
        EXPECT_EQ(pc::ScreenText(10, 11, 57), "      Are you sure you wish to exit Vespran Tester       ");
        EXPECT_EQ(Fg(10, 11), 4);
        EXPECT_EQ(pc::ScreenText(14, 37, 5), " No  ");
        EXPECT_EQ(Bg(14, 37), 4);  // highlighted: reversed Error colours
      })
      .Press(pc::kDown)
      .Type("\r");
  EXPECT_EQ(Run(), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(pc::RowText(r), "") << "row " << r;
}

TEST_F(MainMenuFlow, EscAndNoReturnToTheMenuOnItsFirstItem) {
  keys()
      .Press(pc::kDown)
      .Key("\x1b")
      .Key("\x1b")
      .Then([] {
        for (int r = 2; r <= 5; ++r) EXPECT_EQ(Row(r), std::string(80, ' ')) << "row " << r;
        for (int r = 16; r <= 19; ++r) EXPECT_EQ(Row(r), std::string(80, ' ')) << "row " << r;
        EXPECT_EQ(Bg(7, 27), 14);  // " Clairvoyance Test " selected
        EXPECT_EQ(pc::ScreenText(20, 34, 14), " Message Area ");
      })
      .Key("\x1b")
      .Type("\r");
  EXPECT_EQ(Run(), -1);
}

TEST_F(MainMenuFlow, HelpKeyShowsTheMenuTopicAndResumes) {
  std::string helpRow;
  keys().Press(pc::kDown).Press(pc::kF1).Then([&] { helpRow = pc::ScreenText(5, 6, 70); }).Key("\x1b").Then([] {
    EXPECT_EQ(Bg(8, 27), 14);  // still on " Precognition Test "
    EXPECT_EQ(pc::ScreenText(8, 27, 19), " Precognition Test ");
    EXPECT_EQ(pc::ScreenChar(4, 4), ' ');  // the help box is gone
  });
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(helpRow, std::string(70, 'A'));
}

TEST_F(MainMenuFlow, PsychokinesisWithoutSubjectReturnsToTheMainScreen) {
  keys().Type("PP\r").Key("\x1b").Then([] {
    EXPECT_EQ(pc::ScreenText(9, 27, 20), " Psychokinesis Test ");
    EXPECT_EQ(Row(1).substr(21, 38), "--------<<  VESPRAN TESTER  >>--------");
    EXPECT_EQ(Row(24), "F1 - Help" + std::string(60, ' ') + "ESC - Quit ");
  });
  EXPECT_EQ(Run(), -1);
  EXPECT_FALSE(std::filesystem::exists("VTRECORD.TBL")) << "no session was recorded";
}

TEST_F(MainMenuFlow, TheMainScreenIsRedrawnAfterAnAction) {
  keys().Type("S\r").Press(pc::kF3).Then([] {
    EXPECT_EQ(pc::ScreenText(21, 3, 77), std::string(77, ' '));  // "Committing data to ..." is gone
    EXPECT_EQ(pc::ScreenText(20, 34, 14), " Message Area ");
    EXPECT_EQ(Row(24), "F1 - Help" + std::string(60, ' ') + "ESC - Quit ");
    EXPECT_EQ(Bg(25, 1), 0);
    EXPECT_EQ(Bg(7, 27), 14);  // the menu starts again on its first item
  });
  EXPECT_EQ(Run(), -1);
}

}  // namespace
