#include "dsp/PredictionKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The plain loops the kernels replace, in the order their sums must keep.
void PlainErrors(const float *x, const float *a, int p, int n, int step, float *e) {
    for (int j = 0; j < n; ++j)
        e[j] = x[j];
    for (int i = 1; i <= p; ++i)
        for (int j = 0; j < n; ++j)
            e[j] += a[i] * x[j + step * i];
}

void PlainAutocorrelation(const double *x, int n, int p, double *r) {
    for (int k = 0; k <= p; ++k) {
        double partial[8] = {};
        int i = k;
        for (; i + 8 <= n; i += 8)
            for (int u = 0; u < 8; ++u)
                partial[u] += x[i + u] * x[i + u - k];
        double sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
                     ((partial[4] + partial[5]) + (partial[6] + partial[7]));
        for (; i < n; ++i)
            sum += x[i] * x[i - k];
        r[k] = sum;
    }
}

// The plain double loops of the repair: each error and each lag summed from zero in order.
void PlainErrorFilter(const double *x, const double *b, int p, int n, double *e) {
    for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int i = 0; i <= p; ++i)
            s += b[i] * x[j - i];
        e[j] = s;
    }
}

void PlainSerialAutocorrelation(const double *x, int n, int p, double *r) {
    for (int k = 0; k <= p; ++k) {
        double s = 0;
        for (int i = k; i < n; ++i)
            s += x[i] * x[i - k];
        r[k] = s;
    }
}

bool SameBits(const void *a, const void *b, size_t bytes) {
    return std::memcmp(a, b, bytes) == 0;
}

} // namespace

// Every variant gives the bits of the plain loops, at lengths around the vector widths, both
// directions and orders from none to the scan's longest.
TEST(PredictionKernelsTest, VariantsMatchThePlainLoopsBitForBit) {
    std::mt19937 random(5);
    std::normal_distribution<float> music(0.0f, 3000.0f), coefficient(0.0f, 0.3f);
    constexpr int pad = 40;
    std::vector<float> x(1200 + 2 * pad);
    for (float &v : x)
        v = music(random);
    std::vector<double> xd(x.begin(), x.end());
    using Errors = void (*)(const float *, const float *, int, int, int, float *);
    using Correlation = void (*)(const double *, int, int, double *);
    std::vector<std::pair<Errors, Correlation>> variants = {
        {PredictionErrors, Autocorrelation},
        {prediction_generic::PredictionErrors, prediction_generic::Autocorrelation}};
#if QUORVANE_PREDICTION_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        variants.push_back({prediction_avx2::PredictionErrors, prediction_avx2::Autocorrelation});
#endif
    for (const int p : {0, 1, 3, 8, 21, 32}) {
        std::vector<float> a(size_t(p) + 1, 1.0f);
        for (int i = 1; i <= p; ++i)
            a[size_t(i)] = coefficient(random);
        for (const int n : {1, 7, 8, 31, 32, 33, 64, 100, 203, 1024}) {
            for (const int step : {-1, 1}) {
                std::vector<float> want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
                PlainErrors(x.data() + pad, a.data(), p, n, step, want.data());
                for (const auto &[errors, correlation] : variants) {
                    errors(x.data() + pad, a.data(), p, n, step, got.data());
                    EXPECT_TRUE(SameBits(want.data(), got.data(), want.size() * sizeof(float)))
                        << "order " << p << ", " << n << " values, step " << step;
                }
            }
            if (n <= p)
                continue;
            std::vector<double> want(size_t(p) + 1), got(size_t(p) + 1);
            PlainAutocorrelation(xd.data(), n, p, want.data());
            for (const auto &[errors, correlation] : variants) {
                correlation(xd.data(), n, p, got.data());
                EXPECT_TRUE(SameBits(want.data(), got.data(), want.size() * sizeof(double)))
                    << "order " << p << ", " << n << " values";
            }
        }
    }
}

// The repair's double kernels give the plain loops' bits too, for every order up to the repair's
// highest and runs shorter than the order.
TEST(PredictionKernelsTest, RepairKernelsMatchThePlainLoopsBitForBit) {
    std::mt19937 random(9);
    std::normal_distribution<double> music(0.0, 3000.0), coefficient(0.0, 0.3);
    constexpr int pad = 90;
    std::vector<double> x(1000 + pad);
    for (double &v : x)
        v = music(random);
    using Filter = void (*)(const double *, const double *, int, int, double *);
    std::vector<Filter> filters = {ErrorFilter, prediction_generic::ErrorFilter};
#if QUORVANE_PREDICTION_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        filters.push_back(prediction_avx2::ErrorFilter);
#endif
    for (const int p : {0, 3, 8, 20, 35, 80}) {
        std::vector<double> b(size_t(p) + 1, 1.0);
        for (int i = 1; i <= p; ++i)
            b[size_t(i)] = coefficient(random);
        for (const int n : {1, 5, 8, 9, 16, 30, 64, 600, 1000}) {
            std::vector<double> want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
            if (n + pad <= int(x.size())) {
                PlainErrorFilter(x.data() + pad, b.data(), p, n, want.data());
                for (const Filter filter : filters) {
                    filter(x.data() + pad, b.data(), p, n, got.data());
                    EXPECT_TRUE(SameBits(want.data(), got.data(), want.size() * sizeof(double)))
                        << "order " << p << ", " << n << " values";
                }
            }
            std::vector<double> r(size_t(p) + 1), plain(size_t(p) + 1);
            PlainSerialAutocorrelation(x.data(), n, p, plain.data());
            SerialAutocorrelation(x.data(), n, p, r.data());
            EXPECT_TRUE(SameBits(plain.data(), r.data(), r.size() * sizeof(double)))
                << "order " << p << ", " << n << " values";
        }
    }
}

