// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module SCRWIND
// The screen library of both programs: framed windows, saving and restoring
// an area of the screen, the menu selector, the No/Yes question, the list
// browser and the help viewer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/datafiles.h"
#include "values/colors.h"

// The lines of a window or the items of a menu, first line first.
using Lines = std::span<const std::string>;

void DrawWindow(int top, int left, int bottom, int right, ColorPair frame, std::string_view windowText);
// A window around the lines, one line a row from top, at column col. Column
// 0 centres the window and each line in it, -1 centres the window only.
// Gives the window's left column.
int ShowTextWindow(int top, int col, ColorPair frame, ColorPair text, Lines lines, std::string_view windowText);

// An area of the screen as SaveScreen found it: its first 1600 cells, row
// by row.
struct SavedArea {
  struct Cell {
    std::int16_t ch = 0, fg = 0, bg = 0;
  };
  int top = 1, left = 1, bottom = 0, right = 0;
  std::vector<Cell> cells;
};
inline constexpr int kSavedAreaCells = 1600;
SavedArea SaveScreen(int top, int left, int bottom, int right);
void RestoreScreen(const SavedArea& area);

// The menu selector over items of any number, its window placed as
// ShowTextWindow places it; the window holds the first `visible`. Gives
// the item chosen (1 for the first), 0 on Esc. Its warnings go to the
// message area in the palette's colours.
[[nodiscard]] int MenuSelect(const Palette& colors, int top, int col, ColorPair frame, ColorPair item, Lines items,
                             int visible, std::string_view windowText);
// The lines, then No and Yes below them; gives 1 No, 2 Yes, 0 Esc.
[[nodiscard]] int AskYesNo(const Palette& colors, int top, int col, ColorPair frame, ColorPair text, Lines lines);
// The program's warning question: the lines centred, frame and text in
// the Error colours; gives AskYesNo's answer.
int AskInErrorColours(const Palette& colors, int top, Lines lines);

// Shows lines[1..n] (entry 0 unused) in the scrolling box.
void BrowseList(const Palette& colors, int top, int n, const std::vector<std::string>& lines);

// The help index loaded at start-up: the directory it was found in (the
// program directory, or that of the copies installed with the program),
// where the help text is read too, and its entries in the order of the file.
struct HelpIndex {
  std::string directory;
  std::vector<HelpIndexEntry> entries;
};

// The help key handler's body: the lines of the first entry whose key
// begins with the topic, in the list browser; "No Help Available." when
// no entry does.
void ShowHelp(const Palette& colors, const HelpIndex& index, std::string_view topic);

// The topic the help key shows for as long as the object lives: a screen
// names its topic before it waits for keys, and the one before comes back
// when the screen ends. Empty while no screen has named one.
class HelpTopic {
 public:
  explicit HelpTopic(std::string_view topic);
  ~HelpTopic();
  HelpTopic(const HelpTopic&) = delete;
  HelpTopic& operator=(const HelpTopic&) = delete;

 private:
  std::string previous_;
};
const std::string& CurrentHelpTopic();
