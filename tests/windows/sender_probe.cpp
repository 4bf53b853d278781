// SPDX-License-Identifier: GPL-3.0-or-later
// The sender's station of the Telepathy test, the tester's own
// (RunSenderStation), on a headless PC, for the run that pairs it with a
// Linux subject's station (link_two_stations.sh).
//   sender_probe TRACE
// listens on a port of loopback the host picks and prints "code CODE port
// PORT" when its screen shows them; once the screen says the first
// session ended, it prints that line and the run ends (as a headless run
// ends, by pc::InputClosed). No key is pressed meanwhile. The journal goes
// to the current directory, TRACE gets the messages received.
#include <cstdint>
#include <cstdio>
#include <string>

#include "cards/remote.h"
#include "platform/internal/backends/headless.h"
#include "platform/internal/machine.h"
#include "platform/net.h"
#include "platform/program.h"

namespace {

// The text written into the graphics screen's cells of a row (the sender's
// station draws in graphics mode), a blank where there is none.
std::string GraphicsText(int row, int col, int n) {
  std::string text;
  for (int c = col; c < col + n; ++c) {
    const std::uint8_t ch = pc::TheMachine().gfxText[static_cast<std::size_t>((row - 1) * pc::kCols + (c - 1))];
    text += ch == 0 ? ' ' : static_cast<char>(ch);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sender_probe TRACE\n");
    return 2;
  }
  pc::Headless h = pc::StartHeadless();
  SenderStation station;
  station.trace = argv[1];
  if (const int err = station.listener.Listen({"127.0.0.1", 0})) {
    std::fprintf(stderr, "sender_probe: cannot listen: %s\n", pc::NetErrorText(err).c_str());
    return 1;
  }
  constexpr long long kNoKeyForAges = 1LL << 50;
  h.keys.Wait(kNoKeyForAges);
  bool toldCode = false;
  h.keys.OnPresent([&] {
    if (!toldCode && GraphicsText(13, 2, 17) == "Listening on port") {
      std::printf("code %s port %u\n", GraphicsText(10, 11, 19).c_str(), station.listener.Port());
      std::fflush(stdout);
      toldCode = true;
    }
    if (GraphicsText(18, 2, 15) == "Session 1 ended") {
      std::printf("%s\n", GraphicsText(18, 2, 38).c_str());
      std::fflush(stdout);
      throw pc::InputClosed{0};
    }
  });
  try {
    RunSenderStation(station);
  } catch (const pc::InputClosed&) {
    return 0;
  }
  return 1;
}
