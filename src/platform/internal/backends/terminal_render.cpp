// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/terminal_render.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/internal/machine.h"

namespace pc::term {

namespace {

// ANSI colour numbers of the PC's eight base colours: black, blue, green,
// cyan, red, magenta, brown (ANSI yellow), light grey.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Moving right by rewriting up to this many unchanged cells is cheaper
// than a cursor movement sequence.
constexpr int kMaxRewrite = 4;

// The shortest runs of blanks that are erased rather than written: up to
// the end of the line ("CSI K", 3 bytes), or n characters ("CSI n X" and
// the move past them afterwards, about 10 bytes).
constexpr int kMinEraseToEnd = 4;
constexpr int kMinEraseCharacters = 12;

// Blanks look the same whatever their foreground and blinking (erased
// blanks take the foreground selected at the time).
bool LooksSame(const TermCell& a, const TermCell& b) {
  return a == b || (a.ch == U' ' && b.ch == U' ' && a.bg == b.bg);
}

// The background most blanks of the frame have.
std::uint8_t CommonBlankBackground(const Grid& frame) {
  std::array<int, 256> count{};
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x)
      if (frame.At(x, y).ch == U' ') ++count[frame.At(x, y).bg];
  return static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

// The levels of the 256-colour palette's 6 x 6 x 6 cube (entries 16-231)
// and its grey ramp (232-255).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int kGreyFirst = 8, kGreyStep = 10, kGreys = 24;

std::uint32_t Palette256Rgb(int n) {
  if (n >= 232) {
    const auto v = static_cast<std::uint32_t>(kGreyFirst + kGreyStep * (n - 232));
    return (v << 16) | (v << 8) | v;
  }
  const int i = n - 16;
  auto level = [](int k) { return static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(k)]); };
  return (level(i / 36) << 16) | (level(i / 6 % 6) << 8) | level(i % 6);
}

int Nearest256(std::uint32_t rgb) {
  auto distance = [](std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      sum += d * d;
    }
    return sum;
  };
  int best = 16;
  for (int n = 17; n < 232 + kGreys; ++n)
    if (distance(Palette256Rgb(n), rgb) < distance(Palette256Rgb(best), rgb)) best = n;
  return best;
}

int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// Luminance (ITU-R BT.601 weights, times 1000) of a PC colour.
int Luminance(std::uint8_t pcColor) {
  const std::uint32_t rgb = kPcPalette[pcColor & 15u];
  return static_cast<int>(299 * (rgb >> 16) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF));
}

}  // namespace

std::string Grid::RowText(int y) const {
  std::string line;
  for (int x = 0; x < width_; ++x) AppendUtf8(line, At(x, y).ch);
  return line;
}

std::string ColorParameters(std::uint8_t pcColor, bool background, ColorDepth depth) {
  const int c = pcColor & 15;
  if (depth == ColorDepth::kTrueColor) {
    const std::uint32_t rgb = kPcPalette[static_cast<std::size_t>(c)];
    return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb >> 16) + ";" +
           std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
  }
  if (depth == ColorDepth::kPalette256) {
    return std::string(background ? "48;5;" : "38;5;") +
           std::to_string(Nearest256(kPcPalette[static_cast<std::size_t>(c)]));
  }
  const int ansi = kPcToAnsi[static_cast<std::size_t>(c & 7)];
  const int base = c < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
  return std::to_string(base + ansi);
}

MonochromeLook MonochromeLookOf(std::uint8_t fg, std::uint8_t bg) {
  if (fg == kDefaultColor || bg == kDefaultColor) return {};
  MonochromeLook look;
  look.hidden = (fg & 15) == (bg & 15);
  look.reverse = Luminance(bg) > Luminance(fg);
  look.bold = !look.reverse && !look.hidden && (fg & 15) >= 8;
  return look;
}

bool TooSmall(int width, int height) { return width < kCols || height < kRows; }

