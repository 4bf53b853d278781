// SPDX-License-Identifier: GPL-3.0-or-later
// The flip kernel for processors with AVX-512 (this file is built with it
// where the compiler has it).
#include "random/flips_kernels.h"

#if defined(__AVX512F__)
#include "random/flips_kernel.h"

MaskKernel Avx512FlipKernel() { return KernelMasks; }
#else
MaskKernel Avx512FlipKernel() { return nullptr; }
#endif
