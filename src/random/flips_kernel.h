// SPDX-License-Identifier: GPL-3.0-or-later
// The body of every flip kernel, compiled once per instruction set (see
// flips_portable.cpp, flips_avx2.cpp, flips_avx512.cpp). Everything here
// has internal linkage, so that no function built for a wider instruction
// set is ever shared with code that runs without it.
//
// Each lane of a vector runs its own stretch of the sequence: lane k of
// a block of 32 * kLanes flips takes flips 32k .. 32k + 31, so that its 32
// bits are the k-th 32-bit piece of the block's masks and a vector of
// lane bits is the masks in memory order. A lane steps one step at a time
// (seed * a mod m, below 2^23: exact in single precision, and so is the
// quotient, since no product is a multiple of the prime m); the lanes of
// the next block are put kLanes * 32 - 32 steps on with one multiplication
// by a power of a. The three fractions are summed in single precision;
// a block where some sum lies within kUnsure of a whole number or of the
// threshold (a block in some hundreds) is worked out again the one-step
// way.
#pragma once

#include <cstdint>

#include "random/classic.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

#if defined(VESP_FLIP_LANES)
// A test builds the kernel at another width than its instruction set's.
constexpr int kLanes = VESP_FLIP_LANES;
#elif defined(__AVX512F__)
constexpr int kLanes = 16;
#elif defined(__AVX2__)
constexpr int kLanes = 8;
#else
constexpr int kLanes = 4;
#endif
using LaneInts = std::int32_t __attribute__((vector_size(kLanes * 4)));
using LaneFloats = float __attribute__((vector_size(kLanes * 4)));

struct Component {
  std::int32_t a, m;
};
constexpr Component kComponents[3] = {{171, 30269}, {172, 30307}, {170, 30323}};

constexpr std::int32_t PowerMod(std::int64_t base, std::int64_t exponent, std::int32_t m) {
  std::int64_t result = 1;
  for (base %= m; exponent > 0; exponent >>= 1, base = base * base % m)
    if (exponent & 1) result = result * base % m;
  return static_cast<std::int32_t>(result);
}

// The single-precision sum is within 6e-7 of the double one, which is
// within 1.2e-7 of its single-precision rounding: the margin is five times
// their sum.
constexpr float kUnsure = 4e-6f;
constexpr float kThreshold = 0.499999f;

// The lowest bit of each lane's all-ones or all-zeros mask, lane k at bit k
// (a template, so that only the branch of the width in use is compiled).
template <typename Mask>
inline __attribute__((always_inline)) std::uint32_t LaneBits(const Mask& mask) {
#if defined(__AVX512F__)
  if constexpr (sizeof(Mask) == sizeof(__m512i))
    return _mm512_cmplt_epi32_mask(reinterpret_cast<__m512i>(mask), _mm512_setzero_si512());
#endif
#if defined(__AVX2__)
  if constexpr (sizeof(Mask) == sizeof(__m256))
    return static_cast<std::uint32_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(mask)));
#endif
#if defined(__SSE2__)
  if constexpr (sizeof(Mask) == sizeof(__m128))
    return static_cast<std::uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(mask)));
#endif
  std::uint32_t bits = 0;
  for (int k = 0; k < kLanes; ++k) bits |= static_cast<std::uint32_t>(mask[k] & 1) << k;
  return bits;
}

// seeds <- seeds * factor mod m for integer seeds and factors below m
// (< 2^15): the quotient from a single-precision product, off by at most
// one, then put right.
inline __attribute__((always_inline)) void MultiplyMod(LaneInts& seeds, const LaneInts& factor, std::int32_t m,
                                                       float inverse) {
  const LaneInts product = seeds * factor;
  const LaneFloats estimate = __builtin_convertvector(product, LaneFloats) * inverse;
  LaneInts rest = product - __builtin_convertvector(estimate, LaneInts) * m;
  rest += (rest < 0) & m;
  rest -= (rest >= m) & m;
  seeds = rest;
}

constexpr int kStepsPerLane = 32;
// Rows of lanes stepped side by side, so that the steps of one row overlap
// those of the others.
constexpr int kRows = 4;
constexpr int kStretches = kLanes * kRows;
constexpr int kBlockFlips = kStepsPerLane * kStretches;
constexpr int kBlockWords = kBlockFlips / 64;
static_assert(kBlockFlips % 64 == 0);

// Per component: a^(32j + 1) mod m for stretch j (its first step) and
// a^(kBlockFlips - 32) mod m (from a stretch's last step to the same
// stretch of the next block).
struct LaneFactors {
  std::int32_t first[3][kStretches];
  std::int32_t next[3];
  std::int32_t block[3];  // a^kBlockFlips mod m: a whole block on
};
constexpr LaneFactors MakeLaneFactors() {
  LaneFactors f{};
  for (int g = 0; g < 3; ++g) {
    for (int j = 0; j < kStretches; ++j)
      f.first[g][j] = PowerMod(kComponents[g].a, kStepsPerLane * j + 1, kComponents[g].m);
    f.next[g] = PowerMod(kComponents[g].a, kBlockFlips - kStepsPerLane, kComponents[g].m);
    f.block[g] = PowerMod(kComponents[g].a, kBlockFlips, kComponents[g].m);
  }
  return f;
}
constexpr LaneFactors kLaneFactors = MakeLaneFactors();

