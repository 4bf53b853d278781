// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/testenv.h"

namespace {

// Drives the list viewer with scripted keys and reads the result from the screen. Keys and checks
// are queued first; BrowseList then runs through them, so each check sees the screen as it stands
// after the keys before it. One test follows the page, the warning and the tones through series of
// keys, and the other looks at the frame and at what is left on the screen after closing.
constexpr const char* kHigher = "I can't move any higher.";
constexpr const char* kLower = "I can't move any lower.";
constexpr const char* kUnknown = "I don't know what that key is....  Use PGUP and PGDN.";

std::string ListLine(int k) {
  std::string line = "List line " + std::to_string(k);
  // The dots fill the full 70 columns, so a row that is cut short or drawn over does not pass.
  line.resize(70, '.');
  return line;
}

std::vector<std::string> MakeList(int n) {
  // Element 0 is an empty filler, which makes line k the element k.
  std::vector<std::string> lines(1);
  for (int k = 1; k <= n; ++k) lines.push_back(ListLine(k));
  return lines;
}

// The rows the box shows: lines first to last, then blank rows.
std::vector<std::string> Page(int first, int last, int rows) {
  std::vector<std::string> page;
  for (int k = first; k <= last && first > 0; ++k) page.push_back(ListLine(k));
  while (static_cast<int>(page.size()) < rows) page.push_back(std::string(70, ' '));
  return page;
}

std::vector<std::string> Shown(int rows) {
  std::vector<std::string> shown;
  for (int r = 5; r < 5 + rows; ++r) shown.push_back(pc::ScreenText(r, 6, 70));
  return shown;
}

std::string Message() {
  std::string text = pc::ScreenText(21, 3, 77);
  // On a blank row find_last_not_of gives npos, and adding 1 wraps to 0, so the result is an empty
  // string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// One key and what must be seen after it. An empty key looks at the screen without pressing
// anything.
struct Step {
  std::string key;
  int first, last;  // the page shown after the key (0, 0: blank rows only)
  const char* warning;
};

struct Case {
  const char* name;
  int n;
  std::vector<Step> steps;
};

std::string Ext(unsigned char scan) { return pc::ExtendedKey(scan); }

TEST(BrowseList, PagingCases) {
  // A page holds 11 lines and PgDn moves by 10, so one line stays in view: 1 to 11, 11 to 21, 21
  // to 25. Up from that short last page shows the full page that ends one line higher, 14 to 24.
  // An unknown key there shows the full page ending at the last line, 15 to 25.
  const std::vector<Case> cases = {
      {"three lines, nothing moves",
       3,
       {{"", 1, 3, ""},
        {Ext(pc::kUp), 1, 3, kHigher},
        {Ext(pc::kPgUp), 1, 3, kHigher},
        {Ext(pc::kDown), 1, 3, kLower},
        {Ext(pc::kPgDn), 1, 3, kLower},
        {"x", 1, 3, kUnknown}}},
      {"25 lines, paging",
       25,
       {{"", 1, 11, ""},
        {Ext(pc::kPgDn), 11, 21, ""},
        {Ext(pc::kPgUp), 1, 11, ""},
        {Ext(pc::kPgDn), 11, 21, ""},
        {Ext(pc::kPgDn), 21, 25, ""},
        {Ext(pc::kPgDn), 21, 25, kLower},
        {Ext(pc::kHome), 1, 11, ""}}},
      {"25 lines, line by line",
       25,
       {{Ext(pc::kDown), 2, 12, ""}, {Ext(pc::kUp), 1, 11, ""}, {Ext(pc::kUp), 1, 11, kHigher}}},
      {"25 lines, from the last page",
       25,
       {{Ext(pc::kPgDn), 11, 21, ""},
        {Ext(pc::kPgDn), 21, 25, ""},
        {Ext(pc::kUp), 14, 24, ""},
        {Ext(pc::kPgDn), 24, 25, ""},
        {"x", 15, 25, kUnknown},
        {"x", 15, 25, kUnknown},
        {"H", 15, 25, kUnknown}}},
      {"no lines",
       0,
       {{"", 0, 0, ""},
        {Ext(pc::kPgUp), 0, 0, kHigher},
        {Ext(pc::kPgDn), 0, 0, kLower},
        {Ext(pc::kUp), 0, 0, kHigher},
        {Ext(pc::kDown), 0, 0, kLower}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Headless h = testenv::StartSession();
    // Short lists get one blank row below them: 3 lines take 4 rows and an empty list takes 1.
    // From 10 lines on the box has 11 rows.
    const int rows = (c.n <= 10 ? c.n : 10) + 1;
    int expectedTones = 0;
    for (const Step& step : c.steps) {
      if (!step.key.empty()) h.keys.Key(step.key);
      if (*step.warning) ++expectedTones;
      // The step and the tone count are copied, because the loop has moved on by the time the
      // check runs.
      h.keys.Then([&, step, expectedTones] {
        // An extended key has two characters, the second being its scan code; that is shown as a
        // number since it may not be readable.
        SCOPED_TRACE(step.key.size() == 2 ? "extended " + std::to_string(step.key[1]) : step.key);
        EXPECT_EQ(Shown(rows), Page(step.first, step.last, rows));
        EXPECT_EQ(Message(), step.warning);
        EXPECT_EQ(h.keys.ToneCount(), expectedTones);
      });
    }
    h.keys.Type("\r");
    const std::vector<std::string> lines = MakeList(c.n);
    BrowseList(testenv::kColours, 5, c.n, lines);
    // Shows that the viewer did not return before the script was used up.
    EXPECT_TRUE(h.keys.ScriptDone());
  }
}

TEST(BrowseList, BoxAndRestoredScreen) {
  pc::Headless h = testenv::StartSession();
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // Characters and colours vary from cell to cell, so a cell put back in the wrong place or
      // with the wrong colour is noticed.
      pc::Color((r + c) % 16 + (c % 7 == 0 ? 16 : 0), r % 8);
      pc::Locate(r, c);
      pc::Print(std::string(1, static_cast<char>('!' + (r * 80 + c) % 90)));
    }
  }
  std::vector<pc::Cell> before;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) before.push_back(pc::CellAt(r, c));

  h.keys.Then([] {
    // Three lines: interior rows 5 to 8, frame rows 4 and 9, columns 4 and 76.
    testenv::ExpectFrame(4, 4, 9, 76);
    EXPECT_EQ(pc::ScreenChar(8, 4), 186);
    EXPECT_EQ(testenv::Fg(4, 4), 14);
    EXPECT_EQ(testenv::Fg(5, 6), 14);
    EXPECT_EQ(pc::ScreenText(5, 5, 1), " ");
    EXPECT_EQ(pc::ScreenText(8, 6, 70), std::string(70, ' '));
    EXPECT_EQ(Message(), "");
  });
  h.keys.Type("\x1b");
  BrowseList(testenv::kColours, 5, 3, MakeList(3));

  int index = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c, ++index) {
      // The message rows are left blank instead of being restored, so just their characters are
      // checked. The index still advances there and stays in step with the saved cells.
      const bool messageArea = (r == 21 || r == 22) && c >= 3 && c <= 79;
      if (messageArea) {
        EXPECT_EQ(pc::CellAt(r, c).ch, ' ') << r << "," << c;
      } else {
        EXPECT_EQ(pc::CellAt(r, c), before[static_cast<std::size_t>(index)]) << r << "," << c;
      }
    }
  }
}

}  // namespace
