// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests of both hosts show and how they judge it: the
// screens drawn into the emulated PC, and a window's picture against the
// headless frame image.
#pragma once

#include <gtest/gtest.h>

#include "platform/internal/frame_image.h"
#include "platform/internal/machine.h"

namespace testenv {

// The main menu as the program draws it, taken from a headless run.
pc::Machine MainMenuScreen();
// The card screen of the headless golden image (tests/golden/card_screen.png).
void DrawCardScreen();
// A line and a box on the high-resolution screen, with a line of text.
void DrawPlotFrame();
// A text screen with a grid of one-pixel lines in it: the box-drawing
// characters of a window frame.
void DrawTextScreen();

// The window's picture is width x height, each pixel the frame's pixel
// under its centre.
::testing::AssertionResult ShowsFrameAt(const pc::RgbImage& shown, const pc::RgbImage& frame, int width, int height);

}  // namespace testenv