inline std::int32_t TimesPower(std::int32_t seed, std::int64_t steps, const Component& c) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(seed) * PowerMod(c.a, steps, c.m) % c.m);
}

// The 32 flips of stretch j of a block, the one-step way from the seeds
// before the block.
std::uint32_t StretchOneStepAtATime(const std::int32_t (&before)[3], int j) {
  std::int32_t seeds[3];
  for (int g = 0; g < 3; ++g) seeds[g] = TimesPower(before[g], kStepsPerLane * j, kComponents[g]);
  std::uint32_t bits = 0;
  for (int i = 0; i < kStepsPerLane; ++i)
    bits |= static_cast<std::uint32_t>(FlipCoin(seeds[0], seeds[1], seeds[2]) > 0) << i;
  return bits;
}

// One block of flips into pieces (kStretches 32-bit pieces) from the
// lanes' seeds (as floats), which move on 32 steps; stretches whose sums
// came too close to call are worked out again from the seeds before the
// block.
inline __attribute__((always_inline)) void LaneBlock(LaneFloats (&seeds)[kRows][3], const std::int32_t (&before)[3],
                                                     std::uint32_t* pieces) {
  const LaneInts magnitude = LaneInts{} + 0x7fffffff;
  LaneInts bits[kRows] = {}, unsure[kRows] = {};
  for (int t = 0; t < kStepsPerLane; ++t) {
    for (int r = 0; r < kRows; ++r) {
      LaneFloats sum = seeds[r][0] * static_cast<float>(1.0 / kComponents[0].m);
      sum += seeds[r][1] * static_cast<float>(1.0 / kComponents[1].m);
      sum += seeds[r][2] * static_cast<float>(1.0 / kComponents[2].m);
      const LaneFloats fraction = sum - __builtin_convertvector(__builtin_convertvector(sum, LaneInts), LaneFloats);
      bits[r] |= (fraction > kThreshold) & (1 << t);
      const LaneInts fromThreshold = reinterpret_cast<LaneInts>(fraction - kThreshold) & magnitude;
      const LaneInts fromHalf = reinterpret_cast<LaneInts>(fraction - 0.5f) & magnitude;
      unsure[r] |= (reinterpret_cast<LaneFloats>(fromThreshold) < kUnsure) |
                   (reinterpret_cast<LaneFloats>(fromHalf) > 0.5f - kUnsure);
      for (int g = 0; g < 3; ++g) {
        const LaneFloats product = seeds[r][g] * static_cast<float>(kComponents[g].a);
        const LaneFloats quotient = __builtin_convertvector(
            __builtin_convertvector(product * (1.0f / static_cast<float>(kComponents[g].m)), LaneInts), LaneFloats);
        seeds[r][g] = product - quotient * static_cast<float>(kComponents[g].m);
      }
    }
  }
  for (int r = 0; r < kRows; ++r) {
    __builtin_memcpy(pieces + r * kLanes, &bits[r], sizeof bits[r]);
    for (std::uint32_t lanes = LaneBits(unsure[r]); lanes != 0; lanes &= lanes - 1) {
      const int j = r * kLanes + __builtin_ctz(lanes);
      pieces[j] = StretchOneStepAtATime(before, j);
    }
  }
}

// 64 * words flips from seeds in range, the seeds advanced past them.
void KernelMasks(std::int32_t (&s)[3], std::uint64_t* masks, std::int64_t words) {
  LaneFloats seeds[kRows][3];
  std::int32_t before[3] = {s[0], s[1], s[2]};
  float inverse[3];
  for (int g = 0; g < 3; ++g) {
    inverse[g] = 1.0f / static_cast<float>(kComponents[g].m);
    for (int r = 0; r < kRows; ++r) {
      LaneInts first;
      __builtin_memcpy(&first, &kLaneFactors.first[g][r * kLanes], sizeof first);
      LaneInts lanes = LaneInts{} + s[g];
      MultiplyMod(lanes, first, kComponents[g].m, inverse[g]);
      seeds[r][g] = __builtin_convertvector(lanes, LaneFloats);
    }
  }
  std::uint32_t block[2 * kBlockWords];
  for (std::int64_t w = 0; w < words; w += kBlockWords) {
    LaneBlock(seeds, before, block);
    const std::int64_t count = words - w < kBlockWords ? words - w : kBlockWords;
    __builtin_memcpy(masks + w, block, static_cast<std::size_t>(count) * 8);
    for (int g = 0; g < 3; ++g) {
      const LaneInts next = LaneInts{} + kLaneFactors.next[g];
      for (int r = 0; r < kRows; ++r) {
        LaneInts lanes = __builtin_convertvector(seeds[r][g], LaneInts);
        MultiplyMod(lanes, next, kComponents[g].m, inverse[g]);
        seeds[r][g] = __builtin_convertvector(lanes, LaneFloats);
      }
      before[g] =
          static_cast<std::int32_t>(static_cast<std::int64_t>(before[g]) * kLaneFactors.block[g] % kComponents[g].m);
    }
  }
  for (int g = 0; g < 3; ++g) s[g] = TimesPower(s[g], 64 * words, kComponents[g]);
}

}  // namespace
