// SPDX-License-Identifier: GPL-3.0-or-later
// Comparing the screen with a golden PNG image of tests/golden/.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace golden {

// Compares the frame image of the current screen with tests/golden/<name>.png
// pixel by pixel. With VESP_UPDATE_GOLDEN=1 in the environment the golden
// file is written instead. On a mismatch the actual picture is left as
// <name>.actual.png in the working directory.
::testing::AssertionResult MatchesGolden(const std::string& name);

// True when the console fonts are installed (text goldens need them).
bool FontsInstalled();

}  // namespace golden
