// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics modes' drawing operations, in BASIC's manner.
//
// While a viewport is set every drawing operation (block copies included)
// is clipped to it, pixel coordinates staying those of the screen; text is
// never clipped. A mode switch clears the screen and resets the viewport,
// the window, the pen and the plot point; the 320 x 200 colours stay as
// SetCgaColors left them. Turtle commands draw in colour 3 (320 mode) or 1
// (640 mode); an M whose x has a sign is relative, otherwise absolute. The
// pen ends at a line's end, a box's second corner, a circle's centre and a
// fill's start point. Plot points round to the nearest pixel.
//
// Text cells are opaque: a character is drawn in its colour on colour 0,
// and a blank erases its cell, which then counts as holding no character
// (0 in Machine::gfxText).
#include "platform/graphics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/internal/font.h"
#include "platform/internal/machine.h"

namespace pc {

namespace {

constexpr int kHeight = 200;
constexpr int kCellSize = 8;

DrawState& State() { return TheMachine().draw; }

PixelRect ScreenRect() { return PixelRect{0, 0, TheMachine().gfxWidth - 1, kHeight - 1}; }

// Where drawing may put pixels: the viewport when one is set, else the screen.
PixelRect ClipRect() { return State().viewportSet ? State().viewport : ScreenRect(); }

std::size_t PixelIndex(long long x, long long y) { return static_cast<std::size_t>(y * TheMachine().gfxWidth + x); }

int ColorMask() { return TheMachine().mode == ScreenMode::kCga320 ? 3 : 1; }

int ForegroundColor() { return ColorMask(); }

void Plot(const PixelRect& clip, long long x, long long y, int color) {
  if (clip.Contains(x, y)) TheMachine().pixels[PixelIndex(x, y)] = static_cast<std::uint8_t>(color & ColorMask());
}

int RoundToInt(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Cuts the segment to the clip rectangle widened by half a pixel (the area
// whose pixels round into it); false when nothing of it is inside.
bool ClipSegment(const PixelRect& clip, double& x1, double& y1, double& x2, double& y2) {
  double t0 = 0, t1 = 1;
  double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - (clip.left - 0.5), (clip.right + 0.5) - x1, y1 - (clip.top - 0.5),
                       (clip.bottom + 0.5) - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) return false;
  double ox = x1, oy = y1;
  x1 = ox + t0 * dx;
  y1 = oy + t0 * dy;
  x2 = ox + t1 * dx;
  y2 = oy + t1 * dy;
  return true;
}

// Bresenham's line from (x1, y1) to (x2, y2), in 64 bits so that no
// coordinate overflows.
void TraceLine(const PixelRect& clip, long long x1, long long y1, long long x2, long long y2, int color) {
  long long dx = std::llabs(x2 - x1), dy = -std::llabs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  long long err = dx + dy;
  for (;;) {
    Plot(clip, x1, y1, color);
    if (x1 == x2 && y1 == y2) return;
    const long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

// A line is traced pixel by pixel; one that reaches further than this
// beyond the screen is first cut to the clip rectangle, so that a far-out
// coordinate costs no more than a screen's worth of steps.
constexpr long long kTraceReach = 1 << 16;

void RasterLine(const PixelRect& clip, int x1, int y1, int x2, int y2, int color) {
  const bool near = std::max({std::llabs(x1), std::llabs(y1), std::llabs(x2), std::llabs(y2)}) <= kTraceReach;
  if (near) {
    TraceLine(clip, x1, y1, x2, y2, color);
    return;
  }
  double fx1 = x1, fy1 = y1, fx2 = x2, fy2 = y2;
  if (ClipSegment(clip, fx1, fy1, fx2, fy2))
    TraceLine(clip, RoundToInt(fx1), RoundToInt(fy1), RoundToInt(fx2), RoundToInt(fy2), color);
}

// The pixels of the 4-connected region around (x, y) whose colour is not
// the border colour, filled span by span with colorAt(x, y).
template <typename ColorAt>
void FloodFill(int x, int y, int border, ColorAt colorAt) {
  Machine& m = TheMachine();
  PixelRect clip = ClipRect();
  border &= ColorMask();
  if (!clip.Contains(x, y) || m.pixels[PixelIndex(x, y)] == border) return;
  std::vector<bool> done(m.pixels.size(), false);
  auto fillable = [&](int px, int py) {
    return clip.Contains(px, py) && !done[PixelIndex(px, py)] && m.pixels[PixelIndex(px, py)] != border;
  };
  std::vector<std::pair<int, int>> seeds{{x, y}};
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    if (!fillable(sx, sy)) continue;
    int left = sx, right = sx;
    while (fillable(left - 1, sy)) --left;
    while (fillable(right + 1, sy)) ++right;
    for (int px = left; px <= right; ++px) {
      done[PixelIndex(px, sy)] = true;
      m.pixels[PixelIndex(px, sy)] = static_cast<std::uint8_t>(colorAt(px, sy) & ColorMask());
    }
    for (int ny : {sy - 1, sy + 1}) {
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        bool open = fillable(px, ny);
        if (open && !inRun) seeds.emplace_back(px, ny);
        inRun = open;
      }
    }
  }
}

// The pixel value of the tile at screen pixel (x, y): the tile repeats from
// the screen's top-left corner, as the adapter's memory lays it out.
int TilePixel(std::string_view tile, int x, int y) {
  auto row = static_cast<std::uint8_t>(tile[static_cast<std::size_t>(y) % tile.size()]);
  if (TheMachine().mode == ScreenMode::kCga320) return (row >> (6 - 2 * (x % 4))) & 3;
  return (row >> (7 - x % 8)) & 1;
}

// Vertical radius over horizontal radius: the pixels of both modes are
// taller than wide on a 4:3 screen.
double Aspect() { return TheMachine().mode == ScreenMode::kCga320 ? 5.0 / 6.0 : 5.0 / 12.0; }

void PlotFourWay(const PixelRect& clip, long long cx, long long cy, long long dx, long long dy, int color) {
  Plot(clip, cx + dx, cy + dy, color);
  Plot(clip, cx - dx, cy + dy, color);
  Plot(clip, cx + dx, cy - dy, color);
  Plot(clip, cx - dx, cy - dy, color);
}

// Calls visit(d) for each offset d in 0..limit that puts centre + d or
// centre - d inside low..high (some twice): the only offsets of a circle
// that can show.
template <typename Visit>
void ForVisibleOffsets(long long centre, long long limit, int low, int high, Visit visit) {
  auto run = [&](long long from, long long to) {
    for (long long d = std::max(from, 0LL); d <= std::min(to, limit); ++d) visit(d);
  };
  run(low - centre, high - centre);
  run(centre - high, centre - low);
}

// The turtle language's reader.
class TurtleReader {
 public:
  static constexpr int kMaxNumber = 1000000;
  explicit TurtleReader(std::string_view text) : text_(text) {}
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  char Command() { return static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_++]))); }
  bool NextIsSign() {
    SkipBlanks();
    return pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-');
  }
  // A number with an optional sign; missing digits give the fallback. All
  // its digits are read; the value stops growing at kMaxNumber.
  int Number(int fallback) {
    SkipBlanks();
    int sign = 1;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) sign = text_[pos_++] == '-' ? -1 : 1;
    SkipBlanks();
    if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) return fallback * sign;
    int value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
      value = std::min(value * 10 + (text_[pos_++] - '0'), kMaxNumber);
    return value * sign;
  }
  void SkipComma() {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A pen coordinate moved by an offset, held within int's range.
int Moved(int from, long long by) {
  return static_cast<int>(
      std::clamp<long long>(from + by, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void TurtleMove(int toX, int toY, bool draw) {
  DrawState& s = State();
  if (draw) RasterLine(ClipRect(), s.penX, s.penY, toX, toY, ForegroundColor());
  s.penX = toX;
  s.penY = toY;
}

// Plot coordinates to pixels (fractional, unrounded).
std::pair<double, double> MapToPixels(double x, double y) {
  const DrawState& s = State();
  if (!s.windowSet) return {x, y};
  PixelRect area = ClipRect();
  double px = area.left + (x - s.windowLeft) * (area.right - area.left) / (s.windowRight - s.windowLeft);
  double py = area.bottom - (y - s.windowBottom) * (area.bottom - area.top) / (s.windowTop - s.windowBottom);
  return {px, py};
}

}  // namespace

void SetScreenMode(ScreenMode mode) {
  Machine& m = TheMachine();
  m.mode = mode;
  m.gfxWidth = mode == ScreenMode::kCga320 ? 320 : 640;
  std::fill(m.pixels.begin(), m.pixels.end(), 0);
  m.gfxText.fill(0);
  // As on the PC, a mode switch also blanks the text screen (white on black)
  // and puts the cursor home.
  m.text.fill(Cell{});
  m.row = m.col = 1;
  m.wrapPending = false;
  m.draw = DrawState{};
  MarkChanged();
}

ScreenMode CurrentScreenMode() { return TheMachine().mode; }

int GraphicsWidth() {
  const Machine& m = TheMachine();
  return m.mode == ScreenMode::kText ? kCols : m.gfxWidth;
}

void SetCgaColors(int background, int palette) {
  Machine& m = TheMachine();
  m.cgaBackground = ((background % 16) + 16) % 16;
  m.cgaPalette = palette & 1;
  MarkChanged();
}

int Point(int x, int y) {
  if (!ScreenRect().Contains(x, y)) return -1;
  return TheMachine().pixels[PixelIndex(x, y)];
}

void PSet(int x, int y, int color) {
  Plot(ClipRect(), x, y, color);
  State().penX = x;
  State().penY = y;
  MarkChanged();
}

void Line(int x1, int y1, int x2, int y2, int color) {
  RasterLine(ClipRect(), x1, y1, x2, y2, color);
  State().penX = x2;
  State().penY = y2;
  MarkChanged();
}

void BoxOutline(int x1, int y1, int x2, int y2, int color) {
  PixelRect clip = ClipRect();
  RasterLine(clip, x1, y1, x2, y1, color);
  RasterLine(clip, x2, y1, x2, y2, color);
  RasterLine(clip, x2, y2, x1, y2, color);
  RasterLine(clip, x1, y2, x1, y1, color);
  State().penX = x2;
  State().penY = y2;
  MarkChanged();
}

void Paint(int x, int y, int fill, int border) {
  FloodFill(x, y, border, [fill](int, int) { return fill; });
  State().penX = x;
  State().penY = y;
  MarkChanged();
}

void PaintTile(int x, int y, std::string_view tile, int border) {
  if (!tile.empty()) FloodFill(x, y, border, [tile](int px, int py) { return TilePixel(tile, px, py); });
  State().penX = x;
  State().penY = y;
  MarkChanged();
}

void Circle(int cx, int cy, int radius, int color) {
  PixelRect clip = ClipRect();
  double a = radius, b = radius * Aspect();
  // One sweep over the columns and one over the rows, so the outline has
  // no gaps where it runs steep or flat.
  // Only the columns and rows inside the clip rectangle are visited.
  ForVisibleOffsets(cx, radius, clip.left, clip.right, [&](long long dx) {
    double f = radius == 0 ? 0 : 1.0 - (static_cast<double>(dx) * dx) / (a * a);
    PlotFourWay(clip, cx, cy, dx, RoundToInt(b * std::sqrt(std::max(0.0, f))), color);
  });
  ForVisibleOffsets(cy, RoundToInt(b), clip.top, clip.bottom, [&](long long dy) {
    double f = b == 0 ? 0 : 1.0 - (static_cast<double>(dy) * dy) / (b * b);
    PlotFourWay(clip, cx, cy, RoundToInt(a * std::sqrt(std::max(0.0, f))), dy, color);
  });
  State().penX = cx;
  State().penY = cy;
  MarkChanged();
}

void Draw(std::string_view commands) {
  TurtleReader reader(commands);
  bool draw = true;
  while (!reader.AtEnd()) {
    char command = reader.Command();
    const DrawState& s = State();
    switch (command) {
      case 'B': draw = false; continue;
      case 'U': TurtleMove(s.penX, Moved(s.penY, -reader.Number(1)), draw); break;
      case 'D': TurtleMove(s.penX, Moved(s.penY, reader.Number(1)), draw); break;
      case 'L': TurtleMove(Moved(s.penX, -reader.Number(1)), s.penY, draw); break;
      case 'R': TurtleMove(Moved(s.penX, reader.Number(1)), s.penY, draw); break;
      case 'M': {
        bool relative = reader.NextIsSign();
        int x = reader.Number(0);
        reader.SkipComma();
        int y = reader.Number(0);
        if (relative)
          TurtleMove(Moved(s.penX, x), Moved(s.penY, y), draw);
        else
          TurtleMove(x, y, draw);
        break;
      }
      default: break;
    }
    draw = true;
  }
  MarkChanged();
}

int PenX() { return State().penX; }
int PenY() { return State().penY; }

PixelBlock GetBlock(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const PixelRect screen = ScreenRect();
  x1 = std::max(x1, screen.left);
  y1 = std::max(y1, screen.top);
  x2 = std::min(x2, screen.right);
  y2 = std::min(y2, screen.bottom);
  PixelBlock block;
  if (x1 > x2 || y1 > y2) return block;
  block.width = x2 - x1 + 1;
  block.height = y2 - y1 + 1;
  block.pixels.reserve(static_cast<std::size_t>(block.width * block.height));
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) block.pixels.push_back(static_cast<std::uint8_t>(Point(x, y)));
  return block;
}

void PutBlock(int x, int y, const PixelBlock& block) {
  PixelRect clip = ClipRect();
  const bool whole =
      block.width > 0 && block.height > 0 &&
      block.pixels.size() >= static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height);
  if (!whole) return;
  for (int by = 0; by < block.height; ++by)
    for (int bx = 0; bx < block.width; ++bx)
      Plot(clip, static_cast<long long>(x) + bx, static_cast<long long>(y) + by,
           block.pixels[static_cast<std::size_t>(by * block.width + bx)]);
  MarkChanged();
}

void SetViewport(int x1, int y1, int x2, int y2) {
  PixelRect screen = ScreenRect();
  DrawState& s = State();
  s.viewportSet = true;
  s.viewport = PixelRect{std::clamp(std::min(x1, x2), 0, screen.right), std::clamp(std::min(y1, y2), 0, screen.bottom),
                         std::clamp(std::max(x1, x2), 0, screen.right), std::clamp(std::max(y1, y2), 0, screen.bottom)};
}

void SetWindow(double x1, double y1, double x2, double y2) {
  DrawState& s = State();
  if (x1 == x2 || y1 == y2) return;
  s.windowSet = true;
  s.windowLeft = x1;
  s.windowBottom = y1;
  s.windowRight = x2;
  s.windowTop = y2;
}

void ResetViewport() {
  DrawState& s = State();
  s.viewportSet = false;
  s.windowSet = false;
}

void PlotLine(double x1, double y1, double x2, double y2, int color) {
  auto [px1, py1] = MapToPixels(x1, y1);
  auto [px2, py2] = MapToPixels(x2, y2);
  PixelRect clip = ClipRect();
  if (ClipSegment(clip, px1, py1, px2, py2))
    RasterLine(clip, RoundToInt(px1), RoundToInt(py1), RoundToInt(px2), RoundToInt(py2), color);
  State().plotX = x2;
  State().plotY = y2;
  MarkChanged();
}

void PlotMoveTo(double x, double y) {
  State().plotX = x;
  State().plotY = y;
}

void PlotLineTo(double x, double y, int color) { PlotLine(State().plotX, State().plotY, x, y, color); }

void GraphicsPutChar(int row, int col, std::uint8_t ch, int color) {
  Machine& m = TheMachine();
  int cols = m.gfxWidth / kCellSize;
  if (row < 1 || row > kRows || col < 1 || col > cols) return;
  // A blank leaves nothing to read in the cell: it is recorded as none.
  m.gfxText[static_cast<std::size_t>((row - 1) * kCols + (col - 1))] = ch == ' ' ? 0 : ch;
  const Font& font = GraphicsFont();
  int x0 = (col - 1) * kCellSize, y0 = (row - 1) * kCellSize;
  for (int y = 0; y < kCellSize; ++y) {
    std::uint8_t bits = font.Loaded() ? font.Glyph(ch)[y] : 0;
    for (int x = 0; x < kCellSize; ++x) {
      int value = (bits >> (7 - x)) & 1 ? color & ColorMask() : 0;
      m.pixels[PixelIndex(x0 + x, y0 + y)] = static_cast<std::uint8_t>(value);
    }
  }
  MarkChanged();
}

}  // namespace pc
