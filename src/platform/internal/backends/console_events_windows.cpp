// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/console_events_windows.h"

#include <atomic>

namespace pc {

namespace {

std::atomic<bool> g_handlerHolds{false};

}  // namespace

void HoldUntilTheProgramEnds() {
  g_handlerHolds = true;
  for (;;) Sleep(INFINITE);
}

void RemoveControlHandler(PHANDLER_ROUTINE handler) {
  if (!g_handlerHolds) SetConsoleCtrlHandler(handler, FALSE);
}

}  // namespace pc
