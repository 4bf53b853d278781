// The screens that open a session: the preparation screen and, for the
// Telepathy test, the reminder.
#include <array>
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "platform/keyboard.h"
#include "ready/ready.h"
#include "scrwind/scrwind.h"

namespace {

using ThreeLines = std::array<const char*, 3>;

constexpr ThreeLines kPrepareLines = {
    "PREPARE YOURSELF! -- Take a deep breath and focus your thoughts. ",
    "If you need a reminder on how the test works, press F1 for Help. ",
    "To stop the test at any time, press ESC.    -- GOOD LUCK!        ",
};

constexpr ThreeLines kReminderLines = {
    " --- REMINDER! --- ",
    "You must have someone to help with this test option. ",
    "To stop test, press ESC. -- For Help press F1-Help.  ",
};

// Shows the three lines and the "press any key" window, waits for one key
// and stops the session when it is Esc.
void ShowOpeningScreen(const ThreeLines& lines) {
  TestNumber = 1;
  const std::string title = "  Test Number" + DecimalText(TestNumber) + "  ";
  ClearWorkArea(9);
  for (int k = 0; k < 3; ++k) TextLines[k + 1] = lines[k];
  const ColorPair warning = ColorTable[kWarning];
  const ColorPair bold = ColorTable[kBold];
  int col = 0;
  ShowTextWindow(9, col, warning.fg, warning.bg, warning.fg, warning.bg, 3, title);
  TextLines[1] = "  Press Any Key when you ready to begin the test.  ";
  col = 0;
  ShowTextWindow(14, col, bold.fg, bold.bg, bold.fg, bold.bg, 1, "");
  const std::string key = WaitKey();
  if (key[0] == pc::kEsc) SubjectChosen = 0;
  ShowKeyLegend(0);
  ClearWorkArea(9);
}

}  // namespace

void PrepareScreen() { ShowOpeningScreen(kPrepareLines); }

void ShowReminder() { ShowOpeningScreen(kReminderLines); }
