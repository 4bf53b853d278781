// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "datafiles/datafiles.h"
#include "support/testenv.h"

using datafiles::AppendZonedNumber;
using datafiles::FindSetupProblem;
using datafiles::kSetupFileReadLimit;
using datafiles::ParseSetupText;
using datafiles::ReadSetupFile;
using datafiles::SetupFileText;
using datafiles::SetupLayout;
using datafiles::SetupProblem;
using datafiles::SetupValues;
using datafiles::WriteSetupFile;

namespace {

// Checks the setup values on their way to text, to a file and back, and the separate check for
// values that cannot be used. Sample builds the values, SetupFileText lays them out in one of two
// layouts, and ParseSetupText reads either one without being told which. WriteSetupFile and
// ReadSetupFile put the same text on disk and bring it back. Parsing reports text that is missing,
// not a number or too large for its type; FindSetupProblem then judges whether the values suit the
// program.
SetupValues Sample(std::string programPath, std::array<std::int16_t, 6> fg, std::array<std::int16_t, 6> bg) {
  SetupValues v;
  v.programPath = std::move(programPath);
  v.dataPath = "DATABASE/";
  v.flipsPerTrial = 501;
  v.fg = fg;
  v.bg = bg;
  v.recordRawData = "N";
  return v;
}

// Compares field by field, so that a failure shows which value went wrong.
void ExpectSame(const SetupValues& a, const SetupValues& b) {
  EXPECT_EQ(a.programPath, b.programPath);
  EXPECT_EQ(a.dataPath, b.dataPath);
  EXPECT_EQ(a.flipsPerTrial, b.flipsPerTrial);
  EXPECT_EQ(a.fg, b.fg);
  EXPECT_EQ(a.bg, b.bg);
  EXPECT_EQ(a.recordRawData, b.recordRawData);
}

TEST(ZonedNumbers, EachNumberStartsAPrintZone) {
  std::string line;
  // Zones are 14 columns wide. The filling is added when the next number starts, so the last one
  // has none: five zones of 14 and the three characters of " 0 " make 73.
  for (int n : {7, 14, 2, 14, 4, 0}) AppendZonedNumber(line, n);
  EXPECT_EQ(line.size(), 73u);
  for (std::size_t column : {1u, 15u, 29u, 43u, 57u, 71u}) EXPECT_EQ(line[column - 1], ' ') << column;
  EXPECT_EQ(line.substr(0, 18), " 7" + std::string(12, ' ') + " 14 ");
  EXPECT_EQ(line.substr(70), " 0 ");
}

TEST(ZonedNumbers, NegativeNumbersUseTheSignPosition) {
  std::string line;
  // The minus sign takes the place of the leading blank, so the digits stay in the same column and
  // the next zone still starts at column 15.
  AppendZonedNumber(line, -3);
  AppendZonedNumber(line, 12);
  EXPECT_EQ(line, "-3" + std::string(12, ' ') + " 12 ");
}

TEST(SetupText, InstallerLayoutIsExact) {
  // An empty program path still has its line, which is why the expected texts begin with a bare CR
  // LF.
  SetupValues v = Sample("", {7, 7, 7, 7, 7, 0}, {0, 0, 0, 0, 0, 0});
  const std::string gap(12, ' ');
  std::string zoned = " 7" + gap + " 7" + gap + " 7" + gap + " 7" + gap + " 7" + gap + " 0 ";
  std::string zeros = " 0" + gap + " 0" + gap + " 0" + gap + " 0" + gap + " 0" + gap + " 0 ";
  EXPECT_EQ(SetupFileText(v, SetupLayout::kPrintZones),
            "\r\nDATABASE/\r\n 501 \r\n" + zoned + "\r\n" + zeros + "\r\nN\r\n");
  // In the compact layout the numbers simply follow one another; the two blanks between them are
  // the closing blank of one and the sign position of the next.
  EXPECT_EQ(SetupFileText(v, SetupLayout::kCompact),
            "\r\nDATABASE/\r\n 501 \r\n 7  7  7  7  7  0 \r\n 0  0  0  0  0  0 \r\nN\r\n");
}

class SetupLayouts : public ::testing::TestWithParam<SetupValues> {};

TEST_P(SetupLayouts, BothLayoutsLoadTheSameValues) {
  for (SetupLayout layout : {SetupLayout::kPrintZones, SetupLayout::kCompact}) {
    const pc::Result<SetupValues> parsed = ParseSetupText(SetupFileText(GetParam(), layout));
    // The assertion has to come before the dereference, since a failed result holds no values to
    // compare.
    ASSERT_EQ(parsed.error(), pc::kNoError);
    const SetupValues& read = *parsed;
    ExpectSame(read, GetParam());
  }
}

// The paths cover an empty one and both kinds of slash. Colours such as 31 and -1 must come back
// unchanged, because parsing does not apply the limits of the setup screen.
INSTANTIATE_TEST_SUITE_P(Values, SetupLayouts,
                         ::testing::Values(Sample("", {7, 14, 2, 14, 4, 0}, {0, 1, 0, 0, 0, 0}),
                                           Sample("/opt/vesp/", {7, 7, 7, 7, 7, 0}, {0, 0, 0, 0, 0, 0}),
                                           Sample("C:\\VESP\\", {31, 15, -1, 0, 12, 3}, {7, 6, 5, 4, 3, 2})));

TEST(SetupText, OtherLayoutsWithTheValuesInOrderReadTheSame) {
  // Blanks before the path are dropped. Commas, blanks and line ends, with or without CR, all
  // separate numbers, so the six foreground colours may spread over three lines. The last value
  // needs no line end.
  const pc::Result<SetupValues> parsed =
      ParseSetupText("   /tmp/x/\r\nD\\\r\n501\r\n7,14\r\n2 14\n4 0\r\n0 1 0 0 0 0\nY");
  ASSERT_EQ(parsed.error(), pc::kNoError);
  const SetupValues& read = *parsed;
  ExpectSame(read, [] {
    SetupValues v = Sample("/tmp/x/", {7, 14, 2, 14, 4, 0}, {0, 1, 0, 0, 0, 0});
    v.dataPath = "D\\";
    v.recordRawData = "Y";
    return v;
  }());
}

struct BadSetup {
  const char* what;
  std::string text;
  pc::ErrorNumber error;
};

class BadSetupText : public ::testing::TestWithParam<BadSetup> {};

TEST_P(BadSetupText, GivesItsErrorNumber) {
  EXPECT_EQ(ParseSetupText(GetParam().text).error(), GetParam().error) << GetParam().what;
}

// A setup text that stops before the raw data answer. Its first line is an empty program path, so
// substr(2) removes that line's CR LF and lets a test put its own path in front.
const std::string kFiveLines = "\r\nD/\r\n 501 \r\n 7  14  2  14  4  0 \r\n 0  1  0  0  0  0 \r\n";

// The kind of failure depends on where reading stops. Five colours run out of text while the sixth
// is sought, so the input has ended. 40000 does not fit a 16-bit colour, and 99999999999 does not
// fit the 32-bit flip count. A comma ends the program path early, which moves the later items up
// by one and puts D/ where the flip count is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSetupText,
    ::testing::Values(BadSetup{"empty file", "", pc::kInputPastEnd},
                      BadSetup{"five lines", kFiveLines, pc::kInputPastEnd},
                      BadSetup{"five colours", "\r\nD/\r\n 501 \r\n 7 14 2 14 4\r\n", pc::kInputPastEnd},
                      BadSetup{"word for a number", "\r\nD/\r\nmany\r\n", pc::kTypeMismatch},
                      BadSetup{"flips too large", "\r\nD/\r\n 99999999999 \r\n", pc::kOverflow},
                      BadSetup{"colour too large", "\r\nD/\r\n 501 \r\n 40000 ", pc::kOverflow},
                      BadSetup{"flips beyond any number", "\r\nD/\r\n" + std::string(400, '9') + "\r\n", pc::kOverflow},
                      BadSetup{"comma in the program path", "C:\\A,B\\\r\nD/\r\n 501 \r\n", pc::kTypeMismatch}));

