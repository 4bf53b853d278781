// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer for terminals whose erase sequences keep the background
// (bce): its bytes, played on a model of such a terminal, show the frame,
// and runs of blanks cost an erase instead of a blank per cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/internal/backends/terminal_render.h"

namespace {

using pc::term::Blanks;
using pc::term::ColorDepth;
using pc::term::Grid;
using pc::term::Renderer;
using pc::term::TermCell;

// A screen of ANSI-16 colours that understands what the renderer sends:
// SGR (0, 5, 25, 30-37, 39, 40-47, 49, 90-97, 100-107), CUP, CUF, CR, LF,
// ED 2, EL, ECH and ASCII text. Erasing fills with the current background.
class BceTerminal {
 public:
  BceTerminal(int w, int h) : w_(w), h_(h), cells_(static_cast<std::size_t>(w * h)) {}
  void Play(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\r') {
        x_ = 0;
      } else if (c == '\n') {
        ++y_;
      } else if (c == '\x1b') {
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t end = i + 2;
        while (!(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        Sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end;
      } else {
        ASSERT_LT(x_, w_) << "text past the last column";
        At(x_, y_) = Shown{c, fg_, bg_};
        ++x_;
      }
    }
  }
  // The frame's characters and colours (the foreground only where the
  // cell shows one).
  void ExpectShows(const Grid& frame) const {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const TermCell& want = frame.At(x, y);
        const Shown& got = cells_[static_cast<std::size_t>(y * w_ + x)];
        EXPECT_EQ(got.ch, static_cast<char>(want.ch)) << x << "," << y;
        EXPECT_EQ(got.bg, Ansi(want.bg)) << x << "," << y;
        if (want.ch != U' ') {
          EXPECT_EQ(got.fg, Ansi(want.fg)) << x << "," << y;
        }
      }
  }

 private:
  struct Shown {
    char ch = ' ';
    int fg = -1, bg = -1;  // -1: the terminal's default
  };
  // The ANSI number (0-15) the renderer is expected to pick for a PC colour.
  static int Ansi(std::uint8_t pc) {
    static const int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return pc == pc::term::kDefaultColor ? -1 : kPcToAnsi[pc & 7] + (pc & 8);
  }
  Shown& At(int x, int y) { return cells_[static_cast<std::size_t>(y * w_ + x)]; }
  std::vector<int> Numbers(const std::string& params) const {
    std::vector<int> n{0};
    for (char c : params) {
      if (c == ';') {
        n.push_back(0);
      } else {
        n.back() = n.back() * 10 + (c - '0');
      }
    }
    return n;
  }
  void Erase(int from, int to) {
    for (int x = from; x < to && x < w_; ++x) At(x, y_) = Shown{' ', fg_, bg_};
  }
  void Sequence(const std::string& params, char final) {
    const std::vector<int> n = Numbers(params);
    switch (final) {
      case 'm':
        for (int p : n) {
          if (p == 0) fg_ = bg_ = -1;
          if (p == 39) fg_ = -1;
          if (p == 49) bg_ = -1;
          if (p >= 30 && p <= 37) fg_ = p - 30;
          if (p >= 90 && p <= 97) fg_ = p - 90 + 8;
          if (p >= 40 && p <= 47) bg_ = p - 40;
          if (p >= 100 && p <= 107) bg_ = p - 100 + 8;
        }
        break;
      case 'H':
        y_ = params.empty() ? 0 : n[0] - 1;
        x_ = n.size() > 1 ? n[1] - 1 : 0;
        break;
      case 'C': x_ += params.empty() ? 1 : n[0]; break;
      case 'J':
        ASSERT_EQ(n[0], 2);
        for (Shown& c : cells_) c = Shown{' ', fg_, bg_};
        break;
      case 'K':
        ASSERT_TRUE(params.empty());
        Erase(x_, w_);
        break;
      case 'X': Erase(x_, x_ + n[0]); break;
      default: FAIL() << "unexpected sequence " << params << final;
    }
  }

  int w_, h_;
  std::vector<Shown> cells_;
  int x_ = 0, y_ = 0, fg_ = -1, bg_ = -1;
};

// A screen like the tester's: black, a blue bar with a title on the first
// and last rows, a framed box of another colour in the middle.
Grid MenuLikeScreen(int w, int h) {
  Grid g(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool bar = y == 0 || y == h - 1;
      g.At(x, y) = TermCell{U' ', 7, static_cast<std::uint8_t>(bar ? 1 : 0), false};
    }
  const std::string title = "VESPRAN TESTER";
  for (std::size_t i = 0; i < title.size(); ++i)
    g.At(30 + static_cast<int>(i), 0) = TermCell{static_cast<char32_t>(title[i]), 14, 1, false};
  for (int y = 8; y < 16; ++y)
    for (int x = 25; x < 55; ++x) g.At(x, y) = TermCell{y == 10 && x > 27 && x < 40 ? U'x' : U' ', 14, 3, false};
  return g;
}

TEST(EraseRenderer, FullRepaintShowsTheFrame) {
  const Grid frame = MenuLikeScreen(80, 25);
  Renderer renderer(ColorDepth::kAnsi16, Blanks::kErased);
  std::string out;
  renderer.Render(frame, out);
  BceTerminal terminal(80, 25);
  terminal.Play(out);
  terminal.ExpectShows(frame);
  EXPECT_EQ(out.find("    "), std::string::npos) << "a run of blanks was written out";
}

TEST(EraseRenderer, FewerBytesThanWritingTheBlanks) {
  const Grid frame = MenuLikeScreen(80, 25);
  Renderer erasing(ColorDepth::kAnsi16, Blanks::kErased), writing(ColorDepth::kAnsi16);
  std::string erased, written;
  erasing.Render(frame, erased);
  writing.Render(frame, written);
  EXPECT_LT(erased.size() * 3, written.size());
}

// Changes after the first frame: a box drawn and taken away again, a
// line emptied to its end, a run of blanks inside a line, a larger
// terminal with the default colours around the screen.
TEST(EraseRenderer, ChangesShowTheNewFrame) {
  for (int width : {80, 100}) {
    Grid before(width, 25), after(width, 25);
    const Grid menu = MenuLikeScreen(80, 25);
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) before.At(x, y) = menu.At(x, y);
    after = before;
    for (int x = 2; x < 78; ++x) after.At(x, 10) = TermCell{U' ', 7, 0, false};
    for (int x = 30; x < 44; ++x) after.At(x, 0) = TermCell{U' ', 14, 1, true};
    for (int x = 5; x < 80; ++x) after.At(x, 5) = TermCell{static_cast<char32_t>(x % 2 ? U'a' : U' '), 2, 4, false};
    for (int x = 5; x < 80; ++x) after.At(x, 6) = TermCell{U' ', 2, 4, false};
    Renderer renderer(ColorDepth::kAnsi16, Blanks::kErased);
    BceTerminal terminal(width, 25);
    std::string out;
    renderer.Render(before, out);
    terminal.Play(out);
    out.clear();
    renderer.Render(after, out);
    terminal.Play(out);
    terminal.ExpectShows(after);
    out.clear();
    renderer.Render(before, out);
    terminal.Play(out);
    terminal.ExpectShows(before);
  }
}

}  // namespace
