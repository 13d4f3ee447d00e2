/*
 * Sends each prediction routine to the build of the kernels that suits the processor. The kernel
 * source is compiled here within prediction_generic, and the public functions reach either build
 * through one table of function pointers, filled on first use. Apart from the two
 * autocorrelations, the wrappers keep empty runs away from the kernels; the ranking functions also
 * bring k into range.
 */
#include "dsp/PredictionKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

// The kernels' vector types never cross this library's interface, so the ABI note on them is moot.
#pragma GCC diagnostic ignored "-Wpsabi"
namespace prediction_generic {
#include "dsp/PredictionKernels.inc"
} // namespace prediction_generic

namespace {

// The table is filled by position, so the order here must match both initialisers below. The two
// autocorrelations have the same signature: swapping them would compile and silently change the
// results' bits.
struct Kernels {
    void (*errors)(const float *, const float *, int, int, int, float *);
    void (*autocorrelation)(const double *, int, int, double *);
    void (*roundedMagnitudes)(const float *, int, float, int *);
    void (*magnitudes)(const float *, int, float *);
    void (*lesserErrors)(const float *, const float *, int, int *);
    void (*errorFilter)(const double *, const double *, int, int, double *);
    void (*serialAutocorrelation)(const double *, int, int, double *);
    int (*select)(const int *, int, int);
    void (*interleave)(const int *, const int *, int, int *);
    int (*largest)(const int *, int);
};

// The widest kernels the processor runs, chosen once.
const Kernels &ChosenKernels() {
    // A function-local static is initialised once even when several threads arrive together; later
    // calls just return the table.
    static const Kernels kernels = [] {
#if QUORVANE_PREDICTION_AVX2
        // Needed before the query below if the first call comes ahead of the program's
        // constructors; repeating it does no harm.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return Kernels{prediction_avx2::PredictionErrors,
                           prediction_avx2::Autocorrelation,
                           prediction_avx2::RoundedMagnitudes,
                           prediction_avx2::Magnitudes,
                           prediction_avx2::LesserErrors,
                           prediction_avx2::ErrorFilter,
                           prediction_avx2::SerialAutocorrelation,
                           prediction_avx2::SelectByCounting,
                           prediction_avx2::Interleave,
                           prediction_avx2::Largest};
#endif
        return Kernels{prediction_generic::PredictionErrors,
                       prediction_generic::Autocorrelation,
                       prediction_generic::RoundedMagnitudes,
                       prediction_generic::Magnitudes,
                       prediction_generic::LesserErrors,
                       prediction_generic::ErrorFilter,
                       prediction_generic::SerialAutocorrelation,
                       prediction_generic::SelectByCounting,
                       prediction_generic::Interleave,
                       prediction_generic::Largest};
    }();
    return kernels;
}

} // namespace

void PredictionErrors(const float *x, const float *a, int p, int n, int step, float *e) {
    if (n > 0)
        ChosenKernels().errors(x, a, p, n, step, e);
}

void Autocorrelation(const double *x, int n, int p, double *r) {
    ChosenKernels().autocorrelation(x, n, p, r);
}

void RoundedMagnitudes(const float *v, int n, float scale, int *out) {
    if (n > 0)
        ChosenKernels().roundedMagnitudes(v, n, scale, out);
}

void Magnitudes(const float *v, int n, float *out) {
    if (n > 0)
        ChosenKernels().magnitudes(v, n, out);
}

void LesserErrors(const float *forward, const float *backward, int n, int *out) {
    if (n > 0)
        ChosenKernels().lesserErrors(forward, backward, n, out);
}

void ErrorFilter(const double *x, const double *b, int p, int n, double *e) {
    if (n > 0)
        ChosenKernels().errorFilter(x, b, p, n, e);
}

void SerialAutocorrelation(const double *x, int n, int p, double *r) {
    if (p < 0)
        return;
    // The kernel reads up to eight values before each lag's first product: zeros in front of a copy.
    thread_local std::vector<double> padded;
    // The copy starts at index 8, so the kernel may read x[-8] to x[-1] as zeros: n = 100 takes
    // 108 values. The buffer is per thread and keeps its capacity between calls, which saves an
    // allocation each time.
    constexpr int front = 8;
    padded.assign(size_t(std::max(n, 0) + front), 0.0);
    std::copy(x, x + std::max(n, 0), padded.begin() + front);
    ChosenKernels().serialAutocorrelation(padded.data() + front, n, p, r);
}

void Interleave(const int *a, const int *b, int n, int *out) {
    if (n > 0)
        ChosenKernels().interleave(a, b, n, out);
}

int Largest(const int *v, int n) {
    return n > 0 ? ChosenKernels().largest(v, n) : 0;
}

// Long runs are ranked by counting (see the kernel); a handful is ranked directly.
int SelectNonNegative(int *v, int n, int k) {
    if (n <= 0)
        return 0;
    // Empty runs have returned by now, as clamp needs its upper bound to be no less than 0. A k
    // beyond the end gives the largest value: k = 20 of 5 values becomes 4.
    k = std::clamp(k, 0, n - 1);
    if (n > 16)
        return ChosenKernels().select(v, n, k);
    // Puts the k-th smallest at index k: for 7, 2, 9, 4 and k = 1 that is 4.
    std::nth_element(v, v + k, v + n);
    return v[k];
}

int SelectNonNegativeKept(const int *v, int n, int k) {
    if (n > 16)
        return ChosenKernels().select(v, n, std::clamp(k, 0, n - 1));
    // Sixteen places are enough because longer runs have returned above. With n zero or negative
    // nothing is copied, and SelectNonNegative returns 0 without reading the array; it also clamps
    // k for the short runs.
    int copy[16];
    std::copy(v, v + std::max(n, 0), copy);
    return SelectNonNegative(copy, n, k);
}
