// SPDX-License-Identifier: GPL-3.0-or-later
// The card tests: sets of 25 cards, the target drawn before or after the
// subject's call, revealed by copying its reference card onto the target
// place.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "cards/cards.h"
#include "datafiles/datafiles.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "session/session.h"
#include "subjects/subjects.h"
#include "summary/summary.h"

using datafiles::InfoOf;
using datafiles::kCardNames;
using datafiles::RawLineWriter;
using datafiles::Settings;
using datafiles::TestKind;
using dialogs::HelpTopic;
using dialogs::ShowTextWindow;
using mainscreen::WaitKey;
using session::EndSession;
using session::OpenSessionSource;
using session::PrepareScreen;
using session::RecordSession;
using session::Session;
using session::SessionFiles;
using session::ShowReminder;
using session::WarnSourceFailure;
using subjects::SelectSubject;
using summary::kCardChance;
using summary::kSummaryHelpTopic;
using summary::ShowSummary;
using values::ColorPair;
using values::kGraphic;
using values::kWarning;
using values::Palette;
using values::PrintedNumber;

namespace cards {

namespace {

constexpr int kCardsPerSet = 25;
constexpr int kExpectedMatches = 5;
constexpr int kTargetPlace = 6;
constexpr int kCardBack = 6;
constexpr int kBlankArea = 0;
constexpr int kCardWidth = 56;
constexpr int kCardHeight = 66;

// The key code: the character of an ordinary key, the scan code of an
// extended one (so that the letters K and M, whose codes are those of the
// Left and Right scan codes, move the mark too).
int KeyCode(const std::string& key) { return static_cast<unsigned char>(key.size() > 1 ? key[1] : key[0]); }

struct SetResult {
  int matches = 0;
  int lastCall = 1;           // 0 when the subject stopped the test at a call
  bool sourceFailed = false;  // the random source failed: the session is over
  int linkError = 0;          // the sender's station was lost: the session is over
  int card = 0;               // the card under way when the set ended
};

// The sender's station of a Telepathy session, when it has one.
struct RemoteSender {
  telelink::Link& link;
  int seconds = 0;
};

void WaitForNextSet(const Palette& colors, int set) {
  const std::string line[] = {"Press any key when you are ready to begin set number " + std::to_string(set)};
  ShowTextWindow(8, 0, colors[kWarning], colors[kWarning], line, "");
  WaitKey();
}

void DrawCardScreen(ColorPair graphic) {
  DrawCardFrame(graphic, "VESPRAN TESTER ----");
  for (int place = 1; place <= kTargetPlace; ++place) DrawCard(place, place);
  static constexpr int kNameColumns[] = {0, 2, 10, 18, 26, 33};
  for (int card = 1; card <= 5; ++card) pc::PrintAt(12, kNameColumns[card], kCardNames[static_cast<std::size_t>(card)]);
}

void LeaveCardScreen() {
  pc::SetScreenMode(pc::ScreenMode::kText);
  pc::ArmHelpKey(true);
}

void RevealTarget(int target) {
  const auto [x, y] = kCardPlaces[static_cast<std::size_t>(target)];
  const pc::PixelBlock picture = pc::GetBlock(x, y, x + kCardWidth - 1, y + kCardHeight - 1);
  pc::PutBlock(kCardPlaces[kTargetPlace].x, kCardPlaces[kTargetPlace].y, picture);
}

// A set's targets and decoys, drawn before its first call (Clairvoyance,
// Telepathy) or card by card after each call (Precognition).
struct SetDraws {
  std::array<int, kCardsPerSet> targets{};
  std::array<int, kCardsPerSet> decoys{};
};

// The draws of the whole set, each decoy right after its target; false
// when a source failed.
bool DrawSet(rnd::Source& source, rnd::Source& decoys, SetDraws& draws) {
  for (int k = 0; k < kCardsPerSet; ++k) {
    const std::optional<int> target = source.Card();
    if (!target) return false;
    const std::optional<int> decoy = decoys.Card();
    if (!decoy) return false;
    draws.targets[k] = *target;
    draws.decoys[k] = *decoy;
  }
  return true;
}

std::string TargetDigits(const SetDraws& draws) {
  std::string digits;
  for (const int target : draws.targets) digits += static_cast<char>('0' + target);
  return digits;
}

// What one card needs beyond its set's result: the sources, the set's
// draws, the session's files (for the journalled call) and the sender's
// station, if any.
struct CardContext {
  TestKind kind;
  int set = 0;
  rnd::Source& source;
  rnd::Source& decoys;
  SetDraws& draws;
  SessionFiles& files;
  RemoteSender* remote = nullptr;
};

// The call and target of one card in the order of the test type; false
// when the subject stopped the test at the call, the source failed, the
// call could not be journalled or the sender's station was lost.
bool PlayCard(CardContext& c, int& target, int& decoy, SetResult& result) {
  int& call = result.lastCall;
  const std::size_t k = static_cast<std::size_t>(result.card) - 1;
  auto drawn = [&] {
    target = c.draws.targets[k];
    decoy = c.draws.decoys[k];
    return true;
  };
  if (c.remote != nullptr) {
    // The target goes to the sender's station alone; it is shown here
    // only once the call is made.
    SelectTarget(drawn);
    result.linkError = SendTarget(c.remote->link, c.set, result.card, target, c.remote->seconds);
    if (result.linkError != pc::kNoError) return false;
    call = ChooseCard();
    if (call == 0) return false;
    RevealTarget(target);
    return true;
  }
  if (c.kind == TestKind::kPrecognition) {
    call = ChooseCard();
    if (call == 0) return false;
    // The call is in the journal before its target exists.
    if (!c.files.JournalCall({c.set, result.card, std::string(kCardNames[static_cast<std::size_t>(call)])}))
      return false;
    result.sourceFailed = !SelectTarget([&] {
      const std::optional<int> drawnTarget = c.source.Card();
      if (!drawnTarget) return false;
      target = *drawnTarget;
      const std::optional<int> drawnDecoy = c.decoys.Card();
      if (!drawnDecoy) return false;
      decoy = *drawnDecoy;
      return true;
    });
    if (result.sourceFailed) return false;
    RevealTarget(target);
    return true;
  }
  SelectTarget(drawn);
  if (c.kind == TestKind::kTelepathy) RevealTarget(target);
  call = ChooseCard();
  if (call == 0) return false;
  if (c.kind != TestKind::kTelepathy) RevealTarget(target);
  return true;
}

// Shows whether the call matched the target, counting the matches.
void GiveFeedback(int target, int call, SetResult& result) {
  pc::PrintAt(17, 30, kCardNames[static_cast<std::size_t>(target)]);
  if (call == target) {
    pc::PrintAt(17, 1, "   A MATCH!     ");
    ++result.matches;
  } else {
    pc::PrintAt(17, 1, "Sorry, No Match.");
  }
}

// The 25 cards of one set on the card screen.
// Draws the set's targets and decoys and journals the targets' commitment
// before the first call; false when the source failed (sourceFailed) or the
// journal could not be written (the session's file error).
bool FixTargets(SessionFiles& files, int set, rnd::Source& source, rnd::Source& decoys, SetDraws& draws,
                SetResult& result) {
  result.sourceFailed = !DrawSet(source, decoys, draws);
  if (result.sourceFailed) return false;
  return files.Commit(journal::NewCommitment(set, TargetDigits(draws)));
}

SetResult PlaySet(const Palette& colors, TestKind kind, int set, SessionFiles& files, rnd::Source& source,
                  rnd::Source& decoys, RemoteSender* remote) {
  SetResult result;
  source.Reseed();
  decoys.Reseed();
  DrawCardScreen(colors[kGraphic]);
  SetDraws draws;
  if (kind != TestKind::kPrecognition && !FixTargets(files, set, source, decoys, draws, result)) {
    LeaveCardScreen();
    return result;
  }
  CardContext context{kind, set, source, decoys, draws, files, remote};
  const std::string_view title = InfoOf(kind).title;
  RawLineWriter raw([&files](std::string_view line) { files.WriteRawNow(line); });
  RawLineWriter decoyLines([&files](std::string_view line) { files.WriteDecoyText(line); });
  int decoyMatches = 0;
  for (int card = 1; card <= kCardsPerSet; ++card) {
    result.card = card;
    pc::PrintAt(24, 1, "Trial" + PrintedNumber(set) + "Card" + PrintedNumber(card));
    pc::PrintAt(1, 21, title);
    int target = 0, decoy = 0;
    if (!PlayCard(context, target, decoy, result)) break;
    GiveFeedback(target, result.lastCall, result);
    const std::string_view call = kCardNames[static_cast<std::size_t>(result.lastCall)];
    raw.CardLine(set, card, kCardNames[static_cast<std::size_t>(target)], call, result.matches);
    raw.Flush();
    if (decoy == result.lastCall) ++decoyMatches;
    decoyLines.CardLine(set, card, kCardNames[static_cast<std::size_t>(decoy)], call, decoyMatches);
    decoyLines.Flush();
    if (files.error() != pc::kNoError) break;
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

bool SelectTarget(const std::function<bool()>& draw) {
  pc::PrintAt(15, 7, "SELECTING....");
  if (!draw()) return false;
  pc::WaitSeconds(1);
  pc::PrintAt(15, 7, std::string(13, ' '));
  return true;
}

int ChooseCard() {
  int call = 1;
  int code = 0;
  while (code != pc::kEnter && code != pc::kEsc && code != pc::kTab) {
    MarkCard(call, 3);
    code = KeyCode(WaitKey());
    if (code == pc::kEsc || code == pc::kTab) {
      call = 0;
    } else if (code != pc::kEnter) {
      MarkCard(call, 0);
      if (code == pc::kLeft) call = call == 1 ? 5 : call - 1;
      if (code == pc::kRight) call = call == 5 ? 1 : call + 1;
    }
  }
  return call;
}

namespace {

// How the session ended, for its closing entry.
void EndCardSession(const Palette& colors, SessionFiles& files, const SetResult& last, int set,
                    const rnd::Source& source, const rnd::SourceChoice& choice, telelink::Link* link) {
  if (link != nullptr) {
    EndRemoteSession(*link, last.linkError != pc::kNoError ? "link lost"
                            : last.lastCall == 0 && files.error() == pc::kNoError && !last.sourceFailed
                                ? "stopped at the subject's station"
                                : "completed");
  }
  if (last.linkError != pc::kNoError) {
    const std::string why = telelink::LinkErrorText(last.linkError);
    EndSession(colors, files, journal::Ending::kLinkLost,
               why + " in set " + std::to_string(set) + " at card " + std::to_string(last.card));
    WarnLinkLost(colors, why);
  } else if (files.error() != pc::kNoError) {
    EndSession(colors, files, journal::Ending::kFileError,
               "error " + std::to_string(files.error()) + " on " + files.ErrorFileName());
  } else if (last.sourceFailed) {
    EndSession(colors, files, journal::Ending::kSourceFailure, source.Failure());
    WarnSourceFailure(colors, source, choice);
  } else if (last.lastCall == 0) {
    EndSession(colors, files, journal::Ending::kStopped, "Esc in set " + std::to_string(set));
  } else {
    EndSession(colors, files, journal::Ending::kCompleted, "");
  }
}

}  // namespace

void RunCardSession(const Settings& settings, Session& session, TestKind kind, rnd::RunSource run,
                    const SenderChoice& sender) {
  const rnd::SourceChoice& choice = run.choice();
  const Palette& colors = settings.colors;
  const HelpTopic topic(InfoOf(kind).helpTopic);
  // From the first summary on, the help key shows the summary's topic until
  // the session ends: between the sets too.
  std::optional<HelpTopic> afterSummary;
  const bool ready = kind == TestKind::kTelepathy ? ShowReminder(colors, session) : PrepareScreen(colors, session);
  if (!ready) return;
  const std::unique_ptr<rnd::Source> source = OpenSessionSource(colors, run);
  if (!source) return;
  const std::unique_ptr<rnd::Source> decoys = rnd::OpenDecoySource(*source, choice);
  telelink::Link link;
  const bool atOwnStation = kind == TestKind::kTelepathy && sender.address.has_value();
  if (atOwnStation && !PairWithSender(colors, sender, link)) return;
  RemoteSender remote{link, sender.seconds};
  RemoteSender* const toSender = atOwnStation ? &remote : nullptr;
  const pc::Result<std::unique_ptr<SessionFiles>> recorded = RecordSession(settings, session, kind, choice.Name());
  if (!recorded) return;
  SessionFiles& files = **recorded;
  SetResult result;
  if (toSender != nullptr)
    result.linkError = StartRemoteSession(link, files.number(), session.trialCount, sender.seconds);
  std::int32_t runningTotal = 0;
  int set = 1;
  for (; set <= session.trialCount && result.linkError == pc::kNoError; ++set) {
    session.testNumber = set;
    if (set > 1) WaitForNextSet(colors, set);
    result = PlaySet(colors, kind, set, files, *source, *decoys, toSender);
    // A set the source or the link broke off has no line: only finished sets do.
    if (result.sourceFailed || result.linkError != pc::kNoError) break;
    if (files.error() == pc::kNoError) {
      const std::int32_t deviation = result.matches - kExpectedMatches;
      runningTotal += deviation;
      files.WriteTrialLine(files.number(), set, deviation, runningTotal, kExpectedMatches, kCardsPerSet);
      files.AddHits(result.matches);
    }
    if (files.error() != pc::kNoError) break;
    ShowSummary(settings, session, static_cast<std::int16_t>(result.matches), kCardsPerSet, kCardChance,
                files.record());
    if (!afterSummary) afterSummary.emplace(kSummaryHelpTopic);
    if (result.lastCall == 0) break;
  }
  EndCardSession(colors, files, result, set, *source, choice, toSender != nullptr ? &link : nullptr);
}

void CardTest(const Settings& settings, Session& session, TestKind kind, rnd::RunSource run,
              const SenderChoice& sender) {
  if (SelectSubject(settings, kind, session)) RunCardSession(settings, session, kind, std::move(run), sender);
}

}  // namespace cards
