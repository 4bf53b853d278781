// SPDX-License-Identifier: GPL-3.0-or-later
// The flip kernels, one per instruction set: 64 * words flips into masks
// from seeds that are in range, the seeds advanced past them. A kernel the
// compiler could not build is null.
#pragma once

#include <cstdint>

using MaskKernel = void (*)(std::int32_t (&seeds)[3], std::uint64_t* masks, std::int64_t words);

void PortableFlipMasks(std::int32_t (&seeds)[3], std::uint64_t* masks, std::int64_t words);
MaskKernel Avx2FlipKernel();
MaskKernel Avx512FlipKernel();
