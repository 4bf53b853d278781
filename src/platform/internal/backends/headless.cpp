// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/backends/headless.h"

#include <algorithm>
#include <memory>

namespace pc {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

void HeadlessClock::Advance(long long milliseconds) {
  if (milliseconds <= 0) return;
  spareMilliseconds_ += milliseconds;
  long long h = now_.hundredths + spareMilliseconds_ / 10;
  spareMilliseconds_ %= 10;
  now_.hundredths = static_cast<int>(h % 100);
  long long s = now_.second + h / 100;
  now_.second = static_cast<int>(s % 60);
  long long mi = now_.minute + s / 60;
  now_.minute = static_cast<int>(mi % 60);
  long long hr = now_.hour + mi / 60;
  now_.hour = static_cast<int>(hr % 24);
  for (long long days = hr / 24; days > 0; --days) {
    if (++now_.day > DaysIn(now_.month, now_.year)) {
      now_.day = 1;
      if (++now_.month > 12) {
        now_.month = 1;
        ++now_.year;
      }
    }
  }
}

HeadlessBackend& HeadlessBackend::Type(std::string_view text) {
  for (char c : text) script_.emplace_back(std::string(1, c));
  return *this;
}

HeadlessBackend& HeadlessBackend::Key(std::string key) {
  script_.emplace_back(std::move(key));
  return *this;
}

HeadlessBackend& HeadlessBackend::Press(unsigned char scan) { return Key(ExtendedKey(scan)); }

HeadlessBackend& HeadlessBackend::Then(Action action) {
  script_.emplace_back(std::move(action));
  return *this;
}

HeadlessBackend& HeadlessBackend::Wait(long long milliseconds) {
  script_.emplace_back(Delay{milliseconds});
  return *this;
}

HeadlessBackend& HeadlessBackend::EndInputAtCheck(int check) {
  endingCheck_ = check;
  return *this;
}

HeadlessBackend& HeadlessBackend::OnPresent(Action action) {
  onPresent_ = std::move(action);
  return *this;
}

void HeadlessBackend::Present(const Machine&) {
  ++presents_;
  if (onPresent_) onPresent_();
}

bool HeadlessBackend::InputEnded() { return endingCheck_ > 0 && ++checks_ >= endingCheck_; }

bool HeadlessBackend::Poll(int timeoutMilliseconds, std::deque<std::string>& keys) {
  auto& clock = static_cast<HeadlessClock&>(TheClock());
  long long budget = std::max(0, timeoutMilliseconds);
  while (!script_.empty()) {
    Item& item = script_.front();
    if (auto* key = std::get_if<std::string>(&item)) {
      keys.push_back(std::move(*key));
      script_.pop_front();
      return true;
    }
    if (auto* delay = std::get_if<Delay>(&item)) {
      long long step = std::min(delay->milliseconds, budget);
      clock.Advance(step);
      delay->milliseconds -= step;
      budget -= step;
      if (delay->milliseconds <= 0) script_.pop_front();
      if (budget <= 0) return true;
      continue;
    }
    Action action = std::move(std::get<Action>(item));
    script_.pop_front();
    action();
  }
  clock.Advance(budget);
  return false;
}

void HeadlessBackend::Tone(int hertz, int milliseconds) { tones_.emplace_back(hertz, milliseconds); }

Headless StartHeadless(LocalTime start) {
  auto backend = std::make_unique<HeadlessBackend>();
  auto clock = std::make_unique<HeadlessClock>(start);
  HeadlessBackend& keys = *backend;
  HeadlessClock& clockRef = *clock;
  InstallBackend(std::move(backend));
  InstallClock(std::move(clock));
  ArmHelpKey(false);
  SetHelpHandler(nullptr);
  return Headless{keys, clockRef};
}

std::string ScreenText(int row, int col, int n) {
  std::string text;
  for (int c = col; c < col + n && c <= kCols; ++c) text += static_cast<char>(CellAt(row, c).ch);
  return text;
}

}  // namespace pc
