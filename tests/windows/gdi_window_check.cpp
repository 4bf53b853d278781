// SPDX-License-Identifier: GPL-3.0-or-later
// The GDI window in the program's own process, under wine on an X server
// (window_under_wine.sh runs it on its Xvfb): what it shows, read back
// from its device context, against the headless frame images at the
// window's sizes and in both blink phases; the Win32 key messages as PC
// keys; the tones; the close.
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <string>

#include "platform/graphics.h"
#include "platform/internal/backends/window.h"
#include "platform/internal/frame_image.h"
#include "platform/internal/machine.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "support/testenv.h"
#include "support/window_screens.h"

using testenv::DrawCardScreen;
using testenv::DrawPlotFrame;
using testenv::DrawTextScreen;
using testenv::MainMenuScreen;

namespace {

class GdiWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    auto backend = pc::MakeWindowBackend(whyNot);
    ASSERT_TRUE(backend) << whyNot;
    pc::InstallBackend(std::move(backend));
  }
  void TearDown() override { testenv::StartSession(); }  // the window goes, a headless PC takes its place

  static HWND TheWindow() { return FindWindowW(L"VespranTesterWindow", nullptr); }

  // Lets the window settle, then reads what it shows.
  static pc::RgbImage Shown(bool withMargins = false) {
    pc::PresentIfChanged();
    std::deque<std::string> keys;
    pc::TheBackend().Poll(100, keys);
    pc::RgbImage picture;
    EXPECT_TRUE(pc::ReadWindowPicture(pc::TheBackend(), picture, withMargins));
    return picture;
  }

  // Gives the window an inner area of that size.
  static bool ResizeWindow(int width, int height) {
    const HWND window = TheWindow();
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE, 0);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::deque<std::string> keys;
    pc::TheBackend().Poll(200, keys);
    RECT inner{};
    GetClientRect(window, &inner);
    return inner.right == width && inner.bottom == height;
  }

  // The frame image (of the blink's "on" phase unless told) as the window
  // should show it at the given size.
  static ::testing::AssertionResult ShowsTheFrameAt(const pc::RgbImage& shown, int width, int height,
                                                    bool blinkOn = true) {
    return testenv::ShowsFrameAt(shown, pc::FrameImage(pc::TheMachine(), blinkOn), width, height);
  }

  static std::deque<std::string> KeysAfter(const std::initializer_list<MSG>& messages) {
    for (const MSG& m : messages) PostMessageW(TheWindow(), m.message, m.wParam, m.lParam);
    std::deque<std::string> keys;
    for (int i = 0; i < 10; ++i) pc::TheBackend().Poll(20, keys);
    return keys;
  }
};

TEST_F(GdiWindow, MainMenuMatchesTheHeadlessFrame) {
  pc::Machine menu = MainMenuScreen();
  std::string whyNot;
  auto window = pc::MakeWindowBackend(whyNot);
  ASSERT_TRUE(window) << whyNot;
  pc::InstallBackend(std::move(window));
  pc::TheMachine() = menu;
  pc::MarkChanged();
  const pc::RgbImage shown = Shown();
  EXPECT_EQ(shown.width * 3, shown.height * 4);
  EXPECT_TRUE(ShowsTheFrameAt(shown, shown.width, shown.height));
}

struct SizeCase {
  int windowWidth, windowHeight;
  int pictureWidth, pictureHeight;
};

class Sizes : public GdiWindow, public ::testing::WithParamInterface<SizeCase> {};

