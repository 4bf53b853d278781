// SPDX-License-Identifier: GPL-3.0-or-later
// The PC's clock: local time of day and date. Tests replace it with a
// controlled clock (see platform/internal/backends/headless.h).
#pragma once

#include <string>

namespace pc {

struct LocalTime {
  int year = 1990, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

LocalTime Now();
// Seconds since local midnight to hundredths, as the PC's TIMER gives it.
float TimerSeconds();
// "mm-dd-yyyy" and "hh:mm:ss".
std::string DateText();
std::string TimeText();
// Sleeps; the screen stays presented. Keys typed meanwhile stay waiting.
void SleepMilliseconds(int milliseconds);
// Waits whole seconds; a key press ends the wait early and stays waiting.
void WaitSeconds(int seconds);

}  // namespace pc
