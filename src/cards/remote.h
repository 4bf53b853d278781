// SPDX-License-Identifier: GPL-3.0-or-later
// The Telepathy test with the sender at a station of its own: the
// subject's station's side of the link, and the sender's station.
#pragma once

#include <optional>
#include <string>

#include "link/link.h"
#include "platform/net.h"
#include "values/colors.h"

// Where the Telepathy test's sender is. No address: at the subject's
// station, as the DOS program runs it.
struct SenderChoice {
  std::optional<pc::NetAddress> address;  // --sender-at HOST:PORT
  int seconds = 5;                        // how long the sender's screen shows each card
  std::string trace;                      // a file that gets every message received, in hex
};

// The subject's station: asks for the pairing code and pairs; false with
// the reason in the message area (nothing is recorded then).
bool PairWithSender(const Palette& colors, const SenderChoice& sender, telelink::Link& link);
// Tells the sender the session and waits for its answer.
int StartRemoteSession(telelink::Link& link, int session, int sets, int seconds);
// Sends the card's target and shows "SENDING...." until the sender says it
// was sent; the wait lasts as long whatever the target.
int SendTarget(telelink::Link& link, int set, int card, int target, int seconds);
// Tells the sender the session is over (if the link still stands).
void EndRemoteSession(telelink::Link& link, const std::string& why);
// The message area after the link was lost: the reason, and that the set
// in progress is not recorded.
void WarnLinkLost(const Palette& colors, const std::string& why);

// The sender's station: listens on the address and runs one session after
// another, each with a new pairing code, until Esc. The journal of its
// sessions goes to `dataPath`.
struct SenderStation {
  telelink::Listener listener;
  std::string dataPath;
  std::string trace;
  ColorPair graphic;
};
void RunSenderStation(SenderStation& station);
