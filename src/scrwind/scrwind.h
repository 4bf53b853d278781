// The screen library of both programs: framed windows, the screen save
// buffer, the menu selector, the No/Yes question, the list browser and the
// help viewer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tables/tables.h"

void DrawWindow(int top, int left, int bottom, int right, int fg, int bg, std::string_view windowText);
void ShowTextWindow(int top, int& col, int frameFg, int frameBg, int textFg, int textBg, int lines,
                    std::string_view windowText);
void SaveScreen(int top, int left, int bottom, int right);
void RestoreScreen(int top, int left, int bottom, int right);

void MenuSelect(int top, int& col, int frameFg, int frameBg, int itemFg, int itemBg, int items, int visible,
                std::string_view windowText, int& result);
void AskYesNo(int top, int col, int frameFg, int frameBg, int textFg, int textBg, int lines, int& answer);
// The program's warning question: TextLines 1 to lines, centred, frame and
// text in the Error colours; gives AskYesNo's answer (1 No, 2 Yes, 0 Esc).
int AskInErrorColours(int top, int lines);

// Shows lines[1..n] (entry 0 unused) in the scrolling box.
void BrowseList(int top, int n, const std::vector<std::string>& lines);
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
void ShowHelp(const HelpIndex& index, std::string_view topic);

// The topic the help key shows for as long as the object lives: a screen
// names its topic before it waits for keys, and the one before comes back
// when the screen ends. Empty while no screen has named one.
class HelpTopic {
 public:
  explicit HelpTopic(std::string topic);
  ~HelpTopic();
  HelpTopic(const HelpTopic&) = delete;
  HelpTopic& operator=(const HelpTopic&) = delete;

 private:
  std::string previous_;
};
const std::string& CurrentHelpTopic();
