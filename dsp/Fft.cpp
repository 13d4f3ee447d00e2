#include "dsp/Fft.h"

#include "dsp/FftKernels.h"

#include "foundation/Exceptions.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

// The kernels' vector types never cross this library's interface, so the ABI note on them is moot
// (it comes at the end of the file, where the templates are instantiated).
#pragma GCC diagnostic ignored "-Wpsabi"
namespace fft_generic {
#include "dsp/FftKernels.inc"
} // namespace fft_generic

namespace {

bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

int Log2(int n) {
    int l = 0;
    while ((1 << l) < n)
        ++l;
    return l;
}

struct Kernels {
    FftKernel forward;
    FftKernel inverse;
    FftKernel scrambledForward;
    FftKernel scrambledInverse;
    FftGatherKernel scrambledForwardFrom;
    FftGather16Kernel scrambledForwardFrom16;
    FftGather32Kernel scrambledForwardFrom32;
    FftProductKernel product;
    FftThreeProductsKernel productsOfThree;
    FftThreeSumKernel sumOfThree;
    ComplexFftKernel complexForward;
    ComplexFftKernel complexInverse;
};

// The widest kernels the processor runs, chosen once.
const Kernels &ChosenKernels() {
    static const Kernels kernels = [] {
#if QUORVANE_FFT_AVX2
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f"))
            return Kernels{fft_avx512::Forward,
                           fft_avx512::Inverse,
                           fft_avx512::ScrambledForward,
                           fft_avx512::ScrambledInverse,
                           fft_avx512::ScrambledForwardFrom,
                           fft_avx512::ScrambledForwardFrom16,
                           fft_avx512::ScrambledForwardFrom32,
                           fft_avx512::ScrambledProduct,
                           fft_avx512::ProductsOfThree,
                           fft_avx512::SumOfThree,
                           fft_avx512::ComplexForward,
                           fft_avx512::ComplexInverse};
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return Kernels{fft_avx2::Forward,
                           fft_avx2::Inverse,
                           fft_avx2::ScrambledForward,
                           fft_avx2::ScrambledInverse,
                           fft_avx2::ScrambledForwardFrom,
                           fft_avx2::ScrambledForwardFrom16,
                           fft_avx2::ScrambledForwardFrom32,
                           fft_avx2::ScrambledProduct,
                           fft_avx2::ProductsOfThree,
                           fft_avx2::SumOfThree,
                           fft_avx2::ComplexForward,
                           fft_avx2::ComplexInverse};
#endif
        return Kernels{fft_generic::Forward,
                       fft_generic::Inverse,
                       fft_generic::ScrambledForward,
                       fft_generic::ScrambledInverse,
                       fft_generic::ScrambledForwardFrom,
                       fft_generic::ScrambledForwardFrom16,
                       fft_generic::ScrambledForwardFrom32,
                       fft_generic::ScrambledProduct,
                       fft_generic::ProductsOfThree,
                       fft_generic::SumOfThree,
                       fft_generic::ComplexForward,
                       fft_generic::ComplexInverse};
    }();
    return kernels;
}

} // namespace

int FftWorkAreaSize(int n) {
    if (n < 2)
        return 3;
    // 2 + 2^(floor(log2(n/2)) / 2): room for the bit-reversal scratch
    return 2 + (1 << (Log2(n >> 1) >> 1));
}

void MakeTwiddleTable(int nw, int *workArea, double *w) {
    workArea[0] = nw;
    workArea[1] = 1; // the cosine table follows the twiddles, so it must be rebuilt
    if (nw <= 2)
        return;
    int h = nw >> 1;
    const double delta = std::atan(1.0) / h;
    const double cos45 = std::cos(delta * h);
    w[0] = 1;
    w[1] = cos45;
    if (h >= 4) {
        w[2] = 0.5 / std::cos(delta * 2);
        w[3] = 0.5 / std::cos(delta * 6);
    }
    for (int j = 4; j < h; j += 4) {
        w[j] = std::cos(delta * j);
        w[j + 1] = std::sin(delta * j);
        w[j + 2] = std::cos(3 * delta * j);
        w[j + 3] = std::sin(3 * delta * j);
    }
    // Each smaller size takes every other twiddle of the size above it.
    int b0 = 0;
    while (h > 2) {
        const int b1 = b0 + h;
        h >>= 1;
        w[b1] = 1;
        w[b1 + 1] = cos45;
        if (h >= 4) {
            w[b1 + 2] = 0.5 / w[b0 + 4];
            w[b1 + 3] = 0.5 / w[b0 + 6];
        }
        for (int j = 4; j < h; j += 4) {
            w[b1 + j] = w[b0 + 2 * j];
            w[b1 + j + 1] = w[b0 + 2 * j + 1];
            w[b1 + j + 2] = w[b0 + 2 * j + 2];
            w[b1 + j + 3] = w[b0 + 2 * j + 3];
        }
        b0 = b1;
    }
}

