// SPDX-License-Identifier: GPL-3.0-or-later
// The program's colours: six foreground and background pairs, one for each
// role a text plays on the screen, as the setup file holds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace values {

enum ColorRole { kNormal = 1, kBold, kWarning, kMenu, kError, kGraphic };

struct ColorPair {
  std::int16_t fg = 0;
  std::int16_t bg = 0;
  bool operator==(const ColorPair&) const = default;
};

inline constexpr int kColorRoles = 6;

struct Palette {
  std::array<ColorPair, kColorRoles> pairs{};  // Normal, Bold, Warning, Menu, Error, Graphic

  ColorPair& operator[](ColorRole role) { return pairs[static_cast<std::size_t>(role - 1)]; }
  const ColorPair& operator[](ColorRole role) const { return pairs[static_cast<std::size_t>(role - 1)]; }
  bool operator==(const Palette&) const = default;
};

}  // namespace values
