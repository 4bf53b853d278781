// The card tests: sets of 25 cards, the target drawn before or after the
// subject's call, revealed by copying its reference card onto the target
// place.
#include "cardtest/cardtest.h"

#include <optional>
#include <string>

#include "basfunct/basfunct.h"
#include "globals/globals.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ready/ready.h"
#include "scrwind/scrwind.h"
#include "subject/subject.h"
#include "tables/tables.h"

namespace {

enum TestType { kPrecognition = 1, kClairvoyance = 2, kTelepathy = 3 };

constexpr int kCardsPerSet = 25;
constexpr int kExpectedMatches = 5;
constexpr int kTargetPlace = 6;
constexpr int kCardBack = 6;
constexpr int kBlankArea = 0;
constexpr int kCardWidth = 56;
constexpr int kCardHeight = 66;

constexpr int kLeft = 75;
constexpr int kRight = 77;

struct TypeInfo {
  const char* helpTopic;
  const char* testCode;
  const char* title;
};

TypeInfo InfoFor(int testType) {
  switch (testType) {
    case kPrecognition: return {"PRECOGNITION", "PC", "Precognition Test"};
    case kTelepathy: return {"TELEPATHY", "TL", "Telepathy Test"};
    default: return {"CLAIRVOYANCE", "CL", "Clairvoyance Test"};
  }
}

// The key code: the character of an ordinary key, the scan code of an
// extended one.
int KeyCode(const std::string& key) { return static_cast<unsigned char>(key.size() > 1 ? key[1] : key[0]); }

struct SetResult {
  int matches = 0;
  int lastCall = 1;           // 0 when the subject stopped the test at a call
  bool sourceFailed = false;  // the random source failed: the session is over
};

void WaitForNextSet(int set) {
  TextLines[1] = "Press any key when you are ready to begin set number " + std::to_string(set);
  const ColorPair warning = ColorTable[kWarning];
  int col = 0;
  ShowTextWindow(8, col, warning.fg, warning.bg, warning.fg, warning.bg, 1, "");
  WaitKey();
}

void DrawCardScreen() {
  pc::SetScreenMode(pc::ScreenMode::kCga320);
  pc::Cls();
  pc::ArmHelpKey(false);
  pc::SetCgaColors(ColorTable[kGraphic].fg, ColorTable[kGraphic].bg);
  pc::PrintAt(1, 1, "VESPRAN TESTER ----");
  pc::PrintAt(24, 31, "ESC-Exit");
  for (int place = 1; place <= kTargetPlace; ++place) DrawCard(place, place);
  static constexpr int kNameColumns[] = {0, 2, 10, 18, 26, 33};
  for (int card = 1; card <= 5; ++card) pc::PrintAt(12, kNameColumns[card], CardName[card]);
}

void LeaveCardScreen() {
  pc::SetScreenMode(pc::ScreenMode::kText);
  pc::ArmHelpKey(true);
}

void RevealTarget(int target) {
  const int x = CardPosition[target][1];
  const int y = CardPosition[target][2];
  const pc::PixelBlock picture = pc::GetBlock(x, y, x + kCardWidth - 1, y + kCardHeight - 1);
  pc::PutBlock(CardPosition[kTargetPlace][1], CardPosition[kTargetPlace][2], picture);
}

// The call and target of one card in the order of the test type; false
// when the subject stopped the test at the call or the source failed.
bool PlayCard(int testType, rnd::Source& source, int& target, SetResult& result) {
  int& call = result.lastCall;
  if (testType == kPrecognition) {
    ChooseCard(call);
    if (call == 0) return false;
    result.sourceFailed = !SelectTarget(source, target);
    if (result.sourceFailed) return false;
    RevealTarget(target);
    return true;
  }
  result.sourceFailed = !SelectTarget(source, target);
  if (result.sourceFailed) return false;
  if (testType == kTelepathy) RevealTarget(target);
  ChooseCard(call);
  if (call == 0) return false;
  if (testType != kTelepathy) RevealTarget(target);
  return true;
}

// Shows whether the call matched the target, counting the matches.
void GiveFeedback(int target, int call, SetResult& result) {
  pc::PrintAt(17, 30, CardName[target]);
  if (call == target) {
    pc::PrintAt(17, 1, "   A MATCH!     ");
    ++result.matches;
  } else {
    pc::PrintAt(17, 1, "Sorry, No Match.");
  }
}

// The 25 cards of one set on the card screen.
SetResult PlaySet(int testType, int set, SessionFiles& session, rnd::Source& source) {
  SetResult result;
  source.Reseed();
  DrawCardScreen();
  const char* title = InfoFor(testType).title;
  RawLineWriter raw([&session](std::string_view line) { session.WriteRawNow(line); });
  for (int card = 1; card <= kCardsPerSet; ++card) {
    pc::PrintAt(24, 1, "Trial" + NumberText(set) + "Card" + NumberText(card));
    pc::PrintAt(1, 21, title);
    int target = 0;
    if (!PlayCard(testType, source, target, result)) break;
    GiveFeedback(target, result.lastCall, result);
    raw.CardLine(set, card, CardName[target], CardName[result.lastCall], result.matches);
    raw.Flush();
    if (session.error != pc::kNoError) break;
    pc::PrintAt(19, 1, "Press Any Key");
    pc::PrintAt(20, 1, "to Continue...");
    if (KeyCode(WaitKey()) == pc::kEsc) break;
    MarkCard(result.lastCall, 0);
    DrawCard(kTargetPlace, kBlankArea);
    DrawCard(kTargetPlace, kCardBack);
  }
  LeaveCardScreen();
  return result;
}

}  // namespace

