#include "vsptest3/mainmenu.h"

#include "basfunct/basfunct.h"
#include "cardtest/cardtest.h"
#include "globals/globals.h"
#include "initglob/initglob.h"
#include "journal/journal.h"
#include "kinesis/kinesis.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/screen.h"
#include "rndverif/rndverif.h"
#include "scrwind/scrwind.h"
#include "subject/subject.h"
#include "viewplot/viewplot.h"

namespace {

constexpr const char* kMenuItems[] = {
    " Clairvoyance Test ",       " Precognition Test ",           " Psychokinesis Test ", " Telepathy Test ",
    " Setup Program Parmeters ", " Validate Random # Generator ", " View Results Plot ",  " EXIT PROGRAM ",
};

int ShowMainMenu() {
  ClearWorkArea(3);
  ShowKeyLegend(0);
  pc::Color(ColorTable[kMenu].fg, ColorTable[kMenu].bg);
  pc::Locate(25, 1);
  pc::Print(std::string(79, ' '));
  for (int k = 1; k <= 8; ++k) TextLines[k] = kMenuItems[k - 1];
  ClearWorkArea(7);
  int col = 26, result = 0;
  MenuSelect(7, col, ColorTable[kMenu].fg, ColorTable[kMenu].bg, ColorTable[kMenu].fg, ColorTable[kMenu].bg, 8, 8,
             " Main Menu ", result);
  return result;
}

// True when the operator answered Yes.
bool ConfirmExit() {
  ClearWorkArea(5);
  TextLines[1] = "      Are you sure you wish to exit Vespran Tester       ";
  const int answer = AskInErrorColours(10, 1);
  ClearWorkArea(8);
  return answer == 2;
}

void RunAction(int choice, const rnd::SourceChoice& source) {
  switch (choice) {
    case 1: CardTest(2, source); break;
    case 2: CardTest(1, source); break;
    case 3:
      SelectSubject(4);
      PsychokinesisTest(source);
      break;
    case 4: CardTest(3, source); break;
    case 5: ProgramSetup(); break;
    case 6: VerifyGenerator(source); break;
    case 7: ViewPlots(); break;
  }
}

}  // namespace

void DrawMainScreen() {
  pc::Color(ColorTable[kNormal].fg, ColorTable[kNormal].bg);
  pc::Cls();
  pc::Color(ColorTable[kBold].fg, ColorTable[kBold].bg);
  pc::Locate(1, 1);
  pc::Print(std::string(80, ' '));
  pc::Locate(1, 22);
  pc::Print("--------<<  VESPRAN TESTER  >>--------");
  DrawWindow(21, 2, 22, 79, ColorTable[kWarning].fg, ColorTable[kWarning].bg, " Message Area ");
  ShowKeyLegend(0);
}

void MainMenu(const rnd::SourceChoice& source) {
  ResetGlobals();
  pc::SetScreenMode(pc::ScreenMode::kText);
  HelpIndex help = InitGlobals();
  RandomGenerator generator;
  rnd::SourceChoice runSource = source;
  runSource.runGenerator = &generator;
  // Sessions a station left open when it stopped are closed as interrupted;
  // what cannot be done now is tried again at the next start.
  int closed = 0;
  journal::CloseInterruptedSessions(DataPath, closed);
  pc::SetHelpHandler([help = std::move(help)] { ShowHelp(help, CurrentHelpTopic()); });
  pc::ArmHelpKey(true);
  DrawMainScreen();
  const HelpTopic topic("MAIN MENU");
  for (;;) {
    int choice = ShowMainMenu();
    if (choice >= 1 && choice <= 7) {
      RunAction(choice, runSource);
      DrawMainScreen();
    } else if (ConfirmExit()) {
      pc::Cls();
      pc::EndProgram(0);
    }
  }
}
