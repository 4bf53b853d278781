// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "datafiles/datafiles.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "support/testenv.h"

using datafiles::HelpIndexRecord;
using datafiles::Settings;
using datafiles::SetupFileText;
using datafiles::SetupLayout;
using datafiles::SetupValues;
using datafiles::WriteSetupFile;
using dialogs::HelpIndex;
using startup::InstalledHelpDirectories;
using startup::LoadSetup;
using startup::LoadSetupAndHelp;
using values::kBold;
using values::kError;

namespace {

constexpr int kReturnedNormally = -1;

// Runs f and gives the program's exit status, or kReturnedNormally.
int ExitStatus(const std::function<void()>& f) {
  try {
    f();
  } catch (const pc::ProgramEnd& end) {
    return end.status;
  }
  return kReturnedNormally;
}

SetupValues ColourSetup(std::string programPath) {
  SetupValues v;
  v.programPath = std::move(programPath);
  v.dataPath = "DATABASE/";
  v.fg = {7, 14, 2, 14, 4, 0};
  v.bg = {0, 1, 0, 0, 0, 0};
  return v;
}

void WriteSetup(const SetupValues& v, const std::string& dir = "") {
  ASSERT_EQ(WriteSetupFile(dir + "VSPSETUP.TBL", v, SetupLayout::kPrintZones), pc::kNoError);
}

std::string IndexOf(int records) {
  std::string bytes;
  for (int k = 1; k <= records; ++k) bytes += HelpIndexRecord("TOPIC " + std::to_string(k), k, k + 1);
  return bytes;
}

bool InstalledHelpPresent() {
  for (const std::string& dir : InstalledHelpDirectories())
    if (!dir.empty() && pc::FileExists(dir + "VESPRAN.INX") &&
        std::filesystem::file_size(pc::HostPath(dir + "VESPRAN.INX")) > 0)
      return true;
  return false;
}

#define SKIP_IF_HELP_INSTALLED()                                      \
  if (InstalledHelpPresent())                                         \
  GTEST_SKIP() << "help files are installed beside the test program " \
                  "or in the help directory; the question cannot show"

void ExpectInstructionWindow() {
  testenv::ExpectFrame(9, 1, 13, 80);
  EXPECT_EQ(pc::ScreenChar(11, 1), 0xBA);
  EXPECT_EQ(testenv::Fg(10, 15), 7);
  EXPECT_EQ(testenv::Bg(10, 15), 0);
  EXPECT_EQ(pc::RowText(8), "");
  EXPECT_EQ(pc::RowText(14), "");
}

class LoadSetupAndHelpTest : public ::testing::Test {
 protected:
  testenv::TempDir dir;
  pc::Headless h = testenv::StartSession();
  Settings settings;  // what the start-up gave
  HelpIndex help;     // and the help index it loaded
  // The start-up's exit status, or kReturnedNormally with its settings.
  int Start() {
    return ExitStatus([this] { settings = LoadSetupAndHelp(help); });
  }
  int HelpTopicCount() const { return static_cast<int>(help.entries.size()); }
  const std::string& HelpKey(int k) const { return help.entries.at(static_cast<std::size_t>(k - 1)).key; }
  std::int32_t HelpFirst(int k) const { return help.entries.at(static_cast<std::size_t>(k - 1)).first; }
  std::int32_t HelpLast(int k) const { return help.entries.at(static_cast<std::size_t>(k - 1)).last; }
};

TEST_F(LoadSetupAndHelpTest, LoadsSetupAndIndex) {
  WriteSetup(ColourSetup(""));
  testenv::WriteFile("VESPRAN.INX", IndexOf(3));
  ASSERT_EQ(Start(), kReturnedNormally);
  EXPECT_EQ(settings.dataPath, "DATABASE/");
  EXPECT_EQ(settings.flipsPerTrial, 501);
  EXPECT_FALSE(settings.recordRawData);
  EXPECT_EQ(settings.colors[kBold].fg, 14);
  EXPECT_EQ(settings.colors[kBold].bg, 1);
  EXPECT_EQ(settings.colors[kError].fg, 4);
  EXPECT_EQ(HelpTopicCount(), 3);
  EXPECT_EQ(HelpKey(2), "TOPIC 2             ");
  EXPECT_EQ(HelpFirst(3), 3);
  EXPECT_EQ(HelpLast(3), 4);
  EXPECT_EQ(help.directory, "");
}

TEST_F(LoadSetupAndHelpTest, TablesComeFromTheDirectoryOnLineOne) {
  std::filesystem::create_directory("prog");
  WriteSetup(ColourSetup("prog/"));
  testenv::WriteFile("prog/VESPRAN.INX", IndexOf(2));
  ASSERT_EQ(Start(), kReturnedNormally);
  EXPECT_EQ(settings.programPath, "prog/");
  EXPECT_EQ(help.directory, "prog/");
  EXPECT_EQ(HelpTopicCount(), 2);
}

TEST_F(LoadSetupAndHelpTest, MissingSetupFileTellsToRunTheInstaller) {
  ASSERT_EQ(Start(), 0);
  ExpectInstructionWindow();
  EXPECT_EQ(pc::ScreenText(10, 15, 40), "CANNOT FIND SETUP FILE ---> VSPSETUP.TBL");
  EXPECT_EQ(pc::ScreenText(12, 20, 37), "RUN 'VSSETUP3' TO SET UP DIRECTORIES!");
  EXPECT_EQ(pc::ScreenChar(12, 19), ' ');
}

TEST_F(LoadSetupAndHelpTest, MissingProgramDirectoryTellsToRunTheInstaller) {
  WriteSetup(ColourSetup("NOSUCHDIR/"));
  ASSERT_EQ(Start(), 0);
  ExpectInstructionWindow();
  EXPECT_EQ(pc::ScreenText(10, 15, 33), "CANNOT FIND PATH ---> NOSUCHDIR/ ");
  EXPECT_EQ(pc::ScreenText(12, 18, 37), "RUN 'VSSETUP3' TO SET UP DIRECTORIES!");
}

TEST_F(LoadSetupAndHelpTest, ProgramDirectoryThatIsAFileIsAMissingPath) {
  testenv::WriteFile("plainfile", "x");
  WriteSetup(ColourSetup("plainfile/"));
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(pc::ScreenText(10, 15, 32), "CANNOT FIND PATH ---> plainfile/");
}

// An index that is there but no plain file was told with an empty path
// (the program directory being the current one): it names the file.
TEST_F(LoadSetupAndHelpTest, AnIndexThatIsNoPlainFileIsNamed) {
  for (const char* kind : {"directory", "fifo"}) {
    std::filesystem::remove_all("VESPRAN.INX");
    if (std::string(kind) == "directory") {
      std::filesystem::create_directory("VESPRAN.INX");
    } else {
      ASSERT_EQ(::mkfifo("VESPRAN.INX", 0600), 0);
    }
    WriteSetup(ColourSetup(""));
    ASSERT_EQ(Start(), 0) << kind;
    ExpectInstructionWindow();
    EXPECT_EQ(pc::ScreenText(10, 15, 34), "CANNOT FIND PATH ---> VESPRAN.INX ") << kind;
  }
}

TEST_F(LoadSetupAndHelpTest, ProgramDirectoryRefusingFilesTellsToRunTheInstaller) {
  pc::File probe;
  if (probe.Open("/sys/VESPRAN.INX", pc::File::Mode::kRandom) != pc::kPathFileAccessError)
    GTEST_SKIP() << "no directory here refuses new files with an access error";
  WriteSetup(ColourSetup("/sys/"));
  ASSERT_EQ(Start(), 0);
  ExpectInstructionWindow();
  EXPECT_EQ(pc::ScreenText(10, 15, 28), "CANNOT FIND PATH ---> /sys/ ");
}

TEST_F(LoadSetupAndHelpTest, FiveLineSetupFileStopsWithError62) {
  std::string text = SetupFileText(ColourSetup(""), SetupLayout::kPrintZones);
  text.resize(text.rfind("N\r\n"));
  testenv::WriteFile("VSPSETUP.TBL", text);
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(pc::RowText(1), "Unexpected Error Encountered-- Number 62");
  EXPECT_EQ(pc::ScreenText(1, 38, 4), " 62 ");
  EXPECT_EQ(pc::RowText(2), "Input past end of file");
  EXPECT_EQ(pc::RowText(3), "");
  EXPECT_EQ(pc::RowText(4), "STOP");
}

TEST_F(LoadSetupAndHelpTest, UnreadableNumberStopsWithItsNumber) {
  testenv::WriteFile("VSPSETUP.TBL", "\r\nD/\r\nfive hundred\r\n");
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(pc::RowText(1), "Unexpected Error Encountered-- Number 13");
  EXPECT_EQ(pc::RowText(2), "Type Mismatch");
  EXPECT_EQ(pc::RowText(4), "STOP");
}

// A FIFO or a directory in place of the setup file is refused at once with
// the access error; opening a FIFO for reading would wait for a writer.
TEST_F(LoadSetupAndHelpTest, SetupFileThatIsNoRegularFileStopsWithError75) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "directory");
    std::filesystem::remove_all("VSPSETUP.TBL");
    if (fifo) {
      ASSERT_EQ(mkfifo("VSPSETUP.TBL", 0644), 0);
    } else {
      std::filesystem::create_directory("VSPSETUP.TBL");
    }
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(pc::RowText(1), "Unexpected Error Encountered-- Number 75");
    EXPECT_EQ(pc::RowText(2), "Path/File access error");
  }
}

