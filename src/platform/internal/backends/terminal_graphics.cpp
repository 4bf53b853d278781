// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/terminal_graphics.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/cp437.h"
#include "platform/internal/frame_image.h"

#ifdef VESP_HAVE_ZLIB
#include <zlib.h>
#endif

namespace pc::term {

std::uint8_t BackgroundColor(const Machine& m) { return static_cast<std::uint8_t>(PixelPcColor(m, 0)); }

namespace {

constexpr int kGfxRows = 200;
constexpr int kSixelBand = 6;
constexpr int kTextCellPx = 8;

int GfxColumns(const Machine& m) { return m.gfxWidth / kTextCellPx; }

std::uint8_t PixelColor(const Machine& m, int x, int y) {
  const int v = m.pixels[static_cast<std::size_t>(y * m.gfxWidth + x)];
  return static_cast<std::uint8_t>(PixelPcColor(m, v));
}

// The colour of text in the graphics modes: the mode's highest colour.
std::uint8_t TextColor(const Machine& m) {
  return static_cast<std::uint8_t>(PixelPcColor(m, m.mode == ScreenMode::kCga320 ? 3 : 1));
}
std::uint8_t TextAt(const Machine& m, int row, int col) {  // 0-based
  return m.gfxText[static_cast<std::size_t>(row * kCols + col)];
}

// The pixel's colour as the braille cells see it: the pixels of a text
// cell that holds a character are background, the character is shown as
// text.
std::uint8_t BraillePixelColor(const Machine& m, int x, int y) {
  if (TextAt(m, y / kTextCellPx, x / kTextCellPx) != 0) return BackgroundColor(m);
  return PixelColor(m, x, y);
}

// A run of characters in one row of graphics text cells.
struct TextRun {
  int row, firstCol;
  std::string chars;
};

// Blanks are not recorded in the text cells: words one blank apart belong
// to one run (a sentence); a wider gap starts a new run (a label, a column).
constexpr int kJoinGap = 1;

std::vector<TextRun> TextRuns(const Machine& m) {
  std::vector<TextRun> runs;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < GfxColumns(m); ++c) {
      const std::uint8_t ch = TextAt(m, r, c);
      if (ch == 0) continue;
      const int end = runs.empty() ? 0 : runs.back().firstCol + static_cast<int>(runs.back().chars.size());
      if (runs.empty() || runs.back().row != r || c - end > kJoinGap) {
        runs.push_back(TextRun{r, c, {}});
      }
      runs.back().chars.append(static_cast<std::size_t>(c - end > 0 && runs.back().chars.size() ? c - end : 0), ' ');
      runs.back().chars += static_cast<char>(ch);
    }
  }
  return runs;
}

// Braille dot bits by position (column 0-1, row 0-3).
constexpr std::array<std::array<int, 4>, 2> kBrailleBits = {{{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}}};

struct Area {
  int x0, y0, x1, y1;  // pixels, half-open
};

TermCell BrailleCell(const Machine& m, const Area& a) {
  std::array<int, 16> counts{};
  for (int y = a.y0; y < a.y1; ++y) {
    for (int x = a.x0; x < a.x1; ++x) ++counts[BraillePixelColor(m, x, y)];
  }
  const auto bg = static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  counts[bg] = 0;
  const auto fg = static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  if (counts[fg] == 0) return TermCell{U' ', bg, bg, false};
  int bits = 0;
  for (int dx = 0; dx < 2; ++dx) {
    for (int dy = 0; dy < 4; ++dy) {
      const Area dot{a.x0 + (a.x1 - a.x0) * dx / 2, a.y0 + (a.y1 - a.y0) * dy / 4, a.x0 + (a.x1 - a.x0) * (dx + 1) / 2,
                     a.y0 + (a.y1 - a.y0) * (dy + 1) / 4};
      bool on = false;
      for (int y = dot.y0; y < std::max(dot.y1, dot.y0 + 1) && !on; ++y) {
        for (int x = dot.x0; x < std::max(dot.x1, dot.x0 + 1) && !on; ++x) on = BraillePixelColor(m, x, y) != bg;
      }
      if (on) bits |= kBrailleBits[static_cast<std::size_t>(dx)][static_cast<std::size_t>(dy)];
    }
  }
  if (bits == 0xFF) {
    // Every dot mixes both colours: a fine pattern (the card back) shows
    // as a shade rather than as a solid block.
    const int area = (a.x1 - a.x0) * (a.y1 - a.y0);
    if (counts[fg] * 4 >= area) return TermCell{U'\u2592', fg, bg, false};
    return TermCell{U' ', fg, fg, false};
  }
  return TermCell{static_cast<char32_t>(0x2800 + bits), fg, bg, false};
}

}  // namespace

