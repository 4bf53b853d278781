// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keyboard.h"

#include <algorithm>
#include <utility>

#include "platform/internal/machine.h"
#include "platform/program.h"

namespace pc {

namespace {

HelpEvent& Help() { return TheMachine().help; }

const std::string& F1Key() {
  static const std::string key = ExtendedKey(kF1);
  return key;
}

// Takes armed F1 presses out of the queue and notes them as the help event.
// While the handler runs, further presses are dropped: it is never entered
// twice, and closing the viewer does not open it again.
void NoteHelpPresses(Machine& m) {
  HelpEvent& help = Help();
  if (!help.armed || !help.handler) return;
  auto f1 = std::remove(m.keys.begin(), m.keys.end(), F1Key());
  if (f1 == m.keys.end()) return;
  m.keys.erase(f1, m.keys.end());
  if (!help.running) help.pending = true;
}

void ServiceHelpEvent() {
  HelpEvent& help = Help();
  if (!help.pending || help.running) return;
  help.pending = false;
  help.running = true;
  struct Done {
    ~Done() { Help().running = false; }
  } done;
  help.handler();
}

void Fetch(int timeoutMilliseconds) {
  Machine& m = TheMachine();
  PresentIfChanged();
  if (!TheBackend().Poll(timeoutMilliseconds, m.keys) && m.keys.empty()) {
    throw InputClosed{1};
  }
  NoteHelpPresses(m);
}

}  // namespace

std::string InKey() {
  Machine& m = TheMachine();
  if (m.keys.empty()) Fetch(0);
  NoteHelpPresses(m);
  ServiceHelpEvent();
  if (m.keys.empty()) return {};
  std::string key = std::move(m.keys.front());
  m.keys.pop_front();
  return key;
}

bool KeyWaiting() {
  Machine& m = TheMachine();
  if (m.keys.empty()) Fetch(0);
  return !m.keys.empty();
}

void WaitForKeyOrTimeout(int milliseconds) {
  Machine& m = TheMachine();
  if (!m.keys.empty() || Help().pending) return;
  Fetch(milliseconds);
}

void CheckDuringWork() {
  PresentIfChanged();
  CheckInputDuringWork();
}

void CheckInputDuringWork() {
  if (TheBackend().InputEnded()) throw InputClosed{1};
}

void SetHelpHandler(HelpHandler handler) { Help().handler = std::move(handler); }

void ArmHelpKey(bool armed) {
  Help().armed = armed;
  if (!armed) Help().pending = false;
}

bool HelpKeyArmed() { return Help().armed; }

}  // namespace pc
