// SPDX-License-Identifier: GPL-3.0-or-later
// The subject's station's side of the link to the sender's station.
#include "cards/remote.h"

#include <string>

#include "cards/cards.h"
#include "dialogs/dialogs.h"
#include "mainscreen/mainscreen.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using dialogs::DrawWindow;
using mainscreen::Beep;
using mainscreen::ClearWorkArea;
using mainscreen::EditFields;
using mainscreen::FieldEdit;
using mainscreen::ShowMessage;
using mainscreen::WaitKey;
using values::kWarning;
using values::Palette;
using values::Trim;

namespace cards {

namespace {

constexpr int kWaitStepMilliseconds = 100;
// What the sender may take beyond the card's showing time to answer.
constexpr int kAnswerMarginMilliseconds = 10000;
constexpr int kCodeLength = 19;

// The next message, the screen kept alive meanwhile; kNetTimedOut after
// `waitMilliseconds`.
pc::Result<telelink::Message, int> Await(telelink::Link& link, int waitMilliseconds) {
  for (int waited = 0; waited < waitMilliseconds; waited += kWaitStepMilliseconds) {
    pc::Result<telelink::Message, int> message = link.Receive(kWaitStepMilliseconds);
    if (message.error() != pc::kNetTimedOut) return message;
    pc::CheckDuringWork();
  }
  return pc::kNetTimedOut;
}

int Expect(telelink::Link& link, int waitMilliseconds, telelink::Message::Kind kind, int set, int card) {
  const pc::Result<telelink::Message, int> m = Await(link, waitMilliseconds);
  if (!m) return m.error();
  if (m->kind == telelink::Message::Kind::kEnd) return telelink::kLinkStopped;
  if (m->kind != kind || m->set != set || m->card != card) return telelink::kLinkBadMessage;
  return pc::kNoError;
}

// The code as typed, or nothing after Esc.
std::optional<std::string> AskForCode(const Palette& colors) {
  ClearWorkArea(colors, 5);
  DrawWindow(8, 16, 13, 64, colors[kWarning], " Sender's Station ");
  pc::Color(colors[kWarning].fg, colors[kWarning].bg);
  pc::Locate(10, 18);
  pc::Print("Enter the pairing code the sender's");
  pc::Locate(11, 18);
  pc::Print("screen shows:");
  std::string code;
  int exitKey = 0;
  while (exitKey != pc::kEnter && exitKey != pc::kEsc) {
    const FieldEdit edit = EditFields(colors, 11, 32, kCodeLength, 1);
    exitKey = edit.exitKey < 0 ? -edit.exitKey : edit.exitKey;
    code = edit.value;
  }
  ClearWorkArea(colors, 5);
  if (exitKey == pc::kEsc) return std::nullopt;
  return Trim(code);
}

}  // namespace

bool PairWithSender(const Palette& colors, const SenderChoice& sender, telelink::Link& link) {
  const std::optional<std::string> code = AskForCode(colors);
  if (!code) return false;
  ShowMessage(colors, "Pairing with the sender's station...", "");
  pc::Result<telelink::Link, int> paired = telelink::ConnectAndPair(*sender.address, *code);
  const int err = paired.error();
  if (paired) {
    link = std::move(*paired);
    link.SetTrace(sender.trace);
    return true;
  }
  Beep();
  const std::string where =
      (sender.address->host.empty() ? "" : sender.address->host) + ":" + std::to_string(sender.address->port);
  ShowMessage(colors, "Pairing failed: " + telelink::LinkErrorText(err) + ".",
              "Nothing was recorded. Sender's station: " + where);
  WaitKey();
  return false;
}

int StartRemoteSession(telelink::Link& link, int session, int sets, int seconds) {
  telelink::Message start;
  start.kind = telelink::Message::Kind::kStart;
  start.session = session;
  start.sets = sets;
  start.seconds = seconds;
  if (int err = link.Send(start)) return err;
  const pc::Result<telelink::Message, int> answer = Await(link, kAnswerMarginMilliseconds);
  if (!answer) return answer.error();
  return answer->kind == telelink::Message::Kind::kReady ? pc::kNoError : telelink::kLinkBadMessage;
}

int SendTarget(telelink::Link& link, int set, int card, int target, int seconds) {
  telelink::Message m;
  m.kind = telelink::Message::Kind::kTarget;
  m.set = set;
  m.card = card;
  m.symbol = target;
  if (int err = link.Send(m)) return err;
  pc::PrintAt(15, 7, "SENDING....");
  int err = Expect(link, kAnswerMarginMilliseconds, telelink::Message::Kind::kSending, set, card);
  if (err == pc::kNoError) {
    err = Expect(link, seconds * 1000 + kAnswerMarginMilliseconds, telelink::Message::Kind::kSent, set, card);
  }
  pc::PrintAt(15, 7, std::string(11, ' '));
  return err;
}

void EndRemoteSession(telelink::Link& link, const std::string& why) {
  if (!link.IsOpen()) return;
  telelink::Message end;
  end.kind = telelink::Message::Kind::kEnd;
  end.text = why;
  link.Send(end);
  link.Close();
}

void WarnLinkLost(const Palette& colors, const std::string& why) {
  Beep();
  ShowMessage(colors, "The link to the sender's station: " + why + ".",
              "The set in progress is not recorded; the session has ended.");
  WaitKey();
}

}  // namespace cards
