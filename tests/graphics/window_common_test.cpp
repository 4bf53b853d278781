// SPDX-License-Identifier: GPL-3.0-or-later
// What the SDL window on Linux and the GDI window on Windows share: the
// first window's size, the picture's place and blink, and the PC keys of
// the keys that give no text (host-neutral and by Windows virtual-key
// code). The PC key texts are written out as the PC's BIOS gives them (0
// and the scan code), the colours as the CGA's.
#include "platform/internal/backends/window_common.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/internal/font.h"
#include "platform/internal/machine.h"

namespace {

using pc::PictureSize;
using pc::WindowKey;

struct FirstSizeCase {
  int usableWidth, usableHeight;
  PictureSize expected;
};

class FirstWindowSize : public ::testing::TestWithParam<FirstSizeCase> {};

TEST_P(FirstWindowSize, LargestWholeMultipleThatFits) {
  const FirstSizeCase& c = GetParam();
  EXPECT_EQ(pc::InitialWindowSize(c.usableWidth, c.usableHeight), c.expected);
}

// Less 32 x 64 for the frame and the panels (1952 x 1024 holds twice
// 640 x 480, a pixel less either way once); whole multiples of 640 x 480;
// below that the largest 4:3 (608 x 416 holds 554 x 416), at least
// 320 x 240; 640 x 480 where the display's size is unknown.
INSTANTIATE_TEST_SUITE_P(Displays, FirstWindowSize,
                         ::testing::Values(FirstSizeCase{1024, 768, {640, 480}}, FirstSizeCase{1920, 1080, {1280, 960}},
                                           FirstSizeCase{1952, 1024, {1280, 960}},
                                           FirstSizeCase{1311, 1024, {640, 480}}, FirstSizeCase{1952, 1023, {640, 480}},
                                           FirstSizeCase{3840, 2160, {2560, 1920}}, FirstSizeCase{640, 480, {554, 416}},
                                           FirstSizeCase{300, 200, {320, 240}}, FirstSizeCase{0, 0, {640, 480}},
                                           FirstSizeCase{-5, 900, {640, 480}}));

TEST(Ticks, ReachedAcrossTheWrapOfTheCounter) {
  EXPECT_TRUE(pc::TicksReached(100, 100));
  EXPECT_TRUE(pc::TicksReached(101, 100));
  EXPECT_FALSE(pc::TicksReached(99, 100));
  EXPECT_FALSE(pc::TicksReached(0xFFFFFFF0u, 0x10u));  // due after the wrap
  EXPECT_TRUE(pc::TicksReached(0x10u, 0xFFFFFFF0u));   // was due before it
}

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu, kOpaqueBlue = 0xFF0000AAu, kOpaqueBlack = 0xFF000000u;

// A text screen whose top-left cell is a blinking full block, white on blue.
pc::Machine BlinkingBlock() {
  pc::Machine m;
  m.At(1, 1) = pc::Cell{0xDB, 15, 1, true};
  return m;
}

TEST(WindowPicture, CentredAtTheFittedSizeOnItsMargin) {
  pc::WindowPicture picture;
  EXPECT_TRUE(picture.Empty());
  pc::Machine m;
  m.At(1, 1) = pc::Cell{' ', 7, 1, false};
  picture.Show(m, 0);
  picture.Fit(1000, 700);  // 640 x 480 fits, 960 x 720 does not
  EXPECT_EQ(picture.Place(), (pc::PicturePlace{180, 110, 640, 480}));
  ASSERT_EQ(picture.Pixels().size(), 640u * 480u);
  EXPECT_EQ(picture.Pixels()[0], kOpaqueBlue);     // the first cell's background
  EXPECT_EQ(picture.Pixels()[639], kOpaqueBlack);  // the last column's
  EXPECT_EQ(picture.Margin(), 0x000000u);          // black around text
  picture.Fit(1600, 1200);                         // resized: scaled again
  EXPECT_EQ(picture.Place(), (pc::PicturePlace{0, 0, 1600, 1200}));
  EXPECT_EQ(picture.Pixels().size(), 1600u * 1200u);
}

TEST(WindowPicture, GraphicsMarginIsTheBackgroundColour) {
  pc::Machine m;
  m.mode = pc::ScreenMode::kCga320;
  m.gfxWidth = 320;
  m.cgaBackground = 1;
  pc::WindowPicture picture;
  picture.Show(m, 0);
  picture.Fit(640, 480);
  EXPECT_EQ(picture.Margin(), 0x0000AAu);
  EXPECT_EQ(picture.Pixels()[0], kOpaqueBlue);
}

// Half periods of 267 ms, starting "on"; a new screen with blinking cells
// keeps the rhythm; the wait ends at the next turn.
TEST(WindowPicture, BlinksEvery267Milliseconds) {
  if (!pc::TextFont().Loaded()) GTEST_SKIP() << "no console font";
  pc::WindowPicture picture;
  const pc::Machine m = BlinkingBlock();
  picture.Show(m, 1000);
  picture.Fit(640, 480);
  // Shown pixel (3, 8) is the frame's (3, 7): inside the block.
  const std::size_t inBlock = 8 * 640 + 3;
  EXPECT_EQ(picture.Pixels()[inBlock], kOpaqueWhite);
  EXPECT_EQ(picture.WaitBefore(1000, 5000), 267);
  EXPECT_EQ(picture.WaitBefore(1000, 100), 100);
  EXPECT_FALSE(picture.BlinkIfDue(1266));
  EXPECT_TRUE(picture.BlinkIfDue(1267));
  EXPECT_EQ(picture.Pixels()[inBlock], kOpaqueBlue);
  picture.Show(m, 1400);
  picture.Fit(640, 480);
  EXPECT_EQ(picture.Pixels()[inBlock], kOpaqueBlue);  // still off
  EXPECT_EQ(picture.WaitBefore(1400, 5000), 134);
  EXPECT_FALSE(picture.BlinkIfDue(1533));
  EXPECT_TRUE(picture.BlinkIfDue(1534));
  EXPECT_EQ(picture.Pixels()[inBlock], kOpaqueWhite);
  EXPECT_EQ(picture.WaitBefore(1600, 5000), 201);
  EXPECT_EQ(picture.WaitBefore(1801, 5000), 1);  // overdue: at once
}

TEST(WindowPicture, NoBlinkingCellsNoTurns) {
  pc::Machine m = BlinkingBlock();
  m.At(1, 1).blink = false;
  pc::WindowPicture picture;
  picture.Show(m, 0);
  picture.Fit(640, 480);
  EXPECT_FALSE(picture.BlinkIfDue(10000));
  EXPECT_EQ(picture.WaitBefore(0, 5000), 5000);
}

std::string Bios(char scan) { return std::string(1, '\0') + scan; }

struct KeyCase {
  WindowKey key;
  bool numLock;
  std::string expected;
};

class PcKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PcKey, AsThePcGivesIt) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(pc::PcKeyText(c.key, c.numLock), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PcKey,
    ::testing::Values(KeyCase{WindowKey::kEnter, false, "\r"}, KeyCase{WindowKey::kEscape, true, "\x1b"},
                      KeyCase{WindowKey::kTab, false, "\t"}, KeyCase{WindowKey::kBackspace, false, "\b"},
                      KeyCase{WindowKey::kUp, false, Bios(72)}, KeyCase{WindowKey::kDown, true, Bios(80)},
                      KeyCase{WindowKey::kLeft, false, Bios(75)}, KeyCase{WindowKey::kRight, false, Bios(77)},
                      KeyCase{WindowKey::kHome, false, Bios(71)}, KeyCase{WindowKey::kEnd, false, Bios(79)},
                      KeyCase{WindowKey::kPageUp, false, Bios(73)}, KeyCase{WindowKey::kPageDown, false, Bios(81)},
                      KeyCase{WindowKey::kInsert, false, Bios(82)}, KeyCase{WindowKey::kDelete, false, Bios(83)},
                      KeyCase{WindowKey::kF1, false, Bios(59)}, KeyCase{WindowKey::kF5, true, Bios(63)},
                      KeyCase{WindowKey::kF10, false, Bios(68)},
                      // The keypad without Num Lock: the keys under the digits.
                      KeyCase{WindowKey::kPad8, false, Bios(72)}, KeyCase{WindowKey::kPad2, false, Bios(80)},
                      KeyCase{WindowKey::kPad4, false, Bios(75)}, KeyCase{WindowKey::kPad6, false, Bios(77)},
                      KeyCase{WindowKey::kPad7, false, Bios(71)}, KeyCase{WindowKey::kPad1, false, Bios(79)},
                      KeyCase{WindowKey::kPad9, false, Bios(73)}, KeyCase{WindowKey::kPad3, false, Bios(81)},
                      KeyCase{WindowKey::kPad0, false, Bios(82)}, KeyCase{WindowKey::kPadPoint, false, Bios(83)},
                      KeyCase{WindowKey::kPad5, false, ""},
                      // With it their text comes as text, not as a key.
                      KeyCase{WindowKey::kPad8, true, ""}, KeyCase{WindowKey::kPadPoint, true, ""},
                      KeyCase{WindowKey::kNone, false, ""}));

