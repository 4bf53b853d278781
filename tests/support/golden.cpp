// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/golden.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/internal/font.h"
#include "platform/internal/frame_image.h"
#include "platform/internal/png.h"

namespace golden {

namespace {

// Compares the current screen, drawn as an image, with a stored PNG, or stores a new one when the
// environment asks for it. MatchesGolden returns an assertion result, so a failed comparison
// carries its own description into the test's output.
std::string GoldenPath(const std::string& name) {
  return std::string(VESP_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

bool UpdateRequested() {
  const char* flag = std::getenv("VESP_UPDATE_GOLDEN");
  // Exactly "1" switches to writing; an unset variable or a value such as "0" compares.
  return flag && std::strcmp(flag, "1") == 0;
}

std::string DescribeDifference(const pc::RgbImage& actual, const pc::RgbImage& expected) {
  std::ostringstream out;
  // Sizes come first, because the loop reads both images with the bounds of the actual one.
  if (actual.width != expected.width || actual.height != expected.height) {
    out << "size " << actual.width << "x" << actual.height << ", golden " << expected.width << "x" << expected.height;
    return out.str();
  }
  // Rows are scanned from the top, and the count is still 0 at the first difference, so the
  // position is stored once.
  int differing = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x)
      if (actual.At(x, y) != expected.At(x, y) && differing++ == 0) {
        firstX = x;
        firstY = y;
      }
  out << differing << " pixels differ, the first at (" << firstX << ", " << firstY << ")";
  return out.str();
}

}  // namespace

::testing::AssertionResult MatchesGolden(const std::string& name) {
  pc::RgbImage actual = pc::FrameImage(pc::TheMachine());
  if (UpdateRequested()) {
    // Nothing is compared in this mode; the new picture counts as correct.
    if (!pc::WritePngFile(GoldenPath(name), actual)) return ::testing::AssertionFailure() << "cannot write " << name;
    return ::testing::AssertionSuccess() << "golden " << name << " written";
  }
  pc::RgbImage expected;
  if (!pc::ReadPngFile(GoldenPath(name), expected))
    return ::testing::AssertionFailure() << "no golden image " << GoldenPath(name)
                                         << " (run with VESP_UPDATE_GOLDEN=1 to make it)";
  if (actual == expected) return ::testing::AssertionSuccess();
  pc::WritePngFile(name + ".actual.png", actual);
  return ::testing::AssertionFailure() << name << ": " << DescribeDifference(actual, expected) << "; see " << name
                                       << ".actual.png";
}

bool FontsInstalled() { return pc::TextFont().Loaded() && pc::GraphicsFont().Loaded(); }

}  // namespace golden
