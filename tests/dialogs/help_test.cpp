// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/testenv.h"

namespace {

// Checks the help viewer from the choice of a topic to the restored screen. The fixture writes a
// help file of 70-character lines and an index that maps keys to line ranges; ShowHelp finds the
// entry, reads its lines and shows them in a box until a key closes it. Keys and screen checks are
// queued before the call, because the viewer does not return while it waits. The last tests reach
// the viewer through the help key, where the topic comes from the HelpTopic objects alive at that
// moment.
std::string HelpText(int n) {
  std::string line = "Help text line " + std::to_string(n);
  line.resize(70, ' ');
  return line;
}

const std::string kBlankLine(70, ' ');

std::string Message() {
  std::string text = pc::ScreenText(21, 3, 77);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Holds one directory for the whole test, while the session and the index can be renewed in the
// middle of it.
class Help : public ::testing::Test {
 protected:
  // Some tests call this again for each case, to start with a fresh screen, no counted tones and
  // an empty index. Files already written to the directory stay.
  void SetUp() override {
    h_ = std::make_unique<pc::Headless>(testenv::StartSession());
    index_ = HelpIndex{dir_.path() + "/", {}};
  }
  void WriteHelpText(int lines) {
    std::string text;
    // The lines follow one another without line ends, so line n starts at byte (n - 1) * 70.
    for (int n = 1; n <= lines; ++n) text += HelpText(n);
    testenv::WriteFile(dir_ / "VESPRAN.HLP", text);
  }
  void AddTopic(std::string key, int first, int last) {
    // Keys are filled to 20 characters, the width they have in the index records.
    key.resize(20, ' ');
    index_.entries.push_back({key, first, last});
  }
  // Opens help for the topic; returns the rows 5 on as shown, and the
  // message line, while the viewer waits for its first key.
  void ShowFor(const std::string& topic, std::vector<std::string>& rows, int count) {
    // The reference to rows is good for as long as needed, since the callback runs inside the
    // ShowHelp call below.
    keys().Then([&rows, count] {
      for (int r = 5; r < 5 + count; ++r) rows.push_back(pc::ScreenText(r, 6, 70));
    });
    keys().Type("\x1b");
    ShowHelp(testenv::kColours, index_, topic);
  }
  pc::HeadlessBackend& keys() { return h_->keys; }
  testenv::TempDir dir_;
  std::unique_ptr<pc::Headless> h_;
  HelpIndex index_;
};

TEST_F(Help, FirstMatchingKeyIsShown) {
  WriteHelpText(20);
  AddTopic("MAIN MENU", 1, 3);
  AddTopic("SUBJECT ENTRY", 4, 5);
  AddTopic("SUBJECT", 6, 7);
  AddTopic("main menu", 8, 9);
  struct Case {
    // A topic matches a key that begins with it, and the first such entry wins: SUBJECT finds
    // SUBJECT ENTRY, although an exact entry follows. The empty topic matches the first entry.
    std::string topic;
    std::vector<std::string> rows;
  } cases[] = {
      {"MAIN MENU", {HelpText(1), HelpText(2), HelpText(3), kBlankLine}},
      {"SUBJECT", {HelpText(4), HelpText(5), kBlankLine}},
      {"", {HelpText(1), HelpText(2), HelpText(3), kBlankLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    std::vector<std::string> rows;
    ShowFor(c.topic, rows, static_cast<int>(c.rows.size()));
    EXPECT_EQ(rows, c.rows);
  }
  EXPECT_EQ(keys().ToneCount(), 0);
}

TEST_F(Help, NoHelpAvailable) {
  WriteHelpText(5);
  struct Case {
    const char* topic;
    bool withIndex;
  } cases[] = {{"VERIFY", true}, {"MAIN MENU", false}, {"", false}, {"MAIN MENU AND MORE  X", true}};
  // The last topic begins with the key MAIN MENU but is longer than it. A key that is merely the
  // start of the topic is no match.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    SetUp();
    if (c.withIndex) AddTopic("MAIN MENU", 1, 3);
    pc::Color(3, 1);
    pc::Locate(5, 6);
    pc::Print("under the box");
    // No key is queued, so the call has to return by itself after showing the message. The text
    // under the box shows that no box was left behind.
    ShowHelp(testenv::kColours, index_, c.topic);
    EXPECT_EQ(Message(), "No Help Available.");
    EXPECT_EQ(pc::ScreenText(22, 3, 77), std::string(77, ' '));
    EXPECT_EQ(keys().ToneCount(), 1);
    EXPECT_EQ(pc::ScreenText(5, 6, 13), "under the box");
    EXPECT_EQ(pc::ScreenChar(4, 4), ' ');
  }
}

TEST_F(Help, LongTopicShowsItsFirstHundredLines) {
  WriteHelpText(160);
  AddTopic("SETUP", 11, 150);
  std::vector<std::string> last;
  for (int page = 0; page < 9; ++page) keys().Press(pc::kPgDn);
  keys().Then([&] {
    for (int r = 5; r <= 15; ++r) last.push_back(pc::ScreenText(r, 6, 70));
  });
  keys().Press(pc::kPgDn).Type("\r");
  ShowHelp(testenv::kColours, index_, "SETUP");
  std::vector<std::string> expected;
  for (int n = 101; n <= 110; ++n) expected.push_back(HelpText(n));
  expected.push_back(kBlankLine);
  EXPECT_EQ(last, expected);
  EXPECT_EQ(keys().ToneCount(), 1);  // the tenth PgDn: nothing lower
}

TEST_F(Help, LinesTheFileLacksShowBlank) {
  struct Case {
    const char* name;
    int fileLines;  // -1: no help file at all
    int first, last;
    std::vector<std::string> rows;
  } cases[] = {
      {"past the end", 5, 4, 8, {HelpText(4), HelpText(5), kBlankLine, kBlankLine, kBlankLine, kBlankLine}},
      {"no help file", -1, 1, 2, {kBlankLine, kBlankLine, kBlankLine}},
      {"line 0", 5, 0, 1, {kBlankLine, HelpText(1), kBlankLine}},
      {"last before first", 5, 3, 2, {kBlankLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The directory outlives SetUp, so the file of the case before would still be found.
    std::remove((dir_ / "VESPRAN.HLP").c_str());
    if (c.fileLines >= 0) WriteHelpText(c.fileLines);
    AddTopic("VERIFY", c.first, c.last);
    std::vector<std::string> rows;
    ShowFor("VERIFY", rows, static_cast<int>(c.rows.size()));
    EXPECT_EQ(rows, c.rows);
    // The box closes one row below the last line shown.
    EXPECT_EQ(pc::ScreenChar(5 + static_cast<int>(c.rows.size()), 4), ' ');
  }
}

TEST_F(Help, ShortHelpFileLineIsPaddedWithBlanks) {
  // The second line has 11 of its 70 bytes.
  testenv::WriteFile(dir_ / "VESPRAN.HLP", HelpText(1) + "Half a line");
  AddTopic("VERIFY", 1, 2);
  std::vector<std::string> rows;
  ShowFor("VERIFY", rows, 2);
  std::string half = "Half a line";
  half.resize(70, ' ');
  EXPECT_EQ(rows, (std::vector<std::string>{HelpText(1), half}));
}

TEST_F(Help, ScreenComesBackCellForCell) {
  WriteHelpText(30);
  AddTopic("MAIN MENU", 1, 25);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      pc::Color((r * 3 + c) % 16 + (r % 5 == 0 ? 16 : 0), (r + c) % 8);
      pc::Locate(r, c);
      // The characters run from 0x80 to 0xF7, so the saving and restoring is tried with codes
      // beyond plain ASCII.
      pc::Print(std::string(1, static_cast<char>(0x80 + (r * 7 + c) % 120)));
    }
  }
  std::vector<pc::Cell> before;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) before.push_back(pc::CellAt(r, c));
  // The page is moved twice before closing, so the screen must come back from a box that has been
  // redrawn.
  keys().Press(pc::kPgDn).Press(pc::kDown).Type("\r");
  ShowHelp(testenv::kColours, index_, "MAIN MENU");
  int index = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c, ++index) {
      if ((r == 21 || r == 22) && c >= 3 && c <= 79) {
        EXPECT_EQ(pc::CellAt(r, c).ch, ' ') << r << "," << c;
      } else {
        EXPECT_EQ(pc::CellAt(r, c), before[static_cast<std::size_t>(index)]) << r << "," << c;
      }
    }
  }
}