TEST(SetupText, LeadingDoubleQuoteIsAnOrdinaryCharacter) {
  const pc::Result<SetupValues> parsed = ParseSetupText("\"/tmp/q/\r\n" + kFiveLines.substr(2) + "N\r\n");
  ASSERT_EQ(parsed.error(), pc::kNoError);
  const SetupValues& read = *parsed;
  EXPECT_EQ(read.programPath, "\"/tmp/q/");
}

TEST(SetupText, FractionsRoundHalfToEven) {
  // Halves go to the even neighbour: 500.5 becomes 500, 1.5 becomes 2 and 2.5 becomes 2 as well.
  // The two blank lines are empty paths.
  const pc::Result<SetupValues> parsed = ParseSetupText("\r\n\r\n500.5\r\n 1.5 2.5 0 0 0 0\r\n 0 0 0 0 0 0\r\nN\r\n");
  ASSERT_EQ(parsed.error(), pc::kNoError);
  const SetupValues& read = *parsed;
  EXPECT_EQ(read.flipsPerTrial, 500);
  EXPECT_EQ(read.fg[0], 2);
  EXPECT_EQ(read.fg[1], 2);
}

TEST(SetupFile, WriteReplacesAndReadGivesTheValuesBack) {
  testenv::TempDir dir;
  // The old contents are longer than the new text, so any bytes left over from them would show in
  // the comparison below.
  testenv::WriteFile("VSPSETUP.TBL", std::string(500, 'x'));
  SetupValues v = Sample("", {7, 14, 2, 14, 4, 0}, {0, 1, 0, 0, 0, 0});
  ASSERT_EQ(WriteSetupFile("VSPSETUP.TBL", v, SetupLayout::kPrintZones), pc::kNoError);
  EXPECT_EQ(testenv::ReadFile("VSPSETUP.TBL"), SetupFileText(v, SetupLayout::kPrintZones));
  // The lower-case name must find the file written in capitals.
  const pc::Result<SetupValues> parsed = ReadSetupFile("vspsetup.tbl");
  ASSERT_EQ(parsed.error(), pc::kNoError);
  const SetupValues& read = *parsed;
  ExpectSame(read, v);
  // A missing file and a missing directory give different errors.
  EXPECT_EQ(ReadSetupFile("NONE.TBL").error(), pc::kFileNotFound);
  EXPECT_EQ(ReadSetupFile("NODIR/VSPSETUP.TBL").error(), pc::kPathNotFound);
}