struct VirtualKeyCase {
  unsigned code;
  WindowKey expected;
};

class VirtualKey : public ::testing::TestWithParam<VirtualKeyCase> {};

TEST_P(VirtualKey, MapsToTheKey) { EXPECT_EQ(pc::KeyOfVirtualKey(GetParam().code), GetParam().expected); }

// The codes as the Win32 documentation lists them (VK_BACK 0x08 ...).
INSTANTIATE_TEST_SUITE_P(
    Codes, VirtualKey,
    ::testing::Values(VirtualKeyCase{0x08, WindowKey::kBackspace}, VirtualKeyCase{0x09, WindowKey::kTab},
                      VirtualKeyCase{0x0D, WindowKey::kEnter}, VirtualKeyCase{0x1B, WindowKey::kEscape},
                      VirtualKeyCase{0x21, WindowKey::kPageUp}, VirtualKeyCase{0x22, WindowKey::kPageDown},
                      VirtualKeyCase{0x23, WindowKey::kEnd}, VirtualKeyCase{0x24, WindowKey::kHome},
                      VirtualKeyCase{0x25, WindowKey::kLeft}, VirtualKeyCase{0x26, WindowKey::kUp},
                      VirtualKeyCase{0x27, WindowKey::kRight}, VirtualKeyCase{0x28, WindowKey::kDown},
                      VirtualKeyCase{0x2D, WindowKey::kInsert}, VirtualKeyCase{0x2E, WindowKey::kDelete},
                      VirtualKeyCase{0x60, WindowKey::kPad0}, VirtualKeyCase{0x65, WindowKey::kPad5},
                      VirtualKeyCase{0x69, WindowKey::kPad9}, VirtualKeyCase{0x6E, WindowKey::kPadPoint},
                      VirtualKeyCase{0x70, WindowKey::kF1}, VirtualKeyCase{0x79, WindowKey::kF10},
                      // F11, the letters and digits, Shift, Num Lock: none.
                      VirtualKeyCase{0x7A, WindowKey::kNone}, VirtualKeyCase{0x41, WindowKey::kNone},
                      VirtualKeyCase{0x30, WindowKey::kNone}, VirtualKeyCase{0x10, WindowKey::kNone},
                      VirtualKeyCase{0x90, WindowKey::kNone}, VirtualKeyCase{0x0C, WindowKey::kNone}));

}  // namespace
