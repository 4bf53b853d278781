// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's step and a coin flip, against the bare arithmetic of one
// step written inline as the floor to compare with.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "random/classic.h"
#include "random/flips.h"

namespace {

void BM_NextRandom(benchmark::State& state) {
  std::int32_t s1 = 12345, s2 = 23456, s3 = 3456;
  float u = 0;
  for (auto _ : state) {
    NextRandom(s1, s2, s3, u);
    benchmark::DoNotOptimize(u);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextRandom);

void BM_FlipCoin(benchmark::State& state) {
  std::int32_t s1 = 12345, s2 = 23456, s3 = 3456;
  int sum = 0;
  for (auto _ : state) {
    sum += FlipCoin(s1, s2, s3);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlipCoin);

inline std::int32_t BareStep(std::int32_t s, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
  std::int32_t next = a * (s % q) - r * (s / q);
  return next < 0 ? next + m : next;
}

void BM_BareArithmetic(benchmark::State& state) {
  std::int32_t s1 = 12345, s2 = 23456, s3 = 3456;
  for (auto _ : state) {
    s1 = BareStep(s1, 171, 177, 2, 30269);
    s2 = BareStep(s2, 172, 176, 35, 30307);
    s3 = BareStep(s3, 170, 178, 63, 30323);
    float t = static_cast<float>(s1 / 30269.0 + s2 / 30307.0 + s3 / 30323.0);
    float u = t - std::floor(t);
    benchmark::DoNotOptimize(u);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareArithmetic);

}  // namespace

namespace {

void BM_FlipCoinsBatched(benchmark::State& state) {
  RandomGenerator generator({12345, 23456, 3456});
  std::int8_t flips[4096];
  for (auto _ : state) {
    generator.FlipCoins(flips, 4096);
    benchmark::DoNotOptimize(flips);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_FlipCoinsBatched);

}  // namespace

namespace {

// The flip kernels, one by one, writing bit masks (0 portable, 1 AVX2,
// 2 AVX-512); a kernel this processor cannot run is skipped.
void BM_FlipMasks(benchmark::State& state) {
  const auto kernel = static_cast<FlipKernel>(state.range(0));
  if (!KernelRuns(kernel)) {
    state.SkipWithError("this processor does not run this kernel");
    return;
  }
  std::int32_t s1 = 12345, s2 = 23456, s3 = 3456;
  std::uint64_t masks[4096 / 64];
  for (auto _ : state) {
    FlipMasksWith(kernel, s1, s2, s3, masks, 4096);
    benchmark::DoNotOptimize(masks);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_FlipMasks)->ArgName("kernel")->DenseRange(0, 2);

}  // namespace