TEST_F(Help, HelpKeyDuringTheViewerOpensNoSecondOne) {
  WriteHelpText(10);
  AddTopic("MAIN MENU", 1, 3);
  const HelpTopic topic("MAIN MENU");
  pc::SetHelpHandler([this] { ShowHelp(testenv::kColours, index_, CurrentHelpTopic()); });
  pc::ArmHelpKey(true);
  std::string shown;
  // The second F1 must be ignored without a warning. If it opened another viewer, Enter would
  // close that one and the z would go to the first, not to WaitKey.
  keys().Press(pc::kF1).Then([&] { shown = pc::ScreenText(5, 6, 70); }).Press(pc::kF1).Type("\r").Type("z");
  EXPECT_EQ(WaitKey(), "z");
  EXPECT_EQ(shown, HelpText(1));
  EXPECT_EQ(pc::ScreenChar(4, 4), ' ');
  EXPECT_EQ(keys().ToneCount(), 0);
}

// A screen's topic lasts while it lives; the one before it comes back when
// it ends.
TEST_F(Help, HelpKeyShowsTheTopicOfTheScreenThatWaits) {
  WriteHelpText(3);
  // Each topic has a single line of its own, so the text shown tells which topic was used.
  AddTopic("MAIN MENU", 1, 1);
  AddTopic("SETUP", 2, 2);
  AddTopic("SUMMARY", 3, 3);
  pc::SetHelpHandler([this] { ShowHelp(testenv::kColours, index_, CurrentHelpTopic()); });
  pc::ArmHelpKey(true);
  std::vector<std::string> shown;
  // Opens help, notes its first row and closes it. The k then has to reach WaitKey, which shows
  // that waiting goes on after help.
  const auto waitWithHelp = [&] {
    keys().Press(pc::kF1).Then([&] { shown.push_back(pc::ScreenText(5, 6, 70)); }).Type("\r").Type("k");
    EXPECT_EQ(WaitKey(), "k");
  };
  waitWithHelp();
  {
    const HelpTopic menu("MAIN MENU");
    waitWithHelp();
    {
      const HelpTopic setup("SETUP");
      waitWithHelp();
      {
        const HelpTopic summary("SUMMARY");
        waitWithHelp();
      }
      // SUMMARY has ended here, so help is back at SETUP; after the next brace it is back at MAIN
      // MENU. The topics nest like the blocks they live in.
      waitWithHelp();
    }
    waitWithHelp();
  }
  EXPECT_EQ(CurrentHelpTopic(), "");
  // No topic named yet: the first entry, as for an empty topic.
  EXPECT_EQ(shown,
            (std::vector<std::string>{HelpText(1), HelpText(1), HelpText(2), HelpText(3), HelpText(2), HelpText(1)}));
}

}  // namespace
