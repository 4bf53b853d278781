// SPDX-License-Identifier: GPL-3.0-or-later
// The flip kernel for processors with AVX2 and FMA (this file is built
// with them where the compiler has them).
#include "random/flips_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include "random/flips_kernel.h"

MaskKernel Avx2FlipKernel() { return KernelMasks; }
#else
MaskKernel Avx2FlipKernel() { return nullptr; }
#endif