// Every screen fills a 4:3 picture, the largest whole multiple of
// 320 x 240 that fits, centred on the margin colour (the background
// colour around graphics, black around text).
TEST_P(Sizes, EveryScreenFillsTheShapeOfTheMonitor) {
  const SizeCase& c = GetParam();
  ASSERT_TRUE(ResizeWindow(c.windowWidth, c.windowHeight));
  for (void (*draw)() : {DrawTextScreen, DrawCardScreen, DrawPlotFrame}) {
    draw();
    EXPECT_TRUE(ShowsTheFrameAt(Shown(), c.pictureWidth, c.pictureHeight));
    const pc::RgbImage whole = Shown(true);
    ASSERT_EQ(whole.width, c.windowWidth);
    const std::uint32_t margin = pc::MarginColor(pc::TheMachine());
    const int left = (c.windowWidth - c.pictureWidth) / 2, top = (c.windowHeight - c.pictureHeight) / 2;
    if (left > 0) EXPECT_EQ(whole.At(left - 1, c.windowHeight / 2), margin);
    if (top > 0) EXPECT_EQ(whole.At(c.windowWidth / 2, top - 1), margin);
  }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, Sizes,
                         ::testing::Values(SizeCase{640, 480, 640, 480}, SizeCase{1280, 960, 1280, 960},
                                           SizeCase{1000, 700, 640, 480}, SizeCase{1400, 740, 960, 720},
                                           SizeCase{1100, 900, 960, 720}));

// Blinking cells show their background and their character in turn: the
// window shows each phase's frame, one after the other, without a key.
TEST_F(GdiWindow, BlinkingCellsBlink) {
  ASSERT_TRUE(ResizeWindow(640, 480));
  pc::Color(31, 1);  // blinking white on blue
  pc::Locate(1, 1);
  pc::Print("\xDB\xDB VESPRAN");
  ASSERT_FALSE(pc::FrameImage(pc::TheMachine(), true) == pc::FrameImage(pc::TheMachine(), false))
      << "no console font beside the program";
  pc::PresentIfChanged();
  // Waits up to two seconds for the phase.
  auto showsPhase = [](bool blinkOn) {
    for (int i = 0; i < 40; ++i) {
      std::deque<std::string> keys;
      pc::TheBackend().Poll(50, keys);
      pc::RgbImage shown;
      if (pc::ReadWindowPicture(pc::TheBackend(), shown) && ShowsTheFrameAt(shown, 640, 480, blinkOn)) return true;
    }
    return false;
  };
  EXPECT_TRUE(showsPhase(false));
  EXPECT_TRUE(showsPhase(true));
  EXPECT_TRUE(showsPhase(false));
}

// Below 640 x 480 the picture shrinks to the largest 4:3 that fits.
TEST_F(GdiWindow, ShrinksBelowTheSmallestStep) {
  ASSERT_TRUE(ResizeWindow(700, 380));
  DrawTextScreen();
  const pc::RgbImage shown = Shown();
  EXPECT_EQ(shown.width, 506);
  EXPECT_EQ(shown.height, 380);
}

TEST_F(GdiWindow, HasAMinimumSize) {
  ResizeWindow(100, 80);
  RECT inner{};
  GetClientRect(TheWindow(), &inner);
  EXPECT_GE(inner.right, 320);
  EXPECT_GE(inner.bottom, 240);
}

// The icon's width and height as loaded (0 when there is none).
SIZE IconSize(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return {0, 0};
  BITMAP picture{};
  GetObjectW(info.hbmColor, sizeof picture, &picture);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return {picture.bmWidth, picture.bmHeight};
}