// The selection finds what std::nth_element finds: small and wide values, ties, runs too short to
// count, and every rank of a short run.
TEST(PredictionKernelsTest, SelectionAgreesWithNthElement) {
    std::mt19937 random(11);
    std::vector<std::vector<int>> runs = {
        {0}, {7, 7, 7}, std::vector<int>(256, 3), std::vector<int>(256, 1000000000)};
    for (const int range : {1, 255, 256, 70000, 1000000000}) {
        std::uniform_int_distribution<int> value(0, range);
        for (const int n : {5, 16, 17, 254, 256}) {
            std::vector<int> v(static_cast<size_t>(n));
            for (int &x : v)
                x = value(random);
            runs.push_back(v);
        }
    }
    // Mostly small errors with a few huge ones, as a window holding a click.
    std::vector<int> click(256, 0);
    for (int i = 0; i < 256; ++i)
        click[size_t(i)] = i % 50 == 0 ? 900000000 + i : i % 13;
    runs.push_back(click);
    // The largest values an int holds, beside small ones, in a run that does not fill whole vectors.
    std::vector<int> extremes(37);
    for (int i = 0; i < 37; ++i)
        extremes[size_t(i)] = i % 3 == 0 ? 2147483647 : i % 3 == 1 ? 2147483646 - i : i;
    runs.push_back(extremes);
    // Every kernel, not only the one this processor is given.
    using Select = int (*)(const int *, int, int);
    std::vector<Select> kernels = {prediction_generic::SelectByCounting};
#if QUORVANE_PREDICTION_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back(prediction_avx2::SelectByCounting);
#endif
    for (const std::vector<int> &run : runs) {
        const int n = int(run.size());
        for (const int k : {0, n / 2, n - 1}) {
            std::vector<int> sorted = run, v = run;
            std::nth_element(sorted.begin(), sorted.begin() + k, sorted.end());
            EXPECT_EQ(SelectNonNegativeKept(run.data(), n, k), sorted[size_t(k)])
                << n << " values, rank " << k;
            EXPECT_EQ(SelectNonNegative(v.data(), n, k), sorted[size_t(k)]) << n << " values, rank " << k;
            for (const Select select : kernels)
                EXPECT_EQ(select(run.data(), n, k), sorted[size_t(k)]) << n << " values, rank " << k;
        }
    }
}

// Joining two channels into frame pairs and the largest value: every kernel against the plain loops,
// at lengths around the vector width.
TEST(PredictionKernelsTest, InterleaveAndLargestMatchThePlainLoops) {
    std::mt19937 random(13);
    std::uniform_int_distribution<int> value(0, 1000000);
    using Join = void (*)(const int *, const int *, int, int *);
    using Most = int (*)(const int *, int);
    std::vector<std::pair<Join, Most>> variants = {
        {Interleave, Largest}, {prediction_generic::Interleave, prediction_generic::Largest}};
#if QUORVANE_PREDICTION_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        variants.push_back({prediction_avx2::Interleave, prediction_avx2::Largest});
#endif
    for (const int n : {0, 1, 7, 8, 9, 17, 1024, 66560}) {
        std::vector<int> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = value(random);
            b[i] = value(random);
        }
        // The largest value in the last, first or a middle place.
        if (n > 0)
            a[size_t(n % 3 == 0 ? n - 1 : n % 3 == 1 ? 0 : n / 2)] = 2000000;
        std::vector<int> want(static_cast<size_t>(2 * n));
        for (int j = 0; j < n; ++j) {
            want[size_t(2 * j)] = a[size_t(j)];
            want[size_t(2 * j + 1)] = b[size_t(j)];
        }
        const int most = n > 0 ? 2000000 : 0;
        // The kernels themselves are only called with something to do.
        for (const auto &[join, largest] : variants) {
            if (n == 0 && join != Interleave)
                continue;
            std::vector<int> got(static_cast<size_t>(2 * n), -1);
            join(a.data(), b.data(), n, got.data());
            EXPECT_EQ(got, want) << n << " frames";
            EXPECT_EQ(largest(a.data(), n), most) << n << " values";
        }
    }
}
