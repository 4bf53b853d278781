// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotselect/plotselect.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/testenv.h"

using datafiles::Settings;
using dialogs::CurrentHelpTopic;
using plotselect::FindSessions;
using plotselect::PlotCriteria;
using plotselect::SelectPlotCriteria;
using plotselect::SessionMatches;
using plotselect::ViewPlots;

namespace {

// Drives the session search and the plot viewer through a scripted headless PC. A test builds
// Session values, mostly with Make, writes them as table records into a temporary directory,
// queues keys and callbacks, and then calls ViewPlots, which works through that queue. The
// callbacks note screen text, help topics, tones or pixels while the program waits for a key, and
// the expectations after the call judge them. The script must therefore be complete before the
// call. SelectPlotCriteria and FindSessions are also tested directly, and tests with several cases
// call SetUp again to start each with a fresh PC and script.
struct Session {
  std::string fileName;
  std::string subject = "Ann Example";
  int number = 1;
  std::string date = "05-03-1990";
  std::string time = "10:15";
  int trials = 4;
  std::string notes = "first notes";
  int correct = 0;
  std::string closing = "closing words";
};

// Cuts as well as pads: at width 25, "Bartholomew Longname-Smithers" becomes "Bartholomew
// Longname-Smit".
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Low byte first, as the table stores its counts: 300 (0x012C) gives the bytes 2C 01. Values
// outside 16 bits lose their upper part.
std::string Int16(int v) {
  std::string bytes(2, '\0');
  bytes[0] = static_cast<char>(v & 0xFF);
  bytes[1] = static_cast<char>((v >> 8) & 0xFF);
  return bytes;
}

// n must be 0 to 999999. With seven digits the unsigned subtraction 6 - 7 would wrap to a huge
// length and the string constructor would throw.
std::string SixDigits(int n) {
  std::string digits = std::to_string(n);
  return std::string(6 - digits.size(), '0') + digits;
}

// The fields follow each other without separators, so each must have exactly its width: 12 + 25 +
// 6 + 10 + 5 + 2 + 70 + 2 + 70 = 202 bytes. One field of another length would shift all the
// records behind it.
std::string RecordBytes(const Session& s) {
  return Padded(s.fileName, 12) + Padded(s.subject, 25) + SixDigits(s.number) + Padded(s.date, 10) + Padded(s.time, 5) +
         Int16(s.trials) + Padded(s.notes, 70) + Int16(s.correct) + Padded(s.closing, 70);
}

// The line is 68 characters long, the width NoteList reads. The session number starts at offset 12
// + 2 + 25 + 2 = 41, which is where the tests cut it out with substr(41, 6).
std::string ListLine(const Session& s) {
  return Padded(s.fileName, 12) + "  " + Padded(s.subject, 25) + "  " + SixDigits(s.number) + "  " +
         Padded(s.date, 10) + "  " + Padded(s.time, 5) + "  ";
}

// A session of the given kind for the subject with the file code.
Session Make(const std::string& code, int number, const std::string& fileCode, const std::string& date = "05-03-1990") {
  Session s;
  s.fileName = code + SixDigits(number) + "." + fileCode;
  s.number = number;
  s.date = date;
  return s;
}

// Reads 77 columns from column 3 and drops the trailing blanks. An empty row gives an empty
// string, because npos + 1 is 0.
std::string Message(int row = 21) {
  std::string text = pc::ScreenText(row, 3, 77);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Leading blanks stay, so the expected texts must include the indentation of the screen.
std::string Trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

class ViewPlot : public ::testing::Test {
 protected:
  // Also called by the tests themselves between cases: it replaces the headless PC, and with it
  // the key script and the tone count. The temporary directory and lastFileCode are left as they
  // are, so a table written before the call is still there after it.
  void SetUp() override {
    h_ = std::make_unique<pc::Headless>(testenv::StartSession());
    settings.dataPath = dir_.path() + "/";
    settings.colors = testenv::kColours;
  }
  // The records go in the order given. The search lists from the end of the table, so the last
  // session passed here is the first one shown.
  void WriteTable(const std::vector<Session>& sessions) {
    std::string bytes;
    for (const Session& s : sessions) bytes += RecordBytes(s);
    testenv::WriteFile(dir_ / "VTRECORD.TBL", bytes);
  }
  pc::HeadlessBackend& keys() { return h_->keys; }
  // Chooses test type item k (1 to 7) from the menu.
  void ChooseType(int k) {
    // The menu opens on item 1, so item k needs k - 1 steps: ChooseType(3) presses Down twice.
    for (int i = 1; i < k; ++i) keys().Press(pc::kDown);
    keys().Type("\r");
  }
  // The match lines the session list shows, first to last, while it waits.
  // The box closes right below them.
  void NoteList(std::vector<std::string>& lines, int rows) {
    // The callback runs later, inside ViewPlots, so lines must still exist then; rows is copied
    // because it is a parameter of this function.
    keys().Then([&lines, rows] {
      for (int r = 6; r < 6 + rows; ++r) lines.push_back(pc::ScreenText(r, 8, 68));
      // The border under the last row shows that no further session was listed. With ten rows or
      // more this check is left out.
      if (rows < 10) {
        EXPECT_EQ(pc::ScreenText(6 + rows, 8, 1), "\xCD");
      }
    });
  }
  testenv::TempDir dir_;
  std::unique_ptr<pc::Headless> h_;
  Settings settings;
  std::string lastFileCode = "001";  // the subject chosen last
};

TEST_F(ViewPlot, NewestFirstWithTheSubjectsFileCode) {
  // Item 1 takes every kind of test, so only the file code decides here: sessions 1, 3 and 4 have
  // 001 and must appear as 4, 3, 1.
  WriteTable(
      {Make("CL", 1, "001"), Make("PC", 2, "002"), Make("KN", 3, "001"), Make("TL", 4, "001"), Make("BL", 5, "tbl")});
  std::vector<std::string> shown;
  std::string caption, helpTopic;
  ChooseType(1);
  // The callback runs while the criteria form waits, before F3 commits it, so it sees the topic of
  // the form and not that of the list.
  keys().Then([&] { helpTopic = CurrentHelpTopic(); }).Press(pc::kF3);
  NoteList(shown, 3);
  keys().Then([&] {
    caption = Trimmed(testenv::Row(4));
    EXPECT_EQ(CurrentHelpTopic(), "VIEW PLOT--Recorded");
  });
  keys().Type("\x1b");
  ViewPlots(settings, lastFileCode);
  EXPECT_EQ(helpTopic, "VIEW PLOT--Selection");
  EXPECT_EQ(shown, (std::vector<std::string>{ListLine(Make("TL", 4, "001")), ListLine(Make("KN", 3, "001")),
                                             ListLine(Make("CL", 1, "001"))}));
  EXPECT_NE(caption.find("   File         Subject                 Session   Date      Time"), std::string::npos);
  EXPECT_TRUE(keys().ScriptDone());
}

// The criteria chosen come back as one value; Esc on the menu or on the
// form gives none.
TEST_F(ViewPlot, CriteriaComeBackChosenOrNotAtAll) {
  struct Case {
    const char* what;
    int type;             // 0: Esc on the menu
    const char* formKey;  // how the form is left
    std::optional<PlotCriteria> expected;
  } cases[] = {
      {"Esc on the menu", 0, "", std::nullopt},
      {"Esc on the form", 2, "\x1b", std::nullopt},
      {"Clairvoyance committed", 2, "", PlotCriteria{"CL", 0, 99999999, "001", "Single Clairvoyance"}},
      {"PK - Low committed", 5, "", PlotCriteria{"KN-1", 0, 99999999, "001", "Single PK - Low"}},
      // Baseline runs start their search with no file code.
      {"baseline committed", 7, "", PlotCriteria{"BL", 0, 99999999, "", "Single BASE LINE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own PC: keys left over from a failed case would otherwise be read by the
    // next one.
    SetUp();
    if (c.type == 0) {
      keys().Type("\x1b");
    } else {
      ChooseType(c.type);
      if (*c.formKey) {
        keys().Type(c.formKey);
      } else {
        keys().Press(pc::kF3);
      }
    }
    const std::optional<PlotCriteria> chosen = SelectPlotCriteria(settings.colors, lastFileCode);
    EXPECT_TRUE(keys().ScriptDone());
    // This must be an ASSERT: the comparisons below dereference both values, which is allowed only
    // when both are present.
    ASSERT_EQ(chosen.has_value(), c.expected.has_value());
    // Both are empty here, so there is nothing more to compare.
    if (!chosen) continue;
    EXPECT_EQ(chosen->testCode, c.expected->testCode);
    EXPECT_EQ(chosen->beginDate, c.expected->beginDate);
    EXPECT_EQ(chosen->endDate, c.expected->endDate);
    EXPECT_EQ(chosen->fileCode, c.expected->fileCode);
    EXPECT_EQ(chosen->description, c.expected->description);
  }
}

TEST_F(ViewPlot, FileCodeCriterion) {
  // Sessions 1 and 4 share the default code, 2 has another subject's, and 3 is a baseline run with
  // the code tbl. A blank code therefore finds all four under item 1, while baseline with 001
  // finds none, since the only BL record has tbl.
  WriteTable({Make("CL", 1, "001"), Make("CL", 2, "002"), Make("BL", 3, "tbl"), Make("CL", 4, "001")});
  struct Case {
    const char* name;
    int type;
    std::vector<std::string> typed;  // keys in the file code field
    std::vector<int> listed;         // session numbers, newest first
    std::string shownCode;           // what the field shows before editing
  } cases[] = {
      {"default", 1, {}, {4, 1}, "001"},
      {"blanked",
       1,
       {pc::ExtendedKey(pc::kDel), pc::ExtendedKey(pc::kDel), pc::ExtendedKey(pc::kDel)},
       {4, 3, 2, 1},
       "001"},
      {"another subject", 2, {"0", "0", "2"}, {2}, "001"},
      {"baseline starts empty", 7, {}, {3}, "   "},
      {"baseline with a code", 7, {"0", "0", "1"}, {}, "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ChooseType(c.type);
    std::string shownCode;
    // The field is read before any key changes it. The two Returns then step over the beginning
    // and the ending date to the file code.
    keys().Then([&] { shownCode = pc::ScreenText(11, 47, 3); }).Type("\r").Type("\r");
    for (const std::string& key : c.typed) keys().Key(key);
    keys().Press(pc::kF3);
    std::vector<std::string> shown;
    // Without a match no list opens; the notice waits instead, and the Esc queued below answers
    // it.
    if (!c.listed.empty()) NoteList(shown, static_cast<int>(c.listed.size()));
    keys().Type("\x1b");
    ViewPlots(settings, lastFileCode);
    EXPECT_EQ(shownCode, c.shownCode);
    std::vector<std::string> sessions;
    for (const std::string& line : shown) sessions.push_back(line.substr(41, 6));
    std::vector<std::string> expected;
    for (int n : c.listed) expected.push_back(SixDigits(n));
    EXPECT_EQ(sessions, expected);
    EXPECT_TRUE(keys().ScriptDone());
  }
}

// A file code that starts with a blank (" 12", as a subject table written
// elsewhere may hold) is in the file name after the point as it is:
// "CL000001. 12". The record's code is compared with its leading blanks
// removed, the criterion as the field holds it (trailing blanks removed).
TEST_F(ViewPlot, FileCodeStartingWithABlank) {
  // Three of these empty the three-character field before a new code is typed.
  const std::string del = pc::ExtendedKey(pc::kDel);
  struct Case {
    const char* name;
    std::vector<std::string> typed;  // keys in the file code field
    std::vector<int> listed;         // session numbers, newest first
  } cases[] = {
      {"left as the subject's code: the criterion keeps its blank", {}, {}},
      {"typed without the blank", {del, del, del, "1", "2"}, {4, 1}},
      {"typed with the blank", {del, del, del, " ", "1", "2"}, {}},
      {"blanked", {del, del, del}, {4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The form offers this code with its blank, which the shownCode check confirms. The records of
    // sessions 1 and 4 are compared as "12", so the criterion " 12" misses them and a typed "12"
    // finds them.
    lastFileCode = " 12";
    const std::vector<Session> sessions = {Make("CL", 1, " 12"), Make("CL", 2, "012"), Make("CL", 3, "120"),
                                           Make("CL", 4, " 12")};
    WriteTable(sessions);
    ChooseType(1);
    std::string shownCode;
    keys().Then([&] { shownCode = pc::ScreenText(11, 47, 3); }).Type("\r").Type("\r");
    for (const std::string& key : c.typed) keys().Key(key);
    keys().Press(pc::kF3);
    std::vector<std::string> shown;
    std::string notice;
    // A case with no expected session meets the notice instead of the list, so the callback reads
    // the notice's row.
    if (c.listed.empty()) {
      keys().Then([&] { notice = testenv::Row(14); });
    } else {
      NoteList(shown, static_cast<int>(c.listed.size()));
    }
    keys().Type("\x1b");
    ViewPlots(settings, lastFileCode);
    EXPECT_EQ(shownCode, " 12");
    std::vector<std::string> expected;
    // Session numbers count from 1 and the vector from 0, so session 4 is sessions[3].
    for (int n : c.listed) expected.push_back(ListLine(sessions[static_cast<std::size_t>(n - 1)]));
    EXPECT_EQ(shown, expected);
    if (c.listed.empty()) {
      EXPECT_NE(notice.find("  No Entries Matched Selection Criteria.  "), std::string::npos);
    }
    EXPECT_TRUE(keys().ScriptDone());
  }
}

TEST_F(ViewPlot, DatesOnTheBoundsAreIncluded) {
  // Sessions 1 and 4 lie one day outside the range searched, 2 and 3 exactly on its bounds, and 5
  // in the following year.
  WriteTable({Make("CL", 1, "001", "05-01-1990"), Make("CL", 2, "001", "05-02-1990"),
              Make("CL", 3, "001", "05-03-1990"), Make("CL", 4, "001", "05-04-1990"),
              Make("CL", 5, "001", "01-01-1991")});
  // No Return follows the second date: F3 has to take over the field still being edited. If it did
  // not, sessions 4 and 5 would be listed too.
  keys().Type("\r").Type("05-02-1990\r05-03-1990").Press(pc::kF3);
  std::vector<std::string> shown;
  NoteList(shown, 2);
  keys().Type("\x1b");
  ViewPlots(settings, lastFileCode);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].substr(41, 6), "000003");
  EXPECT_EQ(shown[1].substr(41, 6), "000002");
}

TEST_F(ViewPlot, LowerCaseTblIsRefusedAsTBL) {
  WriteTable({Make("CL", 1, "001"), Make("CL", 2, "002")});
  std::string first, second, field;
  int tones = 0;
  // Return picks item 1, two more pass the dates, and then the code is typed in lower case; the
  // field must show it in capitals when it is refused.
  keys().Type("\r").Type("\r\r").Type("tbl\r");
  // These values are noted while the refusal is on the screen, because the keys that follow change
  // the message rows and the field. The tone count taken here belongs to the refusal alone.
  keys().Then([&] {
    first = Message(21);
    second = Message(22);
    field = pc::ScreenText(11, 47, 3);
    tones = h_->keys.ToneCount();
  });
  // The refusal keeps the form open, so a permitted code can be typed over the old one and the
  // search goes on with it.
  keys().Type("002\r").Type("\r");
  keys()
      .Then([&] {
        EXPECT_EQ(Message(22), "");  // leaving the ending date empties the second line
      })
      .Type("\r");
  keys().Then([&] { EXPECT_EQ(Message(22), ""); }).Press(pc::kF3);
  std::vector<std::string> shown;
  NoteList(shown, 1);
  keys().Type("\x1b");
  ViewPlots(settings, lastFileCode);
  EXPECT_EQ(first, "Enter subject's File Code.  Three characters maximum.");
  EXPECT_EQ(second, "File Code of TBL is not allowed.");
  EXPECT_EQ(field, "TBL");
  EXPECT_EQ(tones, 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].substr(0, 12), "CL000002.002");
}

TEST_F(ViewPlot, NoMatchNoticeThenAnotherSearch) {
  WriteTable({Make("CL", 1, "001")});
  std::vector<std::string> notice;
  int tones = 0;
  ChooseType(3);  // Precognition: none recorded
  keys().Press(pc::kF3);
  // Taken while the notice waits, so the count shows that one tone came with it.
  keys().Then([&] {
    for (int r = 14; r <= 17; ++r) notice.push_back(Trimmed(testenv::Row(r)));
    tones = h_->keys.ToneCount();
  });
  // Any key but Esc leads back to the menu, which starts on its first item again: ChooseType(2)
  // would otherwise land on item 4, as the bar was last on item 3.
  keys().Type("x");
  ChooseType(2);
  keys().Press(pc::kF3);
  std::vector<std::string> shown;
  NoteList(shown, 1);
  keys().Type("\x1b");
  ViewPlots(settings, lastFileCode);
  ASSERT_EQ(notice.size(), 4u);
  EXPECT_NE(notice[0].find("  No Entries Matched Selection Criteria.  "), std::string::npos);
  EXPECT_NE(notice[2].find("  Press ESC to exit... "), std::string::npos);
  EXPECT_NE(notice[3].find("  Any other key to try again.  "), std::string::npos);
  EXPECT_EQ(tones, 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].substr(0, 12), "CL000001.001");
  EXPECT_TRUE(keys().ScriptDone());

  // Esc at the notice ends the viewer; a missing table matches nothing.
  SetUp();
  // Only the table is missing here, not its directory. That counts as an empty search, unlike the
  // missing directory tested further down.
  std::remove((dir_ / "VTRECORD.TBL").c_str());
  keys().Type("\r").Press(pc::kF3).Type("\x1b");
  ViewPlots(settings, lastFileCode);
  EXPECT_TRUE(keys().ScriptDone());
  EXPECT_EQ(h_->keys.ToneCount(), 1);
}

TEST_F(ViewPlot, TwoHundredMatchesAreAllListed) {
  // The message is expected at exactly 200 matches as well as at 201: the search stops on reaching
  // the limit, whether or not another match would follow.
  for (int total : {200, 201}) {
    SCOPED_TRACE(total);
    SetUp();
    std::vector<Session> sessions;
    for (int n = 1; n <= total; ++n) sessions.push_back(Make("CL", n, "001"));
    WriteTable(sessions);
    std::string message, detail, first;
    keys().Type("\r").Press(pc::kF3);
    keys().Then([&] {
      message = Message();
      first = pc::ScreenText(6, 8, 12);
    });
    for (int i = 0; i < 19; ++i) keys().Press(pc::kPgDn);
    for (int i = 0; i < 9; ++i) keys().Press(pc::kDown);
    keys().Type("\r");
    keys().Then([&] { detail = Trimmed(pc::ScreenText(3, 3, 30)); }).Type("\x1b");
    ViewPlots(settings, lastFileCode);
    EXPECT_EQ(message, "Maximum of 200 files exceeded!  Stopping search...");
    EXPECT_EQ(h_->keys.ToneCount(), 1);
    // The 200th line is the 200th newest session.
    EXPECT_EQ(detail, "Session Number: " + SixDigits(total - 199));
    EXPECT_EQ(first, "CL" + SixDigits(total) + ".001");
  }
}

TEST_F(ViewPlot, LargeTablesAreScannedNewestFirstAcrossBlocks) {
  struct Case {
    int records;
    std::vector<int> matching;  // the others belong to another subject
    std::vector<std::int32_t> found;
    bool limit;
  } cases[] = {
      {1500, {1, 2, 1024, 1025, 1476, 1477, 1500}, {1500, 1477, 1476, 1025, 1024, 2, 1}, false},
      {2500, {}, {}, true},  // every seventh
  };
  // Every seventh record matches, 357 in all (7 to 2499), which is more than the limit.
  for (int k = 7; k <= 2500; k += 7) cases[1].matching.push_back(k);
  // Only the newest 200 may be found: from 2499 down to 2499 - 7 * 199 = 1106.
  for (std::size_t n = 0; n < 200; ++n) cases[1].found.push_back(2499 - 7 * static_cast<std::int32_t>(n));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::vector<Session> sessions;
    for (int n = 1; n <= c.records; ++n) {
      const bool match = std::find(c.matching.begin(), c.matching.end(), n) != c.matching.end();
      sessions.push_back(Make("CL", n, match ? "001" : "002"));
    }
    WriteTable(sessions);
    pc::File table;
    // The search is given an open table and needs no keys or screen, so this test queues no
    // script.
    ASSERT_EQ(table.Open(settings.dataPath + "VTRECORD.TBL", pc::File::Mode::kRead), pc::kNoError);
    // The dates keep their default values, and the sessions of 05-03-1990 must still pass, so the
    // defaults have to leave that day inside the range.
    PlotCriteria criteria;
    criteria.testCode = "CL";
    criteria.fileCode = "001";
    const SessionMatches matches = FindSessions(table, criteria);
    EXPECT_EQ(matches.records, c.found);
    EXPECT_EQ(matches.limitReached, c.limit);
    // front() and back() below need at least one line.
    ASSERT_FALSE(matches.lines.empty());
    EXPECT_EQ(matches.lines.front().substr(0, 12), "CL" + SixDigits(c.found.front()) + ".001");
    EXPECT_EQ(matches.lines.back().substr(0, 12), "CL" + SixDigits(c.found.back()) + ".001");
  }
}

TEST_F(ViewPlot, DetailWindowAndScaleMenu) {
  Session s = Make("TL", 17, "001");
  // 29 characters, four more than the record holds, so the window must show the name ending in
  // "Smit".
  s.subject = "Bartholomew Longname-Smithers";
  s.trials = 12;
  s.notes = "calm and rested";
  s.closing = "felt distracted";
  WriteTable({s});
  std::vector<std::string> rows;
  std::string scaleTopic, scaleRow;
  ChooseType(6);
  // F3 runs the search and Return takes the only line. The detail window and the scale menu are
  // then on the screen together, and one callback reads both.
  keys().Press(pc::kF3).Type("\r");
  keys().Then([&] {
    // Column 80 holds the right border and is cut off, because Trimmed could not remove the blanks
    // in front of it. The border itself is checked once below, on row 9.
    for (int r = 3; r <= 9; ++r) rows.push_back(Trimmed(testenv::Row(r).substr(0, 79)));
    EXPECT_EQ(pc::ScreenText(9, 80, 1), "\xBA");
    scaleTopic = CurrentHelpTopic();
    scaleRow = Trimmed(pc::ScreenText(12, 28, 26));
  });
  keys().Type("\x1b");
  ViewPlots(settings, lastFileCode);
  const std::string bar = "\xBA";
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], bar + " Session Number: 000017");
  EXPECT_EQ(rows[1], bar + " Subject Name: Bartholomew Longname-Smit   Test Date: 05-03-1990  Time: 10:15");
  // Padding to 44 characters puts "File Name" in column 45 whatever the width of the trial count.
  EXPECT_EQ(rows[2], Padded(bar + " Number of Trials:  12 ", 44) + "File Name: TL000017.001");
  EXPECT_EQ(rows[3], bar + " Begining Notes:");
  EXPECT_EQ(rows[4], bar + "    calm and rested");
  EXPECT_EQ(rows[5], bar + " Ending Notes:");
  EXPECT_EQ(rows[6], bar + "    felt distracted");
  EXPECT_EQ(scaleTopic, "VIEW PLOT--Select Ve");
  EXPECT_EQ(scaleRow, "        -50 to +50");
}

