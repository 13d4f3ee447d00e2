/*
 * Checks power-of-two Fourier transforms, the filter products built on them and a Bessel function
 * against references computed independently or by another route. Spectra are compared with direct
 * sums in long double within a tolerance that grows with the size, while source-reading and vector
 * variants are compared bit for bit. Calls that go through the public entries let these build
 * their tables in a zeroed work area; calls to a kernel need the tables made first, twiddles and
 * then, where the kernel uses them, cosines. Vector variants join a test only when the processor
 * reports the instructions. Inverse transforms are unnormalised, so each round trip is compared
 * after allowing for a factor of n/2.
 */
#include "dsp/Fft.h"

#include "dsp/FftKernels.h"

#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The L suffix keeps the digits beyond double, so that where long double is wider the reference
// angles are more accurate than the results they judge.
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// The packed spectrum by the definition, in long double.
std::vector<double> NaiveDft(const std::vector<double> &x) {
    // Bins 0 and n/2 of a real signal have no imaginary part, so their real parts share elements 0
    // and 1, and a bin k between them takes elements 2k and 2k + 1. For n = 8 the order is Re0,
    // Re4, Re1, Im1, Re2, Im2, Re3, Im3.
    const int n = static_cast<int>(x.size());
    std::vector<long double> c(n), s(n);
    for (int m = 0; m < n; ++m) {
        c[m] = std::cos(2 * kPiL * m / n);
        s[m] = std::sin(2 * kPiL * m / n);
    }
    std::vector<double> a(n);
    // For n = 2 the loop visits k = 0 and k = 1, which is n / 2, so both elements come from the
    // two real cases and the last branch is not reached.
    for (int k = 0; k <= n / 2; ++k) {
        long double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            // The angle repeats after n steps, so the product is reduced to an index into the n
            // precomputed values: j = 5, k = 3, n = 8 gives 15 % 8 = 7. It is formed in 64 bits
            // because j * k outgrows an int at large sizes.
            const int m = static_cast<int>((static_cast<long long>(j) * k) % n);
            re += x[j] * c[m];
            im += x[j] * s[m];
        }
        if (k == 0)
            a[0] = static_cast<double>(re);
        else if (k == n / 2)
            a[1] = static_cast<double>(re);
        else {
            a[2 * k] = static_cast<double>(re);
            a[2 * k + 1] = static_cast<double>(im);
        }
    }
    return a;
}

struct Signal {
    const char *name;
    // Takes the size as well as the index, so that a sine can make a whole number of turns over
    // the block and land in a single bin whatever n is.
    std::function<double(int j, int n)> sample;
};

// The cosine falls back to zeros below n = 8: with n = 4 the highest bin is 2, so bin 3 would have
// no element of its own in the spectrum.
const Signal kSignals[] = {
    {"constant", [](int, int) { return 0.75; }},
    {"alternating", [](int j, int) { return j % 2 ? -1.0 : 1.0; }},
    {"sine in bin 1", [](int j, int n) { return std::sin(2 * M_PI * j / n); }},
    {"cosine in bin 3", [](int j, int n) { return n >= 8 ? std::cos(2 * M_PI * 3 * j / n) : 0.0; }},
    {"random",
     [](int j, int n) {
         // Seeding a new generator for each sample makes the value depend on j and n alone, so the
         // signal comes out the same in whatever order or however often it is sampled.
         std::mt19937 rng(static_cast<unsigned>(n * 7919 + j));
         return std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
     }},
};

// Error allowed for a spectrum of n values of magnitude up to 1: grows with the rounding of log2(n)
// stages over sums of up to n terms.
double Tolerance(int n) {
    // For n = 4096 this is 1e-14 * 64 * 13, about 8.3e-12; for n = 2 it is about 2.8e-14. Callers
    // multiply it by the scale of their values when these are larger than a plain spectrum.
    return 1e-14 * std::sqrt(static_cast<double>(n)) * std::log2(2.0 * n);
}

// One work area and table shared by every size, so the tables are regrown on the way up and reused
// on the way down.
class FftSharedTables : public ::testing::Test {
protected:
    // The work area and the table are allocated once for this size and do not grow, so a test in
    // this fixture must not transform more values than this.
    static constexpr int kMax = 131072;
    // Zeros mean that no table has been built yet, which makes the first transform build them.
    // GoogleTest creates a new fixture object for each test, so the tables are shared between the
    // sizes of one test and not between tests.
    std::vector<int> work_ = std::vector<int>(FftWorkAreaSize(kMax), 0);
    std::vector<double> table_ = std::vector<double>(FftTableSize(kMax), 0.0);

    // The transform works in place, so the array is taken by value: the caller's signal survives
    // for the comparison that follows.
    std::vector<double> Forward(std::vector<double> x) {
        RealDft(static_cast<int>(x.size()), 1, x.data(), work_.data(), table_.data());
        return x;
    }
    // The result is left unnormalised at n/2 times the signal; callers scale either the expected
    // values or the result.
    std::vector<double> Inverse(std::vector<double> a) {
        RealDft(static_cast<int>(a.size()), -1, a.data(), work_.data(), table_.data());
        return a;
    }
};

TEST_F(FftSharedTables, MatchesTheDefinitionForEverySignalAndSize) {
    // Up, down and up again across sizes, through the same tables.
    std::vector<int> sizes;
    // The order of sizes matters. After 4096 the smaller sizes run from tables larger than they
    // need, and the final 256 shows that the calls down to n = 2 left those tables usable.
    for (int n = 2; n <= 4096; n *= 2)
        sizes.push_back(n);
    for (int n = 2048; n >= 2; n /= 2)
        sizes.push_back(n);
    sizes.push_back(256);
    for (int n : sizes) {
        for (const Signal &s : kSignals) {
            SCOPED_TRACE(std::string(s.name) + " n=" + std::to_string(n));
            std::vector<double> x(n);
            for (int j = 0; j < n; ++j)
                x[j] = s.sample(j, n);
            const std::vector<double> expected = NaiveDft(x);
            const std::vector<double> got = Forward(x);
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR(got[k], expected[k], Tolerance(n)) << "element " << k;
            // The inverse gives n/2 times the signal.
            const std::vector<double> back = Inverse(got);
            // The values are n/2 times larger than the signal, so the tolerance is scaled by the
            // same factor.
            for (int j = 0; j < n; ++j)
                ASSERT_NEAR(back[j], 0.5 * n * x[j], 0.5 * n * Tolerance(n)) << "sample " << j;
        }
    }
}

