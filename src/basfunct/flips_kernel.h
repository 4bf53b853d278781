// The body of every flip kernel, compiled once per instruction set (see
// flips_portable.cpp, flips_avx2.cpp, flips_avx512.cpp). Everything here
// has internal linkage, so that no function built for a wider instruction
// set is ever shared with code that runs without it.
//
// Lane k of a generator's vector holds the seed k + 1 steps ahead; one
// multiplication by a^kLanes mod m moves every lane kLanes steps on. The
// remainder is taken without a division: the quotient from a
// single-precision product, off by at most one, then put right. The three
// fractions are summed in single precision; where that sum lies within
// kUnsure of a whole number or of the threshold (a few lanes in a hundred
// thousand), the flip is worked out again the one-step way.
#pragma once

#include <cstdint>

#include "basfunct/basfunct.h"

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

// The bound of the single-precision sum's error is below 1e-6; the margin
// is ten times that.
constexpr float kUnsure = 1e-5f;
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

// seeds <- seeds * factor mod m, for seeds and factors below m (< 2^15);
// one factor for all lanes or one per lane.
template <typename Factor>
inline __attribute__((always_inline)) void MultiplyMod(LaneInts& seeds, const Factor& factor, std::int32_t m,
                                                       float inverse) {
  const LaneInts product = seeds * factor;
  const LaneFloats estimate = __builtin_convertvector(product, LaneFloats) * inverse;
  LaneInts rest = product - __builtin_convertvector(estimate, LaneInts) * m;
  rest += (rest < 0) & m;
  rest -= (rest >= m) & m;
  seeds = rest;
}

#define AsFloats(ints) __builtin_convertvector(ints, LaneFloats)

// The flips of the lanes whose single-precision sum is too close to call.
std::uint32_t RedoUnsure(const LaneInts (&seeds)[3], std::uint32_t bits, std::uint32_t unsure) {
  for (; unsure != 0; unsure &= unsure - 1) {
    const int k = __builtin_ctz(unsure);
    const std::uint32_t bit = 1u << k;
    bits = FlipOf(seeds[0][k], seeds[1][k], seeds[2][k]) > 0 ? bits | bit : bits & ~bit;
  }
  return bits;
}

// The flips of one row of lanes, the lanes too close to call put right.
inline __attribute__((always_inline)) std::uint32_t RowBits(const LaneInts (&seeds)[3], const float (&scale)[3]) {
  const LaneFloats sum = AsFloats(seeds[0]) * scale[0] + AsFloats(seeds[1]) * scale[1] + AsFloats(seeds[2]) * scale[2];
  const LaneFloats fraction = sum - AsFloats(__builtin_convertvector(sum, LaneInts));
  const LaneInts magnitude = LaneInts{} + 0x7fffffff;
  const LaneInts fromThreshold = reinterpret_cast<LaneInts>(fraction - kThreshold) & magnitude;
  const LaneInts fromHalf = reinterpret_cast<LaneInts>(fraction - 0.5f) & magnitude;
  const LaneInts unsure = (reinterpret_cast<LaneFloats>(fromThreshold) < kUnsure) |
                          (reinterpret_cast<LaneFloats>(fromHalf) > 0.5f - kUnsure);
  const std::uint32_t bits = LaneBits(fraction > kThreshold);
  const std::uint32_t unsureBits = LaneBits(unsure);
  if (unsureBits != 0) [[unlikely]]
    return RedoUnsure(seeds, bits, unsureBits);
  return bits;
}

// Rows of lanes stepped side by side, so that the multiplications of one
// row overlap those of the others.
constexpr int kRows = 4;
constexpr int kPerPart = kLanes * kRows;
static_assert(64 % kPerPart == 0);

// a^(k + 1) mod m for the kPerPart lanes k of each component, the factors
// that put the lanes one to kPerPart steps ahead.
struct LanePowers {
  std::int32_t of[3][kPerPart];
};
constexpr LanePowers MakeLanePowers() {
  LanePowers powers{};
  for (int g = 0; g < 3; ++g)
    for (int k = 0; k < kPerPart; ++k) powers.of[g][k] = PowerMod(kComponents[g].a, k + 1, kComponents[g].m);
  return powers;
}
constexpr LanePowers kLanePowers = MakeLanePowers();

// 64 * words flips from seeds in range, the seeds advanced past them.
void KernelMasks(std::int32_t (&s)[3], std::uint64_t* masks, std::int64_t words) {
  LaneInts seeds[kRows][3];
  std::int32_t factor[3];
  float inverse[3], scale[3];
  for (int g = 0; g < 3; ++g) {
    const Component c = kComponents[g];
    factor[g] = PowerMod(c.a, kPerPart, c.m);
    inverse[g] = 1.0f / static_cast<float>(c.m);
    scale[g] = static_cast<float>(1.0 / c.m);
    for (int row = 0; row < kRows; ++row) {
      LaneInts powers;
      __builtin_memcpy(&powers, &kLanePowers.of[g][row * kLanes], sizeof powers);
      seeds[row][g] = LaneInts{} + s[g];
      MultiplyMod(seeds[row][g], powers, c.m, inverse[g]);
    }
  }
  for (std::int64_t w = 0; w < words; ++w) {
    std::uint64_t word = 0;
    for (int part = 0; part < 64 / kPerPart; ++part) {
      for (int row = 0; row < kRows; ++row)
        word |= static_cast<std::uint64_t>(RowBits(seeds[row], scale)) << ((part * kRows + row) * kLanes);
      for (int row = 0; row < kRows; ++row)
        for (int g = 0; g < 3; ++g) MultiplyMod(seeds[row][g], factor[g], kComponents[g].m, inverse[g]);
    }
    masks[w] = word;
  }
  for (int g = 0; g < 3; ++g) {
    const Component c = kComponents[g];
    s[g] = static_cast<std::int32_t>(static_cast<std::int64_t>(s[g]) * PowerMod(c.a, 64 * words, c.m) % c.m);
  }
}

#undef AsFloats

}  // namespace
