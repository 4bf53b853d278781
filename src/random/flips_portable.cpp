// SPDX-License-Identifier: GPL-3.0-or-later
// The flip kernel for any processor, in the vectors the compiler can make
// of the baseline instruction set.
#include "random/flips_kernel.h"
#include "random/flips_kernels.h"

void PortableFlipMasks(std::int32_t (&seeds)[3], std::uint64_t* masks, std::int64_t words) {
  KernelMasks(seeds, masks, words);
}
