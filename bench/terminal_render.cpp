// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal backend emits for the main screen: the bytes for moving
// the main menu's highlight by one item, the bytes of a full repaint (with
// blanks written, and erased as on a terminal with bce), and the CPU time
// of a frame (composing the grid and diffing it); ncurses repainting the
// same screen for xterm-256color is the peer.
#include "platform/internal/backends/terminal_render.h"

#include <benchmark/benchmark.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/internal/backends/headless.h"
#include "platform/internal/machine.h"
#include "platform/keyboard.h"
#include "values/colors.h"
#include "vsptest3/mainmenu.h"
#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

using values::kBold;
using values::kError;
using values::kMenu;
using values::kNormal;
using values::kWarning;
using values::Palette;
using vsptest3::DrawMainScreen;
using vsptest3::ShowMainMenu;

namespace {

using Screen = std::array<pc::Cell, pc::kRows * pc::kCols>;
using pc::term::ColorDepth;
using pc::term::ComposeText;
using pc::term::Renderer;

// The main screen with the main menu on its first item, and on its second,
// taken from a real run of the menu selector on the headless PC.
struct MainScreens {
  Screen first, second;
};

const MainScreens& Screens() {
  static const MainScreens screens = [] {
    MainScreens s;
    pc::Headless h = pc::StartHeadless();
    Palette colors;
    colors[kNormal] = {7, 0};
    colors[kBold] = {14, 1};
    colors[kWarning] = {2, 0};
    colors[kMenu] = {14, 0};
    colors[kError] = {4, 0};
    h.keys.Then([&s] { s.first = pc::TheMachine().text; })
        .Press(pc::kDown)
        .Then([&s] { s.second = pc::TheMachine().text; })
        .Key("\x1b");
    DrawMainScreen(colors);
    ShowMainMenu(colors);
    return s;
  }();
  return screens;
}

void MenuHighlightMove(benchmark::State& state, ColorDepth depth) {
  const MainScreens& s = Screens();
  Renderer renderer(depth);
  std::string out;
  renderer.Render(ComposeText(s.first, 80, 25), out);
  bool second = true;
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    renderer.Render(ComposeText(second ? s.second : s.first, 80, 25), out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
    second = !second;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void FullRepaint(benchmark::State& state, ColorDepth depth, pc::term::Blanks blanks = pc::term::Blanks::kWritten) {
  const MainScreens& s = Screens();
  Renderer renderer(depth, blanks);
  std::string out;
  for (auto _ : state) {
    out.clear();
    renderer.Invalidate();
    renderer.Render(ComposeText(s.first, 80, 25), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_MenuHighlightMove_TrueColor(benchmark::State& state) { MenuHighlightMove(state, ColorDepth::kTrueColor); }
void BM_MenuHighlightMove_Ansi16(benchmark::State& state) { MenuHighlightMove(state, ColorDepth::kAnsi16); }
void BM_FullRepaint_TrueColor(benchmark::State& state) { FullRepaint(state, ColorDepth::kTrueColor); }
void BM_FullRepaint_Ansi16(benchmark::State& state) { FullRepaint(state, ColorDepth::kAnsi16); }
void BM_FullRepaint_Ansi16_Erased(benchmark::State& state) {
  FullRepaint(state, ColorDepth::kAnsi16, pc::term::Blanks::kErased);
}
void BM_FullRepaint_TrueColor_Erased(benchmark::State& state) {
  FullRepaint(state, ColorDepth::kTrueColor, pc::term::Blanks::kErased);
}

// ncurses with the same screen in the same 16 colours (a colour pair per
// foreground and background), repainting all of it (clearok).
void BM_FullRepaint_Ncurses(benchmark::State& state) {
  const MainScreens& s = Screens();
  std::setlocale(LC_ALL, "C.UTF-8");
  std::FILE* output = std::tmpfile();
  std::FILE* input = std::fopen("/dev/null", "r");
  SCREEN* screen = newterm("xterm-256color", output, input);
  if (!screen) {
    state.SkipWithError("ncurses has no xterm-256color entry");
    return;
  }
  start_color();
  auto ansi = [](int pc) { return std::array<int, 8>{0, 4, 2, 6, 1, 5, 3, 7}[pc & 7] + (pc & 8); };
  for (int bg = 0; bg < 16; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      init_pair(static_cast<short>(1 + bg * 16 + fg), static_cast<short>(ansi(fg)), static_cast<short>(ansi(bg)));
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kCols; ++c) {
      const pc::Cell& cell = s.first[static_cast<std::size_t>(r * pc::kCols + c)];
      const wchar_t text[2] = {static_cast<wchar_t>(pc::Cp437ToUnicode(cell.ch)), 0};
      cchar_t shown;
      const short pair = static_cast<short>(1 + (cell.bg & 15) * 16 + (cell.fg & 15));
      setcchar(&shown, text, cell.blink ? A_BLINK : A_NORMAL, pair, nullptr);
      mvwadd_wch(stdscr, r, c, &shown);
    }
  wrefresh(stdscr);
  long bytes = 0;
  for (auto _ : state) {
    std::fflush(output);
    const long before = std::ftell(output);
    clearok(curscr, TRUE);
    wrefresh(stdscr);
    std::fflush(output);
    bytes = std::ftell(output) - before;
  }
  endwin();
  delscreen(screen);
  std::fclose(output);
  std::fclose(input);
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_MenuHighlightMove_TrueColor);
BENCHMARK(BM_MenuHighlightMove_Ansi16);
BENCHMARK(BM_FullRepaint_TrueColor);
BENCHMARK(BM_FullRepaint_Ansi16);
BENCHMARK(BM_FullRepaint_TrueColor_Erased);
BENCHMARK(BM_FullRepaint_Ansi16_Erased);
BENCHMARK(BM_FullRepaint_Ncurses);

}  // namespace
