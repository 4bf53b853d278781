// SPDX-License-Identifier: GPL-3.0-or-later
// The code page 437 console fonts the screens are drawn with, read at run
// time from the system's console fonts (PSF1 or PSF2, gzip-compressed or
// plain): 8 x 16 cells for the text mode and 8 x 8 cells for the graphics
// modes (the first eight rows of the 8 x 9 font).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct Font {
  int height = 0;                    // rows per glyph; 0 when no font was found
  std::vector<std::uint8_t> glyphs;  // 256 glyphs, one byte per row, leftmost pixel in the top bit
  bool Loaded() const { return height > 0; }
  const std::uint8_t* Glyph(std::uint8_t ch) const { return glyphs.data() + static_cast<std::size_t>(ch) * height; }
};

// Reads the first 256 glyphs of a PSF1 or PSF2 font, keeping the leftmost
// eight pixels and the first maxRows rows of each; false when the bytes are
// not such a font.
bool ParsePsf(std::string_view bytes, int maxRows, Font& font);
// Reads a font file, gzip-compressed or not.
bool LoadFontFile(const std::string& path, int maxRows, Font& font);

// Loaded on first use; empty (not Loaded) when the font files are missing.
const Font& TextFont();
const Font& GraphicsFont();

}  // namespace pc
