// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "subjects/subjects.h"
#include "support/testenv.h"

using datafiles::Settings;
using datafiles::SetupFileText;
using datafiles::SetupLayout;
using datafiles::SetupValues;
using datafiles::WriteSetupFile;
using dialogs::CurrentHelpTopic;
using dialogs::Lines;
using subjects::ProgramSetup;
using values::kGraphic;
using values::kNormal;

namespace {

// Runs the setup screen on a headless machine and checks what it leaves behind: the text shown,
// the bytes of VSPSETUP.TBL and the caller's Settings. A test writes the file, queues its keys and
// then calls ProgramSetup, which works through that script, so the keys must be queued before the
// call. Functions queued with Then look at the screen between two keys, and what they copy is
// checked after the call returns.
std::string Trimmed(std::string text) {
  // For an empty or all-space text the search gives npos, and npos + 1 wraps to 0, so everything
  // is erased. "AB  " gives 1 + 1 = 2 and keeps "AB".
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

using Lines = std::vector<std::string>;

// Field numbers in the order of the ring, from the data directory.
enum { kData = 0, kProgram, kFlips, kRaw, kNormalFg, kNormalBg, kErrorFg = 12, kGraphicFg = 14, kGraphicBg };

// The table-driven tests call SetUp again for each case: that replaces the headless session and
// resets file_, while dir_ and settings carry over. dir_ is declared before h_, so the session
// ends before the directory is removed.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = std::make_unique<pc::Headless>(testenv::StartSession());
    file_.programPath = "";
    // There is no closing backslash here, but a commit stores "C:\DATA\". A file still equal to
    // this one therefore shows that nothing was written.
    file_.dataPath = "C:\\DATA";
    file_.flipsPerTrial = 501;
    file_.fg = {7, 14, 2, 14, 4, 0};
    file_.bg = {0, 1, 0, 0, 0, 0};
    file_.recordRawData = "N";
  }
  void WriteSetup() { ASSERT_EQ(WriteSetupFile(dir_ / "VSPSETUP.TBL", file_, SetupLayout::kPrintZones), pc::kNoError); }
  std::string SetupFile() { return testenv::ReadFile(dir_ / "VSPSETUP.TBL"); }
  pc::HeadlessBackend& keys() { return h_->keys; }
  // Moves on to field k from the first field with Enter.
  void GoTo(int k) {
    // Colour fields run foreground, background, row by row from 4, so Error, the fifth row, starts
    // at 4 + 2 * 4 = 12 and takes twelve Enters.
    for (int i = 0; i < k; ++i) keys().Type("\r");
  }
  Lines Message() { return {Trimmed(pc::ScreenText(21, 3, 77)), Trimmed(pc::ScreenText(22, 3, 77))}; }

  testenv::TempDir dir_;
  SetupValues file_;
  std::unique_ptr<pc::Headless> h_;
  Settings settings{"", "", 501, false, testenv::kColours};  // the program's, as the screen leaves them
};

// An interior row (columns 2 to 79) holding the texts at their columns.
std::string InteriorRow(std::initializer_list<std::pair<int, std::string>> pieces) {
  // Screen columns count from 1 and string positions from 0, hence col - 1. The substr drops the
  // frame's columns 1 and 80, so a text at column 3 comes back with one leading space.
  std::string row(80, ' ');
  for (const auto& [col, text] : pieces) row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  return Trimmed(row.substr(1, 78));
}

