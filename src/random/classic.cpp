// SPDX-License-Identifier: GPL-3.0-or-later
// The Wichmann-Hill generator (three multiplicative congruential
// generators combined) and its seeding from the clock and the date.
#include "random/classic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "random/flips.h"
#include "random/flips_kernels.h"
#include "values/values.h"

namespace {

// One component: seed <- a * (seed mod q) - r * (seed div q), the modulus
// added once when the result is negative. C++ division truncates toward
// zero, the remainder taking the dividend's sign.
inline std::int32_t Step(std::int32_t seed, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
  std::int32_t next = a * (seed % q) - r * (seed / q);
  return next < 0 ? next + m : next;
}

constexpr std::int32_t kM1 = 30269, kM2 = 30307, kM3 = 30323;

inline float Fraction(std::int32_t seed1, std::int32_t seed2, std::int32_t seed3) {
  double sum = seed1 / static_cast<double>(kM1) + seed2 / static_cast<double>(kM2) + seed3 / static_cast<double>(kM3);
  float t = static_cast<float>(sum);
  float u = t - std::floor(t);
  // A tiny negative sum would give 1 after rounding; the fraction of a
  // whole number is 0.
  return u >= 1.0f ? 0.0f : u;
}

inline bool InRange(std::int32_t seed, std::int32_t m) { return seed >= 0 && seed < m; }

MaskKernel KernelOf(FlipKernel kernel) {
  switch (kernel) {
    case FlipKernel::kAvx512: return Avx512FlipKernel();
    case FlipKernel::kAvx2: return Avx2FlipKernel();
    case FlipKernel::kPortable: break;
  }
  return PortableFlipMasks;
}

bool ProcessorHas(FlipKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  switch (kernel) {
    case FlipKernel::kAvx512: return __builtin_cpu_supports("avx512f");
    case FlipKernel::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case FlipKernel::kPortable: break;
  }
#endif
  return kernel == FlipKernel::kPortable;
}

FlipKernel FastestKernel() {
  for (FlipKernel kernel : {FlipKernel::kAvx512, FlipKernel::kAvx2})
    if (KernelRuns(kernel)) return kernel;
  return FlipKernel::kPortable;
}

inline void SetFlip(std::uint64_t* masks, std::int64_t i, int flip) {
  if (flip > 0) masks[i / 64] |= std::uint64_t{1} << (i % 64);
}

// The kernel's whole words of flips from bit `first` on, which need not
// start a word: through a small buffer, each word shifted into place.
void KernelWordsAt(MaskKernel kernel, std::int32_t (&seeds)[3], std::uint64_t* masks, std::int64_t first,
                   std::int64_t words) {
  const int shift = static_cast<int>(first % 64);
  std::uint64_t* out = masks + first / 64;
  if (shift == 0) {
    kernel(seeds, out, words);
    return;
  }
  constexpr std::int64_t kBuffer = 64;
  std::uint64_t buffer[kBuffer];
  for (std::int64_t done = 0; done < words;) {
    const std::int64_t count = std::min(kBuffer, words - done);
    kernel(seeds, buffer, count);
    for (std::int64_t w = 0; w < count; ++w, ++out) {
      out[0] |= buffer[w] << shift;
      out[1] |= buffer[w] >> (64 - shift);
    }
    done += count;
  }
}

}  // namespace

bool KernelRuns(FlipKernel kernel) { return KernelOf(kernel) != nullptr && ProcessorHas(kernel); }

void FlipMasksWith(FlipKernel kernel, std::int32_t& s1, std::int32_t& s2, std::int32_t& s3, std::uint64_t* masks,
                   std::int64_t n) {
  std::fill(masks, masks + MaskWords(n), 0);
  std::int64_t i = 0;
  // Seeds straight from SeedRandom are out of range for a few steps.
  for (; i < n && !(InRange(s1, kM1) && InRange(s2, kM2) && InRange(s3, kM3)); ++i)
    SetFlip(masks, i, FlipCoin(s1, s2, s3));
  const std::int64_t words = (n - i) / 64;
  if (words > 0) {
    std::int32_t seeds[3] = {s1, s2, s3};
    KernelWordsAt(KernelOf(kernel), seeds, masks, i, words);
    s1 = seeds[0];
    s2 = seeds[1];
    s3 = seeds[2];
    i += 64 * words;
  }
  for (; i < n; ++i) SetFlip(masks, i, FlipCoin(s1, s2, s3));
}

void RandomGenerator::FlipMasks(std::uint64_t* masks, std::int64_t n) {
  static const FlipKernel fastest = FastestKernel();
  FlipMasksWith(fastest, seeds_[0], seeds_[1], seeds_[2], masks, n);
}

std::int64_t RandomGenerator::FlipSum(std::int64_t n) {
  constexpr std::int64_t kWords = 256;
  std::uint64_t masks[kWords];
  std::int64_t highs = 0;
  for (std::int64_t left = n; left > 0;) {
    const std::int64_t count = std::min(left, 64 * kWords);
    FlipMasks(masks, count);
    for (std::int64_t w = 0; w < MaskWords(count); ++w) highs += std::popcount(masks[w]);
    left -= count;
  }
  return 2 * highs - n;
}

void RandomGenerator::FlipCoins(std::int8_t* flips, std::int32_t n) {
  constexpr std::int64_t kWords = 64;
  std::uint64_t masks[kWords];
  for (std::int64_t done = 0; done < n;) {
    const std::int64_t count = std::min<std::int64_t>(64 * kWords, n - done);
    FlipMasks(masks, count);
    // Arithmetic, not a choice: the flips follow no pattern a branch could learn.
    for (std::int64_t i = 0; i < count; ++i)
      flips[done + i] = static_cast<std::int8_t>(2 * static_cast<int>((masks[i / 64] >> (i % 64)) & 1) - 1);
    done += count;
  }
}

void NextRandom(std::int32_t& seed1, std::int32_t& seed2, std::int32_t& seed3, float& u) {
  seed1 = Step(seed1, 171, 177, 2, kM1);
  seed2 = Step(seed2, 172, 176, 35, kM2);
  seed3 = Step(seed3, 170, 178, 63, kM3);
  u = Fraction(seed1, seed2, seed3);
}

float RandomGenerator::NextRandom() {
  float u = 0;
  ::NextRandom(seeds_[0], seeds_[1], seeds_[2], u);
  return u;
}

int RandomGenerator::FlipCoin() { return ::FlipCoin(seeds_[0], seeds_[1], seeds_[2]); }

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

RandomGenerator::Seeds SeedsFromClock() {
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

constexpr int kRetryMilliseconds = 10;
constexpr int kRetries = 20;

}  // namespace

void RandomGenerator::SeedRandom() {
  Seeds seeds = SeedsFromClock();
  for (int retry = 0; seeds == lastFromClock_ && retry < kRetries; ++retry) {
    pc::SleepMilliseconds(kRetryMilliseconds);
    seeds = SeedsFromClock();
  }
  lastFromClock_ = seeds;
  seeds_ = seeds;
}
