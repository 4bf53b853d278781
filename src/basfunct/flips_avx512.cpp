// The flip kernel for processors with AVX-512 (this file is built with it
// where the compiler has it).
#include "basfunct/flips_kernels.h"

#if defined(__AVX512F__)
#include "basfunct/flips_kernel.h"

const MaskKernel kAvx512FlipMasks = [](std::int32_t (&seeds)[3], std::uint64_t* masks, std::int64_t words) {
  KernelMasks(seeds, masks, words);
};
#else
const MaskKernel kAvx512FlipMasks = nullptr;
#endif
