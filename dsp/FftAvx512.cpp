// The FFT kernels once more, for processors with AVX-512: the stages and the product then work on four
// complex values a register. RealDft only calls them after asking the processor.
#include "dsp/FftKernels.h"

#include <cstring>

#if QUORVANE_FFT_AVX2
#include <immintrin.h>
// clang has no "GCC target" pragma; its attribute pragma gives every function the same target.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx512f,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,fma")
#endif
namespace fft_avx512 {
#define QUORVANE_FFT_FMA 1
#define QUORVANE_FFT_WIDE 1
#include "dsp/FftKernels.inc"
#undef QUORVANE_FFT_FMA
#undef QUORVANE_FFT_WIDE
} // namespace fft_avx512
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
