// SPDX-License-Identifier: GPL-3.0-or-later
// Coin flips as bit masks, worked out many steps of the generator at once.
// The flips are exactly those FlipCoin draws one step at a time.
#pragma once

#include <cstdint>

// Where flips go: bit i % 64 of masks[i / 64] is flip i, set for +1 (HIGH)
// and clear for -1 (LOW). Bits past the last flip are clear.
inline bool FlipBit(const std::uint64_t* masks, std::int64_t i) { return (masks[i / 64] >> (i % 64)) & 1; }
inline std::int64_t MaskWords(std::int64_t flips) { return (flips + 63) / 64; }

// The kernels one by one, to compare them with each other and with the
// one-step generator.
enum class FlipKernel { kPortable, kAvx2, kAvx512 };
bool KernelRuns(FlipKernel kernel);
// n flips in a row into masks (MaskWords(n) words) with the given kernel,
// the seeds advanced by n steps; it must be a kernel KernelRuns accepts.
void FlipMasksWith(FlipKernel kernel, std::int32_t& s1, std::int32_t& s2, std::int32_t& s3, std::uint64_t* masks,
                   std::int64_t n);
