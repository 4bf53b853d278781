// SPDX-License-Identifier: GPL-3.0-or-later
#include "vssetup3/installer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "support/testenv.h"
#include "vssetup3/checkdir.h"

using vssetup3::CheckDirectory;
using vssetup3::ClearLowerRows;
using vssetup3::DirectoryCheck;
using vssetup3::InstallerMain;
using vssetup3::TrapDirectoryError;

namespace {

namespace fs = std::filesystem;

// Plays scripted keys into the installer in a headless session and checks the screens, files and
// exit status it leaves. Keys and the checks between them are queued before Run, so a check queued
// with Then sees the screen reached after the keys ahead of it. The working directory is the
// test's temporary one, which is why files are named by relative paths. Later tests skip the
// questions and call CheckDirectory, TrapDirectoryError and ClearLowerRows directly. The value -1
// marks a plain return, apart from the statuses 0 and 1 that the tests expect of an ended program.
constexpr int kReturnedNormally = -1;

// Read from the source tree by full path, since the tests work in a temporary directory.
std::string Golden(const std::string& name) {
  return testenv::ReadFile(std::string(VESP_SOURCE_DIR) + "/tests/vssetup3/golden/" + name);
}

// Answers as typed at the installer's questions; 'v' is the Down key.
void Answer(pc::HeadlessBackend& keys, std::string_view script) {
  for (char c : script) {
    if (c == 'v') {
      // A script therefore cannot type the letter v itself; the directory names used here do
      // without it.
      keys.Press(pc::kDown);
    } else {
      keys.Key(std::string(1, c));
    }
  }
}

class InstallerTest : public ::testing::Test {
 protected:
  // Declared before the session, so the directory exists when the session starts and is destroyed
  // after it.
  testenv::TempDir dir;
  pc::Headless h = testenv::StartSession();

