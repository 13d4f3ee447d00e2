// The prediction kernels once more, for processors with AVX2: a vector then fills a whole register.
// The dispatch in PredictionKernels.cpp only calls them after asking the processor.
#include "dsp/PredictionKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if QUORVANE_PREDICTION_AVX2
// clang has no "GCC target" pragma; its attribute pragma gives every function the same target.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace prediction_avx2 {
#include "dsp/PredictionKernels.inc"
} // namespace prediction_avx2
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
