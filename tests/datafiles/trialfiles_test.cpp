// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "datafiles/datafiles.h"
#include "support/testenv.h"

using datafiles::FormatTrialLine;
using datafiles::HelpIndexEntry;
using datafiles::HelpIndexRecord;
using datafiles::ParseHelpIndexRecord;
using datafiles::ParseTrialLine;
using datafiles::RawFileName;
using datafiles::SessionDigits;
using datafiles::TrialFileName;
using datafiles::TrialLine;

namespace {

// Checks the text forms around trial files: file names built from a code, a session number and an
// extension, the six-number trial line, and the binary record of the help index. Formatting and
// parsing are tried against fixed text and against each other, so a change to one side of a pair
// shows up here. A raw file's name is the trial file's name with its second letter replaced by R.
TEST(TrialFiles, NamesFromCodeSessionAndFileCode) {
  EXPECT_EQ(TrialFileName("CL", 42, "001"), "CL000042.001");
  EXPECT_EQ(TrialFileName("BL", 32000, "tbl"), "BL032000.tbl");
  EXPECT_EQ(TrialFileName("KN", 0, "201"), "KN000000.201");
  EXPECT_EQ(RawFileName("CL000042.001"), "CR000042.001");
  EXPECT_EQ(RawFileName("BL000001.tbl"), "BR000001.tbl");
  EXPECT_EQ(SessionDigits(7), "000007");
}

TEST(TrialFiles, LinesOfASessionOfThreeSets) {
  // Each number has a sign position before it and a blank after it, so a negative one follows the
  // previous number after one blank instead of two.
  EXPECT_EQ(FormatTrialLine(42, 1, 2, 2, 5, 25), " 42  1  2  2  5  25 \r\n");
  EXPECT_EQ(FormatTrialLine(42, 2, -2, 0, 5, 25), " 42  2 -2  0  5  25 \r\n");
  EXPECT_EQ(FormatTrialLine(42, 3, 0, 0, 5, 25), " 42  3  0  0  5  25 \r\n");
}

TEST(TrialFiles, ParseGivesBackWhatWasWritten) {
  const std::optional<TrialLine> parsed = ParseTrialLine(FormatTrialLine(-32768, 100, -501, 32767, -1, 99999));
  ASSERT_TRUE(parsed);
  const TrialLine& line = *parsed;
  // The numbers are held from index 1, in the order in which they were passed.
  EXPECT_EQ(line.f[1], -32768);
  EXPECT_EQ(line.f[2], 100);
  EXPECT_EQ(line.f[3], -501);
  EXPECT_EQ(line.f[4], 32767);
  EXPECT_EQ(line.f[5], -1);
  EXPECT_EQ(line.f[6], 99999);
}

struct LineCase {
  const char* text;
  bool ok;
};

class ParseLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLine, AcceptsOnlySixNumbersOf32Bits) {
  EXPECT_EQ(ParseTrialLine(GetParam().text).has_value(), GetParam().ok) << GetParam().text;
}

// Commas separate as well as blanks do, and numbers after the sixth are ignored. The limits are
// those of 32 bits: -2147483648 passes, 2147483648 does not.
INSTANTIATE_TEST_SUITE_P(Lines, ParseLine,
                         ::testing::Values(LineCase{"", false}, LineCase{" 42  1  2  2  5 ", false},
                                           LineCase{"42,1,2,2,5,25", true}, LineCase{"1 2 3 4 5 6 7 8", true},
                                           LineCase{" 1 2 x 4 5 6", false}, LineCase{"32768 1 40000 -40000 1 1", true},
                                           LineCase{"1 1 1 1 1 2147483648", false},
                                           LineCase{"1 1 1 1 1 -2147483648", true}));

TEST(HelpFiles, IndexRecordLayout) {
  std::string record = HelpIndexRecord("MAIN MENU", 1, 17);
  ASSERT_EQ(record.size(), 28u);
  EXPECT_EQ(record.substr(0, 20), "MAIN MENU           ");
  // After 20 bytes of key come two 4-byte numbers, low byte first: 17 is 0x11 followed by three
  // zeros.
  EXPECT_EQ(record.substr(20), std::string("\x01\0\0\0\x11\0\0\0", 8));
  HelpIndexEntry entry = ParseHelpIndexRecord(record);
  // The key comes back with its filling, so a comparison must allow for the blanks.
  EXPECT_EQ(entry.key, "MAIN MENU           ");
  EXPECT_EQ(entry.first, 1);
  EXPECT_EQ(entry.last, 17);
}

}  // namespace