Grid ComposeText(const std::array<Cell, kRows * kCols>& text, int width, int height) {
  Grid grid(width, height);
  const TermCell margin{U' ', 7, 0, false};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grid.At(x, y) = margin;
  const int left = std::max(0, (width - kCols) / 2), top = std::max(0, (height - kRows) / 2);
  for (int r = 0; r < std::min(kRows, height); ++r) {
    for (int c = 0; c < std::min(kCols, width); ++c) {
      const Cell& cell = text[static_cast<std::size_t>(r * kCols + c)];
      grid.At(left + c, top + r) = TermCell{Cp437ToUnicode(cell.ch), static_cast<std::uint8_t>(cell.fg & 15),
                                            static_cast<std::uint8_t>(cell.bg & 15), cell.blink};
    }
  }
  return grid;
}

Grid SmallTerminalNotice(int width, int height) {
  Grid grid(width, height);
  if (width <= 0 || height <= 0) return grid;
  // Word-wrapped to the width (the sizes kept together), centred.
  std::vector<std::string> words = {"Please", "enlarge", "this", "terminal", "to", "at", "least", "80 x 25"};
  words.push_back("(now " + std::to_string(width) + " x " + std::to_string(height) + ")");
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  lines.push_back(line);
  const int top = std::max(0, (height - static_cast<int>(lines.size())) / 2);
  for (int i = 0; i < static_cast<int>(lines.size()) && top + i < height; ++i) {
    const std::string& l = lines[static_cast<std::size_t>(i)];
    const int left = std::max(0, (width - static_cast<int>(l.size())) / 2);
    for (int k = 0; k < static_cast<int>(l.size()) && left + k < width; ++k) {
      grid.At(left + k, top + i).ch = static_cast<unsigned char>(l[static_cast<std::size_t>(k)]);
    }
  }
  return grid;
}

void Renderer::Clear(const Grid& frame, std::string& out) {
  out += "\x1b[0m";
  sgr_ = Attributes{};
  TermCell blank;
  if (blanks_ == Blanks::kErased) {
    blank.bg = CommonBlankBackground(frame);
    SetAttributes(Attributes{sgr_.fg, blank.bg, false}, out);
  }
  out += "\x1b[H\x1b[2J";
  last_ = Grid(frame.Width(), frame.Height());
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) last_.At(x, y) = blank;
  cursorX_ = 0;
  cursorY_ = 0;
  valid_ = true;
}