  // Turns both ways the installer can finish into one number: a caught ProgramEnd gives its
  // status, a return gives kReturnedNormally. Other exceptions pass through and fail the test.
  int Run() {
    try {
      InstallerMain();
    } catch (const pc::ProgramEnd& end) {
      return end.status;
    }
    return kReturnedNormally;
  }
  // Matches anywhere in the row, so frame characters and padding around the text do not matter.
  // Where the column counts, the tests compare ScreenText instead.
  bool Shows(int row, std::string_view text) { return testenv::Row(row).find(text) != std::string::npos; }
};

// Enter keeps Y, the empty program directory and DATABASE\, Down Enter is
// Yes to creating it.
constexpr std::string_view kDefaults = "\r\r\rv\r";

TEST_F(InstallerTest, ColourInstallationWritesBothFilesExactly) {
  Answer(h.keys, kDefaults);
  // Enter at the colour question keeps its Y.
  Answer(h.keys, "\r");
  ASSERT_EQ(Run(), kReturnedNormally);
  EXPECT_EQ(testenv::ReadFile("VSPSETUP.TBL"), Golden("VSPSETUP_colour.TBL"));
  EXPECT_EQ(testenv::ReadFile("SESSION.TBL"), Golden("SESSION.TBL"));
  EXPECT_TRUE(fs::is_directory("DATABASE"));
  // The directory check's test file must be gone from both directories, and the setup file belongs
  // in the program directory, not the data directory.
  EXPECT_FALSE(fs::exists("TEMP$$$.DAT"));
  EXPECT_FALSE(fs::exists("DATABASE/TEMP$$$.DAT"));
  EXPECT_FALSE(fs::exists("DATABASE/VSPSETUP.TBL"));
  EXPECT_TRUE(Shows(10, " -- INSTALLATION COMPLETE -- "));
  EXPECT_TRUE(Shows(12, " TO RUN VESPRAN TESTER Enter --> VSPTEST3 "));
  EXPECT_TRUE(Shows(13, " Instruction manual is in VSPUSER3.DOC "));
  EXPECT_TRUE(Shows(14, " If you haven't already, be sure to read READ_ME.1ST !"));
}

TEST_F(InstallerTest, MonochromeInstallationOverAnOldOne) {
  // Junk under both names first: the comparison of whole files below fails if an old byte
  // survives.
  testenv::WriteFile("VSPSETUP.TBL", std::string(400, 'x'));
  testenv::WriteFile("SESSION.TBL", std::string(256, '\x05'));
  Answer(h.keys, kDefaults);
  Answer(h.keys, "n\r");
  ASSERT_EQ(Run(), kReturnedNormally);
  EXPECT_EQ(testenv::ReadFile("VSPSETUP.TBL"), Golden("VSPSETUP_mono.TBL"));
  EXPECT_EQ(testenv::ReadFile("SESSION.TBL"), Golden("SESSION.TBL"));
}

TEST_F(InstallerTest, ScreensOfTheQuestions) {
  // Set inside a queued check. Without it the test would also pass if the run ended before
  // reaching the questions.
  bool checked = false;
  h.keys.Then([&] {
    // 0xC9 and 0xBC are the upper left and lower right double-line corners of CP437, so the
    // banner's box covers rows 1 to 3 across all 80 columns.
    EXPECT_EQ(pc::ScreenChar(1, 1), 0xC9);
    EXPECT_EQ(pc::ScreenChar(3, 80), 0xBC);
    // The arguments are row, column and length: the 14 characters of the title start at column 5.
    EXPECT_EQ(pc::ScreenText(2, 5, 14), "VESPRAN TESTER");
  });
  h.keys.Wait(1000);  // the banner's pause
  h.keys.Then([&] {
    checked = true;
    EXPECT_EQ(pc::ScreenText(24, 1, 18), "ESC - EXIT PROGRAM");
    EXPECT_EQ(pc::ScreenText(5, 4, 65), " Do you have at least 300 Kbytes of storage on your target disk? ");
    EXPECT_EQ(pc::ScreenText(6, 4, 10), " ---->  Y ");
  });
  Answer(h.keys, "\r");
  h.keys.Then([&] {
    EXPECT_EQ(pc::ScreenText(5, 4, 51), "In what directory do you want the executable to go?");
    EXPECT_EQ(pc::ScreenText(6, 4, 5), "---> ");
    EXPECT_EQ(pc::ScreenChar(12, 1), 0xC8);  // the frame now reaches row 12
  });
  Answer(h.keys, "\r");
  h.keys.Then([&] {
    EXPECT_EQ(pc::ScreenText(8, 4, 48), "What directory do you want the data files to go?");
    EXPECT_EQ(pc::ScreenText(9, 4, 14), "---> DATABASE\\");
  });
  Answer(h.keys, "\r");
  h.keys.Then([&] { EXPECT_TRUE(Shows(14, "  Directory DATABASE\\ Does not exist.  Create it?  ")); });
  Answer(h.keys, "v\r");
  h.keys.Then([&] {
    EXPECT_EQ(pc::ScreenText(11, 4, 37), "Are you using a color monitor? ---> Y");
    // The "Create it?" box stood in these rows and must be cleared before the next question.
    for (int r = 13; r <= 23; ++r) EXPECT_EQ(pc::RowText(r), "") << r;
  });
  h.keys.Key("\x1b");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(checked);
}

TEST_F(InstallerTest, SpaceQuestionTakesLowerCaseAndRefusesOtherLetters) {
  Answer(h.keys, "x\r");
  // The refused x does not move the installer on: the same question stands again with its default
  // Y.
  h.keys.Then([&] { EXPECT_EQ(pc::ScreenText(6, 4, 10), " ---->  Y "); });
  Answer(h.keys, "y\r");
  h.keys.Then([&] { EXPECT_TRUE(Shows(5, "In what directory do you want the executable to go?")); });
  h.keys.Key("\x1b");
  EXPECT_EQ(Run(), 0);
  // The one tone is for the x; the lower-case y and the Esc add none.
  EXPECT_EQ(h.keys.ToneCount(), 1);
}

TEST_F(InstallerTest, FunctionKeyEndsAFieldSinceTheInstallerHasNoHelp) {
  // The field ends with its default Y, just as Enter would end it, so the directory question
  // follows without a tone.
  h.keys.Press(pc::kF1);
  h.keys.Then([&] { EXPECT_TRUE(Shows(5, "In what directory do you want the executable to go?")); });
  h.keys.Key("\x1b");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(h.keys.ToneCount(), 0);
}

TEST_F(InstallerTest, NoSpaceEndsWithoutWriting) {
  Answer(h.keys, "n\r");
  // Declining for lack of space is an ordinary end with status 0, not an error.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Shows(12, "INSTALL TERMINATED.  Please free up at least 300K and retry."));
  EXPECT_FALSE(fs::exists("VSPSETUP.TBL"));
  EXPECT_FALSE(fs::exists("SESSION.TBL"));
}

TEST_F(InstallerTest, EscAtTheColourQuestionWritesNothingButKeepsTheDirectories) {
  Answer(h.keys, kDefaults);
  // By now the data directory has been made, but the files are written only after this last
  // question is answered.
  h.keys.Key("\x1b");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(fs::is_directory("DATABASE"));
  EXPECT_FALSE(fs::exists("VSPSETUP.TBL"));
  EXPECT_FALSE(fs::exists("SESSION.TBL"));
}

TEST_F(InstallerTest, DirectoryThatCannotBeCreatedIsAskedForAgain) {
  Answer(h.keys, "\rprog/sub");
  Answer(h.keys, "\r");
  h.keys.Then([&] {
    // The answer is put in capitals and completed with a backslash: prog/sub becomes PROG/SUB\, 9
    // characters starting at column 9, right after the 5 of "---> " at column 4.
    EXPECT_EQ(pc::ScreenText(6, 9, 9), "PROG/SUB\\");
    EXPECT_TRUE(Shows(14, "  Directory PROG/SUB\\ Does not exist.  Create it?  "));
  });
  Answer(h.keys, "v\r");  // PROG is missing too: creating PROG/SUB fails
  h.keys.Then([&] {
    EXPECT_TRUE(Shows(14, " Invalid Directory Specified! "));
    EXPECT_TRUE(Shows(5, "In what directory do you want the executable to go?"));
    // The refusal returns to the same question, so the next one is not on the screen yet.
    EXPECT_FALSE(Shows(8, "What directory do you want the data files to go?"));
  });
  h.keys.Key("\x1b");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists("PROG"));
  EXPECT_FALSE(fs::exists("VSPSETUP.TBL"));
}

