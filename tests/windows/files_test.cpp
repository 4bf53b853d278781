// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer on Windows: UTF-8 names, names whatever their case, DOS
// separators, regular files only, no write carried out of its directory
// by a link, appends at the file's end, and the station locks' byte
// ranges with LockFileEx.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/testenv.h"

namespace {

std::string Contents(const std::string& name) {
  const pc::Result<std::string> bytes = pc::ReadWholeFile(name);
  EXPECT_EQ(bytes.error(), pc::kNoError) << name;
  return bytes.value_or(std::string());
}

void Write(const std::string& name, const std::string& bytes, pc::File::Mode mode = pc::File::Mode::kCreate) {
  pc::File f;
  ASSERT_EQ(f.Open(name, mode), pc::kNoError) << name;
  ASSERT_EQ(f.Write(bytes), pc::kNoError);
}

TEST(WindowsFiles, Utf8NamesAreWrittenAndFoundAsWindowsNames) {
  testenv::TempDir dir;
  const std::string name =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC.txt";  // "Grüße €.txt"
  Write(name, "hello\r\n");
  EXPECT_EQ(Contents(name), "hello\r\n");
  // The name on the disk is the UTF-16 of those characters.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(L"Gr\u00FC\u00DFe \u20AC.txt")));
  ASSERT_EQ(pc::MakeDirectory("Dat\xC3\xA9n"), pc::kNoError);
  EXPECT_TRUE(pc::DirectoryExists("dat\xC3\xA9n"));
}

TEST(WindowsFiles, NamesAreFoundWhateverTheirCaseAndSeparators) {
  testenv::TempDir dir;
  ASSERT_EQ(pc::MakeDirectory("DATA"), pc::kNoError);
  Write("DATA/SESSION.TBL", "42");
  EXPECT_EQ(Contents("data\\session.tbl"), "42");
  EXPECT_EQ(Contents("Data//Session.Tbl"), "42");
  EXPECT_TRUE(pc::FileExists("data\\SESSION.tbl"));
  EXPECT_EQ(pc::HostPath("A\\\\B\\c"), "A/B/c");
}

TEST(WindowsFiles, OpeningErrorsHaveTheirDosNumbers) {
  testenv::TempDir dir;
  ASSERT_EQ(pc::MakeDirectory("SUB"), pc::kNoError);
  Write("TAKEN.TXT", "x");
  struct Case {
    const char* name;
    pc::File::Mode mode;
    int error;
  };
  const Case cases[] = {
      {"MISSING.TXT", pc::File::Mode::kRead, pc::kFileNotFound},
      {"NODIR/MISSING.TXT", pc::File::Mode::kRead, pc::kPathNotFound},
      {"NODIR/NEW.TXT", pc::File::Mode::kCreate, pc::kPathNotFound},
      {"TAKEN.TXT", pc::File::Mode::kCreateNew, pc::kFileAlreadyExists},
      {"SUB", pc::File::Mode::kRead, pc::kPathFileAccessError},
      {"SUB", pc::File::Mode::kRandom, pc::kPathFileAccessError},
      {"NUL", pc::File::Mode::kRead, pc::kPathFileAccessError},  // a device, never opened
      {"", pc::File::Mode::kRead, pc::kFileNotFound},
  };
  for (const Case& c : cases) {
    pc::File f;
    EXPECT_EQ(f.Open(c.name, c.mode), c.error) << c.name;
    EXPECT_FALSE(f.IsOpen()) << c.name;
  }
  EXPECT_EQ(pc::RemoveFile("MISSING.TXT"), pc::kFileNotFound);
  EXPECT_EQ(pc::MakeDirectory("SUB"), pc::kPathFileAccessError);
}

TEST(WindowsFiles, ModesCreateTruncateAndKeep) {
  testenv::TempDir dir;
  Write("F.TXT", "0123456789");
  {
    pc::File f;
    ASSERT_EQ(f.Open("F.TXT", pc::File::Mode::kRandom), pc::kNoError);
    EXPECT_EQ(f.Length(), 10);
    ASSERT_EQ(f.WriteAt(2, "ab", 2), pc::kNoError);
    char back[4] = {};
    const pc::Result<std::size_t> read = f.ReadAt(8, back, 4);
    ASSERT_TRUE(read.ok()) << read.error();
    const std::size_t got = *read;
    EXPECT_EQ(got, 2u);  // the read stops at the end
    EXPECT_EQ(std::string(back, got), "89");
    EXPECT_EQ(f.Sync(), pc::kNoError);
  }
  EXPECT_EQ(Contents("F.TXT"), "01ab456789");
  Write("F.TXT", "new");
  EXPECT_EQ(Contents("F.TXT"), "new");
  EXPECT_EQ(pc::RemoveFile("f.txt"), pc::kNoError);
  EXPECT_FALSE(pc::FileExists("F.TXT"));
}

TEST(WindowsFiles, AppendingWritesAtTheEndAnotherHandleMade) {
  testenv::TempDir dir;
  Write("LOG.TXT", "one\n");
  pc::File first;
  ASSERT_EQ(first.Open("LOG.TXT", pc::File::Mode::kAppend), pc::kNoError);
  Write("LOG.TXT", "two\n", pc::File::Mode::kAppend);
  ASSERT_EQ(first.Write("three\n"), pc::kNoError);
  first.Close();
  EXPECT_EQ(Contents("LOG.TXT"), "one\ntwo\nthree\n");
}

TEST(WindowsFiles, ReadingTheStartReadsNoMore) {
  testenv::TempDir dir;
  Write("BIG.TXT", std::string(1000, 'x'));
  const pc::Result<std::string> start = pc::ReadFileStart("BIG.TXT", 10);
  ASSERT_EQ(start.error(), pc::kNoError);
  EXPECT_EQ(*start, std::string(10, 'x'));
}

// The links a Windows program meets under wine are the host's symbolic
// links (wine 8 makes none itself: CreateSymbolicLinkW does nothing and a
// junction cannot be set), so unit_tests.sh lays them out in the folder
// VESP_HOST_LINKS names: DATA/REAL.TBL and OTHER/victim, with DATA's
// VTRECORD.TBL (absolute), RELATIVE.TBL and DANGLING.TBL (to a missing
// OTHER/missing) leading out of DATA and ALIAS.TBL to REAL.TBL.
TEST(WindowsFiles, WritesNeverFollowALinkOutOfTheirDirectory) {
  const char* links = std::getenv("VESP_HOST_LINKS");
  if (links == nullptr) GTEST_SKIP() << "VESP_HOST_LINKS names no folder of links (unit_tests.sh makes one)";
  const std::string dir = std::string(links) + "/";
  ASSERT_TRUE(std::filesystem::exists(dir + "OTHER/victim"));
  const pc::File::Mode writeModes[] = {pc::File::Mode::kRandom, pc::File::Mode::kCreate, pc::File::Mode::kAppend};
  for (const pc::File::Mode mode : writeModes) {
    SCOPED_TRACE(static_cast<int>(mode));
    for (const char* name : {"DATA/VTRECORD.TBL", "DATA/RELATIVE.TBL", "DATA/DANGLING.TBL"}) {
      pc::File f;
      EXPECT_EQ(f.Open(dir + name, mode), pc::kPathFileAccessError) << name;
      EXPECT_FALSE(f.IsOpen()) << name;
    }
  }
  for (const char* name : {"DATA/VTRECORD.TBL", "DATA/DANGLING.TBL", "DATA/ALIAS.TBL"}) {
    pc::File f;
    EXPECT_EQ(f.Open(dir + name, pc::File::Mode::kCreateNew), pc::kFileAlreadyExists) << name;
  }
  EXPECT_EQ(Contents(dir + "OTHER/victim"), "precious");
  EXPECT_FALSE(std::filesystem::exists(dir + "OTHER/missing"));
  EXPECT_EQ(Contents(dir + "DATA/VTRECORD.TBL"), "precious");  // reading may follow it

  pc::File alias;  // a link within the directory is written through
  ASSERT_EQ(alias.Open(dir + "DATA/ALIAS.TBL", pc::File::Mode::kAppend), pc::kNoError);
  ASSERT_EQ(alias.Write("+\r\n"), pc::kNoError);
  alias.Close();
  EXPECT_EQ(Contents(dir + "DATA/REAL.TBL"), "inside+\r\n");
  Write(dir + "DATA/ALIAS.TBL", "anew\r\n");
  EXPECT_EQ(Contents(dir + "DATA/REAL.TBL"), "anew\r\n");
}

TEST(WindowsFiles, TheProgramDirectoryHoldsTheProgram) {
  const std::string dir = pc::ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(dir.back() == '\\' || dir.back() == '/') << dir;
  EXPECT_TRUE(pc::FileExists(dir + "test_windows.exe")) << dir;
  ASSERT_EQ(pc::InstalledDataDirectories().size(), 1u);
  EXPECT_EQ(pc::InstalledDataDirectories()[0], dir);
}

constexpr std::int64_t kMark = std::int64_t{1} << 40;

TEST(WindowsLocks, ALockHeldKeepsOthersOutUntilReleased) {
  testenv::TempDir dir;
  pc::FileLock first, second;
  ASSERT_EQ(first.Take("SESSION.TBL", 0, 0, 0), pc::kNoError);
  EXPECT_EQ(second.Take("SESSION.TBL", 0, 0, 100), pc::kPermissionDenied);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Take("session.tbl", 0, 0, 0), pc::kNoError);
}

