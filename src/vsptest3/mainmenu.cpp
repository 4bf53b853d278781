// SPDX-License-Identifier: GPL-3.0-or-later
#include "vsptest3/mainmenu.h"

#include <optional>

#include "baseline/baseline.h"
#include "cards/cards.h"
#include "dialogs/dialogs.h"
#include "journal/journal.h"
#include "mainscreen/mainscreen.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "plotselect/plotselect.h"
#include "psychokinesis/psychokinesis.h"
#include "random/classic.h"
#include "startup/starterror.h"
#include "startup/startup.h"
#include "study/study.h"
#include "subjects/subjects.h"
#include "vsptest3/publication.h"

using baseline::VerifyGenerator;
using cards::CardTest;
using cards::SenderChoice;
using datafiles::InfoOf;
using datafiles::Settings;
using datafiles::TestKind;
using dialogs::AskInErrorColours;
using dialogs::CurrentHelpTopic;
using dialogs::DrawWindow;
using dialogs::HelpIndex;
using dialogs::HelpTopic;
using dialogs::MenuSelect;
using dialogs::ShowHelp;
using mainscreen::Beep;
using mainscreen::ClearWorkArea;
using mainscreen::ShowKeyLegend;
using mainscreen::ShowMessage;
using mainscreen::WaitKey;
using plotselect::ViewPlots;
using psychokinesis::PsychokinesisTest;
using rnd::RandomGenerator;
using session::Session;
using startup::LoadSetupAndHelp;
using startup::StopProgram;
using subjects::ProgramSetup;
using subjects::SelectSubject;
using values::kBold;
using values::kMenu;
using values::kNormal;
using values::kWarning;
using values::Palette;

namespace vsptest3 {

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

// The test of a menu item, for the items that run one.
std::optional<TestKind> TestOfItem(int choice) {
  switch (choice) {
    case 1: return TestKind::kClairvoyance;
    case 2: return TestKind::kPrecognition;
    case 3: return TestKind::kPsychokinesis;
    case 4: return TestKind::kTelepathy;
    default: return std::nullopt;
  }
}

// Under a study, the session it plans, read afresh from the journal (other
// stations run its sessions too); false, with the refusal shown until a
// key, when the study does not take this session. Nothing is written.
bool PlanStudySession(const Settings& settings, const std::string& studyId, TestKind kind,
                      const rnd::SourceChoice& source, Session& session) {
  const pc::TextResult<study::State> read = study::ReadState(settings.dataPath, studyId);
  study::Refusal refusal;
  if (!read) {
    refusal = {read.error(), "Study " + studyId + ": nothing was recorded."};
  } else {
    refusal = study::RefuseSession(*read, InfoOf(kind).code, source.Name(), settings.flipsPerTrial);
  }
  if (refusal.Refused()) {
    Beep();
    ShowMessage(settings.colors, refusal.first.substr(0, 77), refusal.second.substr(0, 77));
    WaitKey();
    return false;
  }
  const study::State& state = *read;
  const study::Protocol& p = state.protocol;
  session.study = {state.id, state.seal.protocolSha256, p.subjects, static_cast<std::int16_t>(p.trialsPerSession),
                   study::TrialUnit(p.test)};
  return true;
}

// The session the subject selection fills is kept from one test to the
// next: the subject form offers its values again, the plot selection its
// subject's file code.
void RunAction(int choice, Settings& settings, Session& session, const rnd::RunSource& source,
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

// A failed publication in the message area: its reason, and that it is
// tried again; a reason too long for one line goes on over both.
void ShowPublicationFailure(const Palette& colors, const std::string& failure) {
  constexpr std::size_t kWidth = 77;
  if (failure.size() <= kWidth) {
    ShowMessage(colors, failure, "It is tried again after the next session.");
    return;
  }
  std::size_t cut = failure.rfind(' ', kWidth);
  if (cut == std::string::npos || cut == 0) cut = kWidth;
  ShowMessage(colors, failure.substr(0, cut), failure.substr(failure[cut] == ' ' ? cut + 1 : cut, kWidth));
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
  return MenuSelect(colors, 7, 26, colors[kMenu], colors[kMenu], kMenuItems, 8, " Main Menu ");
}

// A study that cannot be run ends the start: what is wrong, then STOP.
[[noreturn]] void StudyStartError(const std::string& studyId, const std::string& why) {
  pc::Cls();
  pc::Print("Study Cannot Be Run-- " + studyId);
  pc::NewLine();
  pc::Print(why.substr(0, 80));
  pc::NewLine();
  pc::Print("Seal its protocol first: vspstudy seal FILE");
  pc::NewLine();
  StopProgram();
}

void MainMenu(const rnd::SourceChoice& source, const SenderChoice& sender, bool publish, const std::string& studyId) {
  pc::SetScreenMode(pc::ScreenMode::kText);
  HelpIndex helpIndex;
  Settings settings = LoadSetupAndHelp(helpIndex);
  if (!studyId.empty()) {
    const pc::TextResult<study::State> state = study::ReadState(settings.dataPath, studyId);
    if (!state) StudyStartError(studyId, state.error());
  }
  Session session;
  // The run's sessions draw from one classic generator; a true source is
  // tested once, before the run's first session.
  const rnd::RunSource runSource(source);
  // Sessions a station left open when it stopped are closed as interrupted;
  // what cannot be done now is tried again at the next start.
  static_cast<void>(journal::CloseInterruptedSessions(settings.dataPath));
  // The help viewer shows in the colours of the moment: the setup screen
  // may change them.
  const HelpOnF1 help([&settings, &helpIndex] { ShowHelp(settings.colors, helpIndex, CurrentHelpTopic()); });
  pc::ArmHelpKey(true);
  DrawMainScreen(settings.colors);
  const HelpTopic topic("MAIN MENU");
  Publication publication(publish);
  for (;;) {
    if (const std::string failure = publication.Failure(); !failure.empty()) {
      ShowPublicationFailure(settings.colors, failure);
    }
    int choice = ShowMainMenu(settings.colors);
    const std::optional<TestKind> test = TestOfItem(choice);
    if (test && !studyId.empty() && !PlanStudySession(settings, studyId, *test, runSource.choice(), session)) {
      DrawMainScreen(settings.colors);
    } else if (choice >= 1 && choice <= 7) {
      RunAction(choice, settings, session, runSource, sender);
      session.study = {};
      DrawMainScreen(settings.colors);
      if (RecordsSessions(choice)) publication.AfterSession(settings.dataPath);
    } else if (ConfirmExit(settings.colors)) {
      pc::Cls();
      pc::EndProgram(0);
    }
  }
}

}  // namespace vsptest3
