#pragma once
// The FFT package's inner kernels, built once for any processor and, on x86-64, once more for AVX2
// with FMA and once more for AVX-512; RealDft picks the widest variant the processor runs. Visible
// here for the tests, which check each.
#include <bit>
#include <cstdint>
#include <cstring>

// The real transform's work once the tables are in place: n points in a, the work area, the twiddle
// table of nw entries followed by the cosine table of nc.
using FftKernel = void (*)(int n, double *a, int *workArea, int nw, const double *w, int nc);
// The pointwise product of a bit-reversed spectrum with a filter's coefficients (ScrambledProduct).
using FftProductKernel = void (*)(int n, double *out, const double *z, const double *c, bool accumulate);
// The products of a filter in three mirrored phases (ScrambledProductsOfThree, ScrambledSumOfThree).
using FftThreeProductsKernel = void (*)(int n, double *outF, double *outG, double *outS, const double *z,
                                        const double *c, const double *rs);
using FftThreeSumKernel = void (*)(int n, double *out, const double *zf, const double *zg, const double *zs,
                                   const double *c, const double *rs);
// The scrambled forward transform of the array a strided source fills, into a (ScrambledForwardFrom).
using FftGatherKernel = void (*)(int n, double *a, const double *src, int stride, int count, int nw,
                                 const double *w);
// The same for 16-bit samples, each taken times scale (ScrambledForwardFrom16).
using FftGather16Kernel = void (*)(int n, double *a, const int16_t *src, double scale, int stride, int count,
                                   int nw, const double *w);
using FftGather32Kernel = void (*)(int n, double *a, const int32_t *src, double scale, int stride, int count,
                                   int nw, const double *w);
// The complex transform's: n doubles (n/2 complex values) in a, the work area, the twiddle table.
using ComplexFftKernel = void (*)(int n, double *a, int *workArea, int nw, const double *w);

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVANE_FFT_AVX2 1
#else
#define QUORVANE_FFT_AVX2 0
#endif

namespace fft_generic {
#include "FftKernelList.inc"
} // namespace fft_generic

#if QUORVANE_FFT_AVX2
namespace fft_avx2 {
#include "FftKernelList.inc"
} // namespace fft_avx2
namespace fft_avx512 {
#include "FftKernelList.inc"
} // namespace fft_avx512
#endif