TEST_F(FftSharedTables, KnownSpectraHaveTheirDocumentedLayoutAndSign) {
    // Starts at 4 because bin 1 needs elements 2 and 3; with n = 2 that bin is n/2 and has only a
    // real part, in element 1.
    for (int n = 4; n <= 1024; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<double> x(n);
        for (int j = 0; j < n; ++j)
            x[j] = 2.0;
        std::vector<double> a = Forward(x);
        // A constant puts the plain sum of its samples, n times 2.0, into bin 0 and nothing
        // elsewhere.
        EXPECT_NEAR(a[0], 2.0 * n, 1e-12);
        for (int k = 1; k < n; ++k)
            EXPECT_NEAR(a[k], 0.0, 1e-12) << k;

        for (int j = 0; j < n; ++j)
            x[j] = j % 2 ? -1.0 : 1.0;
        a = Forward(x);
        // Alternating signs are the cosine of bin n/2, whose real part is packed into element 1.
        // Each product with that cosine is 1, so the sum is n.
        EXPECT_NEAR(a[1], n, 1e-12);
        for (int k = 0; k < n; ++k) {
            if (k != 1) {
                EXPECT_NEAR(a[k], 0.0, 1e-12) << k;
            }
        }

        // The imaginary part carries a plus sign: sin lands at +n/2 in element 3.
        for (int j = 0; j < n; ++j)
            x[j] = std::sin(2 * M_PI * j / n);
        a = Forward(x);
        // The sum of the squared sine over whole turns is n/2. For n = 4 the samples are 0, 1, 0,
        // -1 and the sum is 2.
        EXPECT_NEAR(a[3], 0.5 * n, 1e-12);
        for (int k = 0; k < n; ++k) {
            if (k != 3) {
                EXPECT_NEAR(a[k], 0.0, 1e-12) << k;
            }
        }
    }
}

TEST_F(FftSharedTables, RandomDataRoundTripsForEverySizeUpTo131072) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 4; n <= kMax; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<double> x(n);
        for (double &v : x)
            v = u(rng);
        std::vector<double> back = Inverse(Forward(x));
        double worst = 0;
        // Multiplying by 2/n undoes the scaling of the round trip, so one bound in units of the
        // signal serves all sizes. Keeping the largest error gives one failure per size instead of
        // one per sample.
        for (int j = 0; j < n; ++j)
            worst = std::max(worst, std::fabs(back[j] * 2.0 / n - x[j]));
        EXPECT_LT(worst, 1e-13);
    }
}

TEST(Fft, LargeSpectrumAgreesWithTheDefinitionAtSampledBins) {
    // At 131072 points a full naive transform is too slow; a handful of bins checks the big stages.
    const int n = 131072;
    std::vector<double> x(n);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double &v : x)
        v = u(rng);
    std::vector<int> work(FftWorkAreaSize(n), 0);
    std::vector<double> table(FftTableSize(n)), a = x;
    RealDft(n, 1, a.data(), work.data(), table.data());
    // The bins run from the lowest to 65535, the last one with an imaginary part, since bin 65536
    // is n/2 and sits in element 1. Bin 32768 is a quarter of the size.
    for (int k : {1, 2, 3, 1000, 4095, 32768, 65535}) {
        long double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            // The product reaches 131071 * 65535, about 8.6e9, which does not fit a 32-bit int.
            // Reducing it as an integer before dividing keeps the angle below one turn without
            // rounding error.
            const long double ang =
                2 * kPiL * static_cast<long double>((static_cast<long long>(j) * k) % n) / n;
            re += x[j] * std::cos(ang);
            im += x[j] * std::sin(ang);
        }
        EXPECT_NEAR(a[2 * k], static_cast<double>(re), 1e-9) << k;
        EXPECT_NEAR(a[2 * k + 1], static_cast<double>(im), 1e-9) << k;
    }
}

// RealDft runs the widest kernels the processor has; the others must give the same spectra.
TEST(Fft, EveryKernelVariantMatchesTheDefinition) {
    // In each inner pair the first kernel is the forward transform and the second the inverse. The
    // portable pair is there on any processor.
    std::vector<std::pair<const char *, std::pair<FftKernel, FftKernel>>> variants = {
        {"generic", {fft_generic::Forward, fft_generic::Inverse}}};
#if QUORVANE_FFT_AVX2
    // Asked at run time because the build may contain instructions that the processor running the
    // test lacks, and executing those would end the process. The AVX2 kernels are entered only if
    // FMA is present too.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        variants.push_back({"avx2", {fft_avx2::Forward, fft_avx2::Inverse}});
    if (__builtin_cpu_supports("avx512f"))
        variants.push_back({"avx512", {fft_avx512::Forward, fft_avx512::Inverse}});
#endif
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const auto &[name, kernels] : variants) {
        for (int n = 4; n <= 4096; n *= 2) {
            SCOPED_TRACE(std::string(name) + " n=" + std::to_string(n));
            std::vector<int> work(FftWorkAreaSize(n), 0);
            std::vector<double> table(FftTableSize(n));
            // Called directly, the kernels get tables made here: n/4 twiddle values at the start
            // and n/4 cosine values right after them. The twiddles come first because making them
            // sets work[1] to 1, and making the cosines then sets it to their own count.
            MakeTwiddleTable(n / 4, work.data(), table.data());
            MakeCosineTable(n / 4, work.data(), table.data() + n / 4);
            std::vector<double> x(n);
            for (double &v : x)
                v = u(rng);
            std::vector<double> a = x;
            kernels.first(n, a.data(), work.data(), n / 4, table.data(), n / 4);
            const std::vector<double> expected = NaiveDft(x);
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR(a[k], expected[k], Tolerance(n)) << k;
            // Runs on the output of the same variant's forward kernel, so the pair is checked
            // together: the signal must come back n/2 times as large.
            kernels.second(n, a.data(), work.data(), n / 4, table.data(), n / 4);
            for (int j = 0; j < n; ++j)
                ASSERT_NEAR(a[j], 0.5 * n * x[j], 0.5 * n * Tolerance(n)) << j;
        }
    }
}