TEST_F(InstallerTest, SetupFileGoesIntoTheExecutableDirectory) {
  // In order: keep Y, type the program directory, create it, keep DATABASE\, create it, keep Y for
  // colour.
  Answer(h.keys, "\rtables\rv\r\rv\r\r");
  ASSERT_EQ(Run(), kReturnedNormally);
  std::string expected = Golden("VSPSETUP_colour.TBL");
  expected.insert(0, "TABLES\\");
  EXPECT_EQ(testenv::ReadFile("TABLES/VSPSETUP.TBL"), expected);
  EXPECT_EQ(testenv::ReadFile("TABLES/SESSION.TBL"), Golden("SESSION.TBL"));
  EXPECT_FALSE(fs::exists("VSPSETUP.TBL"));
}

// A directory typed with a trailing "/" is completed with "\\" as any
// other: the setup file holds "TABLES/\\" (the same directory here).
TEST_F(InstallerTest, TrailingSlashIsCompletedWithABackslash) {
  Answer(h.keys, "\rtables/\rv\r\rv\r\r");
  ASSERT_EQ(Run(), kReturnedNormally);
  std::string expected = Golden("VSPSETUP_colour.TBL");
  expected.insert(0, "TABLES/\\");
  EXPECT_EQ(testenv::ReadFile("TABLES/VSPSETUP.TBL"), expected);
}

