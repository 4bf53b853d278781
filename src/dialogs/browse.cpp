// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

constexpr int kLeft = 4, kRight = 76, kTextCol = 6, kTextWidth = 70;

// Writes the next page from line i + 1 on; rows after the list's end are
// blank. i ends as the number of the last line written.
void DrawPage(ColorPair menu, int top, int pageSize, int n, const std::vector<std::string>& lines, int& i) {
  pc::Color(menu.fg, menu.bg);
  for (int r = 1; r <= pageSize + 1; ++r) {
    pc::Locate(top + r - 1, kTextCol);
    if (i == n) {
      pc::Print(std::string(kTextWidth, ' '));
    } else {
      ++i;
      pc::Print(lines[static_cast<std::size_t>(i)]);
    }
  }
}

// Moves i back so that the next page starts where the key asks; false
// when the key leaves the browser.
bool Act(const Palette& colors, const std::string& key, int pageSize, int n, int& i) {
  const bool extended = pc::IsExtendedKey(key);
  const int code = static_cast<unsigned char>(extended ? key[1] : key[0]);
  const int P = pageSize;
  if (!extended && (code == pc::kEnter || code == pc::kEsc)) return false;
  switch (extended ? code : 0) {
    case pc::kHome: i = 0; break;
    case pc::kPgUp:
    case pc::kUp:
      if (i <= P + 1) {
        Warn(colors, "I can't move any higher.");
        i = 0;
      } else {
        i -= code == pc::kPgUp ? 2 * P + 1 : P + 2;
        if (i < 1) i = 0;
      }
      break;
    case pc::kPgDn:
    case pc::kDown:
      if (i >= n) {
        Warn(colors, "I can't move any lower.");
      } else {
        i -= code == pc::kPgDn ? 1 : P;
      }
      break;
    default:
      // Draws the page again; a short list never starts before line 1.
      Warn(colors, "I don't know what that key is....  Use PGUP and PGDN.");
      i -= P + 1;
      if (i < 0) i = 0;
  }
  return true;
}

}  // namespace

void BrowseList(const Palette& colors, int top, int n, const std::vector<std::string>& lines) {
  const int pageSize = n <= 10 ? n : 10;
  const int bottom = pageSize + 6;
  const SavedArea under = SaveScreen(top - 1, kLeft, bottom, kRight);
  DrawWindow(5, 5, pageSize + 5, 75, colors[kMenu], "");
  ShowMessage(colors, "", "");
  int i = 0;
  for (;;) {
    if (i < n) DrawPage(colors[kMenu], top, pageSize, n, lines, i);
    std::string key = WaitKey();
    ShowMessage(colors, "", "");
    if (!Act(colors, key, pageSize, n, i)) break;
  }
  RestoreScreen(under);
}