void MakeCosineTable(int nc, int *workArea, double *c) {
    workArea[1] = nc;
    if (nc < 2)
        return;
    const int h = nc >> 1;
    const double delta = std::atan(1.0) / h;
    c[0] = std::cos(delta * h);
    c[h] = 0.5 * c[0];
    for (int j = 1; j < h; ++j) {
        c[j] = 0.5 * std::cos(delta * j);
        c[nc - j] = 0.5 * std::sin(delta * j);
    }
}

namespace {

// Refuses a size that is not a power of two of at least 2; grows the twiddle table when it is too
// small for n and returns its size.
int PrepareTwiddles(int n, int *workArea, double *table) {
    if (n < 2 || !IsPowerOfTwo(n))
        throw InvalidArgException();
    int nw = workArea[0];
    if (n > 4 * nw) {
        nw = n >> 2;
        MakeTwiddleTable(nw, workArea, table);
    }
    return nw;
}

} // namespace

void RealDft(int n, int direction, double *a, int *workArea, double *table) {
    const int nw = PrepareTwiddles(n, workArea, table);
    int nc = workArea[1];
    if (n > 4 * nc) {
        nc = n >> 2;
        MakeCosineTable(nc, workArea, table + nw);
    }
    const Kernels &kernels = ChosenKernels();
    (direction >= 0 ? kernels.forward : kernels.inverse)(n, a, workArea, nw, table, nc);
}

namespace {

// The scrambled transforms' size check and twiddles (they need no cosine table).
int PrepareScrambled(int n, int *workArea, double *table) {
    if (n < 64 || !IsPowerOfTwo(n))
        throw InvalidArgException();
    int nw = workArea[0];
    if (n > 4 * nw) {
        nw = n >> 2;
        MakeTwiddleTable(nw, workArea, table);
    }
    return nw;
}

} // namespace

void ScrambledDft(int n, int direction, double *a, int *workArea, double *table) {
    const int nw = PrepareScrambled(n, workArea, table);
    const Kernels &kernels = ChosenKernels();
    (direction >= 0 ? kernels.scrambledForward : kernels.scrambledInverse)(n, a, workArea, nw, table, 0);
}

void ScrambledForwardFrom(int n, double *out, const double *src, int stride, int count, int *workArea,
                          double *table) {
    const int nw = PrepareScrambled(n, workArea, table);
    ChosenKernels().scrambledForwardFrom(n, out, src, stride, count, nw, table);
}

void ScrambledForwardFrom16(int n, double *out, const int16_t *src, double scale, int stride, int count,
                            int *workArea, double *table) {
    const int nw = PrepareScrambled(n, workArea, table);
    ChosenKernels().scrambledForwardFrom16(n, out, src, scale, stride, count, nw, table);
}

void ScrambledForwardFrom32(int n, double *out, const int32_t *src, double scale, int stride, int count,
                            int *workArea, double *table) {
    const int nw = PrepareScrambled(n, workArea, table);
    ChosenKernels().scrambledForwardFrom32(n, out, src, scale, stride, count, nw, table);
}