TEST_F(InstallerTest, NoToCreatingAsksAgainWithTheCompletedAnswer) {
  // Keeps Y, the empty program directory and DATABASE\, which leaves the "Create it?" choice open.
  Answer(h.keys, "\r\r\r");
  Answer(h.keys, "\r");  // No
  h.keys.Then([&] {
    EXPECT_EQ(pc::ScreenText(9, 4, 14), "---> DATABASE\\");
    for (int r = 13; r <= 23; ++r) EXPECT_EQ(pc::RowText(r), "") << r;
  });
  Answer(h.keys, "\r\x1b");  // the choice again, Esc creates it as Yes does
  h.keys.Then([&] { EXPECT_TRUE(Shows(11, "Are you using a color monitor? ---> ")); });
  h.keys.Key("\x1b");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(fs::is_directory("DATABASE"));
}

TEST_F(InstallerTest, PathThroughAFileIsAMissingDirectoryThatCannotBeMade) {
  // A plain file stands where the path needs a directory, so PLAIN/D can be neither found nor
  // made.
  testenv::WriteFile("PLAIN", "x");
  Answer(h.keys, "\rplain/d\r");
  h.keys.Then([&] { EXPECT_TRUE(Shows(14, "  Directory PLAIN/D\\ Does not exist.  Create it?  ")); });
  h.keys.Key("\x1b");  // as Yes: creation fails, the question comes again
  h.keys.Then([&] { EXPECT_TRUE(Shows(14, " Invalid Directory Specified! ")); });
  // Esc at the directory question ends the program, unlike Esc at the "Create it?" choice above.
  Answer(h.keys, "\x1b");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(fs::is_regular_file("PLAIN"));
  EXPECT_EQ(h.keys.ToneCount(), 2);  // the question's and the refusal's
}

TEST_F(InstallerTest, UnwritableSetupFileEndsWithTheFileError) {
  // A directory under the setup file's name makes opening it for writing fail, even for root.
  fs::create_directory("VSPSETUP.TBL");
  Answer(h.keys, kDefaults);
  Answer(h.keys, "\r");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(pc::RowText(1), "Error Encountered:  75");
  // The error ends the run before the session file is written.
  EXPECT_FALSE(fs::exists("SESSION.TBL"));
}

