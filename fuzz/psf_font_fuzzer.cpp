// SPDX-License-Identifier: GPL-3.0-or-later
// The console font reader (the window's fonts, which a user may replace
// beside the programs): any bytes are a PSF1 or PSF2 font of 256 glyphs of
// at most the rows asked for, or are refused.
#include "fuzzsupport.h"
#include "platform/internal/font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Bytes(data, size);
  for (int maxRows : {16, 8}) {
    pc::Font font;
    if (!pc::ParsePsf(bytes, maxRows, font)) {
      fuzz::Require(!font.Loaded(), "a refused font is not loaded");
      continue;
    }
    fuzz::Require(font.height >= 1 && font.height <= maxRows, "rows within the limit");
    fuzz::Require(font.glyphs.size() == static_cast<std::size_t>(256 * font.height), "256 glyphs of its rows");
    fuzz::Require(font.Glyph(255) + font.height == font.glyphs.data() + font.glyphs.size(),
                  "the last glyph ends the font");
  }
  return 0;
}
