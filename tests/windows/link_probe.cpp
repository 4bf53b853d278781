// SPDX-License-Identifier: GPL-3.0-or-later
// The subject's station's side of the Telepathy link, run by the tester's
// own code (cards/remote.h) on a headless PC, for the run that pairs a
// Windows station with a Linux sender's station (link_two_stations.sh).
//   link_probe HOST:PORT CODE TRACE SYMBOL...
// pairs with the code, starts session 1 of one set with each card shown
// for a second, sends one card per SYMBOL (1 to 5), ends the session as
// completed and says how far it came; TRACE gets the messages received.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cards/remote.h"
#include "link/link.h"
#include "platform/internal/backends/headless.h"
#include "platform/net.h"

using cards::EndRemoteSession;
using cards::SendTarget;
using cards::StartRemoteSession;

namespace {

int Fail(const char* what, int err) {
  std::printf("%s failed: %s\n", what, telelink::LinkErrorText(err).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: link_probe HOST:PORT CODE TRACE SYMBOL...\n");
    return 2;
  }
  const std::optional<pc::NetAddress> address = pc::ParseNetAddress(argv[1]);
  if (!address) {
    std::fprintf(stderr, "link_probe: not an address: %s\n", argv[1]);
    return 2;
  }
  pc::StartHeadless();
  pc::Result<telelink::Link, int> paired = telelink::ConnectAndPair(*address, argv[2]);
  if (!paired) return Fail("pairing", paired.error());
  telelink::Link& link = *paired;
  link.SetTrace(argv[3]);
  std::printf("paired\n");
  constexpr int kSeconds = 1;
  const int cards = argc - 4;
  if (const int err = StartRemoteSession(link, 1, 1, kSeconds)) return Fail("starting", err);
  for (int card = 1; card <= cards; ++card) {
    if (const int err = SendTarget(link, 1, card, std::atoi(argv[3 + card]), kSeconds)) return Fail("sending", err);
  }
  EndRemoteSession(link, "completed");
  std::printf("sent %d cards\n", cards);
  return 0;
}
