// The FFT kernels once more, for processors with AVX2 and FMA: the two-complex vectors then fill a
// whole register. RealDft only calls them after asking the processor.
#include "dsp/FftKernels.h"

#include <cstring>

#if QUORVANE_FFT_AVX2
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace fft_avx2 {
#include "dsp/FftKernels.inc"
} // namespace fft_avx2
#pragma GCC pop_options
#endif