// The convolution path that never reorders: the forward transform leaves Z(k) (the complex transform
// of the samples taken in pairs) at the bit-reversed position of k, the inverse takes it back, and a
// filter's coefficients applied in between give the circular convolution with the filter, for every
// kernel variant, against the sum by the definition (small sizes) and against the ordered real
// transforms (the resampler's sizes).
TEST(Fft, ScrambledTransformsConvolveLikeTheDefinition) {
    struct Variant {
        const char *name;
        FftKernel forward, inverse;
        FftProductKernel product;
    };
    std::vector<Variant> variants = {{"generic", fft_generic::ScrambledForward, fft_generic::ScrambledInverse,
                                      fft_generic::ScrambledProduct}};
#if QUORVANE_FFT_AVX2
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        variants.push_back(
            {"avx2", fft_avx2::ScrambledForward, fft_avx2::ScrambledInverse, fft_avx2::ScrambledProduct});
    if (__builtin_cpu_supports("avx512f"))
        variants.push_back({"avx512", fft_avx512::ScrambledForward, fft_avx512::ScrambledInverse,
                            fft_avx512::ScrambledProduct});
#endif
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Variant &v : variants)
        for (int n : {64, 128, 256, 512, 2048, 65536, 131072}) {
            SCOPED_TRACE(std::string(v.name) + " n=" + std::to_string(n));
            // The n real samples are treated as m complex ones, sample 2j being the real part and
            // 2j + 1 the imaginary part of value j.
            const int m = n / 2;
            std::vector<int> work(FftWorkAreaSize(n), 0);
            std::vector<double> table(FftTableSize(n));
            MakeTwiddleTable(n / 4, work.data(), table.data());
            MakeCosineTable(n / 4, work.data(), table.data() + n / 4);
            std::vector<double> x(n), h(n, 0.0);
            for (double &value : x)
                value = u(rng);
            // A filter shorter than the block, as in overlap-add, and one over all of it.
            const int taps = n >= 65536 ? n : n / 2 + 3;
            for (int j = 0; j < std::min(taps, n); ++j)
                h[j] = u(rng);
            // Ends as the base 2 logarithm of m, the number of bits in a complex index: 5 for n =
            // 64, where m = 32.
            int bits = 0;
            while ((1 << bits) < m)
                ++bits;

            std::vector<double> z = x;
            v.forward(n, z.data(), work.data(), n / 4, table.data(), n / 4);
            // The direct sum takes m * m steps, so only small blocks are compared element by
            // element. Larger ones are checked through the round trip and the convolution.
            if (n <= 512) {
                for (int k = 0; k < m; ++k) {
                    long double re = 0, im = 0;
                    for (int j = 0; j < m; ++j) {
                        // The term is (x[2j] + i x[2j + 1]) times (cos a + i sin a); the plus sign
                        // in the exponent gives the minus in the real part and the plus in the
                        // imaginary part below.
                        const long double a = 2 * kPiL * ((static_cast<long long>(j) * k) % m) / m;
                        re += x[2 * j] * std::cos(a) - x[2 * j + 1] * std::sin(a);
                        im += x[2 * j] * std::sin(a) + x[2 * j + 1] * std::cos(a);
                    }
                    // Collects the bits of k in the opposite order. With 5 bits, k = 1 becomes 16,
                    // so Z(1) is expected in elements 32 and 33, and k = 3 becomes 24.
                    int r = 0;
                    for (int b = 0; b < bits; ++b)
                        r |= ((k >> b) & 1) << (bits - 1 - b);
                    ASSERT_NEAR(z[2 * r], static_cast<double>(re), Tolerance(n)) << k;
                    ASSERT_NEAR(z[2 * r + 1], static_cast<double>(im), Tolerance(n)) << k;
                }
            }
            // The inverse takes its input in the scrambled order and returns samples in natural
            // order, so no reordering step is needed between the two.
            std::vector<double> back = z;
            v.inverse(n, back.data(), work.data(), n / 4, table.data(), n / 4);
            for (int j = 0; j < n; ++j)
                ASSERT_NEAR(back[j], m * x[j], m * Tolerance(n)) << j;

            std::vector<double> packed = h;
            RealDft(n, 1, packed.data(), work.data(), table.data());
            // Forward and inverse together multiply by n/2. Dividing the filter's spectrum by that
            // once lets the products below come back at the scale of the plain convolution.
            for (double &value : packed)
                value *= 2.0 / n;
            // The filter's n packed values expand to 2n coefficients, twice the size of the
            // spectrum they multiply.
            std::vector<double> coefficients(2 * n);
            MakeScrambledFilter(n, packed.data(), coefficients.data());
            // In place, as the resampler runs it, then accumulating onto the product itself doubles it.
            std::vector<double> y = z;
            v.product(n, y.data(), y.data(), coefficients.data(), false);
            v.product(n, y.data(), z.data(), coefficients.data(), true);
            v.inverse(n, y.data(), work.data(), n / 4, table.data(), n / 4);

            // Holds the convolution once; the factor 2 from the two products is applied in the
            // final comparison.
            std::vector<double> expected(n);
            if (n <= 2048) {
                for (int k = 0; k < n; ++k) {
                    long double sum = 0;
                    // Adding n before the remainder keeps the index from going negative: k = 0 and
                    // j = 1 read x[n - 1].
                    for (int j = 0; j < n; ++j)
                        sum += static_cast<long double>(h[j]) * x[(k - j + n) % n];
                    expected[k] = static_cast<double>(sum);
                }
            } else {
                std::vector<double> a = x;
                RealDft(n, 1, a.data(), work.data(), table.data());
                // Elements 0 and 1 are two separate real bins, so each is multiplied on its own.
                // The complex product used for the other bins would mix bin 0 with bin n/2.
                expected[0] = a[0] * packed[0];
                expected[1] = a[1] * packed[1];
                for (int k = 2; k < n; k += 2) {
                    expected[k] = a[k] * packed[k] - a[k + 1] * packed[k + 1];
                    expected[k + 1] = a[k] * packed[k + 1] + a[k + 1] * packed[k];
                }
                // The factor 2/n is already in the packed filter, so this inverse yields the
                // convolution at the same scale as the direct sum above.
                RealDft(n, -1, expected.data(), work.data(), table.data());
            }
            // The size of the output depends on the number of taps, so the error is allowed
            // relative to the largest expected value.
            double scale = 0;
            for (double value : expected)
                scale = std::max(scale, std::fabs(value));
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR(y[k], 2.0 * expected[k], 2.0 * scale * Tolerance(n)) << k;
        }
}