TEST_F(Setup, ScreenShowsWhatTheFileHolds) {
  WriteSetup();
  settings.flipsPerTrial = 3;  // the shared value is read again from the file
  // Sized so that a screen row number is its own index; entries outside rows 2 to 16 stay empty.
  std::vector<std::string> rows(26);
  std::string topic;
  keys().Then([&] {
    for (int r = 2; r <= 16; ++r) rows[r] = testenv::Row(r);
    topic = CurrentHelpTopic();
  });
  keys().Type("\x1b");
  ProgramSetup(settings);
  EXPECT_EQ(topic, "SETUP");
  auto interior = [&](int r) { return Trimmed(rows[r].substr(1, 78)); };
  EXPECT_NE(rows[2].find(" Program Setup "), std::string::npos);
  EXPECT_EQ(interior(3), InteriorRow({{3, "Data Base Path Name: C:\\DATA"}}));
  EXPECT_EQ(interior(4), InteriorRow({{3, "Executable and Table Path Name:"}}));
  EXPECT_EQ(interior(5), InteriorRow({{3, "Number of Flips per Trial (PK only): 501"}}));
  EXPECT_EQ(interior(6), InteriorRow({{3, "Record Raw Data? (Y/N): N"}}));
  EXPECT_EQ(interior(7), "");
  EXPECT_EQ(interior(8), InteriorRow({{3, "COLORS:  Foreground  Background"}, {47, "0 = black      8 = grey"}}));
  EXPECT_EQ(interior(9), InteriorRow({{12, "----------  ----------"}, {47, "1 = blue       9 = light blue"}}));
  EXPECT_EQ(interior(10), InteriorRow({{5, "Normal:    7"}, {28, "0"}, {47, "2 = green     10 = light green"}}));
  EXPECT_EQ(interior(11), InteriorRow({{5, "Bold:      14"}, {28, "1"}, {47, "3 = cyan      11 = light cyan"}}));
  EXPECT_EQ(interior(14), InteriorRow({{5, "Error:     4"}, {28, "0"}, {47, "6 = brown     14 = yellow"}}));
  EXPECT_EQ(interior(15), InteriorRow({{5, "Graphic:   0"}, {28, "0"}, {47, "7 = white     15 = bright white"}}));
  // Code 200 is the lower left corner of a double-line frame, so the box must end on row 16.
  EXPECT_EQ(rows[16][0], '\xc8');
  // 22 characters, 47 spaces and 10 characters make 79, which puts the end of "ESC - Quit" at
  // column 79.
  EXPECT_EQ(Trimmed(testenv::Row(24)), "F1 - Help  F3 - Commit" + std::string(47, ' ') + "ESC - Quit");
  EXPECT_EQ(settings.flipsPerTrial, 501);
  EXPECT_EQ(SetupFile(), SetupFileText(file_, SetupLayout::kPrintZones));  // Esc without changes writes nothing
  EXPECT_EQ(keys().ToneCount(), 0);
}

TEST_F(Setup, CommitAtOnceWritesTheFileInItsOwnLayout) {
  WriteSetup();
  // Nothing is typed first: F3 writes the file even without changes, and completes the data
  // directory on the way.
  keys().Press(pc::kF3);
  ProgramSetup(settings);
  EXPECT_EQ(SetupFile(), "\r\nC:\\DATA\\\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n");
  EXPECT_EQ(Message()[0], "Committing data to VSPSETUP.TBL");
  EXPECT_EQ(settings.dataPath, "C:\\DATA\\");
  EXPECT_EQ(keys().ToneCount(), 0);
}

// Each case types into one field and presses Enter; the message area and
// the tones tell whether the value was taken.
TEST_F(Setup, FieldChecks) {
  const Lines odd{"Please enter an odd number between 1 and 99999.", "Note that he number MUST be odd."};
  const Lines yesNo{"This field must be 'Y' for Yes or 'N' for No.", ""};
  const Lines colour{"Enter a number between 0 and 15.", "Note the color table on the right."};
  const Lines graphic{"Enter a value between 0 and 7", "Note the color table on the right."};
  const Lines accepted{"", ""};
  const struct {
    int field;
    const char* typed;
    Lines message;
  } cases[] = {
      {kFlips, "500", odd},        {kFlips, "0", odd},          {kFlips, "-3", odd},         {kFlips, "501", accepted},
      {kFlips, "1", accepted},     {kFlips, "99999", accepted}, {kFlips, "2.5", odd},        {kRaw, "x", yesNo},
      {kRaw, "y", accepted},       {kNormalFg, "16", colour},   {kNormalFg, "8", accepted},  {kNormalBg, "-1", colour},
      {kNormalBg, "15", accepted}, {kGraphicFg, "8", graphic},  {kGraphicBg, "7", accepted}, {kGraphicBg, "8", graphic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
    // A new session gives the case an empty key script and a tone count from zero.
    SetUp();
    WriteSetup();
    Lines message;
    // No real count is -1, so a callback that never ran fails the check. The empty vector fails
    // too, since it differs from two empty strings.
    int tones = -1;
    GoTo(c.field);
    keys().Type(c.typed).Type("\r").Then([&] {
      message = Message();
      tones = keys().ToneCount();
    });
    keys().Type("\x1b\x1b");  // leave, and Esc to the question
    ProgramSetup(settings);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(tones, message == accepted ? 0 : 1);
    // Accepted values are dropped as well, because the question is left with Esc; the file must
    // match the one written for this case.
    EXPECT_EQ(SetupFile(), SetupFileText(file_, SetupLayout::kPrintZones));
  }
}

TEST_F(Setup, DirectoryCompletion) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"c:\\data", "C:\\DATA\\"},
      {"c:\\data\\", "C:\\DATA\\"},
      {"  /tmp/x  ", "/TMP/X\\"},
      {"/tmp/", "/TMP/\\"},  // a trailing "/" is completed as any other
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SetUp();
    // Starting from an empty field keeps remains of an older, longer path out of the result.
    file_.dataPath = "";
    WriteSetup();
    std::string shown;
    // The label starts at column 3 and takes 21 characters with its space, so the field begins at
    // column 24; 35 is its width.
    keys().Type(c.typed).Type("\r").Then([&] { shown = pc::ScreenText(3, 24, 35); }).Press(pc::kF3);
    ProgramSetup(settings);
    std::string expected = std::string(c.stored);
    EXPECT_EQ(Trimmed(shown), expected);
    EXPECT_EQ(settings.dataPath, expected);
    // Position 2 skips the line end of the empty program directory. For "C:\DATA\" the next 8 + 2
    // bytes are compared, and for an empty result just the line end, so a lone backslash would
    // fail.
    EXPECT_EQ(SetupFile().substr(2, expected.size() + 2), expected + "\r\n");
  }
}

