// SPDX-License-Identifier: GPL-3.0-or-later
// The flip kernel's source at the AVX-512 width (16 lanes in each of its
// rows), built here with the portable instruction set, so that a processor without AVX-512 checks everything
// of that kernel but its mask instruction.
#define VESP_FLIP_LANES 16
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "random/classic.h"
#include "random/flips_kernel.h"

namespace {

static_assert(kLanes == 16);

TEST(WideKernel, SameFlipsAsOneStepAtATime) {
  const std::int32_t starts[][3] = {{1, 1, 1}, {0, 0, 0}, {30268, 30306, 30322}, {12345, 23456, 3456}, {0, 17, 30322}};
  for (const auto& start : starts)
    for (std::int64_t words : {1, 2, 5, 300}) {
      std::int32_t plain[3] = {start[0], start[1], start[2]};
      std::int32_t seeds[3] = {start[0], start[1], start[2]};
      std::vector<std::uint64_t> masks(static_cast<std::size_t>(words));
      KernelMasks(seeds, masks.data(), words);
      for (std::int64_t i = 0; i < 64 * words; ++i) {
        const bool high = FlipCoin(plain[0], plain[1], plain[2]) > 0;
        ASSERT_EQ((masks[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1, high ? 1u : 0u)
            << "flip " << i << " from " << start[0] << " " << start[1] << " " << start[2];
      }
      EXPECT_EQ(seeds[0], plain[0]);
      EXPECT_EQ(seeds[1], plain[1]);
      EXPECT_EQ(seeds[2], plain[2]);
    }
}

// Long runs from many seeds meet the sums too close to call in every lane.
TEST(WideKernel, LongRunsThroughTheCloseCalls) {
  for (std::int32_t k = 0; k < 20; ++k) {
    std::int32_t plain[3] = {1 + 911 * k, 30306 - 419 * k, 4000 + 977 * k};
    std::int32_t seeds[3] = {plain[0], plain[1], plain[2]};
    constexpr std::int64_t kWords = 4000;
    std::vector<std::uint64_t> masks(kWords);
    KernelMasks(seeds, masks.data(), kWords);
    for (std::int64_t i = 0; i < 64 * kWords; ++i) {
      const bool high = FlipCoin(plain[0], plain[1], plain[2]) > 0;
      ASSERT_EQ((masks[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1, high ? 1u : 0u)
          << "run " << k << " flip " << i;
    }
  }
}

}  // namespace
