// SPDX-License-Identifier: GPL-3.0-or-later
// The host's services on Windows: the machine and process, time stamps, a
// directory's names, regular files read whole, the system's generator.
#include "platform/host.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/testenv.h"

namespace {

TEST(WindowsHost, MachineAndProcess) {
  EXPECT_FALSE(pc::host::MachineName().empty());
  EXPECT_EQ(pc::host::ProcessId(), static_cast<long>(::GetCurrentProcessId()));
}

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SS", read as UTC.
long long Seconds(const std::string& stamp) {
  std::tm t{};
  t.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
  t.tm_mon = std::stoi(stamp.substr(5, 2)) - 1;
  t.tm_mday = std::stoi(stamp.substr(8, 2));
  t.tm_hour = std::stoi(stamp.substr(11, 2));
  t.tm_min = std::stoi(stamp.substr(14, 2));
  t.tm_sec = std::stoi(stamp.substr(17, 2));
  return static_cast<long long>(_mkgmtime(&t));
}

TEST(WindowsHost, TheLocalTimeStampIsUtcPlusItsOffset) {
  const std::regex local(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2})");
  const std::regex utc(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)");
  // Taken again when a second began between the two.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string l = pc::host::LocalTimestamp(), u = pc::host::UtcTimestamp();
    ASSERT_TRUE(std::regex_match(l, local)) << l;
    ASSERT_TRUE(std::regex_match(u, utc)) << u;
    const int sign = l[19] == '-' ? -1 : 1;
    const long long offset = sign * (std::stoll(l.substr(20, 2)) * 3600 + std::stoll(l.substr(23, 2)) * 60);
    if (Seconds(l) - offset == Seconds(u)) return;
  }
  ADD_FAILURE() << "the local time stamp is not the UTC one plus its offset";
}

TEST(WindowsHost, ADirectorysNamesAreItsEntriesInUtf8) {
  testenv::TempDir dir;
  testenv::WriteFile("PLAIN.TBL", "x");
  ASSERT_EQ(pc::MakeDirectory("Sub"), pc::kNoError);
  pc::File f;
  ASSERT_EQ(f.Open("caf\xC3\xA9.txt", pc::File::Mode::kCreate), pc::kNoError);
  f.Close();
  const std::vector<std::string> names = pc::host::DirectoryNames(dir.path());
  const std::set<std::string> found(names.begin(), names.end());
  EXPECT_EQ(found, (std::set<std::string>{".", "..", "PLAIN.TBL", "Sub", "caf\xC3\xA9.txt"}));
  EXPECT_TRUE(pc::host::DirectoryNames(dir / "MISSING").empty());
  EXPECT_EQ(pc::host::WhyUnreachable(dir / "PLAIN.TBL"), "");
  EXPECT_NE(pc::host::WhyUnreachable(dir / "MISSING"), "");
}

TEST(WindowsHost, RegularFilesAreReadWholeAndNothingElse) {
  testenv::TempDir dir;
  const std::string bytes = std::string("a\0b\r\n", 5) + std::string(100000, 'z');
  testenv::WriteFile("DATA.BIN", bytes);
  ASSERT_EQ(pc::MakeDirectory("SUB"), pc::kNoError);
  using Status = pc::host::FileContents::Status;
  const pc::host::FileContents read = pc::host::ReadRegularFile(dir / "DATA.BIN");
  EXPECT_EQ(read.status, Status::kRead);
  EXPECT_EQ(read.bytes, bytes);
  EXPECT_EQ(pc::host::ReadRegularFile(dir / "MISSING").status, Status::kMissing);
  EXPECT_EQ(pc::host::ReadRegularFile(dir / "NODIR/MISSING").status, Status::kMissing);
  EXPECT_EQ(pc::host::ReadRegularFile(dir / "SUB").status, Status::kNotRegular);
  EXPECT_EQ(pc::host::ReadRegularFile("NUL").status, Status::kNotRegular);
}