TEST_F(Setup, AnEmptiedDirectoryStaysEmpty) {
  file_.dataPath = "C:\\DATA\\";
  WriteSetup();
  // Eight deletions match the eight characters of "C:\DATA\".
  for (int i = 0; i < 8; ++i) keys().Press(pc::kDel);
  keys().Press(pc::kF3);
  ProgramSetup(settings);
  EXPECT_EQ(settings.dataPath, "");
  EXPECT_EQ(SetupFile(), "\r\n\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n");
}

TEST_F(Setup, EscWithChangesAndYesSavesTheOtherFields) {
  WriteSetup();
  std::string question;
  int tonesAtQuestion = -1;
  GoTo(kFlips);
  keys().Type("777\r");
  // The "y" is not confirmed with Enter, so Yes at the question saves 777 but leaves raw data at
  // N, in the file and in the settings.
  keys().Type("y\x1b");  // raw data changed, then Esc in the same field
  keys().Then([&] {
    question = testenv::Row(12);
    tonesAtQuestion = keys().ToneCount();
  });
  // The question opens on No, so Down is needed to reach Yes; Enter alone declines.
  keys().Press(pc::kDown).Type("\r");  // Yes
  ProgramSetup(settings);
  EXPECT_NE(question.find(" YOU HAVE NOT SAVED YOUR CHANGES.  Save them now? "), std::string::npos);
  EXPECT_EQ(tonesAtQuestion, 2);  // the screen's tone and the question's
  EXPECT_EQ(SetupFile(), "\r\nC:\\DATA\\\r\n 777 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n");
  EXPECT_EQ(settings.flipsPerTrial, 777);
  EXPECT_FALSE(settings.recordRawData);
}

TEST_F(Setup, EscWithChangesAndNoKeepsTheFileAndTheSettings) {
  WriteSetup();
  GoTo(kFlips);
  keys().Type("777\r\x1b");
  keys().Type("\r");  // No
  ProgramSetup(settings);
  EXPECT_EQ(SetupFile(), SetupFileText(file_, SetupLayout::kPrintZones));
  EXPECT_EQ(settings.flipsPerTrial, 501);
}

TEST_F(Setup, ErrorForegroundIsCheckedEvenOnEsc) {
  WriteSetup();
  Lines message;
  GoTo(kErrorFg);
  // Esc does not get past a value out of range here: 99 is refused with the same message that
  // Enter gives for the other colours.
  keys().Type("99\x1b").Then([&] { message = Message(); });
  // 4 is the value the file holds and lies within 0 to 15, so the screen can be left after it.
  keys().Type("4\x1b\x1b");
  ProgramSetup(settings);
  EXPECT_EQ(message, (Lines{"Enter a number between 0 and 15.", "Note the color table on the right."}));
  EXPECT_EQ(SetupFile(), SetupFileText(file_, SetupLayout::kPrintZones));
}

TEST_F(Setup, UpFromTheFirstFieldReachesTheGraphicBackground) {
  WriteSetup();
  // Up wraps round the ring from field 0 to field 15, the last one. F3 takes the typed 5 without
  // an Enter before it.
  keys().Press(pc::kUp).Type("5").Press(pc::kF3);
  ProgramSetup(settings);
  EXPECT_EQ(SetupFile(), "\r\nC:\\DATA\\\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  5 \r\nN\r\n");
  EXPECT_EQ(settings.colors[kGraphic].bg, 5);
}