// The values the setup screen accepts, and one case past each edge.
TEST(SetupProblems, ValuesOutsideWhatTheSetupScreenAccepts) {
  // Each case changes at most one field of usable values, so a reported problem can only come from
  // that change. The expected text is the label followed by the value as printed: numbers carry a
  // sign position and a closing blank, hence ": 500 " but ":-5 ". Flip counts must be odd, the
  // sixth colour of each set stops at 7 where the others tried may reach 15, and the raw data
  // answer must be a capital letter.
  const struct {
    const char* what;
    void (*change)(SetupValues&);
    const char* setting;  // "" when the values are usable
  } cases[] = {
      {"defaults", [](SetupValues&) {}, ""},
      {"1 flip", [](SetupValues& v) { v.flipsPerTrial = 1; }, ""},
      {"99999 flips", [](SetupValues& v) { v.flipsPerTrial = 99999; }, ""},
      {"even flips", [](SetupValues& v) { v.flipsPerTrial = 500; }, "Number of Flips per Trial (PK only): 500 "},
      {"no flips", [](SetupValues& v) { v.flipsPerTrial = 0; }, "Number of Flips per Trial (PK only): 0 "},
      {"negative flips", [](SetupValues& v) { v.flipsPerTrial = -5; }, "Number of Flips per Trial (PK only):-5 "},
      {"100001 flips", [](SetupValues& v) { v.flipsPerTrial = 100001; },
       "Number of Flips per Trial (PK only): 100001 "},
      {"largest flips", [](SetupValues& v) { v.flipsPerTrial = 2147483647; },
       "Number of Flips per Trial (PK only): 2147483647 "},
      {"colour 15", [](SetupValues& v) { v.fg[4] = 15; }, ""},
      {"colour 16", [](SetupValues& v) { v.fg[1] = 16; }, "Bold foreground colour: 16 "},
      {"colour -1", [](SetupValues& v) { v.bg[0] = -1; }, "Normal background colour:-1 "},
      {"graphic 7", [](SetupValues& v) { v.bg[5] = 7; }, ""},
      {"graphic 8", [](SetupValues& v) { v.fg[5] = 8; }, "Graphic foreground colour: 8 "},
      {"raw Y", [](SetupValues& v) { v.recordRawData = "Y"; }, ""},
      {"raw y", [](SetupValues& v) { v.recordRawData = "y"; }, "Record Raw Data? (Y/N): y"},
      {"raw empty", [](SetupValues& v) { v.recordRawData = ""; }, "Record Raw Data? (Y/N): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetupValues v = Sample("", {7, 14, 2, 14, 4, 0}, {0, 1, 0, 0, 0, 0});
    c.change(v);
    const std::optional<SetupProblem> problem = FindSetupProblem(v);
    // Checked apart from the text, because a problem with an empty setting would otherwise look
    // like no problem.
    EXPECT_EQ(problem.has_value(), std::string(c.setting) != "");
    EXPECT_EQ(problem ? problem->setting : "", c.setting);
  }
}

// A huge setup file is not read whole: only its beginning is looked at.
TEST(SetupFile, OnlyTheBeginningOfAHugeFileIsRead) {
  testenv::TempDir dir;
  const SetupValues v = Sample("", {7, 14, 2, 14, 4, 0}, {0, 1, 0, 0, 0, 0});
  testenv::WriteFile("VSPSETUP.TBL", SetupFileText(v, SetupLayout::kCompact));
  // Lengthening the file this way adds zero bytes after the text. Those that fall within the part
  // read must not disturb the values before them.
  ASSERT_EQ(truncate("VSPSETUP.TBL", 1LL << 40), 0);  // a terabyte, sparse
  const pc::Result<SetupValues> parsed = ReadSetupFile("VSPSETUP.TBL");
  ASSERT_EQ(parsed.error(), pc::kNoError);
  const SetupValues& read = *parsed;
  ExpectSame(read, v);
  // Values that only begin past the part read are missing.
  testenv::WriteFile("VSPSETUP.TBL", std::string(kSetupFileReadLimit, ' ') + SetupFileText(v, SetupLayout::kCompact));
  // The part read is nothing but blanks, so it ends in the same error as an empty file.
  EXPECT_EQ(ReadSetupFile("VSPSETUP.TBL").error(), pc::kInputPastEnd);
}

}  // namespace