TEST(WindowsHost, TheUsersSettingsAreInAppDataUnlessXdgNamesAnAbsolutePlace) {
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = before ? before : "";
  // Copied: setting a variable may move the environment.
  ASSERT_NE(std::getenv("APPDATA"), nullptr);
  const std::string appData = std::getenv("APPDATA");
  ::_putenv_s("XDG_CONFIG_HOME", "D:\\settings");
  EXPECT_EQ(pc::host::UserConfigDirectory(), "D:\\settings/");
  ::_putenv_s("XDG_CONFIG_HOME", "relative\\settings");
  EXPECT_EQ(pc::host::UserConfigDirectory(), appData + "/");
  ::_putenv_s("XDG_CONFIG_HOME", "");
  EXPECT_EQ(pc::host::UserConfigDirectory(), appData + "/");
  ::_putenv_s("XDG_CONFIG_HOME", kept.c_str());
}

TEST(WindowsHost, TheSystemGeneratorFillsEveryByte) {
  // Past the one-megabyte pieces it is asked for at a time.
  std::vector<std::uint8_t> first((1 << 20) + 3, 0), second(first.size(), 0);
  const pc::TextResult<> filledFirst = pc::host::SystemRandomBytes(first.data(), first.size());
  ASSERT_TRUE(filledFirst) << filledFirst.error();
  const pc::TextResult<> filledSecond = pc::host::SystemRandomBytes(second.data(), second.size());
  ASSERT_TRUE(filledSecond) << filledSecond.error();
  EXPECT_NE(first, second);
  // Each end of the buffer filled: 64 zero bytes in a row are not to be seen.
  EXPECT_FALSE(std::all_of(first.end() - 64, first.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_FALSE(std::all_of(first.begin(), first.begin() + 64, [](std::uint8_t b) { return b == 0; }));
}

// The report's outputs and the station's private files follow no link, on
// the host's links unit_tests.sh lays out (see files_test.cpp): a link in
// an output's place is refused whatever it leads to, and nothing is
// written, emptied or made through one.
TEST(WindowsHost, OutputsAndPrivateFilesFollowNoLink) {
  const char* links = std::getenv("VESP_HOST_LINKS");
  if (links == nullptr) GTEST_SKIP() << "VESP_HOST_LINKS names no folder of links (unit_tests.sh makes one)";
  const std::string dir = std::string(links) + "/";
  const std::string real = testenv::ReadFile(dir + "DATA/REAL.TBL");
  for (const char* name : {"DATA/VTRECORD.TBL", "DATA/ALIAS.TBL", "DATA/DANGLING.TBL"}) {
    const auto refused = pc::host::OutputFile::Create(dir + name);
    EXPECT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), dir + name + ": is a symbolic link and is not written through");
  }
  pc::host::PrivateDirectory data;
  ASSERT_EQ(data.Open(dir + "DATA/", false), pc::kNoError);
  std::string contents;
  EXPECT_EQ(data.ReadFile("VTRECORD.TBL", 100, contents), pc::kPathFileAccessError);
  EXPECT_EQ(data.Append("VTRECORD.TBL", "more", 0600), pc::kPathFileAccessError);
  EXPECT_EQ(data.Append("DANGLING.TBL", "more", 0600), pc::kPathFileAccessError);
  EXPECT_EQ(testenv::ReadFile(dir + "OTHER/victim"), "precious");
  EXPECT_FALSE(std::filesystem::exists(dir + "OTHER/missing"));
  EXPECT_EQ(testenv::ReadFile(dir + "DATA/REAL.TBL"), real);

  // A plain file beside them is written.
  auto created = pc::host::OutputFile::Create(dir + "DATA/NEW.CSV");
  ASSERT_TRUE(created) << created.error();
  pc::host::OutputFile& out = **created;
  ASSERT_TRUE(out.Write("a,b\r\n", 5));
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(testenv::ReadFile(dir + "DATA/NEW.CSV"), "a,b\r\n");
  EXPECT_EQ(data.Append("JOURNAL.LOG", "one\n", 0600), pc::kNoError);
  EXPECT_EQ(data.Append("JOURNAL.LOG", "two\n", 0600), pc::kNoError);
  EXPECT_EQ(testenv::ReadFile(dir + "DATA/JOURNAL.LOG"), "one\ntwo\n");
}

}  // namespace
