// The Wichmann-Hill generator (three multiplicative congruential
// generators combined) and its seeding from the clock and the date.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "basfunct/basfunct.h"
#include "platform/clock.h"

namespace {

// One component: seed <- a * (seed mod q) - r * (seed div q), the modulus
// added once when the result is negative. C++ division truncates toward
// zero, the remainder taking the dividend's sign.
inline std::int32_t Step(std::int32_t seed, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
  std::int32_t next = a * (seed % q) - r * (seed / q);
  return next < 0 ? next + m : next;
}

}  // namespace

void NextRandom(std::int32_t& seed1, std::int32_t& seed2, std::int32_t& seed3, float& u) {
  seed1 = Step(seed1, 171, 177, 2, 30269);
  seed2 = Step(seed2, 172, 176, 35, 30307);
  seed3 = Step(seed3, 170, 178, 63, 30323);
  double sum = seed1 / 30269.0 + seed2 / 30307.0 + seed3 / 30323.0;
  float t = static_cast<float>(sum);
  u = t - std::floor(t);
  // A tiny negative sum would give 1 after rounding; the fraction of a
  // whole number is 0.
  if (u >= 1.0f) u = 0.0f;
}

std::string SingleText(float value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.7G", static_cast<double>(value));
  std::string text = digits;
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  return (negative ? "-" : " ") + text;
}

namespace {

// The characters at positions 5 and 6 of the text form of t, read as a
// number; missing characters read as nothing.
double Positions5And6(float t) {
  std::string text = SingleText(t);
  return text.size() > 4 ? ReadNumberPrefix(text.substr(4, 2)) : 0.0;
}

std::array<std::int32_t, 3> SeedsFromClock() {
  double t1 = pc::TimerSeconds();
  double t2 = pc::TimerSeconds();
  std::int32_t today = DateToNumber(pc::DateText());
  float t3 = pc::TimerSeconds();
  double t4 = pc::TimerSeconds();
  double t5 = pc::TimerSeconds();
  return {static_cast<std::int32_t>(std::floor(t1 - std::floor(t2) / 1000.0)),
          static_cast<std::int32_t>(RoundHalfEven(today + Positions5And6(t3))),
          static_cast<std::int32_t>(std::floor(13.0 * t4 - t5))};
}

// The seeds handed out last in this run, so that a caller reseeding faster
// than the clock moves still gets a fresh state.
bool handedOut = false;
std::array<std::int32_t, 3> lastSeeds{};

constexpr int kRetryMilliseconds = 10;
constexpr int kRetries = 20;

}  // namespace

void SeedRandom(std::int32_t& seed1, std::int32_t& seed2, std::int32_t& seed3) {
  std::array<std::int32_t, 3> seeds = SeedsFromClock();
  for (int retry = 0; handedOut && seeds == lastSeeds && retry < kRetries; ++retry) {
    pc::SleepMilliseconds(kRetryMilliseconds);
    seeds = SeedsFromClock();
  }
  handedOut = true;
  lastSeeds = seeds;
  seed1 = seeds[0];
  seed2 = seeds[1];
  seed3 = seeds[2];
}
