// SPDX-License-Identifier: GPL-3.0-or-later
// Every flip kernel against the generator stepped one flip at a time.
#include "random/flips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "random/classic.h"

namespace {

struct Seeds {
  std::int32_t s1, s2, s3;
  friend bool operator==(const Seeds&, const Seeds&) = default;
};

std::vector<int> OneAtATime(Seeds& s, std::int64_t n) {
  std::vector<int> flips;
  for (std::int64_t i = 0; i < n; ++i) flips.push_back(FlipCoin(s.s1, s.s2, s.s3));
  return flips;
}

// The flips of a kernel as +1 / -1; bits past the last flip must be clear.
std::vector<int> FromKernel(FlipKernel kernel, Seeds& s, std::int64_t n) {
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(MaskWords(n)) + 1, ~std::uint64_t{0});
  FlipMasksWith(kernel, s.s1, s.s2, s.s3, masks.data(), n);
  std::vector<int> flips;
  for (std::int64_t i = 0; i < n; ++i) flips.push_back(FlipBit(masks.data(), i) ? 1 : -1);
  for (std::int64_t i = n; i < 64 * MaskWords(n); ++i) EXPECT_FALSE(FlipBit(masks.data(), i)) << "bit " << i;
  EXPECT_EQ(masks[static_cast<std::size_t>(MaskWords(n))], ~std::uint64_t{0}) << "written past the masks";
  return flips;
}

std::int64_t FirstDifference(const std::vector<int>& a, const std::vector<int>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return static_cast<std::int64_t>(i);
  return a.size() == b.size() ? -1 : static_cast<std::int64_t>(std::min(a.size(), b.size()));
}

class Kernel : public testing::TestWithParam<FlipKernel> {
 protected:
  void SetUp() override {
    if (!KernelRuns(GetParam())) GTEST_SKIP() << "this processor (or compiler) does not run this kernel";
  }
  void ExpectSameFlips(Seeds start, std::int64_t n) {
    Seeds plain = start, kernel = start;
    const std::vector<int> expected = OneAtATime(plain, n);
    const std::vector<int> got = FromKernel(GetParam(), kernel, n);
    EXPECT_EQ(FirstDifference(expected, got), -1) << "seeds " << start.s1 << " " << start.s2 << " " << start.s3;
    EXPECT_EQ(kernel, plain) << "seeds after " << n << " flips";
  }
};

// Lengths around the kernel's 16 lanes and 64-flip words; seeds at the
// ends of their ranges, zero (which stays zero), and straight from the
// clock (out of range for a few steps, so the words start mid-mask).
TEST_P(Kernel, SameFlipsAsOneStepAtATime) {
  const Seeds starts[] = {{1, 1, 1},
                          {0, 0, 0},
                          {30268, 30306, 30322},
                          {0, 30306, 1},
                          {12345, 23456, 3456},
                          {43113, 1990179, 517881},
                          {86399, 2026358, 1123199},
                          {-1, -30323, 2147483647},
                          {-2147483647 - 1, 0, 5}};
  const std::int64_t lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 1000, 4096, 4097, 99999};
  for (const Seeds& start : starts)
    for (std::int64_t n : lengths) ExpectSameFlips(start, n);
}

// Many seeds over long runs: every lane and every position in a word meet
// sums within a millionth of the threshold and of whole numbers, where the
// single-precision sum cannot call the flip and the exact sum must decide.
TEST_P(Kernel, LongRunsThroughTheCloseCalls) {
  int closeToThreshold = 0, closeToWhole = 0;
  for (std::int32_t k = 0; k < 40; ++k) {
    const Seeds start{1 + 757 * k, 30306 - 613 * k, 4000 + 701 * k};
    constexpr std::int64_t kFlips = 250000;
    Seeds probe = start;
    for (std::int64_t i = 0; i < kFlips; ++i) {
      float u = 0;
      NextRandom(probe.s1, probe.s2, probe.s3, u);
      const double sum = probe.s1 / 30269.0 + probe.s2 / 30307.0 + probe.s3 / 30323.0;
      const double fraction = sum - std::floor(sum);
      if (std::abs(fraction - 0.499999) < 1e-6) ++closeToThreshold;
      if (fraction < 1e-6 || fraction > 1 - 1e-6) ++closeToWhole;
    }
    ExpectSameFlips(start, kFlips);
  }
  EXPECT_GT(closeToThreshold, 10);
  EXPECT_GT(closeToWhole, 10);
}

TEST_P(Kernel, BackToBackCallsContinueTheSequence) {
  Seeds plain{43113, 1990179, 517881}, kernel = plain;
  for (std::int64_t n : {3, 64, 61, 200, 1, 5000}) {
    const std::vector<int> expected = OneAtATime(plain, n);
    EXPECT_EQ(FirstDifference(expected, FromKernel(GetParam(), kernel, n)), -1) << "call of " << n;
    ASSERT_EQ(kernel, plain);
  }
}

std::string KernelName(const testing::TestParamInfo<FlipKernel>& info) {
  switch (info.param) {
    case FlipKernel::kPortable: return "Portable";
    case FlipKernel::kAvx2: return "Avx2";
    case FlipKernel::kAvx512: return "Avx512";
  }
  return "";
}
INSTANTIATE_TEST_SUITE_P(Flips, Kernel, testing::Values(FlipKernel::kPortable, FlipKernel::kAvx2, FlipKernel::kAvx512),
                         KernelName);

TEST(FlipSum, IsTheSumOfTheFlips) {
  for (std::int64_t n : {0, 1, 64, 99999, 300001}) {
    Seeds plain{43113, 1990179, 517881};
    RandomGenerator summed({plain.s1, plain.s2, plain.s3});
    std::int64_t expected = 0;
    for (int flip : OneAtATime(plain, n)) expected += flip;
    EXPECT_EQ(summed.FlipSum(n), expected) << n << " flips";
    EXPECT_EQ(summed.seeds(), (RandomGenerator::Seeds{plain.s1, plain.s2, plain.s3}));
  }
}

}  // namespace
