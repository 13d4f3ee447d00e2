// Nanoseconds per real forward and inverse transform of our FFT beside FFTW3's r2c/c2r (planned with
// FFTW_MEASURE), timed in the same run. Every timed call starts from a fresh copy of its input (the
// transforms work in place, and FFTW's c2r overwrites its input); the time of the copy alone is
// taken off. Each figure is the best of several batches, so that other load on the machine spoils
// as little as possible.
#include "dsp/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace {

template <class F> double BestNanoseconds(F &&run, int repeats) {
    double best = 1e300;
    for (int trial = 0; trial < 21; ++trial) {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < repeats; ++r)
            run();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / repeats);
    }
    return best;
}

template <typename T> struct CacheLineAllocator {
    using value_type = T;
    CacheLineAllocator() = default;
    template <typename U> CacheLineAllocator(const CacheLineAllocator<U> &) {}
    T *allocate(size_t n) {
        return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t{64}));
    }
    void deallocate(T *p, size_t) { ::operator delete(p, std::align_val_t{64}); }
    template <typename U> bool operator==(const CacheLineAllocator<U> &) const { return true; }
};

} // namespace

int main() {
    std::printf("%8s %12s %12s %12s %12s %8s %8s\n", "points", "ours fwd ns", "fftw fwd ns", "ours inv ns",
                "fftw inv ns", "fwd x", "inv x");
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n : {512, 1024, 4096, 131072}) {
        const int repeats = std::max(8, 10000000 / (n * 20));
        const size_t bytes = sizeof(double) * static_cast<size_t>(n);
        const size_t complexBytes = sizeof(fftw_complex) * static_cast<size_t>(n / 2 + 1);

        std::vector<double> signal(n), spectrum(n), a(n);
        for (double &v : signal)
            v = u(rng);
        std::vector<int> work(FftWorkAreaSize(n), 0);
        std::vector<double> table(FftTableSize(n), 0.0);
        spectrum = signal;
        RealDft(n, 1, spectrum.data(), work.data(), table.data());

        double *in = fftw_alloc_real(static_cast<size_t>(n));
        fftw_complex *out = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
        fftw_plan forward = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
        fftw_plan inverse = fftw_plan_dft_c2r_1d(n, out, in, FFTW_MEASURE);
        std::vector<fftw_complex> fftwSpectrum(static_cast<size_t>(n / 2 + 1));
        std::memcpy(in, signal.data(), bytes);
        fftw_execute(forward);
        std::memcpy(fftwSpectrum.data(), out, complexBytes);

        const double copyReal =
            BestNanoseconds([&] { std::memcpy(a.data(), signal.data(), bytes); }, repeats);
        const double copyComplex =
            BestNanoseconds([&] { std::memcpy(out, fftwSpectrum.data(), complexBytes); }, repeats);
        const double oursForward = BestNanoseconds(
                                       [&] {
                                           std::memcpy(a.data(), signal.data(), bytes);
                                           RealDft(n, 1, a.data(), work.data(), table.data());
                                       },
                                       repeats) -
                                   copyReal;
        const double oursInverse = BestNanoseconds(
                                       [&] {
                                           std::memcpy(a.data(), spectrum.data(), bytes);
                                           RealDft(n, -1, a.data(), work.data(), table.data());
                                       },
                                       repeats) -
                                   copyReal;
        const double fftwForward = BestNanoseconds(
                                       [&] {
                                           std::memcpy(in, signal.data(), bytes);
                                           fftw_execute(forward);
                                       },
                                       repeats) -
                                   copyReal;
        const double fftwInverse = BestNanoseconds(
                                       [&] {
                                           std::memcpy(out, fftwSpectrum.data(), complexBytes);
                                           fftw_execute(inverse);
                                       },
                                       repeats) -
                                   copyComplex;
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(in);
        fftw_free(out);

        std::printf("%8d %12.0f %12.0f %12.0f %12.0f %8.2f %8.2f\n", n, oursForward, fftwForward, oursInverse,
                    fftwInverse, oursForward / fftwForward, oursInverse / fftwInverse);
    }
    std::printf("target: ours at most 2x FFTW's time at 512 to 4096 points\n");

    // The resampler's convolution: forward, product with a filter, inverse, at a size that stays in the
    // first caches and at the resampler's own, so that the passes over memory show against the arithmetic.
    // Its buffers start on a cache line, as the resampler's (large-page aligned) do: from the heap they
    // would start 16 bytes into one, and every 64-byte access of the wide kernels would span two lines.
    std::printf("\n%8s %12s %12s %12s %12s\n", "points", "conv fwd ns", "product ns", "conv inv ns",
                "total ns");
    for (int n : {8192, 131072}) {
        const int repeats = std::max(8, 10000000 / (n * 20));
        const size_t bytes = sizeof(double) * static_cast<size_t>(n);
        std::vector<double, CacheLineAllocator<double>> signal(n), filter(n),
            coefficients(2 * static_cast<size_t>(n)), a(n), z(n);
        for (double &v : signal)
            v = u(rng);
        for (double &v : filter)
            v = u(rng);
        std::vector<int> work(FftWorkAreaSize(n), 0);
        std::vector<double> table(FftTableSize(n), 0.0);
        RealDft(n, 1, filter.data(), work.data(), table.data());
        MakeScrambledFilter(n, filter.data(), coefficients.data());
        z = signal;
        ScrambledDft(n, 1, z.data(), work.data(), table.data());
        const double copy = BestNanoseconds([&] { std::memcpy(a.data(), signal.data(), bytes); }, repeats);
        const double forward = BestNanoseconds(
                                   [&] {
                                       std::memcpy(a.data(), signal.data(), bytes);
                                       ScrambledDft(n, 1, a.data(), work.data(), table.data());
                                   },
                                   repeats) -
                               copy;
        const double product = BestNanoseconds(
            [&] { ScrambledProduct(n, a.data(), z.data(), coefficients.data(), false); }, repeats);
        const double inverse = BestNanoseconds(
                                   [&] {
                                       std::memcpy(a.data(), z.data(), bytes);
                                       ScrambledDft(n, -1, a.data(), work.data(), table.data());
                                   },
                                   repeats) -
                               copy;
        std::printf("%8d %12.0f %12.0f %12.0f %12.0f\n", n, forward, product, inverse,
                    forward + product + inverse);
    }

    // A filter in three phases, as the resampler splits its long filter for a factor of 3: the three
    // products one after the other (each with its own coefficients) against the mirrored phases' products
    // from one set of coefficients and one real set; from one spectrum into three (downsampling) and
    // from three spectra into their sum (upsampling).
    std::printf("\n%8s %14s %14s %14s %14s\n", "points", "3 products ns", "of three ns", "3 summed ns",
                "sum of 3 ns");
    for (int n : {8192, 131072}) {
        const int repeats = std::max(8, 10000000 / (n * 20));
        using Buffer = std::vector<double, CacheLineAllocator<double>>;
        Buffer coefficients(6 * static_cast<size_t>(n)), real(n), z(3 * static_cast<size_t>(n)),
            out(3 * static_cast<size_t>(n));
        for (Buffer *b : {&coefficients, &real, &z})
            for (double &v : *b)
                v = u(rng);
        const double separate = BestNanoseconds(
            [&] {
                for (int p = 0; p < 3; ++p)
                    ScrambledProduct(n, out.data() + p * n, z.data(), coefficients.data() + 2 * p * n, false);
            },
            repeats);
        const double mirrored = BestNanoseconds(
            [&] {
                ScrambledProductsOfThree(n, out.data(), out.data() + n, out.data() + 2 * n, z.data(),
                                         coefficients.data(), real.data());
            },
            repeats);
        const double summed = BestNanoseconds(
            [&] {
                for (int p = 0; p < 3; ++p)
                    ScrambledProduct(n, out.data(), z.data() + p * n, coefficients.data() + 2 * p * n, p != 0);
            },
            repeats);
        const double sum = BestNanoseconds(
            [&] {
                ScrambledSumOfThree(n, out.data(), z.data(), z.data() + n, z.data() + 2 * n, coefficients.data(),
                                    real.data());
            },
            repeats);
        std::printf("%8d %14.0f %14.0f %14.0f %14.0f\n", n, separate, mirrored, summed, sum);
    }

    // One channel of an interleaved stereo block, as the downsampler transforms it (5/6 of the points
    // samples, zeros after them), freshly stored past the caches as the file source stores it: copied
    // out and zero-padded, then transformed in place, against the transform reading the block itself.
    // The time of storing the block alone is taken off.
    std::printf("\n%8s %16s %16s %8s\n", "points", "gather+fwd ns", "fwd from src ns", "ratio");
    for (int n : {8192, 131072}) {
        const int repeats = std::max(8, 10000000 / (n * 20));
        const int count = n / 6 * 5;
        using Buffer = std::vector<double, CacheLineAllocator<double>>;
        Buffer block(2 * static_cast<size_t>(count)), values(2 * static_cast<size_t>(count)), a(n);
        std::vector<int> work(FftWorkAreaSize(n), 0);
        std::vector<double> table(FftTableSize(n), 0.0);
        for (double &v : values)
            v = u(rng);
        auto store = [&] {
#if defined(__SSE2__)
            for (size_t k = 0; k < block.size(); k += 2)
                _mm_stream_pd(block.data() + k, _mm_load_pd(values.data() + k));
            _mm_sfence();
#else
            std::memcpy(block.data(), values.data(), block.size() * sizeof(double));
#endif
        };
        const double stored = BestNanoseconds(store, repeats);
        const double gathered = BestNanoseconds(
            [&] {
                store();
                for (int k = 0; k < count; ++k)
                    a[k] = block[2 * static_cast<size_t>(k) + 1];
                std::fill(a.begin() + count, a.end(), 0.0);
                ScrambledDft(n, 1, a.data(), work.data(), table.data());
            },
            repeats);
        const double fromSource = BestNanoseconds(
            [&] {
                store();
                ScrambledForwardFrom(n, a.data(), block.data() + 1, 2, count, work.data(), table.data());
            },
            repeats);
        std::printf("%8d %16.0f %16.0f %8.2f\n", n, gathered - stored, fromSource - stored,
                    (fromSource - stored) / (gathered - stored));
    }
    return 0;
}