// A new program directory must exist; the committed file goes into the old
// program directory and into the new one, so that the next opening of the
// screen (which reads it from the new one) finds it.
TEST_F(Setup, ANewProgramDirectoryGetsTheSetupFileToo) {
  std::filesystem::create_directory(dir_ / "NEWDIR");
  WriteSetup();
  GoTo(kProgram);
  // The typed name is put in capitals before it is looked up, so on a case-sensitive file system
  // the directory has to be created as NEWDIR.
  keys().Type("newdir").Press(pc::kF3);
  ProgramSetup(settings);
  const std::string expected = "NEWDIR\\\r\nC:\\DATA\\\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\nN\r\n";
  EXPECT_EQ(SetupFile(), expected);
  EXPECT_EQ(testenv::ReadFile(dir_ / "NEWDIR/VSPSETUP.TBL"), expected);
  EXPECT_EQ(settings.programPath, "NEWDIR\\");
  // The first run has used up its script, so this key belongs to the second run; ScriptDone below
  // confirms that it was read.
  keys().Press(pc::kF3);
  ProgramSetup(settings);  // reads the file from NEWDIR now
  EXPECT_EQ(settings.programPath, "NEWDIR\\");
  EXPECT_TRUE(keys().ScriptDone());
}

TEST_F(Setup, DirectoryRefusals) {
  const Lines comma{"Please enter a directory without a comma.", "Nor may it begin with a double quote."};
  const Lines missing{"This directory does not exist.", "Enter the directory that holds the program's tables."};
  const Lines accepted{"", ""};
  const struct {
    int field;
    const char* typed;
    Lines message;
  } cases[] = {
      {kData, "c:\\a,b", comma},    {kData, "\"c:\\data", comma}, {kData, "data\"", accepted}, {kProgram, "x,", comma},
      {kProgram, "nodir", missing}, {kProgram, "", accepted},     {kData, "nodir", accepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
    SetUp();
    WriteSetup();
    Lines message;
    int tones = -1;
    GoTo(c.field);
    // 35 is the field's width, enough to empty it, so that the "" case really tests an empty
    // field. Surplus deletions must stay silent, or the accepted cases would not count 0 tones.
    for (int i = 0; i < 35; ++i) keys().Press(pc::kDel);
    keys().Type(c.typed).Type("\r").Then([&] {
      message = Message();
      tones = keys().ToneCount();
    });
    keys().Type("\x1b\x1b");
    ProgramSetup(settings);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(tones, message == accepted ? 0 : 1);
    EXPECT_EQ(SetupFile(), SetupFileText(file_, SetupLayout::kPrintZones));
  }
}

// A directory longer than the 35-character field (a setup file written by
// hand) shows its beginning and is kept whole unless it is changed.
TEST_F(Setup, LongDirectoryIsNeverCut) {
  const std::string longDir = "/SRV/SHARED/LABORATORY/SESSIONS/ROOM-2/STATION-B\\";  // 50
  file_.dataPath = longDir;
  WriteSetup();
  std::string shown, note;
  keys().Then([&] {
    // One column more than the field is read, to show that the text does not run over its right
    // edge.
    shown = pc::ScreenText(3, 24, 36);
    note = Message()[0];
  });
  keys().Press(pc::kF3);
  ProgramSetup(settings);
  EXPECT_EQ(shown, longDir.substr(0, 35) + " ");
  EXPECT_EQ(note, "This directory is longer than its field: kept whole unless changed.");
  EXPECT_EQ(settings.dataPath, longDir);
  EXPECT_EQ(SetupFile().substr(0, 2 + longDir.size() + 2), "\r\n" + longDir + "\r\n");
}

TEST_F(Setup, ALongDirectoryTypedOverIsTheNewText) {
  file_.dataPath = std::string(40, 'D') + "\\";
  WriteSetup();
  keys().Type("e").Press(pc::kF3);
  ProgramSetup(settings);
  // "e" overwrites the first D and the field keeps 35 characters, E and 34 times D. Once changed,
  // the hidden rest is gone, and the backslash comes from the completion.
  EXPECT_EQ(settings.dataPath, "E" + std::string(34, 'D') + "\\");
}

TEST_F(Setup, CommittedColoursAreTheNewSettings) {
  WriteSetup();
  GoTo(kNormalFg);
  // Enter moves from the normal foreground to its background, so 12 lands in the next field.
  keys().Type("15\r12").Press(pc::kF3);
  ProgramSetup(settings);
  EXPECT_EQ(settings.colors[kNormal].fg, 15);
  EXPECT_EQ(settings.colors[kNormal].bg, 12);
  EXPECT_EQ(SetupFile(), "\r\nC:\\DATA\\\r\n 501 \r\n 15  14  2  14  4  0 \r\n 12  1  0  0  0  0 \r\nN\r\n");
}

}  // namespace
