// SPDX-License-Identifier: GPL-3.0-or-later
// The raw-data line writer alone: the lines of a baseline trial from bit
// masks, handed to a sink that keeps nothing, against copying the same
// bytes as the floor to compare with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "datafiles/datafiles.h"
#include "random/classic.h"
#include "random/flips.h"

namespace {

constexpr std::int32_t kFlips = 99999;

std::vector<std::uint64_t> TrialMasks() {
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(MaskWords(kFlips)));
  RandomGenerator generator({12345, 23456, 3456});
  generator.FlipMasks(masks.data(), kFlips);
  return masks;
}

void BM_FlipLines(benchmark::State& state) {
  const std::vector<std::uint64_t> masks = TrialMasks();
  std::int64_t bytes = 0;
  RawLineWriter raw([&bytes](std::string_view piece) {
    benchmark::DoNotOptimize(piece.data());
    bytes += static_cast<std::int64_t>(piece.size());
  });
  std::int32_t total = 123456;
  for (auto _ : state) {
    std::int32_t sum = 0;
    raw.FlipLines(42, 1, masks.data(), kFlips, sum, total);
  }
  raw.Flush();
  state.SetItemsProcessed(state.iterations() * kFlips);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FlipLines);

// Copying a trial's worth of line bytes in 1 MiB pieces.
void BM_CopyTheSameBytes(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(kFlips) * 26;
  std::vector<char> from(kRawPiece, 'x'), to(kRawPiece);
  for (auto _ : state) {
    for (std::size_t done = 0; done < size; done += kRawPiece) {
      std::memcpy(to.data(), from.data(), std::min(kRawPiece, size - done));
      benchmark::DoNotOptimize(to.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kFlips);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_CopyTheSameBytes);

}  // namespace