Grid ComposeGraphics(const Machine& m, int width, int height) {
  Grid grid(width, height);
  // The area keeps the 80 x 25 shape of the screen.
  const int columns = std::min(width, height * kCols / kRows);
  const int rows = std::min(height, (columns * kRows + kCols - 1) / kCols);
  const int gw = m.gfxWidth;
  const int textCols = GfxColumns(m);
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      const Area a{cx * gw / columns, cy * kGfxRows / rows, std::max((cx + 1) * gw / columns, cx * gw / columns + 1),
                   std::max((cy + 1) * kGfxRows / rows, cy * kGfxRows / rows + 1)};
      const int centreX = (a.x0 + a.x1) / 2, centreY = (a.y0 + a.y1) / 2;
      if (TextAt(m, centreY / kTextCellPx, std::min(centreX / kTextCellPx, textCols - 1)) != 0) {
        grid.At(cx, cy) = TermCell{U' ', BackgroundColor(m), BackgroundColor(m), false};
      } else {
        grid.At(cx, cy) = BrailleCell(m, a);
      }
    }
  }
  int previousRow = -1, previousEnd = 0;
  for (const TextRun& run : TextRuns(m)) {
    const int cy = std::min(rows - 1, (run.row * kTextCellPx + kTextCellPx / 2) * rows / kGfxRows);
    int cx = run.firstCol * kTextCellPx * columns / gw;
    if (cy == previousRow) cx = std::max(cx, previousEnd + 1);  // runs never overlap
    previousRow = cy;
    previousEnd = cx + static_cast<int>(run.chars.size());
    for (std::size_t i = 0; i < run.chars.size() && cx + static_cast<int>(i) < columns; ++i) {
      grid.At(cx + static_cast<int>(i), cy) =
          TermCell{Cp437ToUnicode(static_cast<std::uint8_t>(run.chars[i])), TextColor(m), BackgroundColor(m), false};
    }
  }
  return grid;
}

Grid PictureBackground(const Machine& m, int width, int height) {
  Grid grid(width, height);
  const std::uint8_t bg = BackgroundColor(m);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grid.At(x, y) = TermCell{U' ', bg, bg, false};
  return grid;
}

ImagePlacement PlaceImage(const Machine& m, int columns, int rows, int cellWidthPx, int cellHeightPx,
                          PixelLimit limit) {
  const int cw = cellWidthPx > 0 ? cellWidthPx : 8;
  const int ch = cellHeightPx > 0 ? cellHeightPx : 16;
  const int areaRows = std::max(1, rows - 1);
  const int areaWidth = columns * cw, areaHeight = areaRows * ch;
  ImagePlacement place;
  place.columns = limit.widthPx > 0 ? std::clamp(limit.widthPx / cw, 1, columns) : columns;
  place.widthPx = place.columns * cw;
  const int height = limit.heightPx > 0 ? std::min(areaHeight, limit.heightPx) : areaHeight;
  place.heightPx = std::max(kSixelBand, height / kSixelBand * kSixelBand);
  place.rows = (place.heightPx + ch - 1) / ch;
  place.column = (columns - place.columns) / 2;
  place.row = std::max(0, (areaRows - place.rows) / 2);
  const PictureSize picture = FitPicture(m.mode, place.widthPx, place.heightPx);
  place.pictureWidth = picture.width;
  place.pictureHeight = picture.height;
  // Centred in the terminal's columns and in its rows above the last, as
  // far as the image reaches.
  place.pictureX = std::clamp((areaWidth - picture.width) / 2 - place.column * cw, 0, place.widthPx - picture.width);
  place.pictureY = std::clamp((areaHeight - picture.height) / 2 - place.row * ch, 0, place.heightPx - picture.height);
  return place;
}