// The forward transform that reads its values from a strided source (one channel of interleaved
// samples) gives the bits the in-place one gives on the gathered array padded with zeros: every kernel
// variant, strides 1 to 3, counts at and around the vector and quarter boundaries of the first stage
// (quarters of n/4 doubles) and none at all. The source holds NaN between its values and ends at the
// last value read, and the output starts as NaN, so a value read from the wrong place shows.
TEST(Fft, ForwardFromAStridedSourceGivesTheBitsOfTheGatheredArray) {
    struct Variant {
        const char *name;
        FftKernel forward;
        FftGatherKernel forwardFrom;
    };
    std::vector<Variant> variants = {{"generic", fft_generic::ScrambledForward, fft_generic::ScrambledForwardFrom}};
#if QUORVANE_FFT_AVX2
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        variants.push_back({"avx2", fft_avx2::ScrambledForward, fft_avx2::ScrambledForwardFrom});
    if (__builtin_cpu_supports("avx512f"))
        variants.push_back({"avx512", fft_avx512::ScrambledForward, fft_avx512::ScrambledForwardFrom});
#endif
    const double nan = std::nan("");
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Variant &v : variants)
        for (int n : {64, 128, 1024, 131072}) {
            std::vector<int> work(FftWorkAreaSize(n), 0);
            std::vector<double> table(FftTableSize(n));
            MakeTwiddleTable(n / 4, work.data(), table.data());
            // For n = 64 the quarter is 16 and the counts become 0, 1, 3, 7, 8, 9, 15, 21, 36, 40,
            // 61, 55, 63 and 64. Both a quarter cut short and quarters with no samples occur. With
            // 64 as the smallest size, the offsets stay within n.
            const int q = n / 4;
            for (int stride : {1, 2, 3})
                for (int count : {0, 1, 3, 7, 8, 9, q - 1, q + 5, 2 * q + 4, 3 * q - 8, 3 * q + 13, n - 9, n - 1, n}) {
                    SCOPED_TRACE(std::string(v.name) + " n=" + std::to_string(n) + " stride=" +
                                 std::to_string(stride) + " count=" + std::to_string(count));
                    // The last value read is at (count - 1) * stride, so stride 3 and count 7 need
                    // 19 elements. A count of zero gets an empty source, as the formula would
                    // otherwise give a length below one.
                    std::vector<double> source(count > 0 ? static_cast<size_t>((count - 1) * stride + 1) : 0, nan);
                    std::vector<double> gathered(n, 0.0);
                    // A negative zero is placed at every eleventh sample from the sixth, because
                    // its sign is lost if a kernel adds a positive zero where the in-place
                    // transform does not.
                    for (int i = 0; i < count; ++i)
                        gathered[i] = source[static_cast<size_t>(i) * stride] = i % 11 == 5 ? -0.0 : u(rng);
                    // The cosine count is 0 because only the twiddle table was made here; the
                    // scrambled transform is expected to do without the cosines.
                    v.forward(n, gathered.data(), work.data(), n / 4, table.data(), 0);
                    std::vector<double> out(n, nan);
                    v.forwardFrom(n, out.data(), source.data(), stride, count, n / 4, table.data());
                    // The bytes are compared because == treats 0.0 and -0.0 as equal, and a
                    // difference in that sign has to show.
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(std::memcmp(&out[i], &gathered[i], sizeof(double)), 0)
                            << i << ": " << out[i] << " " << gathered[i];
                }
        }
    // The public entry builds its twiddles itself, as ScrambledDft does, and refuses what it refuses.
    const int n = 4096;
    std::vector<double> source(3 * n), gathered(n, 0.0), out(n);
    for (double &value : source)
        value = u(rng);
    // Takes the second channel of a two-channel layout and leaves the last 100 values zero, which
    // the call below must reproduce from its count of n - 100.
    for (int i = 0; i < n - 100; ++i)
        gathered[i] = source[2 * i + 1];
    // Each entry gets its own zeroed work area and table, so the strided one cannot rely on
    // twiddles that the other has built.
    std::vector<int> work(FftWorkAreaSize(n), 0), otherWork(FftWorkAreaSize(n), 0);
    std::vector<double> table(FftTableSize(n)), otherTable(FftTableSize(n));
    ScrambledDft(n, 1, gathered.data(), work.data(), table.data());
    ScrambledForwardFrom(n, out.data(), source.data() + 1, 2, n - 100, otherWork.data(), otherTable.data());
    EXPECT_EQ(std::memcmp(out.data(), gathered.data(), n * sizeof(double)), 0);
    // 32 is a power of two and is still refused, while 3000 fails for not being one.
    EXPECT_THROW(ScrambledForwardFrom(32, out.data(), source.data(), 2, 16, work.data(), table.data()),
                 InvalidArgException);
    EXPECT_THROW(ScrambledForwardFrom(3000, out.data(), source.data(), 2, 16, work.data(), table.data()),
                 InvalidArgException);
}

namespace {

// Samples that end where the memory after them is unreadable, so that a read past the last one faults.
template <typename T> class GuardedSamples {
public:
    explicit GuardedSamples(size_t count) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds the samples up to whole pages and adds one more as the guard. With 4096-byte
        // pages, 1000 samples of 4 bytes take 4000 bytes, so 8192 are mapped. A count of zero maps
        // the guard page alone.
        bytes_ = (count * sizeof(T) + page - 1) / page * page + page;
        void *p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        base_ = static_cast<char *>(p);
        EXPECT_EQ(mprotect(base_ + bytes_ - page, page, PROT_NONE), 0);
        // Counts back from the start of the guard page so that the last sample touches it: in that
        // example the samples begin 96 bytes into the mapping. The page size is a multiple of the
        // sample size, so the pointer stays aligned for T.
        data_ = reinterpret_cast<T *>(base_ + bytes_ - page) - count;
    }
    ~GuardedSamples() { munmap(base_, bytes_); }
    // The object owns its mapping, and a copy would unmap the same pages a second time.
    GuardedSamples(const GuardedSamples &) = delete;
    GuardedSamples &operator=(const GuardedSamples &) = delete;
    T *data() const { return data_; }

private:
    char *base_ = nullptr;
    size_t bytes_ = 0;
    T *data_ = nullptr;
};

} // namespace

// Integer samples (T) taken times a scale: the bits of the in-place transform on the samples converted
// one by one (the conversion a file's samples go through), every kernel variant, the strides and counts
// above, for the files' scale (a power of two, lo = -1 / scale) and one whose products round. The source
// ends at the last sample read, with unreadable memory after it, and holds the extreme values between
// the channel's, where a load that takes the wrong half of a word, or a neighbour's sample, shows.
template <typename T, typename Kernel>
void CheckForwardFromIntegers(Kernel generic, Kernel avx2, Kernel avx512, int lo, int hi) {
    struct Variant {
        const char *name;
        FftKernel forward;
        Kernel forwardFrom;
    };
    std::vector<Variant> variants = {{"generic", fft_generic::ScrambledForward, generic}};
#if QUORVANE_FFT_AVX2
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        variants.push_back({"avx2", fft_avx2::ScrambledForward, avx2});
    if (__builtin_cpu_supports("avx512f"))
        variants.push_back({"avx512", fft_avx512::ScrambledForward, avx512});
#endif
    const double nan = std::nan("");
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> u(lo, hi);
    for (const Variant &v : variants)
        for (int n : {64, 1024, 131072}) {
            std::vector<int> work(FftWorkAreaSize(n), 0);
            std::vector<double> table(FftTableSize(n));
            MakeTwiddleTable(n / 4, work.data(), table.data());
            const int q = n / 4;
            // For 16-bit samples the first scale is 1/32768, which only changes the exponent, so
            // products are exact. The second is 1/32767, whose products round, so a kernel that
            // scales at a different step would give different bits.
            for (double scale : {-1.0 / lo, 1.0 / hi})
                for (int stride : {1, 2, 3})
                    for (int count :
                         {0, 1, 3, 4, 5, 8, 9, q - 1, q + 5, 2 * q + 4, 3 * q - 8, n - 9, n - 1, n}) {
                        SCOPED_TRACE(std::string(v.name) + " n=" + std::to_string(n) +
                                     " scale=" + std::to_string(scale) + " stride=" + std::to_string(stride) +
                                     " count=" + std::to_string(count));
                        const size_t length = count > 0 ? static_cast<size_t>((count - 1) * stride + 1) : 0;
                        GuardedSamples<T> guarded(length);
                        T *source = guarded.data();
                        // Fills the gaps with the largest and smallest values in turn; the loop
                        // below then overwrites the positions that belong to the channel.
                        for (size_t i = 0; i < length; ++i)
                            source[i] = static_cast<T>(i % 2 ? lo : hi);
                        std::vector<double> converted(n, 0.0);
                        for (int i = 0; i < count; ++i) {
                            // Out of every thirteen samples the seventh is the lowest value and
                            // the eighth the highest, so both ends of the range pass through the
                            // conversion side by side; the rest are random.
                            const T sample = static_cast<T>(i % 13 == 6 ? lo : i % 13 == 7 ? hi : u(rng));
                            source[static_cast<size_t>(i) * stride] = sample;
                            // The sample is converted to double and multiplied once. The kernel
                            // has to round in the same way for the bits to match.
                            converted[i] = sample * scale;
                        }
                        v.forward(n, converted.data(), work.data(), n / 4, table.data(), 0);
                        std::vector<double> out(n, nan);
                        v.forwardFrom(n, out.data(), source, scale, stride, count, n / 4, table.data());
                        for (int i = 0; i < n; ++i)
                            ASSERT_EQ(std::memcmp(&out[i], &converted[i], sizeof(double)), 0)
                                << i << ": " << out[i] << " " << converted[i];
                    }
        }
}

