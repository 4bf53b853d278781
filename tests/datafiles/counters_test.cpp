// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "datafiles/datafiles.h"
#include "platform/files.h"
#include "support/testenv.h"

using datafiles::InitialiseCounters;
using datafiles::NextSessionNumber;
using datafiles::NextSubjectCode;
using datafiles::PutInt16;
using datafiles::ReadCounter;
using datafiles::TrialFileName;

namespace {

// A SESSION.TBL with the given counters in their records.
void WriteCounters(std::int16_t lastSession, std::int16_t addCount) {
  std::string bytes(256, '\0');
  PutInt16(bytes, 0, lastSession);
  PutInt16(bytes, 128, addCount);
  testenv::WriteFile("SESSION.TBL", bytes);
}

std::int16_t Counter(int k) {
  const pc::Result<std::int16_t> value = ReadCounter("", k);
  EXPECT_EQ(value.error(), pc::kNoError);
  return value.value_or(-1);
}

TEST(Counters, InitialiseWritesTwoZeroRecordsWithoutTruncating) {
  testenv::TempDir dir;
  ASSERT_EQ(InitialiseCounters(""), pc::kNoError);
  EXPECT_EQ(testenv::ReadFile("SESSION.TBL"), std::string(256, '\0'));
  testenv::WriteFile("SESSION.TBL", std::string(300, '\x07'));
  ASSERT_EQ(InitialiseCounters(""), pc::kNoError);
  EXPECT_EQ(testenv::ReadFile("SESSION.TBL"), std::string(256, '\0') + std::string(44, '\x07'));
}

// Another station holds the counter file for its update: a new
// installation's counters wait for it, and are not written without it.
TEST(Counters, InitialiseWritesNothingWhileAnotherHoldsTheCounterLock) {
  testenv::TempDir dir;
  WriteCounters(41, 7);
  pc::FileLock other;
  ASSERT_EQ(other.Take("SESSION.TBL", 0, 0, 0), pc::kNoError);
  EXPECT_EQ(InitialiseCounters(""), pc::kPermissionDenied);
  EXPECT_EQ(Counter(1), 41);
  EXPECT_EQ(Counter(2), 7);
  other.Release();
  ASSERT_EQ(InitialiseCounters(""), pc::kNoError);
  EXPECT_EQ(Counter(1), 0);
}

TEST(Counters, MissingOrShortFileReadsAsZero) {
  testenv::TempDir dir;
  EXPECT_EQ(Counter(1), 0);
  EXPECT_EQ(Counter(2), 0);
  EXPECT_FALSE(pc::FileExists("SESSION.TBL"));
  testenv::WriteFile("SESSION.TBL", std::string("\x05\x00", 2));
  EXPECT_EQ(Counter(1), 5);
  EXPECT_EQ(Counter(2), 0);
}

struct SessionCase {
  std::int16_t stored, next;
};

class NextSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(NextSession, AddsOneAndWrapsAfter32000) {
  testenv::TempDir dir;
  WriteCounters(GetParam().stored, 77);
  const pc::Result<std::int16_t> number = NextSessionNumber("");
  ASSERT_EQ(number.error(), pc::kNoError);
  EXPECT_EQ(*number, GetParam().next);
  EXPECT_EQ(Counter(1), GetParam().next);
  EXPECT_EQ(Counter(2), 77);
}

INSTANTIATE_TEST_SUITE_P(Values, NextSession,
                         ::testing::Values(SessionCase{0, 1}, SessionCase{41, 42}, SessionCase{31999, 32000},
                                           SessionCase{32000, 0}, SessionCase{32767, 0}));

// A damaged counter file: a negative counter counts as 0, so the session
// number and the file names stay in 1 to 32000 and 0.
INSTANTIATE_TEST_SUITE_P(Damaged, NextSession,
                         ::testing::Values(SessionCase{-1, 1}, SessionCase{-300, 1}, SessionCase{-32768, 1}));

TEST(NextSession, DamagedCounterNeverNamesANegativeSession) {
  testenv::TempDir dir;
  WriteCounters(-7, 0);
  const pc::Result<std::int16_t> number = NextSessionNumber("");
  ASSERT_EQ(number.error(), pc::kNoError);
  EXPECT_EQ(TrialFileName("CL", *number, "001"), "CL000001.001");
}

TEST(NextSession, FreshFileStartsAtOneAndKeepsTheOtherCounter) {
  testenv::TempDir dir;
  EXPECT_EQ(NextSessionNumber("").value_or(-1), 1);
  EXPECT_EQ(testenv::ReadFile("SESSION.TBL"), std::string("\x01", 1) + std::string(127, '\0'));
  EXPECT_EQ(NextSessionNumber("").value_or(-1), 2);
}

TEST(NextSession, MissingProgramDirectoryIsReported) {
  testenv::TempDir dir;
  EXPECT_EQ(NextSessionNumber("NODIR/").error(), pc::kPathNotFound);
}

struct CodeCase {
  std::int16_t stored;
  std::vector<std::string> inUse;
  bool refused;
  std::string code;
  std::int16_t after;
};

class NextCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(NextCode, HandsOutCodesUpTo201) {
  testenv::TempDir dir;
  WriteCounters(9, GetParam().stored);
  const pc::Result<std::optional<std::string>> code = NextSubjectCode("", GetParam().inUse);
  ASSERT_EQ(code.error(), pc::kNoError);
  EXPECT_EQ(!code->has_value(), GetParam().refused);
  EXPECT_EQ(code->value_or("unchanged"), GetParam().code);
  EXPECT_EQ(Counter(2), GetParam().after);
  EXPECT_EQ(Counter(1), 9);
}

std::vector<std::string> Codes(int from, int to) {
  std::vector<std::string> codes;
  for (int n = from; n <= to; ++n) {
    std::string text = "00" + std::to_string(n);
    codes.push_back(text.substr(text.size() - 3));
  }
  return codes;
}

INSTANTIATE_TEST_SUITE_P(Values, NextCode,
                         ::testing::Values(CodeCase{0, {}, false, "001", 1}, CodeCase{11, {}, false, "012", 12},
                                           CodeCase{149, {}, false, "150", 150}, CodeCase{200, {}, false, "201", 201},
                                           CodeCase{201, {}, true, "unchanged", 201},
                                           CodeCase{5000, {}, true, "unchanged", 5000},
                                           // The counter set back by a new installation moves past the codes in use.
                                           CodeCase{0, Codes(1, 5), false, "006", 6},
                                           CodeCase{3, {"004", "007"}, false, "005", 5},
                                           CodeCase{197, Codes(198, 201), true, "unchanged", 197}));

// A negative add counter counts as 0: codes start again at 001, past the
// codes in use, and never come from the counter's digits (-999 is not 998).
INSTANTIATE_TEST_SUITE_P(Damaged, NextCode,
                         ::testing::Values(CodeCase{-1, {}, false, "001", 1}, CodeCase{-999, {}, false, "001", 1},
                                           CodeCase{-32768, Codes(1, 3), false, "004", 4}));

TEST(NextCode, TwoHundredAndOneAdditionsFromAFreshFile) {
  testenv::TempDir dir;
  std::string code;
  for (int n = 1; n <= 201; ++n) {
    const pc::Result<std::optional<std::string>> next = NextSubjectCode("", {});
    ASSERT_EQ(next.error(), pc::kNoError);
    ASSERT_TRUE(next->has_value()) << n;
    code = **next;
  }
  EXPECT_EQ(code, "201");
  const pc::Result<std::optional<std::string>> refused = NextSubjectCode("", {});
  ASSERT_EQ(refused.error(), pc::kNoError);
  EXPECT_FALSE(refused->has_value());
  EXPECT_EQ(Counter(2), 201);
}

}  // namespace