TEST_F(InstallerTest, CommaOrLeadingQuoteInADirectoryIsRefused) {
  for (const char* typed : {"a,b", "\"quoted", "data,"}) {
    SCOPED_TRACE(typed);
    // A new session for each name, so the tone count starts again from zero and no keys are left
    // from the previous case.
    pc::Headless fresh = testenv::StartSession();
    Answer(fresh.keys, "\r" + std::string(typed) + "\r");
    fresh.keys.Then([&] {
      EXPECT_TRUE(Shows(14, " A directory may not hold a comma or begin with a quote! "));
      EXPECT_TRUE(Shows(5, "In what directory do you want the executable to go?"));
      EXPECT_EQ(fresh.keys.ToneCount(), 1);
    });
    fresh.keys.Key("\x1b");
    EXPECT_EQ(Run(), 0);
    // The name is refused before anything is made on disk.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// A directory of the test's own in which nothing can be created: one
// without write permission or, for root, whom permissions do not stop, a
// read-only bind mount of it onto itself, made in a mount namespace of
// this process's own so that no other process sees it.
class ReadOnlyDirectory {
 public:
  // Does not throw away the reason when the setup fails: it is kept for whyNot, so that the test
  // can skip itself instead of failing.
  explicit ReadOnlyDirectory(const testenv::TempDir& dir) : path_(dir / "RO") {
    fs::create_directory(path_);
    if (geteuid() != 0) {
      // Read and execute without write: the directory can be listed and entered, but takes no new
      // names.
      fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
    } else if (!MountReadOnly()) {
      // Failed has already stored the reason, which the probe below could overwrite.
      return;
    }
    // Tries the real thing rather than relying on the steps above. O_EXCL makes success mean that
    // a new file was created; a failed open leaves whyNot_ empty, which is the good outcome.
    const int fd = open((path_ + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      close(fd);
      fs::remove(path_ + "/probe");
      whyNot_ = "the directory took a new file";
    }
  }
  ~ReadOnlyDirectory() {
    // MNT_DETACH takes the mount out of the tree at once, even if something still uses it.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same path a second time.
  ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
  ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;
  // Empty when the directory refuses new files.
  const std::string& whyNot() const { return whyNot_; }

 private:
  // Reads errno, so it must be called straight after the failing call. It returns false so that a
  // caller can record the reason and give up in one statement.
  bool Failed(const char* what) {
    whyNot_ = std::string(what) + ": " + std::strerror(errno);
    return false;
  }
  bool MountReadOnly() {
    if (unshare(CLONE_NEWNS) != 0) return Failed("no mount namespace of its own");
    // A new namespace can inherit shared mounts, whose changes spread to other namespaces. This
    // must come before the bind mount to keep it from being seen outside.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failed("mounts not made private");
    if (mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) return Failed("no bind mount");
    // Set before the remount, so the destructor removes the bind mount even when the remount
    // fails.
    mounted_ = true;
    // Linux ignores MS_RDONLY in the call that makes a bind mount, so read-only needs this second
    // call.
    if (mount(nullptr, path_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return Failed("no read-only remount");
    return true;
  }

  std::string path_;
  std::string whyNot_;
  bool mounted_ = false;
};

TEST_F(InstallerTest, ReadOnlyDirectoryIsInvalid) {
  // Local to the test, so it is unmounted before the fixture removes the temporary directory.
  const ReadOnlyDirectory readOnly(dir);
  if (!readOnly.whyNot().empty()) GTEST_SKIP() << "no read-only directory: " << readOnly.whyNot();
  Answer(h.keys, "\rRO/\r");
  h.keys.Then([&] {
    // The directory is there: were it taken for a missing one, the
    // question to create it ends the run unanswered.
    if (Shows(14, "Create it?")) {
      ADD_FAILURE() << "the read-only directory was taken for a missing one";
      pc::EndProgram(2);
    }
    EXPECT_TRUE(Shows(14, " Invalid Directory Specified! "));
    EXPECT_TRUE(Shows(5, "In what directory do you want the executable to go?"));
  });
  h.keys.Key("\x1b");
  EXPECT_EQ(Run(), 0);
  // Only the refusal sounds. A "Create it?" question would have added a second tone, as in the
  // test with PLAIN.
  EXPECT_EQ(h.keys.ToneCount(), 1);
}

TEST_F(InstallerTest, TestFileIsMadeInTheDirectoryAndDeleted) {
  fs::create_directory("EXE");
  // No keys are queued, because an existing directory raises no question.
  const DirectoryCheck check = CheckDirectory("EXE/");
  EXPECT_TRUE(check.accepted);
  EXPECT_EQ(check.error, 0);
  EXPECT_TRUE(fs::is_empty("EXE"));
}

// Files of the user's that bear the test file's names stay as they were.
TEST_F(InstallerTest, TestFileNeverTouchesAFileOfTheSameName) {
  fs::create_directory("EXE");
  testenv::WriteFile("EXE/TEMP$$$.DAT", "the user's own file");
  testenv::WriteFile("EXE/TEMP$001.DAT", "another");
  // A dangling link: a test file opened through it would be aimed at the link's target instead of
  // a new file in EXE.
  fs::create_symlink("/nonexistent/elsewhere", "EXE/TEMP$002.DAT");
  EXPECT_TRUE(CheckDirectory("EXE/").accepted);
  EXPECT_EQ(testenv::ReadFile("EXE/TEMP$$$.DAT"), "the user's own file");
  EXPECT_EQ(testenv::ReadFile("EXE/TEMP$001.DAT"), "another");
  EXPECT_TRUE(fs::is_symlink("EXE/TEMP$002.DAT"));
  EXPECT_FALSE(fs::exists("/nonexistent/elsewhere"));
  // Three entries are the user's own, so the check left no file of its own behind.
  EXPECT_EQ(std::distance(fs::directory_iterator("EXE"), fs::directory_iterator{}), 3);
}

// What the directory test gives back: whether the directory is accepted,
// and the error it trapped on the way (path not found for a missing one,
// kept when the directory is then made).
TEST_F(InstallerTest, CheckGivesItsOutcomeAndTheTrappedError) {
  fs::create_directory("EXE");
  const struct {
    const char* directory;
    const char* answer;  // to "Create it?": Enter is No, Down Enter is Yes
    bool accepted;
    pc::ErrorNumber error;
  } cases[] = {
      {"EXE/", "", true, pc::kNoError},
      {"NEW/", "\r", false, pc::kPathNotFound},
      {"NEW/", "v\r", true, pc::kPathNotFound},
      {"MISSING/SUB/", "v\r", false, pc::kFileNotFound},  // its parent is missing too
      {"A,B/", "", false, pc::kNoError},                  // the setup file could not hold it
  };
  // The order matters: NEW/ is first declined and must still be missing when the next case creates
  // it. All cases share one session.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + " answered " + c.answer);
    Answer(h.keys, c.answer);
    const DirectoryCheck check = CheckDirectory(c.directory);
    EXPECT_EQ(check.accepted, c.accepted);
    EXPECT_EQ(check.error, c.error);
  }
  EXPECT_TRUE(fs::is_directory("NEW"));
  EXPECT_FALSE(fs::exists("MISSING"));
}

class TrapTest : public InstallerTest {};

TEST_F(TrapTest, RecordsTheDirectoryErrors) {
  for (const pc::ErrorNumber e :
       {pc::kBadFileNameOrNumber, pc::kFileNotFound, pc::kBadFileMode, pc::kDeviceIOError, pc::kBadRecordNumber,
        pc::kBadFileName, pc::kDeviceUnavailable, pc::kDiskNotReady, pc::kPathFileAccessError, pc::kPathNotFound}) {
    // A trapped error comes back unchanged. Were it treated as unexpected, the thrown ProgramEnd
    // would fail the test.
    EXPECT_EQ(TrapDirectoryError(e), e);
  }
}

// An error that the trap does not record, with the text that row 1 must begin with.
struct Unexpected {
  pc::ErrorNumber error;
  const char* text;
};

class TrapEnds : public InstallerTest, public ::testing::WithParamInterface<Unexpected> {};

TEST_P(TrapEnds, OtherErrorsEndTheInstaller) {
  // Starts as -1, so a trap that wrongly returns fails the comparison with 1.
  int status = kReturnedNormally;
  try {
    TrapDirectoryError(GetParam().error);
  } catch (const pc::ProgramEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 1);
  // Compares only the start of the row: for "Error  70 " that is 10 characters, and whatever
  // follows is left open.
  EXPECT_EQ(testenv::Row(1).substr(0, std::string(GetParam().text).size()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Errors, TrapEnds,
                         ::testing::Values(Unexpected{pc::kDiskFull, "Disk is Full"},
                                           Unexpected{pc::kPermissionDenied, "Error  70 "},
                                           Unexpected{pc::kTooManyFiles, "Error  67 "}));

TEST_F(InstallerTest, ClearLowerRowsBlanksRows13To23) {
  pc::Color(7, 0);
  // Fills one row beyond each end of the cleared range, so clearing too much shows as well as
  // clearing too little.
  for (int r = 12; r <= 24; ++r) {
    pc::Locate(r, 1);
    pc::Print(std::string(80, '#'));
  }
  ClearLowerRows();
  EXPECT_EQ(pc::RowText(12), std::string(80, '#'));
  // Columns 1 to 79 are blanked and column 80 keeps its character.
  for (int r = 13; r <= 23; ++r) EXPECT_EQ(pc::RowText(r), std::string(79, ' ') + "#") << r;
  EXPECT_EQ(pc::RowText(24), std::string(80, '#'));
}

}  // namespace