TEST(Fft, ForwardFromTwentyFourBitSamplesGivesTheBitsOfTheConvertedArray) {
    // The samples sit in 32-bit integers but stay within the 24-bit range, from -2^23 to 2^23 - 1.
    CheckForwardFromIntegers<int32_t>(fft_generic::ScrambledForwardFrom32,
#if QUORVANE_FFT_AVX2
                                      fft_avx2::ScrambledForwardFrom32, fft_avx512::ScrambledForwardFrom32,
#else
                                      nullptr, nullptr,
#endif
                                      -8388608, 8388607);
}

TEST(Fft, ForwardFromSixteenBitSamplesGivesTheBitsOfTheConvertedArray) {
    CheckForwardFromIntegers<int16_t>(fft_generic::ScrambledForwardFrom16,
#if QUORVANE_FFT_AVX2
                                      fft_avx2::ScrambledForwardFrom16, fft_avx512::ScrambledForwardFrom16,
#else
                                      nullptr, nullptr,
#endif
                                      -32768, 32767);
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> u(-32768, 32767);
    // The public entry, as ScrambledDft.
    const int n = 4096;
    std::vector<int16_t> source(2 * n);
    for (int16_t &value : source)
        value = static_cast<int16_t>(u(rng));
    std::vector<double> converted(n, 0.0), out(n);
    // Sample i of the second channel is at 2i + 1. The scale 1/32768 maps the lowest sample to
    // exactly -1.
    for (int i = 0; i < n - 100; ++i)
        converted[i] = source[2 * i + 1] * (1.0 / 32768);
    std::vector<int> work(FftWorkAreaSize(n), 0), otherWork(FftWorkAreaSize(n), 0);
    std::vector<double> table(FftTableSize(n)), otherTable(FftTableSize(n));
    ScrambledDft(n, 1, converted.data(), work.data(), table.data());
    ScrambledForwardFrom16(n, out.data(), source.data() + 1, 1.0 / 32768, 2, n - 100, otherWork.data(),
                           otherTable.data());
    EXPECT_EQ(std::memcmp(out.data(), converted.data(), n * sizeof(double)), 0);
    EXPECT_THROW(
        ScrambledForwardFrom16(3000, out.data(), source.data(), 1.0, 2, 16, work.data(), table.data()),
        InvalidArgException);
}

