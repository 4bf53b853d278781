// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's guards: only regular files are opened, and never with a
// wait; writes stay inside the directory a name points into; new files are
// created exclusively; a torn line is cut back; a deleted file is noticed.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "session/session_fixture.h"
#include "support/testenv.h"

namespace {

namespace fs = std::filesystem;
using Mode = pc::File::Mode;

constexpr Mode kAllModes[] = {Mode::kRead, Mode::kRandom, Mode::kCreate, Mode::kAppend};
constexpr Mode kWriteModes[] = {Mode::kRandom, Mode::kCreate, Mode::kAppend};

int OpenWith(const std::string& name, Mode mode) {
  pc::File file;
  return file.Open(name, mode);
}

// A FIFO with no writer would hold a blocking open for ever; a device or a
// directory holds no table. Each is refused with the access error at once.
TEST(FileGuards, OnlyRegularFilesAreOpened) {
  testenv::TempDir dir;
  ASSERT_EQ(mkfifo("VTRECORD.TBL", 0644), 0);
  fs::create_directory("VESPRAN.HLP");
  for (const std::string name : {"VTRECORD.TBL", "VESPRAN.HLP", "/dev/null"}) {
    for (Mode mode : kAllModes) {
      SCOPED_TRACE(name + " mode " + std::to_string(static_cast<int>(mode)));
      EXPECT_EQ(OpenWith(name, mode), pc::kPathFileAccessError);
    }
  }
  EXPECT_EQ(OpenWith("VTRECORD.TBL", Mode::kCreateNew), pc::kFileAlreadyExists);
  EXPECT_TRUE(fs::is_fifo("VTRECORD.TBL"));
}

TEST(FileGuards, NewFilesAreCreatedExclusively) {
  testenv::TempDir dir;
  EXPECT_EQ(OpenWith("CL000001.001", Mode::kCreateNew), pc::kNoError);
  EXPECT_TRUE(fs::is_regular_file("CL000001.001"));
  testenv::WriteFile("CL000002.001", "kept");
  EXPECT_EQ(OpenWith("CL000002.001", Mode::kCreateNew), pc::kFileAlreadyExists);
  EXPECT_EQ(OpenWith("cl000002.001", Mode::kCreateNew), pc::kFileAlreadyExists);  // names match whatever the case
  fs::create_symlink("elsewhere", "CL000003.001");
  EXPECT_EQ(OpenWith("CL000003.001", Mode::kCreateNew), pc::kFileAlreadyExists);
  EXPECT_EQ(testenv::ReadFile("CL000002.001"), "kept");
  EXPECT_FALSE(fs::exists("elsewhere"));
}

// A planted link may not carry a write out of the directory it lies in.
TEST(FileGuards, WritesNeverFollowALinkOutOfTheirDirectory) {
  testenv::TempDir dir;
  fs::create_directory("DATA");
  fs::create_directory("OTHER");
  testenv::WriteFile("OTHER/victim", "precious");
  testenv::WriteFile("DATA/REAL.TBL", "inside");
  fs::create_symlink(dir / "OTHER/victim", "DATA/VTRECORD.TBL");
  fs::create_symlink("../OTHER/victim", "DATA/RELATIVE.TBL");
  fs::create_symlink(dir / "OTHER/missing", "DATA/DANGLING.TBL");
  fs::create_symlink("REAL.TBL", "DATA/ALIAS.TBL");
  for (Mode mode : kWriteModes) {
    SCOPED_TRACE(static_cast<int>(mode));
    for (const char* name : {"DATA/VTRECORD.TBL", "DATA/RELATIVE.TBL", "DATA/DANGLING.TBL"})
      EXPECT_EQ(OpenWith(name, mode), pc::kPathFileAccessError) << name;
  }
  EXPECT_EQ(testenv::ReadFile("OTHER/victim"), "precious");
  EXPECT_FALSE(fs::exists("OTHER/missing"));
  EXPECT_EQ(OpenWith("DATA/VTRECORD.TBL", Mode::kRead), pc::kNoError);  // reading may follow it

  pc::File alias;
  ASSERT_EQ(alias.Open("DATA/ALIAS.TBL", Mode::kAppend), pc::kNoError);  // a link within the directory
  ASSERT_EQ(alias.Write("+\r\n"), pc::kNoError);
  EXPECT_EQ(testenv::ReadFile("DATA/REAL.TBL"), "inside+\r\n");
  EXPECT_TRUE(fs::is_symlink("DATA/ALIAS.TBL"));
}

// A full disk met in the middle of a write leaves the file ending on its
// last whole line. RLIMIT_FSIZE stands in for the full disk.
TEST(FileGuards, AWriteCutShortLeavesOnlyWholeLines) {
  const struct {
    std::string before, written;
    long long limit;
    std::string after;
  } cases[] = {
      {"", " 1  1 \r\n 1  2 \r\n", 10, " 1  1 \r\n"},
      {"", " 1  1 \r\n", 5, ""},
      {"head\r\n", "a\r\nbb\r\nccc\r\n", 14, "head\r\na\r\nbb\r\n"},
      {"head\r\n", "a\r\nbb\r\nccc\r\n", 6, "head\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    testenv::TempDir dir;
    testenv::WriteFile("LINES", c.before);
    pc::File file;
    ASSERT_EQ(file.Open("LINES", Mode::kAppend), pc::kNoError);
    fixture::LimitFileSize(c.limit);
    const int error = file.Write(c.written);
    fixture::LimitFileSize(-1);
    EXPECT_EQ(error, pc::kDiskFull);
    EXPECT_EQ(testenv::ReadFile("LINES"), c.after);
  }
}

TEST(FileGuards, AFileWhoseDirectoryWasRemovedIsNoticedAtTheNextWrite) {
  testenv::TempDir dir;
  fs::create_directory("DATA");
  pc::File file;
  ASSERT_EQ(file.Open("DATA/KN000001.001", Mode::kCreate), pc::kNoError);
  EXPECT_EQ(file.Write("line 1\r\n"), pc::kNoError);
  fs::remove_all("DATA");
  EXPECT_EQ(file.Write("line 2\r\n"), pc::kPathNotFound);
}

TEST(FileGuards, DirectoryExists) {
  testenv::TempDir dir;
  fs::create_directory("DATA");
  testenv::WriteFile("PLAIN", "x");
  EXPECT_TRUE(pc::DirectoryExists(""));
  EXPECT_TRUE(pc::DirectoryExists("DATA\\"));
  EXPECT_TRUE(pc::DirectoryExists("data/"));
  EXPECT_FALSE(pc::DirectoryExists("PLAIN"));
  EXPECT_FALSE(pc::DirectoryExists("MISSING\\"));
}

TEST(FileGuards, ReadingTheStartOfAFileReadsNoMore) {
  testenv::TempDir dir;
  testenv::WriteFile("F", "0123456789");
  const pc::Result<std::string> start = pc::ReadFileStart("F", 4);
  ASSERT_EQ(start.error(), pc::kNoError);
  EXPECT_EQ(*start, "0123");
  const pc::Result<std::string> whole = pc::ReadFileStart("F", 100);
  ASSERT_EQ(whole.error(), pc::kNoError);
  EXPECT_EQ(*whole, "0123456789");
}

}  // namespace