bool SelectTarget(rnd::Source& source, int& target) {
  pc::PrintAt(15, 7, "SELECTING....");
  if (!source.Card(target)) return false;
  pc::WaitSeconds(1);
  pc::PrintAt(15, 7, std::string(13, ' '));
  return true;
}

void ChooseCard(int& call) {
  call = 1;
  int code = 0;
  while (code != pc::kEnter && code != pc::kEsc && code != pc::kTab) {
    MarkCard(call, 3);
    code = KeyCode(WaitKey());
    if (code == pc::kEsc || code == pc::kTab) {
      call = 0;
    } else if (code != pc::kEnter) {
      MarkCard(call, 0);
      if (code == kLeft) call = call == 1 ? 5 : call - 1;
      if (code == kRight) call = call == 5 ? 1 : call + 1;
    }
  }
}

namespace {

// How the session ended, for its closing entry.
void EndCardSession(SessionFiles& session, const SetResult& last, int set, const rnd::Source& source,
                    const rnd::SourceChoice& choice) {
  if (session.error != pc::kNoError) {
    EndSession(session, journal::Ending::kFileError,
               "error " + std::to_string(session.error) + " on " + session.errorFile.substr(DataPath.size()));
  } else if (last.sourceFailed) {
    EndSession(session, journal::Ending::kSourceFailure, source.Failure());
    WarnSourceFailure(source, choice);
  } else if (last.lastCall == 0) {
    EndSession(session, journal::Ending::kStopped, "Esc in set " + std::to_string(set));
  } else {
    EndSession(session, journal::Ending::kCompleted, "");
  }
}

}  // namespace

void RunCardSession(int testType, const rnd::SourceChoice& choice) {
  const TypeInfo info = InfoFor(testType);
  const HelpTopic topic(info.helpTopic);
  // From the first summary on, the help key shows the summary's topic until
  // the session ends: between the sets too.
  std::optional<HelpTopic> afterSummary;
  if (testType == kTelepathy) {
    ShowReminder();
  } else {
    PrepareScreen();
  }
  if (SubjectChosen != 1) return;
  const std::unique_ptr<rnd::Source> source = OpenSessionSource(choice);
  if (!source) return;
  SessionFiles session;
  if (RecordSession(info.testCode, session, choice.Name()) != pc::kNoError) return;
  std::int32_t runningTotal = 0;
  SetResult result;
  int set = 1;
  for (; set <= TrialCount; ++set) {
    TestNumber = set;
    if (set > 1) WaitForNextSet(set);
    result = PlaySet(testType, set, session, *source);
    // A set the source broke off has no line: only finished sets do.
    if (result.sourceFailed) break;
    if (session.error == pc::kNoError) {
      const std::int32_t deviation = result.matches - kExpectedMatches;
      runningTotal += deviation;
      session.WriteTrialLine(session.number, set, deviation, runningTotal, kExpectedMatches, kCardsPerSet);
      session.hits += result.matches;
    }
    if (session.error != pc::kNoError) break;
    ShowSummary(static_cast<std::int16_t>(result.matches), kCardsPerSet, kCardChance, session.record);
    if (!afterSummary) afterSummary.emplace(kSummaryHelpTopic);
    if (result.lastCall == 0) break;
  }
  EndCardSession(session, result, set, *source, choice);
}

void CardTest(int testType, const rnd::SourceChoice& choice) {
  SelectSubject(testType);
  if (SubjectChosen == 1) RunCardSession(testType, choice);
}