// A filter split into three phases (taps 3i + p) whose taps are even about their middle: two phases are
// each other's reverse and one is its own. Their products from one phase's coefficients and one real
// set, with the shifts moved onto the values, filter as the three phases' own products do: from one
// spectrum into three (read shifted back) and from three (placed shifted) into their sum. Every kernel
// variant, at filter lengths whose self-reversed phase is the middle one (L - 1 = 2 mod 3) and the
// first (L - 1 = 0 mod 3), as the resampler's two lengths have them.
TEST(Fft, MirroredPhasesFilterAsTheirOwnProducts) {
    struct Variant {
        const char *name;
        FftKernel forward, inverse;
        FftProductKernel product;
        FftThreeProductsKernel productsOfThree;
        FftThreeSumKernel sumOfThree;
    };
    std::vector<Variant> variants = {{"generic", fft_generic::ScrambledForward, fft_generic::ScrambledInverse,
                                      fft_generic::ScrambledProduct, fft_generic::ProductsOfThree,
                                      fft_generic::SumOfThree}};
#if QUORVANE_FFT_AVX2
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        variants.push_back({"avx2", fft_avx2::ScrambledForward, fft_avx2::ScrambledInverse,
                            fft_avx2::ScrambledProduct, fft_avx2::ProductsOfThree, fft_avx2::SumOfThree});
    if (__builtin_cpu_supports("avx512f"))
        variants.push_back({"avx512", fft_avx512::ScrambledForward, fft_avx512::ScrambledInverse,
                            fft_avx512::ScrambledProduct, fft_avx512::ProductsOfThree, fft_avx512::SumOfThree});
#endif
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Variant &v : variants)
        for (auto [n, taps] : {std::pair{256, 63}, std::pair{256, 61}, std::pair{8192, 2047}}) {
            SCOPED_TRACE(std::string(v.name) + " n=" + std::to_string(n) + " taps=" + std::to_string(taps));
            std::vector<int> work(FftWorkAreaSize(n), 0);
            std::vector<double> table(FftTableSize(n));
            MakeTwiddleTable(n / 4, work.data(), table.data());
            MakeCosineTable(n / 4, work.data(), table.data() + n / 4);
            std::vector<double> h(taps);
            // Sets each tap and its mirror image together, so h[j] equals h[taps - 1 - j]. The tap
            // counts are odd, which leaves one tap in the middle that is its own mirror.
            for (int j = 0; j <= taps / 2; ++j)
                h[j] = h[taps - 1 - j] = u(rng);
            // Mirroring sends tap 3i + p to last - 3i - p, so phase p becomes the phase congruent
            // to last - p. The phase that maps to itself satisfies 2s = last mod 3, solved by s =
            // 2 * last mod 3, and the other two swap. For 63 taps last is 62, giving s = 1, f = 2
            // and g = 0.
            const int last = taps - 1, s = 2 * last % 3, f = (s + 1) % 3, g = (s + 2) % 3;
            // Tap i of phase g equals tap reversal - i of phase f, and phase s is even about its
            // tap number middle. For 63 taps these are (62 - 2 - 0) / 3 = 20 and (62 - 2) / 6 =
            // 10. Both divisions are exact, since last is even and the phases were chosen to fit
            // modulo 3.
            const int reversal = (last - f - g) / 3, middle = (last - 2 * s) / 6;
            // Each phase's own coefficients, and f's and s's (moved back by its middle, round the block) as
            // the mirrored products take them.
            auto coefficientsOf = [&](int p, int shift, bool real) {
                std::vector<double> packed(n, 0.0);
                // Moves tap i back by the shift and wraps it round the block: with n = 256 and
                // shift 10, tap 0 goes to position 246. The factor 2/n cancels the gain of the
                // forward and inverse transforms.
                for (int i = 0; 3 * i + p < taps; ++i)
                    packed[(i - shift + n) % n] = h[3 * i + p] * 2.0 / n;
                RealDft(n, 1, packed.data(), work.data(), table.data());
                // Phase s moved back by its middle is even about position 0, so its spectrum is
                // real and n coefficients are enough instead of 2n.
                std::vector<double> c(real ? n : 2 * n);
                (real ? MakeScrambledRealFilter : MakeScrambledFilter)(n, packed.data(), c.data());
                return c;
            };
            std::vector<double> own[3];
            for (int p = 0; p < 3; ++p)
                own[p] = coefficientsOf(p, 0, false);
            const std::vector<double> c = coefficientsOf(f, 0, false), rs = coefficientsOf(s, middle, true);
            // Indexed by phase number and not by role: 0 for f, reversal for g, middle for s. For
            // 63 taps this is {20, 10, 0}, for 61 taps {10, 0, 19}.
            const int shift[3] = {f == 0 ? 0 : g == 0 ? reversal : middle, f == 1 ? 0 : g == 1 ? reversal : middle,
                                  f == 2 ? 0 : g == 2 ? reversal : middle};
            // Measures the largest error against the largest expected value, so one bound serves
            // all block sizes and filter lengths.
            auto near = [&](const std::vector<double> &got, const std::vector<double> &expected) {
                double scale = 0, worst = 0;
                for (int k = 0; k < n; ++k) {
                    scale = std::max(scale, std::fabs(expected[k]));
                    worst = std::max(worst, std::fabs(got[k] - expected[k]));
                }
                EXPECT_LT(worst, 1e-13 * scale);
            };

            // One spectrum into three.
            std::vector<double> x(n, 0.0);
            // The zeros at the end leave room for the tail of a phase, so the filtered signal does
            // not wrap. For n = 256 and 63 taps there are 234 values, and with the 21 taps of a
            // phase the result is 254 long.
            for (int j = 0; j < n - taps / 3 - 1; ++j)
                x[j] = u(rng);
            std::vector<double> z = x;
            v.forward(n, z.data(), work.data(), n / 4, table.data(), n / 4);
            std::vector<double> three[3];
            for (auto &t : three)
                t.assign(n, 0.0);
            std::vector<double> *out[3] = {&three[0], &three[1], &three[2]};
            // The outputs are passed by role, f, g, s, while the array is kept by phase number.
            // The complex set belongs to f and also serves g, whose taps are the same in reverse;
            // the real set belongs to s.
            v.productsOfThree(n, out[f]->data(), out[g]->data(), out[s]->data(), z.data(), c.data(), rs.data());
            for (int p = 0; p < 3; ++p) {
                SCOPED_TRACE("phase " + std::to_string(p));
                std::vector<double> expected(n);
                v.product(n, expected.data(), z.data(), own[p].data(), false);
                v.inverse(n, expected.data(), work.data(), n / 4, table.data(), n / 4);
                v.inverse(n, three[p].data(), work.data(), n / 4, table.data(), n / 4);
                std::vector<double> got(n);
                // The shared coefficients leave out each phase's delay, so the output is early by
                // shift[p]. Reading position t - shift[p], wrapped, puts it back.
                for (int t = 0; t < n; ++t)
                    got[t] = three[p][(t - shift[p] + n) % n];
                near(got, expected);
            }

            // Three spectra into their sum, in place.
            std::vector<double> expected(n, 0.0), placed[3];
            for (int p = 0; p < 3; ++p) {
                std::vector<double> xp(n, 0.0);
                for (int j = 0; j < n - taps / 3 - 1; ++j)
                    xp[j] = u(rng);
                placed[p].assign(n, 0.0);
                // Here the delay goes onto the input instead: the three spectra are added before
                // the inverse, so no phase could be shifted on its own afterwards.
                for (int j = 0; j < n; ++j)
                    placed[p][(j + shift[p]) % n] = xp[j];
                v.forward(n, xp.data(), work.data(), n / 4, table.data(), n / 4);
                // The first phase overwrites the sum and the next two add to it, which gives the
                // reference made of three separate products.
                v.product(n, expected.data(), xp.data(), own[p].data(), p != 0);
                v.forward(n, placed[p].data(), work.data(), n / 4, table.data(), n / 4);
            }
            v.inverse(n, expected.data(), work.data(), n / 4, table.data(), n / 4);
            // The result goes into the array that also holds the input of phase g, so the kernel
            // has to read each value before it writes over it.
            v.sumOfThree(n, placed[g].data(), placed[f].data(), placed[g].data(), placed[s].data(), c.data(),
                         rs.data());
            v.inverse(n, placed[g].data(), work.data(), n / 4, table.data(), n / 4);
            near(placed[g], expected);
        }
}

