// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics of one session (tails, interval, two-sided p, Bayes
// factors) for 25 cards up to 10^8 flips: exact tails must stay fast.
#include <benchmark/benchmark.h>

#include "report/stats.h"

static void BM_BinomialStats(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::int64_t hits = n / 2 + n / 1000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(report::Binomial(hits, n, 2));
    hits ^= 1;  // no two calls alike
  }
}
BENCHMARK(BM_BinomialStats)->Arg(25)->Arg(5010)->Arg(1000000)->Arg(100000000)->Unit(benchmark::kMicrosecond);