// What the plot shows: its top row, row 3 and the pixels.
struct PlotSeen {
  std::string topRow, row3;
  std::vector<std::uint8_t> pixels;
};

// Call it from a callback while the plot waits for its key. It reads the machine's own character
// cells and copies the pixels, so the result stays valid after the viewer has gone on.
PlotSeen SeePlot() {
  PlotSeen seen;
  for (int c = 0; c < 80; ++c) {
    std::uint8_t ch = pc::TheMachine().gfxText[static_cast<std::size_t>(c)];
    seen.topRow += ch == 0 ? ' ' : static_cast<char>(ch);
    // Cell 160 is the start of the third row: 2 * 80 cells come before it.
    ch = pc::TheMachine().gfxText[static_cast<std::size_t>(160 + c)];
    seen.row3 += ch == 0 ? ' ' : static_cast<char>(ch);
  }
  seen.topRow = Trimmed(seen.topRow);
  seen.row3 = Trimmed(seen.row3);
  seen.pixels = pc::TheMachine().pixels;
  return seen;
}

TEST_F(ViewPlot, BothPsychokinesisItemsListTheSameSessionsAndPlotByDirection) {
  Session s = Make("KN", 9, "001");
  s.trials = 10;
  WriteTable({Make("CL", 8, "001"), s});
  std::string lines;
  for (int trial = 1; trial <= 10; ++trial) {
    // Odd trials are HIGH with a sum of 7, even ones LOW with -5. The fifth number, 1 or -1,
    // carries the direction by which the two plots divide this one file. Five trials of each kind
    // give 5 * 7 = 35 and 5 * -5 = -25.
    const bool high = trial % 2 == 1;
    lines += " 9  " + std::to_string(trial) + (high ? "  7  0  1  21 \r\n" : " -5  0 -1  21 \r\n");
  }
  testenv::WriteFile(dir_ / "KN000009.001", lines);
  PlotSeen high, low;
  std::vector<std::string> listHigh, listLow;
  ChooseType(4);
  keys().Press(pc::kF3);
  NoteList(listHigh, 1);
  // The first Return takes the session, then Down and Return choose the second scale. The plot's
  // top label 100 depends on that choice.
  keys().Type("\r").Press(pc::kDown).Type("\r");  // scale -100
  keys().Then([&] { high = SeePlot(); }).Type(" ");
  ChooseType(5);
  keys().Press(pc::kF3);
  NoteList(listLow, 1);
  keys().Type("\r").Press(pc::kDown).Type("\r");
  keys().Then([&] { low = SeePlot(); }).Type(" ");
  // The key that leaves a plot also ends the viewer, so two calls are needed. They share one
  // script: the first call uses the keys up to the first blank, the second the rest.
  ViewPlots(settings, lastFileCode);
  ViewPlots(settings, lastFileCode);
  // Both items find the same KN record; direction matters only when the trials are plotted.
  EXPECT_EQ(listHigh, listLow);
  EXPECT_EQ(listHigh[0].substr(0, 12), "KN000009.001");
  EXPECT_EQ(high.topRow, " 100               Single PK - High                   Trial Scale: 0 - 5");
  EXPECT_EQ(low.topRow, " 100               Single PK - Low                    Trial Scale: 0 - 5");
  // An empty third row means that no "Data File Not Found" was printed there.
  EXPECT_EQ(high.row3, "");
  // HIGH trials climb by 7 each, LOW ones fall by 5: at x = 5 (pixel 620)
  // the curves end at +35 (pixel row 65) and -25 (pixel row 116).
  auto litNear = [](const PlotSeen& p, int x, int y) {
    // One pixel row above and below is accepted, so rounding in the scaling does not decide the
    // test. y must have a row on either side, as the index is not checked.
    for (int dy = -1; dy <= 1; ++dy)
      if (p.pixels[static_cast<std::size_t>((y + dy) * 640 + x)] != 0) return true;
    return false;
  };
  EXPECT_TRUE(litNear(high, 620, 65));
  EXPECT_FALSE(litNear(high, 620, 116));
  EXPECT_TRUE(litNear(low, 620, 116));
  EXPECT_FALSE(litNear(low, 620, 65));
  EXPECT_TRUE(keys().ScriptDone());
}