#if QUORVANE_FFT_AVX2
// The AVX-512 kernels run four complex values a vector where the AVX2 ones run two, lane for lane the
// same operations: every transform and product must give the same bits, so that a conversion's output
// does not depend on the processor it ran on.
TEST(Fft, WideKernelsGiveTheSameBitsAsTheAvx2Ones) {
    // Without both instruction sets there is nothing to compare, so the test is reported as
    // skipped, not as passed.
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx2") ||
        !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "needs AVX-512 and AVX2";
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n : {64, 128, 1024, 8192, 131072}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        std::vector<int> work(FftWorkAreaSize(n), 0);
        std::vector<double> table(FftTableSize(n));
        MakeTwiddleTable(n / 4, work.data(), table.data());
        MakeCosineTable(n / 4, work.data(), table.data() + n / 4);
        // The coefficients are random numbers and not the spectrum of a filter, which is enough
        // because only the equality of two variants is tested and no result is judged for its
        // value.
        std::vector<double> x(n), c(2 * n), acc(n);
        for (double &v : x)
            v = u(rng);
        for (double &v : c)
            v = u(rng);
        for (double &v : acc)
            v = u(rng);
        std::vector<double> rs(n), z3(3 * n);
        for (double &v : rs)
            v = u(rng);
        for (double &v : z3)
            v = u(rng);
        // Runs one variant through all of its kernels in a fixed order and appends the results to
        // one array, so two variants can be compared position by position. The total is 11n
        // values.
        auto run = [&](auto forward, auto inverse, auto scrambledForward, auto scrambledInverse, auto product,
                       auto complexForward, auto complexInverse, auto productsOfThree, auto sumOfThree) {
            std::vector<double> out;
            std::vector<double> a = x;
            forward(n, a.data(), work.data(), n / 4, table.data(), n / 4);
            out.insert(out.end(), a.begin(), a.end());
            inverse(n, a.data(), work.data(), n / 4, table.data(), n / 4);
            out.insert(out.end(), a.begin(), a.end());
            a = x;
            scrambledForward(n, a.data(), work.data(), n / 4, table.data(), n / 4);
            out.insert(out.end(), a.begin(), a.end());
            std::vector<double> sum = acc;
            // The accumulating product has to run before the in-place one, which replaces the
            // spectrum in a that both of them read.
            product(n, sum.data(), a.data(), c.data(), true);
            product(n, a.data(), a.data(), c.data(), false);
            out.insert(out.end(), sum.begin(), sum.end());
            scrambledInverse(n, a.data(), work.data(), n / 4, table.data(), n / 4);
            out.insert(out.end(), a.begin(), a.end());
            a = x;
            complexForward(n, a.data(), work.data(), n / 4, table.data());
            out.insert(out.end(), a.begin(), a.end());
            complexInverse(n, a.data(), work.data(), n / 4, table.data());
            out.insert(out.end(), a.begin(), a.end());
            std::vector<double> three(3 * n);
            productsOfThree(n, three.data(), three.data() + n, three.data() + 2 * n, x.data(), c.data(), rs.data());
            out.insert(out.end(), three.begin(), three.end());
            sumOfThree(n, a.data(), z3.data(), z3.data() + n, z3.data() + 2 * n, c.data(), rs.data());
            out.insert(out.end(), a.begin(), a.end());
            return out;
        };
        const std::vector<double> narrow =
            run(fft_avx2::Forward, fft_avx2::Inverse, fft_avx2::ScrambledForward, fft_avx2::ScrambledInverse,
                fft_avx2::ScrambledProduct, fft_avx2::ComplexForward, fft_avx2::ComplexInverse,
                fft_avx2::ProductsOfThree, fft_avx2::SumOfThree);
        const std::vector<double> wide =
            run(fft_avx512::Forward, fft_avx512::Inverse, fft_avx512::ScrambledForward,
                fft_avx512::ScrambledInverse, fft_avx512::ScrambledProduct, fft_avx512::ComplexForward,
                fft_avx512::ComplexInverse, fft_avx512::ProductsOfThree, fft_avx512::SumOfThree);
        // Equal lengths come first, because the loop below indexes both arrays by the length of
        // the first.
        ASSERT_EQ(narrow.size(), wide.size());
        for (size_t i = 0; i < narrow.size(); ++i)
            ASSERT_EQ(std::memcmp(&narrow[i], &wide[i], sizeof(double)), 0)
                << i << ": " << narrow[i] << " " << wide[i];
    }
}
#endif

// The complex transform of n/2 interleaved values agrees with X(k) = sum x(j) e^(+2 pi i jk/m) (m = n/2)
// at every size, in the kernel the processor runs and in the portable one, through tables shared
// across sizes; the inverse direction brings back m times the values.
TEST(Fft, ComplexTransformMatchesTheDefinitionAndRoundTrips) {
    std::vector<std::pair<const char *, std::pair<ComplexFftKernel, ComplexFftKernel>>> variants = {
        {"generic", {fft_generic::ComplexForward, fft_generic::ComplexInverse}}};
#if QUORVANE_FFT_AVX2
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        variants.push_back({"avx2", {fft_avx2::ComplexForward, fft_avx2::ComplexInverse}});
    if (__builtin_cpu_supports("avx512f"))
        variants.push_back({"avx512", {fft_avx512::ComplexForward, fft_avx512::ComplexInverse}});
#endif
    constexpr int kMax = 4096;
    std::vector<int> shared(FftWorkAreaSize(kMax), 0);
    std::vector<double> sharedTable(FftTableSize(kMax));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // The last two sizes follow 4096, so the shared tables are also used for transforms smaller
    // than the one they were last built for.
    for (int n : {2, 4, 8, 16, 32, 64, 128, 1024, 4096, 256, 8}) {
        const int m = n / 2;
        std::vector<double> x(n);
        for (double &v : x)
            v = u(rng);
        // The reference is computed once per size and used for the public entry and for each
        // kernel variant.
        std::vector<long double> re(m, 0), im(m, 0);
        for (int k = 0; k < m; ++k)
            for (int j = 0; j < m; ++j) {
                const long double angle = 2 * kPiL * ((static_cast<long long>(j) * k) % m) / m;
                re[k] += x[2 * j] * std::cos(angle) - x[2 * j + 1] * std::sin(angle);
                im[k] += x[2 * j] * std::sin(angle) + x[2 * j + 1] * std::cos(angle);
            }
        // A failed ASSERT in here leaves only this lambda, so the checks after the call still run.
        // The name goes into the trace to tell the variants apart.
        const auto check = [&](const std::vector<double> &a, const std::string &name) {
            SCOPED_TRACE(name + " n=" + std::to_string(n));
            for (int k = 0; k < m; ++k) {
                ASSERT_NEAR(a[2 * k], static_cast<double>(re[k]), Tolerance(n)) << k;
                ASSERT_NEAR(a[2 * k + 1], static_cast<double>(im[k]), Tolerance(n)) << k;
            }
        };
        std::vector<double> a = x;
        ComplexDft(n, 1, a.data(), shared.data(), sharedTable.data());
        check(a, "ComplexDft");
        ComplexDft(n, -1, a.data(), shared.data(), sharedTable.data());
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR(a[j], m * x[j], m * Tolerance(n)) << "n=" << n << " j=" << j;
        for (const auto &[name, kernels] : variants) {
            std::vector<int> work(FftWorkAreaSize(n), 0);
            std::vector<double> table(FftTableSize(n));
            // The complex kernels use only the twiddle table, so no cosine table is made and none
            // is passed.
            MakeTwiddleTable(n / 4, work.data(), table.data());
            std::vector<double> b = x;
            kernels.first(n, b.data(), work.data(), n / 4, table.data());
            check(b, name);
            kernels.second(n, b.data(), work.data(), n / 4, table.data());
            for (int j = 0; j < n; ++j)
                ASSERT_NEAR(b[j], m * x[j], m * Tolerance(n)) << name << " n=" << n << " j=" << j;
        }
    }
    // The size counts doubles and not complex values: 12 would hold six complex values and is
    // refused because it is not a power of two, while 2, a single complex value, is accepted
    // above.
    for (int bad : {0, 1, 3, 12, -8})
        EXPECT_THROW(ComplexDft(bad, 1, std::vector<double>(16).data(), shared.data(), sharedTable.data()),
                     InvalidArgException)
            << bad;
}

