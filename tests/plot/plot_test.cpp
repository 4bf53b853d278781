// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/internal/machine.h"
#include "platform/keyboard.h"
#include "plotframe.h"
#include "support/testenv.h"

namespace {

// Writes a number the way BASIC's PRINT does, with a blank or minus sign before it and a blank
// after it: 5 becomes " 5 " and -3 becomes "-3 ". The smallest long long must not be passed, as it
// cannot be negated.
std::string Number(long long n) { return (n < 0 ? "-" + std::to_string(-n) : " " + std::to_string(n)) + " "; }

// The numbers simply follow each other, so between two of them stand two characters, either two
// blanks or a blank and a minus sign: 1 and -2 give " 1 -2 " and the line end.
std::string Line(const std::vector<long long>& fields) {
  std::string line;
  for (long long f : fields) line += Number(f);
  return line + "\r\n";
}

// A card session: one line per set with its deviation from 5 matches.
std::string CardSession(int session, const std::vector<int>& deviations) {
  std::string text;
  int total = 0, set = 0;
  for (int d : deviations) {
    total += d;
    // The fourth field is the running total: deviations 2, -2, 0, 3 give totals 2, 0, 0, 3.
    text += Line({session, ++set, d, total, 5, 25});
  }
  return text;
}

// A psychokinesis session of alternating HIGH and LOW trials.
std::string KinesisSession(int session, const std::vector<int>& sums) {
  std::string text;
  int high = 0, low = 0, trial = 0;
  for (int sum : sums) {
    // Taken before trial is counted up, so the odd trial numbers are HIGH and the even ones LOW.
    const bool isHigh = trial % 2 == 0;
    (isHigh ? high : low) += sum;
    // High and low trials have separate running totals, and each line carries the one of its own
    // target. Sums 5, -3, 7 give 5, -3, 12. The fifth field, 1 or -1, is the value that the filter
    // of DrawPlot selects.
    text += Line({session, ++trial, sum, isHigh ? high : low, isHigh ? 1 : -1, 21});
  }
  return text;
}

// A copy of the graphics screen taken while the plot stands, because DrawPlot has gone back to
// text mode by the time it returns. helpArmedDuringPlot starts as true, so the check for false
// fails if no copy was taken. Lit does no range check: x must be below 640 and the pixels must
// have been copied.
struct PlotRun {
  std::string frame;
  std::string row1, row2, row3, row24;
  std::vector<std::uint8_t> pixels;
  bool helpArmedDuringPlot = true;
  bool Lit(int x, int y) const { return pixels[static_cast<std::size_t>(y * 640 + x)] != 0; }
};

class Plot : public ::testing::Test {
 protected:
  void SetUp() override { h_ = std::make_unique<pc::Headless>(testenv::StartSession()); }
  // Runs DrawPlot on a file in dir_ and returns what was on the screen at its final key wait.
  // Every run also checks that the plot is drawn in the 640-pixel mode with the help key off, and
  // that the key is used up, text mode is back and the help key is armed again at the end. The
  // file must be written before the call, unless its absence is the case to be tested.
  PlotRun Run(const std::string& name, std::int32_t trials, std::int16_t scale, std::int16_t filter,
              const std::string& title) {
    PlotRun run;
    auto row = [](int r) {
      std::string text;
      for (int c = 0; c < 80; ++c) {
        // Rows count from 1 and have 80 cells each. A cell of 0 holds no character and is read as
        // a blank.
        std::uint8_t ch = pc::TheMachine().gfxText[static_cast<std::size_t>((r - 1) * 80 + c)];
        text += ch == 0 ? ' ' : static_cast<char>(ch);
      }
      // For a blank row the search gives npos, and adding 1 wraps it to 0, so the result is an
      // empty string.
      return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    pc::ArmHelpKey(true);
    // This step must be queued before the key, since the key is what makes DrawPlot leave the
    // graphics screen.
    h_->keys.Then([&] {
      run.frame = plotframe::FrameText();
      run.pixels = pc::TheMachine().pixels;
      run.row1 = row(1);
      run.row2 = row(2);
      run.row3 = row(3);
      run.row24 = row(24);
      run.helpArmedDuringPlot = pc::HelpKeyArmed();
      EXPECT_EQ(pc::CurrentScreenMode(), pc::ScreenMode::kCga640);
    });
    h_->keys.Type("q");
    DrawPlot(dir_ / name, trials, scale, filter, title);
    EXPECT_TRUE(h_->keys.ScriptDone());
    EXPECT_EQ(pc::CurrentScreenMode(), pc::ScreenMode::kText);
    EXPECT_TRUE(pc::HelpKeyArmed());
    EXPECT_FALSE(run.helpArmedDuringPlot);
    return run;
  }
  testenv::TempDir dir_;
  std::unique_ptr<pc::Headless> h_;
};

const std::string kPress = std::string(16, ' ') + "press any key to continue...";

TEST_F(Plot, FinishedCardSession) {
  testenv::WriteFile(dir_ / "CL000042.001", CardSession(42, {2, -2, 0, 3}));
  PlotRun run = Run("CL000042.001", 4, -50, 0, "Single Clairvoyance");
  // A scale of -50 is the lower edge of the plot, and the upper edge is its mirror image, 50.
  EXPECT_EQ(run.row1, " 50                Single Clairvoyance                Trial Scale: 0 - 4");
  EXPECT_EQ(run.row2, "");
  EXPECT_EQ(run.row3, "");
  EXPECT_EQ(run.row24, "-50" + kPress);
  plotframe::ExpectGolden("card_four_sets", run.frame);
}

// A filter keeps one of the two targets, so 10 trials make a scale of 5. High plots the sums 5, 7,
// -9, 11, 1 and low plots -3, -1, 3, -5, 1, and neither may be reported as incomplete.
TEST_F(Plot, KinesisSessionFilteredByTarget) {
  testenv::WriteFile(dir_ / "KN000007.003", KinesisSession(7, {5, -3, 7, -1, -9, 3, 11, -5, 1, 1}));
  PlotRun high = Run("KN000007.003", 10, -50, 1, "Single PK - High");
  EXPECT_EQ(high.row1, " 50                Single PK - High                   Trial Scale: 0 - 5");
  EXPECT_EQ(high.row2, "");
  plotframe::ExpectGolden("kinesis_high", high.frame);

  // Only the session is renewed. The data file stays in dir_ and is read again with the other
  // filter.
  SetUp();
  PlotRun low = Run("KN000007.003", 10, -50, -1, "Single PK - Low");
  EXPECT_EQ(low.row1, " 50                Single PK - Low                    Trial Scale: 0 - 5");
  EXPECT_EQ(low.row2, "");
  plotframe::ExpectGolden("kinesis_low", low.frame);
  EXPECT_NE(high.frame, low.frame);
}

// Halving a single trial as an integer would give a width of 0, so the scale must stay at 1.
TEST_F(Plot, FilteredSingleTrialHasWidthOne) {
  testenv::WriteFile(dir_ / "KN000008.003", KinesisSession(8, {9}));
  PlotRun run = Run("KN000008.003", 1, -10, 1, "Single PK - High");
  EXPECT_EQ(run.row1, " 10                Single PK - High                   Trial Scale: 0 - 1");
  EXPECT_EQ(run.row2, "");
  plotframe::ExpectGolden("kinesis_single_trial", run.frame);
}

TEST_F(Plot, CurveBeyondTheScaleIsCutOff) {
  // The totals are 9, 21, 36, 56, 52, 42. The line from 36 to 56 passes 50 after 0.7 of a set, and
  // the one from 52 to 42 after 0.2, hence 3.7 and 5.2.
  testenv::WriteFile(dir_ / "PC000010.004", CardSession(10, {9, 12, 15, 20, -4, -10}));
  PlotRun run = Run("PC000010.004", 6, -50, 0, "Single Precognition");
  EXPECT_EQ(run.row1, " 50                Single Precognition                Trial Scale: 0 - 6");
  EXPECT_EQ(run.row24, "-50" + kPress);
  // The curve leaves the area at x = 3.7 and comes back at x = 5.2: it
  // touches the top edge (pixel row 10) there, and nothing lies above it.
  auto lit = [&](int x, int y) { return run.Lit(x, y); };
  bool above = false, between = false, leaving = false, returning = false;
  for (int x = 21; x < 640; ++x) {
    above = above || lit(x, 8) || lit(x, 9);
    // At about 100 pixels a set from x = 20 on, the crossings lie near x = 390 and x = 540. The
    // windows below allow 5 pixels on either side, and this one takes the stretch between them,
    // where the top row must stay dark.
    if (x > 420 && x < 510) between = between || lit(x, 10);
    if (x >= 385 && x <= 395) leaving = leaving || lit(x, 10);
    if (x >= 535 && x <= 545) returning = returning || lit(x, 10);
  }
  EXPECT_FALSE(above);
  EXPECT_FALSE(between);
  EXPECT_TRUE(leaving);
  EXPECT_TRUE(returning);
  plotframe::ExpectGolden("clipped_at_top", run.frame);
}

// Both files lack points, but only the missing one gets the second note in row 3. An empty file
// was opened and merely holds no sets.
TEST_F(Plot, MissingAndEmptyFiles) {
  PlotRun missing = Run("CL000001.001", 4, -100, 0, "Single Clairvoyance");
  EXPECT_EQ(missing.row2, std::string(54, ' ') + "Point set incomplete");
  EXPECT_EQ(missing.row3, std::string(54, ' ') + "Data File Not Found");
  plotframe::ExpectGolden("missing_file", missing.frame);

  SetUp();
  testenv::WriteFile(dir_ / "CL000002.001", "");
  PlotRun empty = Run("CL000002.001", 4, -100, 0, "Single Clairvoyance");
  EXPECT_EQ(empty.row2, std::string(54, ' ') + "Point set incomplete");
  EXPECT_EQ(empty.row3, "");
  plotframe::ExpectGolden("empty_file", empty.frame);
}

TEST_F(Plot, SessionStoppedEarly) {
  testenv::WriteFile(dir_ / "TL000003.002", CardSession(3, {1, 1}));
  // Two sets are on file and five are asked for, so the plot is drawn as far as it goes and marked
  // as incomplete.
  PlotRun run = Run("TL000003.002", 5, -50, 0, "Single Telepathy");
  EXPECT_EQ(run.row2, std::string(54, ' ') + "Point set incomplete");
  EXPECT_EQ(run.row3, "");
}

// The accepted names have two letters, six digits, a dot and three more characters, which need not
// be digits. A refused name looks to the user like a missing file.
TEST_F(Plot, OnlyNamesOfTheSystemsFormAreOpened) {
  struct Case {
    const char* name;
    bool opened;
  } cases[] = {
      {"CL000042.001", true},  {"BL000042.tbl", true},  {"CL000042.00", false},  {"CL000042.0011", false},
      {"C1000042.001", false}, {"CL00004X.001", false}, {"CL000042_001", false}, {"notes.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The file exists under every name and holds all 4 sets, so a "not found" note can only come
    // from the check of the name.
    testenv::WriteFile(dir_ / c.name, CardSession(42, {1, 2, 3, 4}));
    PlotRun run = Run(c.name, 4, -50, 0, "Single Clairvoyance");
    EXPECT_EQ(run.row3.find("Data File Not Found") == std::string::npos, c.opened);
    EXPECT_EQ(run.row2.find("Point set incomplete") == std::string::npos, c.opened);
  }
  // A name that leads into another directory.
  SetUp();
  std::filesystem::create_directory(dir_ / "sub");
  testenv::WriteFile(dir_ / "sub/CL000042.001", CardSession(42, {1, 2, 3, 4}));
  // Only the last part of the path is held to the form, so a directory before it does no harm. In
  // the next run the last part is x, which is refused.
  PlotRun run = Run("sub/CL000042.001", 4, -50, 0, "x");
  EXPECT_EQ(run.row3, "");
  run = Run("sub\\..\\sub/x", 4, -50, 0, "x");
  EXPECT_NE(run.row3.find("Data File Not Found"), std::string::npos);
}

TEST_F(Plot, LinesAcrossReadPiecesAndOverlongLinesAreRead) {
  // The file is read in pieces of 64 KiB: the second line begins four
  // bytes before the first piece ends, so that each half alone is no line.
  std::string text = Line({1, 1, 0, 0, 5, 25});
  // Filler that is no trial line and must be skipped. The length subtracts the text so far and the
  // 2 bytes of the line end, so the next line starts at byte 65532.
  text += std::string(65532 - text.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(text.size(), 65532u);
  text += Line({1, 2, 0, 0, 5, 25});
  // Longer than a whole piece, yet its six numbers still count as set 3.
  text += " 1  3  0  0  5  25 " + std::string(100000, 'y') + "\r\n";  // its end is not looked at
  for (int set = 4; set <= 4000; ++set) text += Line({1, set, 0, 0, 5, 25});
  text += " 1  4001  0  0  5  25 ";  // no line end
  testenv::WriteFile(dir_ / "CL000001.001", text);
  PlotRun run = Run("CL000001.001", 4001, -50, 0, "Single Clairvoyance");
  EXPECT_EQ(run.row2, "");
  // Complete at 4001 but not at 4002 means that each set was counted exactly once, including the
  // last one without a line end.
  PlotRun more = Run("CL000001.001", 4002, -50, 0, "Single Clairvoyance");
  EXPECT_EQ(more.row2, std::string(54, ' ') + "Point set incomplete");
}

// For 0 or a negative count DrawPlot must return before it changes the screen mode or waits for a
// key. No key is scripted here, and the text printed before is still in place.
TEST_F(Plot, NoTrialsDrawsNothing) {
  testenv::WriteFile(dir_ / "CL000042.001", CardSession(42, {1}));
  pc::Locate(5, 5);
  pc::Print("text screen");
  for (std::int32_t trials : {0, -3}) {
    DrawPlot(dir_ / "CL000042.001", trials, -50, 0, "t");
    EXPECT_EQ(pc::CurrentScreenMode(), pc::ScreenMode::kText);
    EXPECT_EQ(pc::ScreenText(5, 5, 11), "text screen");
  }
  EXPECT_TRUE(h_->keys.ScriptDone());
}

// SIGTERM, SIGHUP or a closed terminal while a long trial file is drawn:
// the plot ends at the next piece read (the headless PC ends its input at
// a chosen check), without waiting for the key of the finished plot.
TEST_F(Plot, InputEndingWhileALongFileIsDrawnEndsTheProgram) {
  std::string text;
  for (int set = 1; set <= 12000; ++set) text += Line({1, set, set % 3 - 1, 0, 5, 25});
  // More than two pieces are needed, so that the second check falls while the file is still being
  // read.
  ASSERT_GT(text.size(), 2u * 65536);
  testenv::WriteFile(dir_ / "CL000001.001", text);
  h_->keys.EndInputAtCheck(2).Type("q");
  EXPECT_THROW(DrawPlot(dir_ / "CL000001.001", 12000, -50, 0, "Single Clairvoyance"), pc::InputClosed);
  // The q is still unread, which shows that the plot did not get as far as its final key wait.
  EXPECT_FALSE(h_->keys.ScriptDone());
  EXPECT_EQ(testenv::ReadFile(dir_ / "CL000001.001"), text);
}

}  // namespace