// The title bar and the taskbar show the program's own icon, at the sizes
// the system asks for.
TEST_F(GdiWindow, ShowsTheProgramsIcon) {
  const SIZE large = IconSize(reinterpret_cast<HICON>(GetClassLongPtrW(TheWindow(), GCLP_HICON)));
  const SIZE small = IconSize(reinterpret_cast<HICON>(GetClassLongPtrW(TheWindow(), GCLP_HICONSM)));
  EXPECT_EQ(large.cx, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(large.cy, GetSystemMetrics(SM_CYICON));
  EXPECT_EQ(small.cx, GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(small.cy, GetSystemMetrics(SM_CYSMICON));
}

MSG Message(UINT message, WPARAM wParam) {
  MSG m{};
  m.message = message;
  m.wParam = wParam;
  return m;
}

// Keys as the SDL window gives them: the characters typed as code page
// 437 (control characters only from their keys), the keys that give no
// text as the PC's, F10 with Alt too.
TEST_F(GdiWindow, KeysArriveAsPcKeyTexts) {
  const std::deque<std::string> keys = KeysAfter({
      Message(WM_CHAR, 'a'), Message(WM_CHAR, 0xE9),           // e acute, CP437 130
      Message(WM_CHAR, 0xD83D), Message(WM_CHAR, 0xDE00),      // a smiling face: none in code page 437
      Message(WM_KEYDOWN, VK_RETURN), Message(WM_CHAR, '\r'),  // its character: not again
      Message(WM_KEYDOWN, VK_ESCAPE), Message(WM_KEYDOWN, VK_TAB), Message(WM_KEYDOWN, VK_BACK),
      Message(WM_CHAR, 0x01),  // Ctrl+A: nothing
      Message(WM_KEYDOWN, VK_UP), Message(WM_KEYDOWN, VK_NEXT), Message(WM_KEYDOWN, VK_DELETE),
      Message(WM_KEYDOWN, VK_F1), Message(WM_SYSKEYDOWN, VK_F10), Message(WM_KEYDOWN, VK_SHIFT),  // no key of its own
  });
  const std::deque<std::string> expected = {"a",
                                            "\x82",
                                            "\r",
                                            "\x1b",
                                            "\t",
                                            "\b",
                                            pc::ExtendedKey(pc::kUp),
                                            pc::ExtendedKey(pc::kPgDn),
                                            pc::ExtendedKey(pc::kDel),
                                            pc::ExtendedKey(pc::kF1),
                                            pc::ExtendedKey(pc::kF10)};
  EXPECT_EQ(keys, expected);
}

// The close ends the input; the keys typed before it are still delivered.
TEST_F(GdiWindow, ClosingTheWindowEndsTheInput) {
  PostMessageW(TheWindow(), WM_CHAR, 'x', 0);
  PostMessageW(TheWindow(), WM_CLOSE, 0, 0);
  std::deque<std::string> keys;
  EXPECT_FALSE(pc::TheBackend().Poll(1000, keys));
  EXPECT_EQ(keys, std::deque<std::string>{"x"});
  EXPECT_TRUE(pc::TheBackend().InputEnded());
  EXPECT_FALSE(pc::TheBackend().Poll(0, keys));
  EXPECT_THROW(pc::CheckDuringWork(), pc::InputClosed);
}

// A tone is queued (or, without a sound device, silent) without waiting:
// the key typed meanwhile is there at once.
TEST_F(GdiWindow, ToneIsQueuedWithoutWaiting) {
  pc::Tone(1047, 59);
  pc::Tone(440, 2000);
  PostMessageW(TheWindow(), WM_CHAR, 'x', 0);
  std::deque<std::string> keys;
  EXPECT_TRUE(pc::TheBackend().Poll(0, keys));
  EXPECT_EQ(keys, std::deque<std::string>{"x"});
}

// Alt+F4 closes the window, as everywhere on Windows.
TEST_F(GdiWindow, AltF4ClosesTheWindow) {
  constexpr LPARAM kAltHeld = 1 << 29;
  PostMessageW(TheWindow(), WM_SYSKEYDOWN, VK_F4, kAltHeld);
  std::deque<std::string> keys;
  EXPECT_FALSE(pc::TheBackend().Poll(1000, keys));
  EXPECT_TRUE(keys.empty());
}

// The end of the Windows session ends the input, as a lost display does.
TEST_F(GdiWindow, TheSessionsEndEndsTheInput) {
  EXPECT_NE(SendMessageW(TheWindow(), WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_TRUE(pc::TheBackend().InputEnded());
}

}  // namespace
