// The FFT kernels once more, for processors with AVX2 and FMA: the two-complex vectors then fill a
// whole register. RealDft only calls them after asking the processor.
#include "dsp/FftKernels.h"

#include <cstring>

#if QUORVANE_FFT_AVX2
#include <immintrin.h>
// clang has no "GCC target" pragma; its attribute pragma gives every function the same target.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace fft_avx2 {
#define QUORVANE_FFT_FMA 1
#include "dsp/FftKernels.inc"
#undef QUORVANE_FFT_FMA
} // namespace fft_avx2
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
