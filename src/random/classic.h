// SPDX-License-Identifier: GPL-3.0-or-later
// DOS module BASFUNCT (its random-number generator)
// The classic generator: Wichmann-Hill, seeded from the clock and the date,
// and the coin flips the psychokinesis test and the baseline run draw
// from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// One step of the Wichmann-Hill generator on the caller's seeds.
void NextRandom(std::int32_t& seed1, std::int32_t& seed2, std::int32_t& seed3, float& u);
// The text form of a single-precision number: a blank (or "-"), at most 7
// significant digits, no trailing zeros, no zero before the point.
std::string SingleText(float value);
// A coin flip as the psychokinesis test and the baseline run draw it.
inline int FlipCoin(std::int32_t& s1, std::int32_t& s2, std::int32_t& s3) {
  float u;
  NextRandom(s1, s2, s3, u);
  return u > 0.499999f ? 1 : -1;
}

// The generator of one drawer: its three seeds, and the seeds it took from
// the clock last, so that reseeding faster than the clock moves still gives
// a fresh state.
class RandomGenerator {
 public:
  using Seeds = std::array<std::int32_t, 3>;

  RandomGenerator() = default;
  explicit RandomGenerator(const Seeds& seeds) : seeds_(seeds) {}

  // Seeds from the clock and the date. When they are the ones taken last,
  // they are taken again every 10 ms, at most 20 times, until they differ.
  void SeedRandom();
  float NextRandom();
  int FlipCoin();
  // n coin flips in a row (+1 or -1 each), exactly as n calls of FlipCoin
  // would draw them, many times faster.
  void FlipCoins(std::int8_t* flips, std::int32_t n);
  // n flips in a row into masks (the layout of random/flips.h), the way
  // of the fastest kernel this processor runs.
  void FlipMasks(std::uint64_t* masks, std::int64_t n);
  // The sum of n flips (+1 and -1) in a row.
  std::int64_t FlipSum(std::int64_t n);
  const Seeds& seeds() const { return seeds_; }

 private:
  Seeds seeds_{};
  std::optional<Seeds> lastFromClock_;
};