TEST_F(ViewPlot, RecordNamingAnotherDirectoryIsNotOpened) {
  std::filesystem::create_directory(dir_ / "x");
  Session s = Make("CL", 1, "001");
  // Exactly 12 characters, so the name fits its field and reaches the viewer uncut.
  s.fileName = "x/CL0001.001";
  WriteTable({s});
  // The file is really there and holds a trial line. "Data File Not Found" therefore shows that
  // the name was refused, not that the file was missing.
  testenv::WriteFile(dir_ / "x/CL0001.001", " 1  1  2  2  5  25 \r\n");
  PlotSeen seen;
  keys().Type("\r").Press(pc::kF3).Type("\r\r");
  keys().Then([&] { seen = SeePlot(); }).Type(" ");
  ViewPlots(settings, lastFileCode);
  EXPECT_EQ(seen.row3, std::string(54, ' ') + "Data File Not Found");
}

// Runs body in a child process that has no privileges (root reads and
// writes past every file mode); gives body's result, or -1.
int WithoutPrivileges(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The group has to change first, because after setuid the process may no longer change it.
    // Code 90 keeps a failure here apart from the 0 and 1 the test's body returns.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    // _exit leaves without running destructors or exit handlers, so the child does not remove the
    // temporary directory its parent still uses. Only the low 8 bits of the result reach the
    // parent.
    _exit(body());
  }
  int status = 0;
  // A child ended by a signal has no exit code and also gives -1.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The table is only read: a write-protected data directory lists its
