// SPDX-License-Identifier: GPL-3.0-or-later
// The sender's station of the Telepathy test: the pairing code while it
// waits for the subject's station, then each target card in the card
// picture for the time the subject's station asked, with its set and card.
#include <algorithm>
#include <chrono>
#include <string>

#include "cards/cards.h"
#include "cards/remote.h"
#include "journal/journal.h"
#include "mainscreen/mainscreen.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using datafiles::kCardNames;
using values::ColorPair;
using values::PrintedNumber;

namespace cards {

namespace {

constexpr int kTargetPlace = 6;
constexpr int kCardBack = 6;
constexpr int kBlankArea = 0;
constexpr int kStepMilliseconds = 100;
// Start must follow pairing at once: the subject's station sends it as
// soon as the session is recorded.
constexpr int kStartWaitMilliseconds = 30000;

void DrawFrame(ColorPair graphic) { DrawCardFrame(graphic, "VESPRAN TESTER ---- Sender's Station"); }

void DrawWaiting(ColorPair graphic, const std::string& code, int port, const std::string& note) {
  DrawFrame(graphic);
  pc::PrintAt(5, 2, "Waiting for the receiver's station...");
  pc::PrintAt(8, 2, "Pairing code:");
  pc::PrintAt(10, 11, code);
  pc::PrintAt(13, 2, "Listening on port " + std::to_string(port));
  pc::PrintAt(15, 2, "Each code serves one attempt.");
  if (!note.empty()) pc::PrintAt(18, 2, note.substr(0, 38));
}

void DrawSessionScreen(ColorPair graphic, int session, int sets) {
  DrawFrame(graphic);
  for (int place = 1; place <= kTargetPlace; ++place) DrawCard(place, place == kTargetPlace ? kCardBack : place);
  static constexpr int kNameColumns[] = {0, 2, 10, 18, 26, 33};
  for (int card = 1; card <= 5; ++card) pc::PrintAt(12, kNameColumns[card], kCardNames[static_cast<std::size_t>(card)]);
  // Below the rows a card drawing blanks.
  pc::PrintAt(23, 1,
              "Session " + std::to_string(session) + ", " + std::to_string(sets) + (sets == 1 ? " set" : " sets"));
}

bool EscPressed() {
  while (pc::KeyWaiting()) {
    const std::string key = pc::InKey();
    if (key == std::string(1, static_cast<char>(pc::kEsc))) return true;
  }
  return false;
}

struct SessionEnd {
  std::string ended;  // "completed", "stopped", "link-lost"
  std::string detail;
  int cardsShown = 0;
};

SessionEnd LinkLost(int err, int cardsShown) { return {"link-lost", telelink::LinkErrorText(err), cardsShown}; }

telelink::Message Numbered(telelink::Message::Kind kind, int set, int card) {
  telelink::Message m;
  m.kind = kind;
  m.set = set;
  m.card = card;
  return m;
}

// Shows one target for its time and says when it is sent; the link's error,
// if it broke. "Sending" goes out before the card is drawn and "sent" at a
// fixed time after the target came, so that neither moment depends on the
// card (a card's picture takes its own time to draw).
int ShowTarget(SenderStation& station, telelink::Link& link, const telelink::Message& target, int seconds) {
  const auto sentAt = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  if (int err = link.Send(Numbered(telelink::Message::Kind::kSending, target.set, target.card))) return err;
  pc::PrintAt(24, 1, "Set" + PrintedNumber(target.set) + "Card" + PrintedNumber(target.card) + "  ");
  DrawCard(kTargetPlace, kBlankArea);
  DrawCard(kTargetPlace, target.symbol);
  pc::PrintAt(17, 30, kCardNames[static_cast<std::size_t>(target.symbol)]);
  pc::PrintAt(19, 1, "SENDING   ");
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(sentAt - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pc::SleepMilliseconds(static_cast<int>(std::min<long long>(left, kStepMilliseconds)));
    station.listener.TurnAwayOthers();
    pc::CheckDuringWork();
  }
  if (int err = link.Send(Numbered(telelink::Message::Kind::kSent, target.set, target.card))) return err;
  pc::PrintAt(17, 30, std::string(10, ' '));
  DrawCard(kTargetPlace, kBlankArea);
  DrawCard(kTargetPlace, kCardBack);
  pc::PrintAt(19, 1, "SENT      ");
  return pc::kNoError;
}

// One session over a paired link, from its Start to its End.
SessionEnd RunSession(SenderStation& station, telelink::Link& link, const std::string& peer, int& session) {
  SessionEnd end;
  pc::Result<telelink::Message, int> received = pc::kNetTimedOut;
  for (int waited = 0; received.error() == pc::kNetTimedOut && waited < kStartWaitMilliseconds;
       waited += kStepMilliseconds) {
    received = link.Receive(kStepMilliseconds);
    station.listener.TurnAwayOthers();
  }
  if (!received || received->kind != telelink::Message::Kind::kStart) {
    return {"link-lost",
            "no session started: " + telelink::LinkErrorText(received ? telelink::kLinkBadMessage : received.error())};
  }
  const telelink::Message start = *received;
  session = start.session;
  const int seconds = start.seconds;
  // The sender's entries stand beside the subject's station's own record of
  // the session; one that cannot be written does not hold the session up.
  static_cast<void>(journal::JournalSenderOpening(station.dataPath, {start.session, peer, start.sets, start.seconds}));
  DrawSessionScreen(station.graphic, start.session, start.sets);
  if (const int err = link.Send(Numbered(telelink::Message::Kind::kReady, 0, 0))) return LinkLost(err, 0);
  for (;;) {
    received = link.Receive(kStepMilliseconds);
    station.listener.TurnAwayOthers();
    if (received.error() == pc::kNetTimedOut) {
      pc::CheckDuringWork();
      if (EscPressed()) {
        telelink::Message stop;
        stop.kind = telelink::Message::Kind::kEnd;
        stop.text = "stopped at the sender's station";
        link.Send(stop);
        end.ended = "stopped";
        end.detail = stop.text;
        return end;
      }
      continue;
    }
    if (!received) return LinkLost(received.error(), end.cardsShown);
    const telelink::Message& m = *received;
    if (m.kind == telelink::Message::Kind::kEnd) {
      end.ended = m.text == "completed" ? "completed" : "stopped";
      end.detail = m.text;
      return end;
    }
    if (m.kind != telelink::Message::Kind::kTarget) return LinkLost(telelink::kLinkBadMessage, end.cardsShown);
    if (const int err = ShowTarget(station, link, m, seconds)) return LinkLost(err, end.cardsShown);
    ++end.cardsShown;
  }
}

}  // namespace

void RunSenderStation(SenderStation& station) {
  std::string note;
  for (;;) {
    // Every attempt, good or bad, spends its code.
    const std::string code = telelink::NewPairingCode();
    DrawWaiting(station.graphic, code, station.listener.Port(), note);
    std::string peer;
    pc::Result<telelink::Link, int> paired = pc::kNetTimedOut;
    while (paired.error() == pc::kNetTimedOut) {
      paired = station.listener.PairNext(kStepMilliseconds, code, peer);
      pc::CheckDuringWork();
      if (paired.error() == pc::kNetTimedOut && EscPressed()) return;
    }
    if (!paired) {
      note = "Refused " + peer + ": " + (paired.error() == telelink::kLinkWrongCode ? "wrong code" : "no pairing");
      continue;
    }
    telelink::Link& link = *paired;
    link.SetTrace(station.trace);
    int session = 0;
    const SessionEnd end = RunSession(station, link, peer, session);
    if (session != 0)
      static_cast<void>(
          journal::JournalSenderClosing(station.dataPath, {session, end.cardsShown, end.ended, end.detail}));
    link.Close();
    note = "Session " + std::to_string(session) + " ended: " + end.ended;
  }
}

}  // namespace cards