TEST(Fft, TablesAreBuiltLazilyReusedForSmallerSizesAndRegrownForLarger) {
    std::vector<int> work(FftWorkAreaSize(4096), 0);
    std::vector<double> table(FftTableSize(4096), 0.0);
    std::vector<double> a(4096, 1.0);

    RealDft(1024, 1, a.data(), work.data(), table.data());
    // The first two elements of the work area record the sizes of the twiddle and the cosine
    // table, each a quarter of the transform: 1024 / 4 = 256.
    EXPECT_EQ(work[0], 256);
    EXPECT_EQ(work[1], 256);
    // Covers both tables, 256 twiddle values followed by 256 cosine values, so the next check can
    // tell whether either was rewritten.
    const std::vector<double> built(table.begin(), table.begin() + 512);

    RealDft(256, -1, a.data(), work.data(), table.data());
    // A transform of 256 would need only 64 entries in each table, but the larger ones are kept,
    // and the inverse direction uses the same ones.
    EXPECT_EQ(work[0], 256);
    EXPECT_EQ(work[1], 256);
    EXPECT_EQ(std::vector<double>(table.begin(), table.begin() + 512), built);

    RealDft(4096, 1, a.data(), work.data(), table.data());
    // 4096 / 4 = 1024 is more than the 256 on record, so both tables are built again at the larger
    // size.
    EXPECT_EQ(work[0], 1024);
    EXPECT_EQ(work[1], 1024);
}

TEST(Fft, TwiddleAndCosineTablesHaveTheirDocumentedLayout) {
    std::vector<int> work(2, 0);
    // The filler -9.0 cannot be a sine or cosine, so an element that was not written stands out.
    std::vector<double> w(16, -9.0);
    MakeTwiddleTable(16, work.data(), w.data());
    EXPECT_EQ(work[0], 16);
    EXPECT_EQ(work[1], 1);
    // An eighth of a turn divided into 8 steps, half the table size. The table for half the size
    // has steps twice as wide, which is why its entries below use 4d and 12d where the first has
    // 2d and 6d.
    const double d = M_PI / 4 / 8;
    const double expected[14] = {1,
                                 std::cos(M_PI / 4),
                                 0.5 / std::cos(2 * d),
                                 0.5 / std::cos(6 * d),
                                 std::cos(4 * d),
                                 std::sin(4 * d),
                                 std::cos(12 * d),
                                 std::sin(12 * d),
                                 1, // the table for half the size
                                 std::cos(M_PI / 4),
                                 0.5 / std::cos(4 * d),
                                 0.5 / std::cos(12 * d),
                                 1, // and for a quarter
                                 std::cos(M_PI / 4)};
    for (int i = 0; i < 14; ++i)
        EXPECT_NEAR(w[i], expected[i], 1e-15) << i;
    // The three tables take 8 + 4 + 2 = 14 elements, so the filler after them must still be there.
    EXPECT_EQ(w[14], -9.0);

    std::vector<double> c(8, -9.0);
    MakeCosineTable(8, work.data(), c.data());
    // Replaces the 1 that making the twiddle table left in this element.
    EXPECT_EQ(work[1], 8);
    const double dc = M_PI / 4 / 4;
    EXPECT_NEAR(c[0], std::cos(M_PI / 4), 1e-15);
    EXPECT_NEAR(c[4], 0.5 * std::cos(M_PI / 4), 1e-15);
    for (int j = 1; j < 4; ++j) {
        // The cosines run up from the start and the matching sines down from the end, meeting at
        // element 4. For j = 1 they are elements 1 and 7, half the cosine and half the sine of
        // pi/16.
        EXPECT_NEAR(c[j], 0.5 * std::cos(j * dc), 1e-15);
        EXPECT_NEAR(c[8 - j], 0.5 * std::sin(j * dc), 1e-15);
    }
}

TEST(Fft, SizeThatIsNotAPowerOfTwoIsRefused) {
    std::vector<int> work(16, 0);
    std::vector<double> table(64), a(100);
    // 1 is a power of two but is refused as well, since the packed layout needs an element each
    // for bin 0 and bin n/2. The value -8 checks that the sign is looked at and not just the
    // magnitude.
    for (int n : {0, 1, 3, 12, 100, -8})
        EXPECT_THROW(RealDft(n, 1, a.data(), work.data(), table.data()), InvalidArgException) << n;
}

TEST(BesselI0, IsAccurateToDoublePrecision) {
    // Reference values to 20 digits.
    const struct {
        double x, i0;
    } cases[] = {
        {0.0, 1.0},
        {0.5, 1.0634833707413235193},
        {1.0, 1.2660658777520083356},
        {3.75, 9.1189458608445666907},
        {7.25, 212.55834116279761428},
        {8.5, 683.16192699011560928},
        {12.5, 30596.335155785153612},
        {15.6875, 660247.640327831951},
        {17.8, 5120151.8962008567498},
        {25.0, 5774560606.4663103158},
        {50.0, 2.9325537838493363267e+20},
    };
    for (const auto &c : cases) {
        // The margin is relative, a little under two units of double precision, because the values
        // range from 1 to about 2.9e20.
        EXPECT_NEAR(BesselI0(c.x), c.i0, 4e-16 * c.i0) << c.x;
        // The function is even, and the comparison is exact: a negative argument has to give the
        // very same double as the positive one.
        EXPECT_EQ(BesselI0(-c.x), BesselI0(c.x)) << c.x;
    }
}

TEST(BesselI0, AgreesWithTheLibraryOverTheConvertersRange) {
    // The library's own I0 is off by a few units in the last place here, hence the margin.
    for (double x = 0.0; x <= 18.0; x += 0.0625) {
        const double expected = std::cyl_bessel_i(0.0, x);
        EXPECT_NEAR(BesselI0(x), expected, 5e-15 * expected) << x;
    }
}

TEST(BesselI0, IsContinuousWhereItsMethodChanges) {
    for (double x : {8.5, 12.5, 30.0}) {
        // Takes the closest double below x and x itself, one on each side of the boundary. The
        // function does change over that step, by about 3.5e-15 of its value at x = 30, which the
        // margin of 1e-14 has to allow for.
        const double below = BesselI0(std::nextafter(x, 0.0)), at = BesselI0(x);
        EXPECT_NEAR(below, at, 1e-14 * at) << x;
    }
}

} // namespace
