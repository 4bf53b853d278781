// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend's clock and key script, which every headless test
// relies on.
#include "platform/internal/backends/headless.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "support/testenv.h"

namespace {

long long HundredthsOfDay() {
  const pc::LocalTime t = pc::Now();
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

TEST(HeadlessClock, ShortSleepsAddUp) {
  struct Case {
    int sleepMs, times;
    long long hundredths;
  };
  const Case cases[] = {{5, 2, 1}, {1, 250, 25}, {7, 3, 2}, {15, 2, 3}, {1000, 1, 100}};
  for (const Case& c : cases) {
    testenv::StartSession();
    const long long start = HundredthsOfDay();
    for (int i = 0; i < c.times; ++i) pc::SleepMilliseconds(c.sleepMs);
    EXPECT_EQ(HundredthsOfDay() - start, c.hundredths) << c.sleepMs << " ms x " << c.times;
  }
}

TEST(HeadlessClock, NegativeWaitMovesNothing) {
  pc::Headless h = testenv::StartSession();
  h.keys.Wait(100).Type("a");
  const long long start = HundredthsOfDay();
  pc::WaitForKeyOrTimeout(-50);
  EXPECT_EQ(HundredthsOfDay(), start);
  EXPECT_FALSE(pc::KeyWaiting());
  pc::WaitForKeyOrTimeout(100);
  EXPECT_EQ(HundredthsOfDay() - start, 10);
  EXPECT_EQ(pc::InKey(), "a");
}

}  // namespace
