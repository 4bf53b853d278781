// SPDX-License-Identifier: GPL-3.0-or-later
// The card screen's frame, its card pictures and the selection mark under
// a card.
#include "cards/cards.h"

#include <string>
#include <string_view>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace cards {

namespace {

constexpr int kInk = 3;
// The card back's tile: rows of four 2-bit pixels, 0 3 0 3 over 3 0 3 0.
constexpr std::string_view kCardBackTile = "\x33\xCC";

void BlankLowerArea() {
  const std::string blanks(37, ' ');
  for (int row = 14; row <= 22; ++row) {
    pc::Locate(row, 1);
    pc::Print(blanks);
  }
}

void DrawCross(int x, int y) {
  pc::Draw("BM-45,-34d6r15d15r6u15r15u6l15u15l6d15l15");
  pc::Paint(x + 13, y + 34, kInk, kInk);
}

void DrawSquare(int x, int y) {
  pc::BoxOutline(x + 47, y + 51, x + 10, y + 15, kInk);
  pc::BoxOutline(x + 16, y + 21, x + 41, y + 45, kInk);
  pc::Paint(x + 43, y + 47, kInk, kInk);
}

void DrawLines(int x, int y) {
  pc::Draw("BM-46,-42D6R37U6L37BD12D6R37U6L37");
  pc::Paint(x + 12, y + 38, kInk, kInk);
  pc::Paint(x + 12, y + 26, kInk, kInk);
}

void DrawStar(int x, int y) {
  pc::Draw("BM-27,-50");
  pc::Draw("M-6,+13 l15 m+13,+7 m-5,+13 m+13,-7 m+13,+7 m-5,-12m+13,-8l15m-5,-14");
  pc::Paint(x + 29, y + 18, kInk, kInk);
}

void DrawRing(int x, int y) {
  pc::Circle(x + 28, y + 33, 22, kInk);
  pc::Circle(x + 28, y + 33, 16, kInk);
  pc::Paint(x + 48, y + 33, kInk, kInk);
}

void DrawCardBack(int x, int y) {
  pc::BoxOutline(x + 52, y + 62, x + 3, y + 3, kInk);
  pc::PaintTile(x + 4, y + 7, kCardBackTile, kInk);
}

}  // namespace

void DrawCardFrame(values::ColorPair graphic, std::string_view title) {
  pc::SetScreenMode(pc::ScreenMode::kCga320);
  pc::Cls();
  pc::ArmHelpKey(false);
  pc::SetCgaColors(graphic.fg, graphic.bg);
  pc::PrintAt(1, 1, title);
  pc::PrintAt(24, 31, "ESC-Exit");
}

void DrawCard(int place, int picture) {
  const auto [x, y] = kCardPlaces[static_cast<std::size_t>(place)];
  pc::BoxOutline(x, y, x + 55, y + 65, kInk);
  switch (picture) {
    case 0: BlankLowerArea(); break;
    case 1: DrawCross(x, y); break;
    case 2: DrawSquare(x, y); break;
    case 3: DrawLines(x, y); break;
    case 4: DrawStar(x, y); break;
    case 5: DrawRing(x, y); break;
    case 6: DrawCardBack(x, y); break;
    default: break;
  }
}

void MarkCard(int place, int color) {
  const auto [x, y] = kCardPlaces[static_cast<std::size_t>(place)];
  pc::BoxOutline(x, y + 87, x + 55, y + 70, color);
  pc::BoxOutline(x + 53, y + 72, x + 2, y + 85, color);
  pc::Paint(x + 1, y + 84, color, color);
}

}  // namespace cards