TEST(WindowsLocks, MarksOfDifferentRecordsAreApart) {
  testenv::TempDir dir;
  pc::FileLock one, two, oneAgain;
  ASSERT_EQ(one.Take("VTJOURNL.LOG", kMark + 1, 1, 0), pc::kNoError);
  EXPECT_EQ(two.Take("VTJOURNL.LOG", kMark + 2, 1, 0), pc::kNoError);
  EXPECT_EQ(oneAgain.Take("VTJOURNL.LOG", kMark + 1, 1, 0), pc::kPermissionDenied);
}

// Another handle's try for bytes [offset, offset + length) of the file.
bool OthersCanLock(const wchar_t* file, std::uint64_t offset, std::uint64_t length) {
  const HANDLE other = ::CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const bool locked = ::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                   static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &at) != 0;
  ::CloseHandle(other);
  return locked;
}

TEST(WindowsLocks, AWholeFileLockLiesPastTheData) {
  // Windows keeps other handles out of locked bytes: a lock on the data
  // would keep its holder from the file it reads and writes through other
  // handles, so the lock to the file's end lies past any data and marks.
  testenv::TempDir dir;
  Write("SESSION.TBL", "0001");
  pc::FileLock lock;
  ASSERT_EQ(lock.Take("SESSION.TBL", 0, 0, 0), pc::kNoError);
  EXPECT_TRUE(OthersCanLock(L"SESSION.TBL", 0, kMark * 2));
  EXPECT_FALSE(OthersCanLock(L"SESSION.TBL", std::uint64_t{1} << 62, 1));
  pc::File data;
  ASSERT_EQ(data.Open("SESSION.TBL", pc::File::Mode::kRandom), pc::kNoError);
  ASSERT_EQ(data.WriteAt(0, "0002", 4), pc::kNoError);
  data.Close();
  EXPECT_EQ(Contents("SESSION.TBL"), "0002");
}

}  // namespace