// A value the setup screen would refuse stops the start-up with the file,
// the value and the rule; nothing of the file is taken over.
TEST_F(LoadSetupAndHelpTest, OutOfRangeSetupValueStopsWithAClearText) {
  const struct {
    void (*change)(SetupValues&);
    const char* setting;
    const char* rule;
  } cases[] = {
      {[](SetupValues& v) { v.flipsPerTrial = 2147483647; }, "Number of Flips per Trial (PK only): 2147483647",
       "The number of flips must be odd, between 1 and 99999."},
      {[](SetupValues& v) { v.flipsPerTrial = -5; }, "Number of Flips per Trial (PK only):-5",
       "The number of flips must be odd, between 1 and 99999."},
      {[](SetupValues& v) { v.bg[3] = 99; }, "Menu background colour: 99", "Colours must be between 0 and 15."},
      {[](SetupValues& v) { v.bg[5] = 9; }, "Graphic background colour: 9",
       "The Graphic colours must be between 0 and 7."},
      {[](SetupValues& v) { v.recordRawData = "YES"; }, "Record Raw Data? (Y/N): YES",
       "This field must be 'Y' for Yes or 'N' for No."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    SetupValues v = ColourSetup("");
    c.change(v);
    WriteSetup(v);
    settings.flipsPerTrial = 501;
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(pc::RowText(1), "Unusable Value in Setup File-- VSPSETUP.TBL");
    EXPECT_EQ(pc::RowText(2), c.setting);
    EXPECT_EQ(pc::RowText(3), c.rule);
    EXPECT_EQ(pc::RowText(4), "");
    EXPECT_EQ(pc::RowText(5), "STOP");
    EXPECT_EQ(settings.flipsPerTrial, 501);
  }
}

TEST_F(LoadSetupAndHelpTest, SetupFileDeletedWhileRunningEndsAtTheNextLoad) {
  std::filesystem::create_directory("prog");
  WriteSetup(ColourSetup("prog/"));
  testenv::WriteFile("prog/VESPRAN.INX", IndexOf(1));
  ASSERT_EQ(Start(), kReturnedNormally);
  ASSERT_EQ(ExitStatus([this] { settings = LoadSetup(settings.programPath); }), 0);
  EXPECT_EQ(pc::ScreenText(10, 15, 45), "CANNOT FIND SETUP FILE ---> prog/VSPSETUP.TBL");
}

struct CountCase {
  std::size_t length;
  int topics;
};

class IndexLength : public LoadSetupAndHelpTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(IndexLength, TopicCountIsTheRoundedQuotient) {
  WriteSetup(ColourSetup(""));
  std::string bytes = IndexOf(5);
  bytes.resize(GetParam().length);
  testenv::WriteFile("VESPRAN.INX", bytes);
  ASSERT_EQ(Start(), kReturnedNormally);
  EXPECT_EQ(HelpTopicCount(), GetParam().topics);
}

INSTANTIATE_TEST_SUITE_P(Lengths, IndexLength,
                         ::testing::Values(CountCase{84, 3}, CountCase{97, 3}, CountCase{98, 4}, CountCase{126, 4},
                                           CountCase{140, 5}));

struct PartialCase {
  std::size_t length;
  std::string key;
  std::int32_t first, last;
};

class PartialRecord : public LoadSetupAndHelpTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialRecord, MissingBytesOfTheLastRecordReadAsZero) {
  WriteSetup(ColourSetup(""));
  std::string bytes = IndexOf(4);
  bytes.resize(GetParam().length);
  testenv::WriteFile("VESPRAN.INX", bytes);
  ASSERT_EQ(Start(), kReturnedNormally);
  ASSERT_EQ(HelpTopicCount(), 4);
  EXPECT_EQ(HelpKey(4), GetParam().key);
  EXPECT_EQ(HelpFirst(4), GetParam().first);
  EXPECT_EQ(HelpLast(4), GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PartialRecord,
                         ::testing::Values(PartialCase{3 * 28 + 22, "TOPIC 4             ", 4,
                                                       0},  // the key and two bytes of the first line
                                           PartialCase{3 * 28 + 14, "TOPIC 4       " + std::string(6, '\0'), 0,
                                                       0}));  // 14 key bytes

TEST_F(LoadSetupAndHelpTest, IndexOfMoreThanFiftyRecordsLoadsTheFirstFifty) {
  WriteSetup(ColourSetup(""));
  testenv::WriteFile("VESPRAN.INX", IndexOf(60));
  ASSERT_EQ(Start(), kReturnedNormally);
  EXPECT_EQ(HelpTopicCount(), 50);
  EXPECT_EQ(HelpKey(50), "TOPIC 50            ");
  EXPECT_EQ(HelpLast(50), 51);
}

TEST_F(LoadSetupAndHelpTest, NoHelpIndexAsksAndNoStops) {
  SKIP_IF_HELP_INSTALLED();
  WriteSetup(ColourSetup(""));
  bool asked = false;
  h.keys.Then([&] {
    asked = true;
    EXPECT_NE(testenv::Row(10).find("  Cannot find HELP file.  Do you wish to continue?  "), std::string::npos);
    EXPECT_EQ(testenv::Fg(10, 40), 4);
    EXPECT_EQ(pc::ScreenText(14, 37, 5), " No  ");
    EXPECT_EQ(testenv::Fg(14, 37), 0);  // highlighted: the Error pair reversed
    EXPECT_EQ(testenv::Bg(14, 37), 4);
  });
  h.keys.Key("\r");
  ASSERT_EQ(Start(), 1);
  EXPECT_TRUE(asked);
  EXPECT_NE(testenv::Row(pc::CursorRow()).find("STOP"), std::string::npos);
  EXPECT_TRUE(pc::FileExists("VESPRAN.INX"));
  EXPECT_EQ(testenv::ReadFile("VESPRAN.INX"), "");
}

class GoOnWithoutHelp : public LoadSetupAndHelpTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(GoOnWithoutHelp, YesOrEscCarriesOnWithNoTopics) {
  SKIP_IF_HELP_INSTALLED();
  WriteSetup(ColourSetup(""));
  for (char c : GetParam()) {
    if (c == 'v') {
      h.keys.Press(pc::kDown);
    } else {
      h.keys.Key(std::string(1, c));
    }
  }
  ASSERT_EQ(Start(), kReturnedNormally);
  EXPECT_EQ(HelpTopicCount(), 0);
  EXPECT_TRUE(pc::FileExists("VESPRAN.INX"));
  for (int r = 6; r <= 19; ++r) EXPECT_EQ(pc::RowText(r), "") << r;
  // The empty index left behind asks again at the next start.
  h.keys.Key("\r");
  EXPECT_EQ(Start(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, GoOnWithoutHelp, ::testing::Values("v\r", "\x1b"));

TEST_F(LoadSetupAndHelpTest, EmptyIndexFallsBackToTheCopiesBesideTheProgram) {
  SKIP_IF_HELP_INSTALLED();
  std::string besideProgram = pc::ProgramDirectory() + "VESPRAN.INX";
  ASSERT_FALSE(pc::ProgramDirectory().empty());
  testenv::WriteFile(besideProgram, IndexOf(7));
  WriteSetup(ColourSetup(""));
  testenv::WriteFile("VESPRAN.INX", "");
  int status = Start();
  std::filesystem::remove(besideProgram);
  ASSERT_EQ(status, kReturnedNormally);
  EXPECT_EQ(HelpTopicCount(), 7);
  EXPECT_EQ(help.directory, pc::ProgramDirectory());
}

}  // namespace
