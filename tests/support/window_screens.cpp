// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/window_screens.h"

#include <string>

#include "cards/cards.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "support/testenv.h"
#include "vsptest3/mainmenu.h"

namespace testenv {

pc::Machine MainMenuScreen() {
  TempDir dir;
  InstallColourSetup();
  pc::Headless h = StartSession();
  pc::Machine shown;
  h.keys.Then([&shown] { shown = pc::TheMachine(); });
  try {
    vsptest3::MainMenu();
  } catch (const pc::InputClosed&) {
  }
  return shown;
}

void DrawCardScreen() {
  pc::SetScreenMode(pc::ScreenMode::kCga320);
  pc::SetCgaColors(1, 1);
  for (int p = 1; p <= 6; ++p) cards::DrawCard(p, p);
  pc::Locate(1, 1);
  pc::Print("VESPRAN TESTER ----");
}

void DrawPlotFrame() {
  pc::SetScreenMode(pc::ScreenMode::kCga640);
  pc::Line(0, 0, 639, 199, 1);
  pc::BoxOutline(20, 10, 620, 180, 1);
  pc::Locate(24, 20);
  pc::Print("press any key to continue...");
}

void DrawTextScreen() {
  pc::SetScreenMode(pc::ScreenMode::kText);
  pc::Color(14, 1);
  pc::Cls();
  for (int row = 2; row <= 24; row += 2) {
    pc::Locate(row, 1);
    pc::Print(std::string(80, '\xCD'));
  }
  pc::Locate(1, 30);
  pc::Print("VESPRAN TESTER");
}

::testing::AssertionResult ShowsFrameAt(const pc::RgbImage& shown, const pc::RgbImage& frame, int width, int height) {
  if (shown.width != width || shown.height != height)
    return ::testing::AssertionFailure() << "window picture " << shown.width << "x" << shown.height << ", not " << width
                                         << "x" << height;
  for (int y = 0; y < height; ++y) {
    const int fy = static_cast<int>((y + 0.5) * frame.height / height);
    for (int x = 0; x < width; ++x) {
      const int fx = static_cast<int>((x + 0.5) * frame.width / width);
      if (shown.At(x, y) != frame.At(fx, fy))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testenv
