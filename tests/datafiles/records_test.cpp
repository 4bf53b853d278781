// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "datafiles/datafiles.h"
#include "support/testenv.h"

using datafiles::GetInt16;
using datafiles::GetInt32;
using datafiles::GetText;
using datafiles::PutInt16;
using datafiles::PutInt32;
using datafiles::PutText;
using datafiles::RecordCount;
using datafiles::RecordFile;

namespace {

// Checks fixed-length records at three levels: the record count worked out from a file length,
// reading and writing whole records through RecordFile, and the text and number fields inside one
// record. Records are numbered from 1, while field positions in a record string count from 0.
// Reads past the end of a file give zero bytes, not an error.
struct CountCase {
  std::int64_t length;
  int recordLength;
  std::int32_t count;
};

class RecordCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(RecordCountTest, RoundsTheQuotientHalfToEven) {
  EXPECT_EQ(RecordCount(GetParam().length, GetParam().recordLength), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordCountTest,
                         ::testing::Values(CountCase{0, 28, 0}, CountCase{13, 28, 0}, CountCase{14, 28, 0},
                                           CountCase{15, 28, 1}, CountCase{84, 28, 3}, CountCase{97, 28, 3},
                                           CountCase{98, 28, 4}, CountCase{126, 28, 4}, CountCase{200, 85, 2},
                                           CountCase{210, 85, 2}, CountCase{215, 85, 3},
                                           CountCase{202 * 5 + 101, 202, 6}));

TEST(RecordFile, OpenCreatesTheFileAndReadsPastTheEndAsZeros) {
  testenv::TempDir dir;
  RecordFile file;
  ASSERT_EQ(file.Open("T.TBL", 10), pc::kNoError);
  EXPECT_TRUE(pc::FileExists("T.TBL"));
  EXPECT_EQ(file.Count(), 0);
  // Writing record 2 of an empty file makes it 20 bytes long: record 1 is filled with zeros, and
  // the short text is filled up to 10 bytes.
  ASSERT_EQ(file.Write(2, "abc"), pc::kNoError);
  EXPECT_EQ(file.Length(), 20);
  EXPECT_EQ(file.Count(), 2);
  // The fallback "failed" keeps an error apart from a record of zeros.
  EXPECT_EQ(file.Read(1).value_or("failed"), std::string(10, '\0'));
  EXPECT_EQ(file.Read(2).value_or("failed"), std::string("abc") + std::string(7, '\0'));
  EXPECT_EQ(file.Read(9).value_or("failed"), std::string(10, '\0'));
  EXPECT_EQ(file.Read(0).error(), pc::kBadRecordNumber);
}

TEST(RecordFile, OpenNeverTruncatesAndWritesInPlace) {
  testenv::TempDir dir;
  testenv::WriteFile("T.TBL", "0123456789ABCDEFGHIJ");
  RecordFile file;
  ASSERT_EQ(file.Open("t.tbl", 10), pc::kNoError);
  // The 13 characters are cut to the record length of 10, so record 2 keeps its bytes.
  ASSERT_EQ(file.Write(1, "xyz0123456789"), pc::kNoError);
  file.Close();
  EXPECT_EQ(testenv::ReadFile("T.TBL"), "xyz0123456ABCDEFGHIJ");
}

TEST(RecordFile, MissingDirectoryIsPathNotFound) {
  testenv::TempDir dir;
  RecordFile file;
  EXPECT_EQ(file.Open("NODIR\\T.TBL", 10), pc::kPathNotFound);
}

TEST(RecordFields, TextIsCutAndBlankFilled) {
  std::string record(12, '\0');
  PutText(record, 2, 5, "ABCDEFG");
  PutText(record, 7, 4, "xy");
  EXPECT_EQ(record, std::string(2, '\0') + "ABCDExy  " + std::string(1, '\0'));
  EXPECT_EQ(GetText(record, 2, 5), "ABCDE");
  EXPECT_EQ(GetText(record, 7, 4), "xy  ");
  // Bytes 10 and 11 are the last of the record, a blank and a zero byte; the two positions beyond
  // them read as blanks.
  EXPECT_EQ(GetText(record, 10, 4), " " + std::string(1, '\0') + "  ");
  EXPECT_EQ(GetText(record, 40, 3), "   ");
}

TEST(RecordFields, NumbersAreLittleEndianAndSigned) {
  std::string record;
  PutInt16(record, 1, -2);
  // Putting a number past the end lengthens the record: byte 0 becomes zero and the value takes
  // bytes 1 and 2.
  PutInt32(record, 3, 0x01020304);
  EXPECT_EQ(record, std::string("\0\xFE\xFF\x04\x03\x02\x01", 7));
  EXPECT_EQ(GetInt16(record, 1), -2);
  EXPECT_EQ(GetInt32(record, 3), 0x01020304);
  EXPECT_EQ(GetInt32(record, 5), 0x0102);  // bytes past the end read as zero
}

}  // namespace
