// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include "platform/internal/fill.h"
#include "support/testenv.h"

namespace {

using pc::host::FileContents;

// The system's reason is given only where a system call failed. A pipe or directory that can be
// opened is reported by its status alone, with an empty reason. A path that runs through a regular
// file is unreadable and not missing, so callers can tell a wrong path from an absent file.
TEST(ReadRegularFile, ReadsRegularFilesAndNamesWhatElseItFinds) {
  testenv::TempDir dir;
  // The explicit length keeps the zero byte in the string. The byte 0x1A, the DOS end-of-file
  // mark, must come back as ordinary data.
  testenv::WriteFile(dir / "TABLE.TBL", std::string("\x01\x00\x1a tail", 7));
  testenv::WriteFile(dir / "EMPTY.TBL", "");
  ASSERT_EQ(::mkdir((dir / "SUB").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0644), 0);
  struct Case {
    std::string path;
    FileContents::Status status;
    std::string bytes;
    std::string why;
  } cases[] = {
      {dir / "TABLE.TBL", FileContents::Status::kRead, std::string("\x01\x00\x1a tail", 7), ""},
      {dir / "EMPTY.TBL", FileContents::Status::kRead, "", ""},
      {dir / "MISSING.TBL", FileContents::Status::kMissing, "", "No such file or directory"},
      // Opened without waiting for a writer, and refused.
      {dir / "PIPE", FileContents::Status::kNotRegular, "", ""},
      {dir / "SUB", FileContents::Status::kNotRegular, "", ""},
      {dir / "TABLE.TBL/X", FileContents::Status::kUnreadable, "", "Not a directory"},
  };
  for (const Case& c : cases) {
    const FileContents read = pc::host::ReadRegularFile(c.path);
    EXPECT_EQ(read.status, c.status) << c.path;
    EXPECT_EQ(read.bytes, c.bytes) << c.path;
    EXPECT_EQ(read.why, c.why) << c.path;
  }
}

TEST(ReadRegularFile, ReadsAFileLongerThanOneReadGives) {
  testenv::TempDir dir;
  std::string big(1 << 20, '\0');
  // The pattern repeats every 251 bytes, a prime, so a piece of a power-of-two size that was lost,
  // doubled or put in the wrong place would not match.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  testenv::WriteFile(dir / "BIG", big);
  EXPECT_EQ(pc::host::ReadRegularFile(dir / "BIG").bytes, big);
}

TEST(DirectoryNames, ListsEveryEntryAndNothingForAMissingDirectory) {
  testenv::TempDir dir;
  testenv::WriteFile(dir / "VTRECORD.TBL", "");
  testenv::WriteFile(dir / "vtsubjct.tbl", "");
  std::vector<std::string> names = pc::host::DirectoryNames(dir.path());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "VTRECORD.TBL", "vtsubjct.tbl"}));
  // An existing directory gives at least "." and "..", so an empty list means that it could not be
  // read, and WhyUnreachable tells the reason.
  EXPECT_TRUE(pc::host::DirectoryNames(dir / "NONE").empty());
  EXPECT_EQ(pc::host::WhyUnreachable(dir.path()), "");
  EXPECT_EQ(pc::host::WhyUnreachable(dir / "NONE"), "No such file or directory");
}

TEST(Timestamps, HaveTheirLayouts) {
  // 2026-12-24T04:05:06+01:00 and 2026-12-24T03:05:06Z.
  const std::string local = pc::host::LocalTimestamp();
  const std::string utc = pc::host::UtcTimestamp();
  // The sizes are asserted first because the checks below index into the strings.
  ASSERT_EQ(local.size(), 25u) << local;
  ASSERT_EQ(utc.size(), 20u) << utc;
  for (std::size_t i : {4u, 7u}) EXPECT_EQ(local[i], '-') << local;
  EXPECT_EQ(local[10], 'T');
  EXPECT_TRUE(local[19] == '+' || local[19] == '-') << local;
  EXPECT_EQ(local[22], ':') << local;
  EXPECT_EQ(utc.back(), 'Z');
  // Only the century is compared: around midnight on New Year's Eve the local time and UTC can
  // differ in day, month and year.
  EXPECT_EQ(utc.substr(0, 2), local.substr(0, 2));
}

TEST(Process, NamesItsMachineAndProcess) {
  char name[256] = {};
  // One byte less than the buffer is offered, so the name stays terminated even if it is cut.
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(pc::host::MachineName(), name);
  EXPECT_EQ(pc::host::ProcessId(), static_cast<long>(::getpid()));
}

// A host call as a script of answers: a count of bytes given (each the
// next value of a counter), or -1 with an errno.
struct Answer {
  ssize_t given;
  int err;
};

