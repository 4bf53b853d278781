// SPDX-License-Identifier: GPL-3.0-or-later
// The screens that open a session: the preparation screen and, for the
// Telepathy test, the reminder.
#include <array>
#include <string>

#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/keyboard.h"
#include "session/session.h"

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

// Shows the three lines and the "press any key" window and waits for one
// key; false when it is Esc.
bool ShowOpeningScreen(const Palette& colors, Session& session, const ThreeLines& lines) {
  session.testNumber = 1;
  const std::string title = "  Test Number" + DecimalText(session.testNumber) + "  ";
  ClearWorkArea(colors, 9);
  const std::string shown[] = {lines[0], lines[1], lines[2]};
  ShowTextWindow(9, 0, colors[kWarning], colors[kWarning], shown, title);
  static const std::string kPressAnyKey[] = {"  Press Any Key when you ready to begin the test.  "};
  ShowTextWindow(14, 0, colors[kBold], colors[kBold], kPressAnyKey, "");
  const std::string key = WaitKey();
  ShowKeyLegend(colors, 0);
  ClearWorkArea(colors, 9);
  return key[0] != pc::kEsc;
}

}  // namespace

bool PrepareScreen(const Palette& colors, Session& session) {
  return ShowOpeningScreen(colors, session, kPrepareLines);
}

bool ShowReminder(const Palette& colors, Session& session) {
  return ShowOpeningScreen(colors, session, kReminderLines);
}
