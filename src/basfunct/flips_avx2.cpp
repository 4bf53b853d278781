// The flip kernel for processors with AVX2 and FMA (this file is built
// with them where the compiler has them).
#include "basfunct/flips_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include "basfunct/flips_kernel.h"

const MaskKernel kAvx2FlipMasks = [](std::int32_t (&seeds)[3], std::uint64_t* masks, std::int64_t words) {
  KernelMasks(seeds, masks, words);
};
#else
const MaskKernel kAvx2FlipMasks = nullptr;
#endif
