#include "vsptest3/mainmenu.h"

#include "basfunct/basfunct.h"
#include "cardtest/cardtest.h"
#include "initglob/initglob.h"
#include "journal/journal.h"
#include "kinesis/kinesis.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "rndverif/rndverif.h"
#include "scrwind/scrwind.h"
#include "subject/subject.h"
#include "viewplot/viewplot.h"
#include "vsptest3/publication.h"

namespace {

const std::string kMenuItems[] = {
    " Clairvoyance Test ",       " Precognition Test ",           " Psychokinesis Test ", " Telepathy Test ",
    " Setup Program Parmeters ", " Validate Random # Generator ", " View Results Plot ",  " EXIT PROGRAM ",
};

// True when the operator answered Yes.
bool ConfirmExit(const Palette& colors) {
  static const std::string kQuestion[] = {"      Are you sure you wish to exit Vespran Tester       "};
  ClearWorkArea(colors, 5);
  const int answer = AskInErrorColours(colors, 10, kQuestion);
  ClearWorkArea(colors, 8);
  return answer == 2;
}

// The session the subject selection fills is kept from one test to the
// next: the subject form offers its values again, the plot selection its
// subject's file code.
void RunAction(int choice, Settings& settings, Session& session, const rnd::SourceChoice& source,
               const SenderChoice& sender) {
  switch (choice) {
    case 1: CardTest(settings, session, TestKind::kClairvoyance, source); break;
    case 2: CardTest(settings, session, TestKind::kPrecognition, source); break;
    case 3: {
      const bool chosen = SelectSubject(settings, TestKind::kPsychokinesis, session);
      PsychokinesisTest(settings, session, chosen, source);
      break;
    }
    case 4: CardTest(settings, session, TestKind::kTelepathy, source, sender); break;
    case 5: ProgramSetup(settings); break;
    case 6: VerifyGenerator(settings, session, source); break;
    case 7: ViewPlots(settings, session.subjectCode); break;
  }
}

// The menu items that record sessions (all but the setup and the plots).
bool RecordsSessions(int choice) { return choice != 5 && choice != 7; }

// F1 shows help while the main program runs; the handler goes with it.
class HelpOnF1 {
 public:
  explicit HelpOnF1(pc::HelpHandler handler) { pc::SetHelpHandler(std::move(handler)); }
  ~HelpOnF1() { pc::SetHelpHandler(nullptr); }
  HelpOnF1(const HelpOnF1&) = delete;
  HelpOnF1& operator=(const HelpOnF1&) = delete;
};

}  // namespace

void DrawMainScreen(const Palette& colors) {
  pc::Color(colors[kNormal].fg, colors[kNormal].bg);
  pc::Cls();
  pc::Color(colors[kBold].fg, colors[kBold].bg);
  pc::Locate(1, 1);
  pc::Print(std::string(80, ' '));
  pc::Locate(1, 22);
  pc::Print("--------<<  VESPRAN TESTER  >>--------");
  DrawWindow(21, 2, 22, 79, colors[kWarning], " Message Area ");
  ShowKeyLegend(colors, 0);
}

int ShowMainMenu(const Palette& colors) {
  ClearWorkArea(colors, 3);
  ShowKeyLegend(colors, 0);
  pc::Color(colors[kMenu].fg, colors[kMenu].bg);
  pc::Locate(25, 1);
  pc::Print(std::string(79, ' '));
  ClearWorkArea(colors, 7);
  int col = 26, result = 0;
  MenuSelect(colors, 7, col, colors[kMenu], colors[kMenu], kMenuItems, 8, " Main Menu ", result);
  return result;
}

void MainMenu(const rnd::SourceChoice& source, const SenderChoice& sender, bool publish) {
  pc::SetScreenMode(pc::ScreenMode::kText);
  HelpIndex helpIndex;
  Settings settings = InitGlobals(helpIndex);
  Session session;
  // The run's sessions draw from one classic generator.
  RandomGenerator generator;
  rnd::SourceChoice runSource = source;
  runSource.runGenerator = &generator;
  // A true source is tested once, before the run's first session.
  bool startupPassed = false;
  runSource.startupPassed = &startupPassed;
  // Sessions a station left open when it stopped are closed as interrupted;
  // what cannot be done now is tried again at the next start.
  int closed = 0;
  journal::CloseInterruptedSessions(settings.dataPath, closed);
  // The help viewer shows in the colours of the moment: the setup screen
  // may change them.
  const HelpOnF1 help([&settings, &helpIndex] { ShowHelp(settings.colors, helpIndex, CurrentHelpTopic()); });
  pc::ArmHelpKey(true);
  DrawMainScreen(settings.colors);
  const HelpTopic topic("MAIN MENU");
  Publication publication(publish);
  for (;;) {
    if (const std::string failure = publication.Failure(); !failure.empty()) {
      ShowMessage(settings.colors, failure.substr(0, 77), "It is tried again after the next session.");
    }
    int choice = ShowMainMenu(settings.colors);
    if (choice >= 1 && choice <= 7) {
      RunAction(choice, settings, session, runSource, sender);
      DrawMainScreen(settings.colors);
      if (RecordsSessions(choice)) publication.AfterSession(settings.dataPath);
    } else if (ConfirmExit(settings.colors)) {
      pc::Cls();
      pc::EndProgram(0);
    }
  }
}