// sessions (opened for writing it gave "No Entries Matched").
TEST_F(ViewPlot, WriteProtectedDataDirectoryListsItsSessions) {
  WriteTable({Make("CL", 1, "001"), Make("KN", 2, "001")});
  namespace fs = std::filesystem;
  fs::permissions(dir_ / "VTRECORD.TBL", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The unprivileged child must be able to enter the directory and read the table, so both are
  // first opened to everyone for reading. The next call takes away the owner's write permission,
  // after which nobody has it.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_.path(), fs::perms::owner_write, fs::perm_options::remove);
  const int result = WithoutPrivileges([&] {
    // This runs in the child, on its own copy of the fixture; the parent's PC and script are not
    // touched.
    SetUp();
    std::vector<std::string> shown;
    keys().Type("\r").Press(pc::kF3);
    NoteList(shown, 2);
    keys().Type("\x1b");
    ViewPlots(settings, lastFileCode);
    const std::vector<std::string> expected{ListLine(Make("KN", 2, "001")), ListLine(Make("CL", 1, "001"))};
    // Expectations that fail in the child do not reach the parent's test result, so everything is
    // put into the exit code.
    return shown == expected && keys().ScriptDone() ? 0 : 1;
  });
  // Without write permission the files in the directory could not be deleted when the test cleans
  // up.
  fs::permissions(dir_.path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(result, 0);
}

// A data directory that does not exist is a file error, as on the subject
// screen, not a search that matched nothing.
TEST_F(ViewPlot, MissingDataDirectoryGivesTheFileWarning) {
  settings.dataPath = dir_ / "NODATA/";
  std::vector<std::string> message;
  keys().Type("\r").Press(pc::kF3);
  bool notice = false;
  keys().Then([&] {
    message = {Message(21), Message(22)};
    // Collected over all four rows, since the notice must appear on none of them.
    for (int r = 14; r <= 17; ++r) notice = notice || testenv::Row(r).find("No Entries") != std::string::npos;
  });
  // This key answers the warning, after which the viewer has to end without asking for more.
  keys().Type("\r");
  ViewPlots(settings, lastFileCode);
  EXPECT_EQ(message, (std::vector<std::string>{"Path not found", settings.dataPath + "VTRECORD.TBL"}));
  EXPECT_FALSE(notice);
  EXPECT_EQ(keys().ToneCount(), 1);
  EXPECT_TRUE(keys().ScriptDone());
  // The failed search must not create the directory it was looking for.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NODATA"));
}

}  // namespace