bool PictureFits(const Machine& m, int columns, int rows, int cellWidthPx, int cellHeightPx, PixelLimit limit) {
  const int limited = PlaceImage(m, columns, rows, cellWidthPx, cellHeightPx, limit).pictureHeight;
  const int unlimited = PlaceImage(m, columns, rows, cellWidthPx, cellHeightPx).pictureHeight;
  return limited >= std::min(unlimited, kGfxRows);
}

namespace {

// The source pixels [first, last) each shown pixel stands for along one
// axis: the one under its centre when the picture is at least as large as
// the screen, else all it covers.
struct Span {
  int first, last;
};
std::vector<Span> SourceSpans(int shownSize, int sourceSize) {
  std::vector<Span> spans(static_cast<std::size_t>(shownSize));
  for (int i = 0; i < shownSize; ++i) {
    if (shownSize >= sourceSize) {
      const int at = SourceCoordinate(i, shownSize, sourceSize);
      spans[static_cast<std::size_t>(i)] = {at, at + 1};
    } else {
      const int first = i * sourceSize / shownSize;
      spans[static_cast<std::size_t>(i)] = {first, std::max(first + 1, (i + 1) * sourceSize / shownSize)};
    }
  }
  return spans;
}

// The colour a shown pixel takes from its source pixels: the first that is
// not the background, so that lines and text one pixel thin stay visible
// in a picture smaller than the screen.
std::uint8_t SpanColor(const Machine& m, const Span& across, const Span& down, std::uint8_t background) {
  for (int y = down.first; y < down.last; ++y)
    for (int x = across.first; x < across.last; ++x)
      if (const std::uint8_t c = PixelColor(m, x, y); c != background) return c;
  return background;
}

// The PC colour of each pixel of the image, row by row: the screen's
// pixels scaled to the picture's size, the background colour around it.
std::vector<std::uint8_t> ScaledPicture(const Machine& m, const ImagePlacement& place) {
  const std::uint8_t background = BackgroundColor(m);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(place.widthPx * place.heightPx), background);
  const std::vector<Span> across = SourceSpans(place.pictureWidth, m.gfxWidth);
  const std::vector<Span> down = SourceSpans(place.pictureHeight, kGfxRows);
  for (int y = 0; y < place.pictureHeight; ++y) {
    std::uint8_t* row = &out[static_cast<std::size_t>((place.pictureY + y) * place.widthPx + place.pictureX)];
    for (int x = 0; x < place.pictureWidth; ++x)
      row[x] = SpanColor(m, across[static_cast<std::size_t>(x)], down[static_cast<std::size_t>(y)], background);
  }
  return out;
}