void Renderer::SetAttributes(const Attributes& a, std::string& out) {
  if (a == sgr_) return;
  std::string params;
  auto add = [&params](const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (a.bold != sgr_.bold) add(a.bold ? "1" : "22");
  if (a.reverse != sgr_.reverse) add(a.reverse ? "7" : "27");
  if (a.blink != sgr_.blink) add(a.blink ? "5" : "25");
  if (a.fg != sgr_.fg) add(a.fg == kDefaultColor ? "39" : ColorParameters(a.fg, false, depth_));
  if (a.bg != sgr_.bg) add(a.bg == kDefaultColor ? "49" : ColorParameters(a.bg, true, depth_));
  out += "\x1b[";
  out += params;
  out += 'm';
  sgr_ = a;
}

void Renderer::MoveTo(int x, int y, const Grid& frame, std::string& out) {
  if (cursorX_ == x && cursorY_ == y) return;
  if (cursorY_ == y && cursorX_ >= 0 && x > cursorX_) {
    const int gap = x - cursorX_;
    const std::string move = "\x1b[" + std::to_string(gap) + "C";
    // Rewriting the unchanged cells in between, when they have the current
    // attributes, can be cheaper than the move.
    int rewriteBytes = 0;
    bool rewritable = gap <= kMaxRewrite;
    for (int i = cursorX_; rewritable && i < x; ++i) {
      const TermCell& c = frame.At(i, y);
      rewritable = Needed(c) == sgr_;
      rewriteBytes += Utf8Length(Shown(c));
    }
    if (rewritable && rewriteBytes <= static_cast<int>(move.size())) {
      for (int i = cursorX_; i < x; ++i) AppendUtf8(out, Shown(frame.At(i, y)));
    } else {
      out += move;
    }
  } else if (x == 0 && cursorY_ >= 0 && (y == cursorY_ || y == cursorY_ + 1)) {
    out += y == cursorY_ ? "\r" : "\r\n";
  } else {
    out += "\x1b[";
    AppendNumber(out, y + 1);
    if (x > 0) {
      out += ';';
      AppendNumber(out, x + 1);
    }
    out += 'H';
  }
  cursorX_ = x;
  cursorY_ = y;
}

Renderer::Attributes Renderer::Needed(const TermCell& cell) const {
  if (depth_ == ColorDepth::kMonochrome) return NeededInMonochrome(cell);
  // A blank shows no foreground: whatever is selected will do, unless the
  // background changes anyway (then the text after it likely wants the
  // cell's foreground, set in the same sequence).
  const bool keepForeground = cell.ch == U' ' && cell.bg == sgr_.bg && cell.blink == sgr_.blink;
  return Attributes{keepForeground ? sgr_.fg : cell.fg, cell.bg, cell.blink};
}

// Bold does not show on a blank: a blank keeps whatever is selected.
Renderer::Attributes Renderer::NeededInMonochrome(const TermCell& cell) const {
  const MonochromeLook look = MonochromeLookOf(cell.fg, cell.bg);
  const bool blank = cell.ch == U' ' || look.hidden;
  return Attributes{kDefaultColor, kDefaultColor, cell.blink, blank ? sgr_.bold : look.bold, look.reverse};
}

char32_t Renderer::Shown(const TermCell& cell) const {
  if (depth_ == ColorDepth::kMonochrome && MonochromeLookOf(cell.fg, cell.bg).hidden) return U' ';
  return cell.ch;
}

void Renderer::Put(int x, int y, const TermCell& cell, std::string& out) {
  SetAttributes(Needed(cell), out);
  AppendUtf8(out, Shown(cell));
  last_.At(x, y) = cell;
  // At the last column the cursor stays put (or waits to wrap): its column
  // is not known, its row is (CR still goes to column 1 of this row).
  cursorX_ = x + 1 < last_.Width() ? x + 1 : -1;
}

// Erases the blanks x .. end - 1 of row y (all of one background) when
// that is shorter than writing them; false when they are to be written.
bool Renderer::Erase(int x, int end, int y, const Grid& frame, std::string& out) {
  const bool toLineEnd = end == frame.Width();
  const int count = end - x;
  if (count < (toLineEnd ? kMinEraseToEnd : kMinEraseCharacters)) return false;
  const std::uint8_t bg = frame.At(x, y).bg;
  MoveTo(x, y, frame, out);
  SetAttributes(Attributes{sgr_.fg, bg, sgr_.blink}, out);
  if (toLineEnd) {
    out += "\x1b[K";
  } else {
    out += "\x1b[";
    AppendNumber(out, count);
    out += 'X';
  }
  for (int i = x; i < end; ++i) last_.At(i, y) = TermCell{U' ', sgr_.fg, bg, false};
  return true;
}

void Renderer::Render(const Grid& frame, std::string& out) {
  if (!valid_ || frame.Width() != last_.Width() || frame.Height() != last_.Height()) Clear(frame, out);
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      const TermCell& cell = frame.At(x, y);
      const TermCell& shown = last_.At(x, y);
      if (blanks_ == Blanks::kErased ? LooksSame(cell, shown) : cell == shown) continue;
      if (blanks_ == Blanks::kErased && cell.ch == U' ') {
        int end = x + 1;
        while (end < frame.Width() && frame.At(end, y).ch == U' ' && frame.At(end, y).bg == cell.bg) ++end;
        if (Erase(x, end, y, frame, out)) {
          x = end - 1;
          continue;
        }
      }
      MoveTo(x, y, frame, out);
      Put(x, y, cell, out);
    }
  }
}

}  // namespace pc::term
