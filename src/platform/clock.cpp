// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>

#include "platform/internal/machine.h"
#include "platform/keyboard.h"

namespace pc {

LocalTime Now() { return TheClock().Now(); }

float TimerSeconds() {
  LocalTime t = Now();
  int hundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  return static_cast<float>(hundredths) / 100.0f;
}

std::string DateText() {
  LocalTime t = Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month, t.day, t.year % 10000);
  return text;
}

std::string TimeText() {
  LocalTime t = Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

void SleepMilliseconds(int milliseconds) {
  PresentIfChanged();
  TheClock().Sleep(milliseconds);
}

namespace {

long long MillisecondsOfDay(const LocalTime& t) {
  return (((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.hundredths) * 10;
}

}  // namespace

void WaitSeconds(int seconds) {
  long long left = seconds * 1000LL;
  while (left > 0 && !KeyWaiting()) {
    LocalTime before = Now();
    WaitForKeyOrTimeout(static_cast<int>(std::min(left, 50LL)));
    long long passed = MillisecondsOfDay(Now()) - MillisecondsOfDay(before);
    if (passed < 0) passed += 86400000LL;  // midnight
    left -= std::max(passed, 1LL);
  }
}

}  // namespace pc
