// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotframe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/internal/machine.h"
#include "support/testenv.h"

namespace plotframe {

namespace {

// Turns the graphics screen of the one shared machine into text and compares it with a stored
// golden copy. FrameText joins the character rows with the pixel runs. HoldsCharacter maps a pixel
// to its 8 x 8 cell, so pixel (17, 9) looks at cell 1 * kCols + 2, and PixelRuns uses it to skip
// cells with text. ExpectGolden then shows only the first line that differs.
bool HoldsCharacter(const pc::Machine& m, int x, int y) {
  return m.gfxText[static_cast<std::size_t>((y / 8) * pc::kCols + x / 8)] != 0;
}

std::string TextRows(const pc::Machine& m) {
  std::string out = "text\n";
  for (int r = 0; r < pc::kRows; ++r) {
    std::string row;
    for (int c = 0; c < pc::kCols; ++c) {
      std::uint8_t ch = m.gfxText[static_cast<std::size_t>(r * pc::kCols + c)];
      row += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    // On a blank row the search gives npos, and npos + 1 is 0, so the whole row goes.
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  return out;
}

std::string PixelRuns(const pc::Machine& m) {
  std::string out = "pixels\n";
  const int width = m.gfxWidth;
  for (int y = 0; y < 200; ++y) {
    std::string runs;
    int x = 0;
    while (x < width) {
      auto lit = [&](int px) {
        return m.pixels[static_cast<std::size_t>(y * width + px)] != 0 && !HoldsCharacter(m, px, y);
      };
      if (!lit(x)) {
        ++x;
        continue;
      }
      int start = x;
      while (x < width && lit(x)) ++x;
      runs += " " + std::to_string(start);
      // x stands one past the run: pixels 5 to 9 give "5-9", a lone pixel 5 just "5".
      if (x - 1 > start) runs += "-" + std::to_string(x - 1);
    }
    if (!runs.empty()) out += std::to_string(y) + ":" + runs + "\n";
  }
  return out;
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    bool he = static_cast<bool>(std::getline(e, le)), ha = static_cast<bool>(std::getline(a, la));
    if (!he && !ha) return "";
    // The flags tell a missing line from an empty one, which may hold the same text.
    if (le != la || he != ha)
      return "line " + std::to_string(line) + ": expected [" + (he ? le : "<end>") + "] got [" + (ha ? la : "<end>") +
             "]";
  }
}

}  // namespace

std::string FrameText() {
  const pc::Machine& m = pc::TheMachine();
  return TextRows(m) + PixelRuns(m);
}

void ExpectGolden(const std::string& name, const std::string& frame) {
  const std::string path = std::string(VESP_SOURCE_DIR) + "/tests/plot/golden/" + name + ".txt";
  if (std::getenv("VESP_UPDATE_GOLDEN")) testenv::WriteFile(path, frame);
  const std::string golden = testenv::ReadFile(path);
  ASSERT_FALSE(golden.empty()) << "no golden frame " << path;
  EXPECT_EQ(FirstDifference(golden, frame), "") << name;
}

}  // namespace plotframe
