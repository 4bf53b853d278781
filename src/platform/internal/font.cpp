// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/font.h"

#include <algorithm>

#include "platform/files.h"

#ifdef VESP_HAVE_ZLIB
#include <zlib.h>
#endif

namespace pc {

namespace {

constexpr int kGlyphCount = 256;

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

struct PsfLayout {
  std::size_t headerSize = 0, glyphCount = 0, glyphBytes = 0, rows = 0, bytesPerRow = 1;
};

bool ReadPsfLayout(std::string_view bytes, PsfLayout& layout) {
  if (bytes.size() >= 4 && static_cast<std::uint8_t>(bytes[0]) == 0x36 && static_cast<std::uint8_t>(bytes[1]) == 0x04) {
    auto rows = static_cast<std::uint8_t>(bytes[3]);
    layout = PsfLayout{4, (static_cast<std::uint8_t>(bytes[2]) & 1) ? 512u : 256u, rows, rows, 1};
    return true;
  }
  if (bytes.size() >= 32 && LittleEndian32(bytes, 0) == 0x864AB572u) {
    std::uint32_t width = LittleEndian32(bytes, 28);
    layout = PsfLayout{LittleEndian32(bytes, 8), LittleEndian32(bytes, 16), LittleEndian32(bytes, 20),
                       LittleEndian32(bytes, 24), (std::size_t{width} + 7) / 8};
    return width >= 8;
  }
  return false;
}

std::string ReadWholeFile(const std::string& path) {
#ifdef VESP_HAVE_ZLIB
  std::string bytes;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[4096];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  gzclose(file);
  return bytes;
#else
  return pc::ReadWholeFile(path).value_or(std::string());
#endif
}

// A font of that name put into the installation's data directory comes
// before the system's console fonts; each gzip-compressed (name.gz) or
// plain (name, as the Windows archive holds them: that build reads no
// gzip).
Font LoadConsoleFont(const std::string& name, int maxRows) {
  std::vector<std::string> dirs = InstalledDataDirectories();
  dirs.insert(dirs.end(), {"/usr/share/consolefonts/", "/usr/share/kbd/consolefonts/"});
  Font font;
  for (const std::string& dir : dirs) {
    if (LoadFontFile(dir + name + ".gz", maxRows, font) || LoadFontFile(dir + name, maxRows, font)) break;
  }
  return font;
}

}  // namespace

bool ParsePsf(std::string_view bytes, int maxRows, Font& font) {
  PsfLayout layout;
  if (!ReadPsfLayout(bytes, layout) || layout.glyphCount < kGlyphCount || layout.rows == 0 ||
      layout.glyphBytes < layout.rows * layout.bytesPerRow ||
      layout.headerSize + kGlyphCount * layout.glyphBytes > bytes.size())
    return false;
  // The height is read as 32 bits: compared before it is narrowed.
  const int rows = static_cast<int>(std::min<std::size_t>(layout.rows, static_cast<std::size_t>(std::max(maxRows, 1))));
  Font parsed;
  parsed.height = rows;
  parsed.glyphs.reserve(static_cast<std::size_t>(kGlyphCount * rows));
  for (std::size_t g = 0; g < kGlyphCount; ++g) {
    std::size_t start = layout.headerSize + g * layout.glyphBytes;
    for (int r = 0; r < rows; ++r)
      parsed.glyphs.push_back(
          static_cast<std::uint8_t>(bytes[start + static_cast<std::size_t>(r) * layout.bytesPerRow]));
  }
  font = std::move(parsed);
  return true;
}

bool LoadFontFile(const std::string& path, int maxRows, Font& font) {
  return ParsePsf(ReadWholeFile(path), maxRows, font);
}

const Font& TextFont() {
  static const Font font = LoadConsoleFont("default8x16.psf", 16);
  return font;
}

const Font& GraphicsFont() {
  static const Font font = LoadConsoleFont("default8x9.psf", 8);
  return font;
}

}  // namespace pc
