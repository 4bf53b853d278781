// SPDX-License-Identifier: GPL-3.0-or-later
// An independent model of what a session draws and writes, for the tests of
// the card and psychokinesis tests: the seeds taken from a clock, the
// generator's steps, targets and flips, and the file lines.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace ref {

struct Seeds {
  std::int32_t s1 = 0, s2 = 0, s3 = 0;
  friend bool operator==(const Seeds&, const Seeds&) = default;
};

inline std::int32_t DayNumber(const pc::LocalTime& t) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  int day = t.day;
  for (int m = 1; m < t.month; ++m) day += kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return t.year * 1000 + day;
}

// Hundredths of a second since midnight.
inline long long Hundredths(const pc::LocalTime& t) {
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

inline pc::LocalTime AtHundredths(pc::LocalTime day, long long h) {
  day.hundredths = static_cast<int>(h % 100);
  day.second = static_cast<int>(h / 100 % 60);
  day.minute = static_cast<int>(h / 6000 % 60);
  day.hour = static_cast<int>(h / 360000);
  return day;
}

// The seeds of a clock standing at t. Valid from 10000 seconds after
// midnight on, where the text of the time has the tens and units of the
// whole seconds at its positions 5 and 6.
inline Seeds SeedsAt(const pc::LocalTime& t) {
  const double seconds = static_cast<float>(static_cast<float>(Hundredths(t)) / 100.0f);
  const auto whole = static_cast<long long>(seconds);
  Seeds s;
  s.s1 = static_cast<std::int32_t>(std::floor(seconds - std::floor(seconds) / 1000.0));
  s.s2 = DayNumber(t) + static_cast<std::int32_t>(whole % 100);
  s.s3 = static_cast<std::int32_t>(std::floor(12.0 * seconds));
  return s;
}

// Seeding as the program does it: a caller that reseeds before the clock
// has moved far enough for new seeds waits in steps of 10 ms (at most 20)
// until they differ from the ones it was given last. A new session's
// generator has been given none.
class Seeder {
 public:
  Seeds Seed(pc::LocalTime& clock) {
    Seeds s = SeedsAt(clock);
    for (int retry = 0; s == last_ && retry < 20; ++retry) {
      clock = AtHundredths(clock, Hundredths(clock) + 1);
      s = SeedsAt(clock);
    }
    last_ = s;
    return s;
  }

 private:
  std::optional<Seeds> last_;
};

inline std::int32_t Component(std::int32_t seed, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
  std::int32_t next = a * (seed % q) - r * (seed / q);
  return next < 0 ? next + m : next;
}

inline float Next(Seeds& s) {
  s.s1 = Component(s.s1, 171, 177, 2, 30269);
  s.s2 = Component(s.s2, 172, 176, 35, 30307);
  s.s3 = Component(s.s3, 170, 178, 63, 30323);
  const float t = static_cast<float>(s.s1 / 30269.0 + s.s2 / 30307.0 + s.s3 / 30323.0);
  const float u = t - std::floor(t);
  return u >= 1.0f ? 0.0f : u;
}

inline int Card(Seeds& s) { return static_cast<int>(std::floor(5.0f * Next(s))) + 1; }
inline int Flip(Seeds& s) { return Next(s) > 0.499999f ? 1 : -1; }

inline std::string Num(long long n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

inline std::string Line(std::initializer_list<long long> numbers) {
  std::string line;
  for (long long n : numbers) line += Num(n);
  return line + "\r\n";
}

inline const char* kCards[] = {"", "Cross", "Square", "Lines", "Star", "Circle"};

inline std::string CardLine(int set, int card, int target, int call, int matches) {
  return Num(set) + Num(card) + " " + kCards[target] + "  " + kCards[call] + Num(matches) + "\r\n";
}

}  // namespace ref
