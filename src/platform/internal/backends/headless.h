// SPDX-License-Identifier: GPL-3.0-or-later
// The headless PC, for tests: keys come from a script, the clock moves only
// when the program sleeps or waits, and the screen is read straight from
// the machine's cells. When the script runs out the program's next wait for
// a key throws pc::InputClosed, which ends the run cleanly.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/internal/machine.h"
#include "platform/keyboard.h"
#include "platform/program.h"

namespace pc {

class HeadlessClock final : public ClockSource {
 public:
  explicit HeadlessClock(LocalTime start) : now_(start) {}
  LocalTime Now() override { return now_; }
  void Sleep(int milliseconds) override { Advance(milliseconds); }
  void Set(LocalTime t) {
    now_ = t;
    spareMilliseconds_ = 0;
  }
  // Moves the clock on; milliseconds short of a hundredth are kept for the
  // next advance, so many short sleeps add up. Negative amounts do nothing.
  void Advance(long long milliseconds);

 private:
  LocalTime now_;
  long long spareMilliseconds_ = 0;
};

class HeadlessBackend final : public Backend {
 public:
  struct Delay {
    long long milliseconds;
  };
  using Action = std::function<void()>;
  using Item = std::variant<std::string, Delay, Action>;

  // Script building: each call appends to the script.
  HeadlessBackend& Type(std::string_view text);   // one key per byte
  HeadlessBackend& Key(std::string key);          // one key as given
  HeadlessBackend& Press(unsigned char scan);     // an extended key
  HeadlessBackend& Then(Action action);           // runs when reached
  HeadlessBackend& Wait(long long milliseconds);  // no key for this long
  // Input ends for good (as SIGTERM ends a terminal's) at the given check
  // of long work, counted from 1: InputEnded answers true from then on.
  HeadlessBackend& EndInputAtCheck(int check);
  // Runs on every presentation of the screen.
  HeadlessBackend& OnPresent(Action action);

  void Present(const Machine& m) override;
  bool Poll(int timeoutMilliseconds, std::deque<std::string>& keys) override;
  bool InputEnded() override;
  void Tone(int hertz, int milliseconds) override;
  void Shutdown() override {}

  int ToneCount() const { return static_cast<int>(tones_.size()); }
  int PresentCount() const { return presents_; }
  bool ScriptDone() const { return script_.empty(); }

 private:
  std::deque<Item> script_;
  std::vector<std::pair<int, int>> tones_;
  int presents_ = 0;
  int checks_ = 0;
  int endingCheck_ = 0;  // 0: input never ends during work
  Action onPresent_;
};

struct Headless {
  HeadlessBackend& keys;
  HeadlessClock& clock;
};

// Installs a fresh headless PC (blank machine, help key disarmed) with the
// clock at the given time, 05-03-1990 12:00:00.00 unless told otherwise.
Headless StartHeadless(LocalTime start = LocalTime{1990, 5, 3, 12, 0, 0, 0});

// The characters of row r from column c, n cells, as CP437 bytes.
std::string ScreenText(int row, int col, int n);

}  // namespace pc