void MakeScrambledFilter(int n, const double *h, double *c) {
    // With z the n/2 complex values of the real samples x, Z their transform, X = A + W^k B the real
    // spectrum (A, B the transforms of the even and odd samples, W = e^(2 pi i/n)) and H the filter's:
    // the filtered values' Z is alpha Z(k) + beta conj(Z(n/2 - k)), where, with S and D the half sum
    // and half difference of H(k) and H(k + n/2), alpha = S + sin(2 pi k/n) D and beta = i cos(2 pi
    // k/n) D. Stored at the bit-reversed position of k, where the forward transform leaves Z(k).
    const int m = n / 2;
    int bits = 0;
    while ((1 << bits) < m)
        ++bits;
    for (int k = 0; k < m; ++k) {
        double hpRe, hpIm, hmRe, hmIm;
        if (k == 0) {
            hpRe = h[0];
            hmRe = h[1];
            hpIm = hmIm = 0.0;
        } else {
            hpRe = h[2 * k];
            hpIm = h[2 * k + 1];
            // H(k + n/2) = conj(H(n/2 - k)) for a real filter
            hmRe = h[2 * (m - k)];
            hmIm = -h[2 * (m - k) + 1];
        }
        const double sRe = 0.5 * (hpRe + hmRe), sIm = 0.5 * (hpIm + hmIm);
        const double dRe = 0.5 * (hpRe - hmRe), dIm = 0.5 * (hpIm - hmIm);
        const double angle = 2.0 * std::numbers::pi * k / n;
        const double sine = std::sin(angle), cosine = std::cos(angle);
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((k >> b) & 1) << (bits - 1 - b);
        c[2 * r] = sRe + sine * dRe;
        c[2 * r + 1] = sIm + sine * dIm;
        c[n + 2 * r] = -cosine * dIm;
        c[n + 2 * r + 1] = cosine * dRe;
    }
}

void ScrambledProduct(int n, double *out, const double *z, const double *c, bool accumulate) {
    ChosenKernels().product(n, out, z, c, accumulate);
}

void MakeScrambledRealFilter(int n, const double *h, double *c) {
    // MakeScrambledFilter's alpha and beta with the spectrum's imaginary parts taken as 0: alpha is
    // then real and beta imaginary, one double each.
    std::vector<double> real(h, h + n), both(2 * static_cast<size_t>(n));
    for (int k = 3; k < n; k += 2)
        real[k] = 0.0;
    MakeScrambledFilter(n, real.data(), both.data());
    for (int r = 0; r < n / 2; ++r) {
        c[2 * r] = both[2 * r];
        c[2 * r + 1] = both[n + 2 * r + 1];
    }
}

void ScrambledProductsOfThree(int n, double *outF, double *outG, double *outS, const double *z, const double *c,
                              const double *rs) {
    ChosenKernels().productsOfThree(n, outF, outG, outS, z, c, rs);
}

void ScrambledSumOfThree(int n, double *out, const double *zf, const double *zg, const double *zs, const double *c,
                         const double *rs) {
    ChosenKernels().sumOfThree(n, out, zf, zg, zs, c, rs);
}

void ComplexDft(int n, int direction, double *data, int *workArea, double *table) {
    const int nw = PrepareTwiddles(n, workArea, table);
    const Kernels &kernels = ChosenKernels();
    (direction >= 0 ? kernels.complexForward : kernels.complexInverse)(n, data, workArea, nw, table);
}

double BesselI0(double x) {
    const double y = std::fabs(x);
    if (y <= 30.0) {
        // The power series: all terms positive, summed in extended precision so that the result is
        // right to the last place or so.
        const long double q = 0.25L * y * y;
        long double term = 1.0L, sum = 1.0L;
        for (int k = 1; k < 500; ++k) {
            term *= q / (static_cast<long double>(k) * k);
            sum += term;
            if (term < sum * 1e-20L)
                break;
        }
        return static_cast<double>(sum);
    }
    // Asymptotic expansion, accurate to double precision this far out.
    long double term = 1.0L, sum = 1.0L;
    for (int k = 1; k < 60; ++k) {
        const long double odd = 2.0L * k - 1.0L;
        const long double next = term * odd * odd / (8.0L * k * y);
        if (next > term)
            break;
        term = next;
        sum += term;
        if (term < sum * 1e-20L)
            break;
    }
    const long double pi = 3.141592653589793238462643383279502884L;
    return static_cast<double>(std::exp(static_cast<long double>(y)) / std::sqrt(2.0L * pi * y) * sum);
}
