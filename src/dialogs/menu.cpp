// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

char FirstLetter(const std::string& item) {
  std::size_t at = item.find_first_not_of(' ');
  if (at == std::string::npos) return ' ';
  return static_cast<char>(std::toupper(static_cast<unsigned char>(item[at])));
}

class Menu {
 public:
  Menu(const Palette& colors, Lines items, int top, int col, ColorPair item, int visible)
      : colors_(colors),
        items_(items),
        n_(static_cast<int>(items.size())),
        top_(top),
        col_(col),
        fg_(item.fg),
        bg_(item.bg),
        visible_(visible),
        bottom_(visible) {}

  int Run();

 private:
  void Write(int k, int fg, int bg) {
    pc::Color(fg, bg);
    pc::Locate(top_ + k - first_, col_ + 1);
    pc::Print(Item(k));
  }
  void Highlight() { Write(sel_, bg_, fg_); }
  void Unhighlight() { Write(sel_, fg_, bg_); }
  void RedrawPage() {
    for (int k = first_; k <= bottom_; ++k) {
      pc::Color(fg_, bg_);
      pc::Locate(top_ + k - first_, col_ + 1);
      pc::Print(std::string(static_cast<std::size_t>(width_), ' '));
      Write(k, fg_, bg_);
    }
  }
  // Item k, counted from 1.
  const std::string& Item(int k) const { return items_[static_cast<std::size_t>(k - 1)]; }
  bool JumpToLetter(char key);
  bool Act(int code, bool extended, int& result);

  const Palette& colors_;
  Lines items_;
  int n_, top_, col_, fg_, bg_, visible_;
  int sel_ = 1, first_ = 1, bottom_;
  int width_ = 0;
  std::vector<char> letters_;
};

bool Menu::JumpToLetter(char key) {
  char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  auto letter = [&](int i) { return letters_[static_cast<std::size_t>(i)]; };
  int start = (sel_ + 1 <= n_ && letter(sel_) == k && letter(sel_ + 1) == k) ? sel_ + 1 : 1;
  for (int i = start; i <= n_; ++i) {
    if (letter(i) != k) continue;
    sel_ = i;
    if (sel_ < first_ || sel_ > bottom_) {
      if (sel_ > n_ - visible_) {
        bottom_ = sel_;
        first_ = sel_ - visible_ + 1;
      } else {
        first_ = sel_;
        bottom_ = sel_ + visible_ - 1;
      }
    }
    RedrawPage();
    Highlight();
    return true;
  }
  return false;
}

// Acts on a key code; true when the menu is done. The paging codes count
// only as extended keys: a letter with the same code is a key without meaning.
bool Menu::Act(int code, bool extended, int& result) {
  if (!extended && code != pc::kEnter && code != pc::kEsc) code = 0;
  switch (code) {
    case pc::kEnter: result = sel_; return true;
    case pc::kEsc: result = 0; return true;
    case pc::kHome:
      sel_ = first_ = 1;
      bottom_ = visible_;
      RedrawPage();
      Highlight();
      break;
    case pc::kUp:
      if (sel_ == 1) {
        Warn(colors_, "I can't move the cursor any higher.");
      } else if (sel_ <= first_) {
        first_ = std::max(first_ - 1, 1);
        bottom_ = first_ + visible_ - 1;
        RedrawPage();
        --sel_;
        Highlight();
      } else {
        Unhighlight();
        --sel_;
        Highlight();
      }
      break;
    case pc::kPgUp:
      if (sel_ == 1) {
        Warn(colors_, "I can't move the cursor any higher.");
      } else {
        sel_ = std::max(sel_ - visible_, 1);
        first_ = sel_;
        bottom_ = sel_ + visible_ - 1;
        RedrawPage();
        Highlight();
      }
      break;
    case pc::kDown:
      if (sel_ >= n_) {
        Warn(colors_, "I can't move the cursor any lower.");
      } else if (sel_ >= bottom_) {
        bottom_ = std::min(bottom_ + 1, n_);
        first_ = bottom_ - visible_ + 1;
        RedrawPage();
        ++sel_;
        Highlight();
      } else {
        Unhighlight();
        ++sel_;
        Highlight();
      }
      break;
    case pc::kPgDn:
      if (sel_ == n_ - visible_ + 1) {
        Warn(colors_, "I can't move the cursor any lower.");
      } else {
        sel_ += visible_;
        if (sel_ > n_ - visible_) sel_ = n_ - visible_ + 1;
        first_ = sel_;
        bottom_ = sel_ + visible_ - 1;
        RedrawPage();
        Highlight();
      }
      break;
    default: Warn(colors_, "I don't know what that key is.");
  }
  return false;
}

int Menu::Run() {
  Highlight();
  letters_.assign(static_cast<std::size_t>(n_) + 1, ' ');
  for (int k = 1; k <= n_; ++k) {
    letters_[static_cast<std::size_t>(k)] = FirstLetter(Item(k));
    width_ = std::max(width_, static_cast<int>(Item(k).size()));
  }
  int result = 0;
  for (;;) {
    std::string key = WaitKey();
    ShowMessage(colors_, "", "");
    const bool extended = pc::IsExtendedKey(key);
    // Enter and Esc act before the first-letter jump, so an item that
    // starts with one of their bytes cannot keep the list from ending.
    const bool endsList = !extended && (key[0] == pc::kEnter || key[0] == pc::kEsc);
    if (!extended && !endsList && JumpToLetter(key[0])) continue;
    int code = static_cast<unsigned char>(extended ? key[1] : key[0]);
    if (Act(code, extended, result)) return result;
  }
}

}  // namespace

int MenuSelect(const Palette& colors, int top, int col, ColorPair frame, ColorPair item, Lines items, int visible,
               std::string_view windowText) {
  const int left = ShowTextWindow(top, col, frame, item,
                                  items.first(std::min(static_cast<std::size_t>(visible), items.size())), windowText);
  Menu menu(colors, items, top, left, item, visible);
  return menu.Run();
}

int AskYesNo(const Palette& colors, int top, int col, ColorPair frame, ColorPair text, Lines lines) {
  static const std::string kChoices[] = {" No  ", " Yes "};
  Beep();
  ShowTextWindow(top, col, frame, text, lines, "");
  return MenuSelect(colors, top + 4, -1, frame, frame, kChoices, 2, "");
}

int AskInErrorColours(const Palette& colors, int top, Lines lines) {
  return AskYesNo(colors, top, 0, colors[kError], colors[kError], lines);
}