// FillByReads returns 0 when the buffer is full, or else the errno of the call that failed. EINTR
// is not a failure and leads to another call, and a request for 0 bytes makes no call at all.
TEST(FillByReads, CallsAgainAfterShortAndInterruptedCalls) {
  struct Case {
    const char* what;
    std::vector<Answer> answers;
    std::size_t n;
    int result;
    std::size_t calls;
  } cases[] = {
      {"one call fills it", {{8, 0}}, 8, 0, 1},
      {"short calls", {{3, 0}, {1, 0}, {4, 0}}, 8, 0, 3},
      {"interrupted before any byte", {{-1, EINTR}, {-1, EINTR}, {8, 0}}, 8, 0, 3},
      {"short, interrupted, the rest", {{5, 0}, {-1, EINTR}, {3, 0}}, 8, 0, 3},
      {"a failure ends it", {{2, 0}, {-1, EIO}}, 8, EIO, 2},
      {"nothing asked, nothing called", {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes(c.n, 0);
    std::size_t calls = 0;
    std::uint8_t next = 1;
    const int result = pc::host::FillByReads(bytes.data(), c.n, [&](std::uint8_t* at, std::size_t count) -> ssize_t {
      // at() throws when there are more calls than scripted answers, so a loop that does not stop
      // ends the test.
      const Answer a = c.answers.at(calls++);
      if (a.given < 0) {
        errno = a.err;
        return -1;
      }
      // Each call may ask only for the bytes still open: with answers of 3, 1 and 4 the counts are
      // 8, 5 and 4.
      EXPECT_LE(static_cast<std::size_t>(a.given), count) << c.what;
      // The counter runs on across calls, so byte k holds k + 1 only if every call writes exactly
      // where the last one stopped.
      for (ssize_t k = 0; k < a.given; ++k) at[k] = next++;
      return a.given;
    });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    // After a failure the buffer is only partly filled, and its contents are not checked.
    if (c.result != 0) continue;
    for (std::size_t k = 0; k < c.n; ++k) EXPECT_EQ(bytes[k], k + 1) << c.what << ", byte " << k;
  }
}

// A signal handler installed without SA_RESTART, so that the calls it
// interrupts return EINTR, and an interval timer sending it.
class Interrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    // An empty handler is needed rather than SIG_IGN, because an ignored signal interrupts
    // nothing.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGALRM, &action, &saved_), 0);
  }
  // The timer stops before the old action returns. In the other order a late SIGALRM could meet
  // the default action, which ends the process.
  void TearDown() override {
    Every(0);
    ::sigaction(SIGALRM, &saved_, nullptr);
  }
  // The first signal comes after the given time and then one each interval. 0 stops the timer, and
  // the value must stay below 1000000, the limit of tv_usec.
  static void Every(int microseconds) {
    itimerval timer{};
    timer.it_interval.tv_usec = microseconds;
    timer.it_value.tv_usec = microseconds;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
  }

 private:
  struct sigaction saved_ {};
};

TEST_F(Interrupted, SystemRandomBytesFillsTheWholeBufferThroughSignals) {
  // Large requests are cut short or interrupted while signals arrive; every
  // byte is still filled. 64 MiB drawn as zeros in one place would be a
  // 2^-2048 chance for a run of 256 zero bytes.
  std::vector<std::uint8_t> bytes(64u << 20, 0);
  Every(50);
  const pc::TextResult<> filled = pc::host::SystemRandomBytes(bytes.data(), bytes.size());
  ASSERT_TRUE(filled) << filled.error();
  Every(0);
  for (std::size_t at = 0; at + 256 <= bytes.size(); at += 256)
    ASSERT_TRUE(std::any_of(bytes.begin() + at, bytes.begin() + at + 256, [](std::uint8_t b) { return b != 0; }))
        << "no byte drawn at " << at;
}

TEST_F(Interrupted, ADeviceWaitGoesOnThroughSignals) {
  testenv::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "DEVICE").c_str(), 0644), 0);
  // The pipe has no writer yet, so Open must not wait for one. It has to come before the O_WRONLY
  // open below, which would block without a reader.
  auto opened = pc::host::DeviceStream::Open(dir / "DEVICE");
  ASSERT_TRUE(opened) << opened.error();
  const std::unique_ptr<pc::host::DeviceStream>& stream = *opened;
  std::string why;
  const int writer = ::open((dir / "DEVICE").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // The bytes come after many signals have broken into the wait.
  Every(1000);
  // With a signal each millisecond, about 200 arrive before the write.
  std::thread late([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::write(writer, "\x5a\xa5", 2), 2);
  });
  std::array<std::uint8_t, 8> bytes{};
  std::size_t got = 0;
  // Read returns with what has arrived, 2 bytes here, and does not wait until all 8 are there.
  const auto result = stream->Read(bytes.data(), bytes.size(), 5000, got, why);
  // Joined before the checks, since an ASSERT that returned with the thread still joinable would
  // end the program.
  late.join();
  Every(0);
  EXPECT_EQ(result, pc::host::DeviceStream::Got::kBytes) << why;
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(bytes[0], 0x5a);
  EXPECT_EQ(bytes[1], 0xa5);
  ::close(writer);
  // With the only writer closed, the pipe reports its end at once, which is told apart from bytes.
  EXPECT_EQ(stream->Read(bytes.data(), bytes.size(), 5000, got, why), pc::host::DeviceStream::Got::kEnded);
}

}  // namespace