void AppendRun(std::string& out, char sixel, int count) {
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// One band of six pixel rows: for each colour in it, the sixels of that
// colour across the row ("#c" then run-length coded), "$" between colours.
void AppendSixelBand(const std::vector<std::uint8_t>& picture, int w, int h, int band, std::string& out) {
  std::array<bool, 16> present{};
  for (int y = band; y < std::min(h, band + kSixelBand); ++y) {
    for (int x = 0; x < w; ++x) present[picture[static_cast<std::size_t>(y * w + x)]] = true;
  }
  std::vector<char> sixels(static_cast<std::size_t>(w));
  bool first = true;
  for (int c = 0; c < 16; ++c) {
    if (!present[static_cast<std::size_t>(c)]) continue;
    for (int x = 0; x < w; ++x) {
      int bits = 0;
      for (int k = 0; k < kSixelBand && band + k < h; ++k) {
        if (picture[static_cast<std::size_t>((band + k) * w + x)] == c) bits |= 1 << k;
      }
      sixels[static_cast<std::size_t>(x)] = static_cast<char>(63 + bits);
    }
    if (!first) out += '$';
    first = false;
    out += "#" + std::to_string(c);
    int end = w;  // trailing empty sixels need not be sent
    while (end > 0 && sixels[static_cast<std::size_t>(end - 1)] == 63) --end;
    for (int x = 0; x < end;) {
      int run = 1;
      while (x + run < end && sixels[static_cast<std::size_t>(x + run)] == sixels[static_cast<std::size_t>(x)]) ++run;
      AppendRun(out, sixels[static_cast<std::size_t>(x)], run);
      x += run;
    }
  }
  out += '-';
}

}  // namespace

std::string SixelImage(const Machine& m, const ImagePlacement& place) {
  const std::vector<std::uint8_t> picture = ScaledPicture(m, place);
  const int w = place.widthPx, h = place.heightPx;
  std::string out = "\x1bPq\"1;1;" + std::to_string(w) + ";" + std::to_string(h);
  for (int c = 0; c < 16; ++c) {
    const std::uint32_t rgb = kPcPalette[static_cast<std::size_t>(c)];
    auto percent = [](std::uint32_t v) { return std::to_string((v * 100 + 127) / 255); };
    out += "#" + std::to_string(c) + ";2;" + percent(rgb >> 16) + ";" + percent((rgb >> 8) & 0xFF) + ";" +
           percent(rgb & 0xFF);
  }
  for (int band = 0; band < h; band += kSixelBand) AppendSixelBand(picture, w, h, band, out);
  out += "\x1b\\";
  return out;
}

namespace {

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t b0 = static_cast<unsigned char>(bytes[i]);
    const std::uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const std::uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    const std::uint32_t n = (b0 << 16) | (b1 << 8) | b2;
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace

std::string KittyDeleteImages() { return "\x1b_Ga=d,d=i,i=1,q=2\x1b\\"; }

std::string KittyImage(const Machine& m, const ImagePlacement& place) {
  const std::vector<std::uint8_t> picture = ScaledPicture(m, place);
  std::string rgb;
  rgb.reserve(picture.size() * 3);
  for (std::uint8_t c : picture) {
    const std::uint32_t v = kPcPalette[c];
    rgb += static_cast<char>(v >> 16);
    rgb += static_cast<char>((v >> 8) & 0xFF);
    rgb += static_cast<char>(v & 0xFF);
  }
  std::string keys =
      "a=T,f=24,i=1,p=1,q=2,C=1,s=" + std::to_string(place.widthPx) + ",v=" + std::to_string(place.heightPx);
#ifdef VESP_HAVE_ZLIB
  uLongf packedLength = compressBound(static_cast<uLong>(rgb.size()));
  std::string packed(packedLength, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength, reinterpret_cast<const Bytef*>(rgb.data()),
                static_cast<uLong>(rgb.size()), 6) == Z_OK) {
    packed.resize(packedLength);
    rgb = std::move(packed);
    keys += ",o=z";
  }
#endif
  const std::string data = Base64(rgb);
  constexpr std::size_t kChunk = 4096;
  std::string out = KittyDeleteImages();
  for (std::size_t at = 0; at < data.size(); at += kChunk) {
    const bool more = at + kChunk < data.size();
    out += "\x1b_G";
    if (at == 0) out += keys + ",";
    out += more ? "m=1;" : "m=0;";
    out += data.substr(at, kChunk);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace pc::term
