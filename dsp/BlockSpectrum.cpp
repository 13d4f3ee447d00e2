#include "dsp/BlockSpectrum.h"

#include "dsp/Fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The loops over a block's points and bins once more for AVX2, chosen when the processor has it. Like
// the plain ones they never fuse a multiply with an add (the target leaves FMA out), so both give the
// same bits.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVANE_BANDS_AVX2 1
#include <immintrin.h>
#else
#define QUORVANE_BANDS_AVX2 0
#endif

namespace {
constexpr int N = sound_spectrum::TransformPoints;
constexpr int Pair = sound_spectrum::BlockFrames / N;
static_assert(Pair == 2 && sound_spectrum::Edges[sound_spectrum::Bands] <= N / 2);

// The stored value is a function of 1 + power alone (x below). Above 2^53 (far over a block of 16-bit
// frames) it is worked out as it is stored.
constexpr double kTabledBelow = 0x1p53;
// Parts of an octave of x that the first guess tells apart (its top mantissa bits): a part spans less
// than a stored step (a factor of 10^(1/160)), so at most one step lies inside each.
constexpr int kPartBits = 7;

uint16_t StoredOf(double x) {
    // Exact: x - 1 is a double below 2^53, and adding 1 back gives x again.
    return sound_spectrum::ToStored(x - 1);
}

// The least x whose stored value is at least s, for each s the table covers (then infinity): where
// the value turns from one step to the next, found by halving between two doubles (positive doubles
// order as their bits do).
const std::vector<double> &Turns() {
    static const std::vector<double> table = [] {
        std::vector<double> at{1.0};
        const int last = StoredOf(kTabledBelow);
        for (int s = 1; s <= last; ++s) {
            const double guess = std::pow(10.0, (s - 0.5) / (10 * sound_spectrum::Units));
            double low = std::max(1.0, guess * (1 - 1e-12)), high = guess * (1 + 1e-12);
            while (low > 1 && StoredOf(low) >= s)
                low = std::max(1.0, low * 0.99);
            while (StoredOf(high) < s)
                high *= 1.01;
            auto lowBits = std::bit_cast<uint64_t>(low), highBits = std::bit_cast<uint64_t>(high);
            while (highBits - lowBits > 1) {
                const uint64_t middle = lowBits + (highBits - lowBits) / 2;
                (StoredOf(std::bit_cast<double>(middle)) >= s ? highBits : lowBits) = middle;
            }
            at.push_back(std::bit_cast<double>(highBits));
        }
        at.push_back(std::numeric_limits<double>::infinity());
        at.push_back(std::numeric_limits<double>::infinity());
        return at;
    }();
    return table;
}

// The stored value at the start of each part of each octave of x from 1 to kTabledBelow.
const std::vector<uint16_t> &Firsts() {
    static const std::vector<uint16_t> table = [] {
        const std::vector<double> &turns = Turns();
        const uint64_t one = std::bit_cast<uint64_t>(1.0) >> (52 - kPartBits);
        const uint64_t end = std::bit_cast<uint64_t>(kTabledBelow) >> (52 - kPartBits);
        std::vector<uint16_t> at;
        uint16_t s = 0;
        for (uint64_t part = one; part < end; ++part) {
            const double x = std::bit_cast<double>(part << (52 - kPartBits));
            while (x >= turns[size_t(s) + 1])
                ++s;
            at.push_back(s);
        }
        return at;
    }();
    return table;
}

// The points of a whole block (each the sum of two frames' four values) times the window into data,
// and the sums of the points and of each point times its index (integers far under 2^53, so exact in
// doubles in any order).
void Points(const int16_t *values, const double *window, double *data, double &sum, double &moment) {
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi16(1);
    __m128d sums = _mm_setzero_pd(), moments = _mm_setzero_pd(), at = _mm_set_pd(1, 0);
    const __m128d two = _mm_set1_pd(2);
    for (int i = 0; i < N; i += 4) {
        // Four points: each the sum of two frames' four values.
        const __m128i *f = reinterpret_cast<const __m128i *>(values + 2 * Pair * i);
        const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(_mm_loadu_si128(f), ones));
        const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(_mm_loadu_si128(f + 1), ones));
        const __m128i v = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                        _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        const __m128d low = _mm_cvtepi32_pd(v), high = _mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v));
        _mm_storeu_pd(data + i, _mm_mul_pd(low, _mm_loadu_pd(window + i)));
        _mm_storeu_pd(data + i + 2, _mm_mul_pd(high, _mm_loadu_pd(window + i + 2)));
        sums = _mm_add_pd(sums, _mm_add_pd(low, high));
        moments = _mm_add_pd(moments, _mm_add_pd(_mm_mul_pd(low, at), _mm_mul_pd(high, _mm_add_pd(at, two))));
        at = _mm_add_pd(at, _mm_set1_pd(4));
    }
    double parts[2];
    _mm_storeu_pd(parts, sums);
    sum = parts[0] + parts[1];
    _mm_storeu_pd(parts, moments);
    moment = parts[0] + parts[1];
#else
    sum = moment = 0;
    for (int i = 0; i < N; ++i) {
        const int16_t *f = values + 2 * Pair * i;
        const int v = int(f[0]) + int(f[1]) + int(f[2]) + int(f[3]);
        data[i] = double(v) * window[i];
        sum += v;
        moment += double(i) * v;
    }
#endif
}

// The power of each bin k < N/2 about the block's line: re^2 + im^2 of the bin's value less mean times
// the window's and slope times the tilted window's, each real and imaginary part worked out alone.
void BinPowers(const double *data, const double *flat, const double *tilted, double mean, double slope,
               double *powers) {
#if defined(__SSE2__)
    const __m128d m = _mm_set1_pd(mean), s = _mm_set1_pd(slope);
    for (int k = 0; k < N / 2; k += 2) {
        const __m128d a =
            _mm_sub_pd(_mm_sub_pd(_mm_loadu_pd(data + 2 * k), _mm_mul_pd(m, _mm_loadu_pd(flat + 2 * k))),
                       _mm_mul_pd(s, _mm_loadu_pd(tilted + 2 * k)));
        const __m128d b = _mm_sub_pd(
            _mm_sub_pd(_mm_loadu_pd(data + 2 * k + 2), _mm_mul_pd(m, _mm_loadu_pd(flat + 2 * k + 2))),
            _mm_mul_pd(s, _mm_loadu_pd(tilted + 2 * k + 2)));
        const __m128d a2 = _mm_mul_pd(a, a), b2 = _mm_mul_pd(b, b);
        _mm_storeu_pd(powers + k, _mm_add_pd(_mm_unpacklo_pd(a2, b2), _mm_unpackhi_pd(a2, b2)));
    }
#else
    for (int k = 0; k < N / 2; ++k) {
        const double re = data[2 * k] - mean * flat[2 * k] - slope * tilted[2 * k];
        const double im = data[2 * k + 1] - mean * flat[2 * k + 1] - slope * tilted[2 * k + 1];
        powers[k] = re * re + im * im;
    }
#endif
}

#if QUORVANE_BANDS_AVX2
// Points and BinPowers eight points and four bins a step.
__attribute__((target("avx2"))) void PointsAvx2(const int16_t *values, const double *window, double *data,
                                                double &sum, double &moment) {
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sums = _mm256_setzero_si256();
    __m256d moments = _mm256_setzero_pd(), at = _mm256_set_pd(3, 2, 1, 0);
    const __m256d four = _mm256_set1_pd(4), eight = _mm256_set1_pd(8);
    for (int i = 0; i < N; i += 8) {
        const __m256i *f = reinterpret_cast<const __m256i *>(values + 2 * Pair * i);
        // Pairs of values summed, then pairs of pairs: points 0 1 4 5 | 2 3 6 7, put in order.
        const __m256i v =
            _mm256_permute4x64_epi64(_mm256_hadd_epi32(_mm256_madd_epi16(_mm256_loadu_si256(f), ones),
                                                       _mm256_madd_epi16(_mm256_loadu_si256(f + 1), ones)),
                                     _MM_SHUFFLE(3, 1, 2, 0));
        const __m256d low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
        const __m256d high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
        _mm256_storeu_pd(data + i, _mm256_mul_pd(low, _mm256_loadu_pd(window + i)));
        _mm256_storeu_pd(data + i + 4, _mm256_mul_pd(high, _mm256_loadu_pd(window + i + 4)));
        sums = _mm256_add_epi32(sums, v);
        moments = _mm256_add_pd(
            moments, _mm256_add_pd(_mm256_mul_pd(low, at), _mm256_mul_pd(high, _mm256_add_pd(at, four))));
        at = _mm256_add_pd(at, eight);
    }
    int32_t partSums[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(partSums), sums);
    double partMoments[4];
    _mm256_storeu_pd(partMoments, moments);
    int64_t whole = 0;
    for (int32_t part : partSums)
        whole += part;
    sum = double(whole);
    moment = (partMoments[0] + partMoments[1]) + (partMoments[2] + partMoments[3]);
}

__attribute__((target("avx2"))) void BinPowersAvx2(const double *data, const double *flat,
                                                   const double *tilted, double mean, double slope,
                                                   double *powers) {
    const __m256d m = _mm256_set1_pd(mean), s = _mm256_set1_pd(slope);
    for (int k = 0; k < N / 2; k += 4) {
        const __m256d a = _mm256_sub_pd(
            _mm256_sub_pd(_mm256_loadu_pd(data + 2 * k), _mm256_mul_pd(m, _mm256_loadu_pd(flat + 2 * k))),
            _mm256_mul_pd(s, _mm256_loadu_pd(tilted + 2 * k)));
        const __m256d b = _mm256_sub_pd(_mm256_sub_pd(_mm256_loadu_pd(data + 2 * k + 4),
                                                      _mm256_mul_pd(m, _mm256_loadu_pd(flat + 2 * k + 4))),
                                        _mm256_mul_pd(s, _mm256_loadu_pd(tilted + 2 * k + 4)));
        const __m256d a2 = _mm256_mul_pd(a, a), b2 = _mm256_mul_pd(b, b);
        // Bins k, k + 2, k + 1, k + 3, put in order.
        const __m256d sums = _mm256_add_pd(_mm256_unpacklo_pd(a2, b2), _mm256_unpackhi_pd(a2, b2));
        _mm256_storeu_pd(powers + k, _mm256_permute4x64_pd(sums, _MM_SHUFFLE(3, 1, 2, 0)));
    }
}
#endif

// Each band's power: its bins' powers added in order from the lowest bin, so that a stored value never
// moves with the loops' speed. The bands' sums are interleaved (unrolled in full) so that they run side by
// side rather than one after another, each add waiting on the last.
constexpr int Width(int b) {
    return sound_spectrum::Edges[b + 1] - sound_spectrum::Edges[b];
}

template <int J, int B> inline void AddBin(const double *powers, double *sums) {
    if constexpr (J < Width(B))
        sums[B] += powers[sound_spectrum::Edges[B] + J];
}

template <int J, int... B>
inline void AddStep(const double *powers, double *sums, std::integer_sequence<int, B...>) {
    (AddBin<J, B>(powers, sums), ...);
}

template <int... J>
inline void AddSteps(const double *powers, double *sums, std::integer_sequence<int, J...>) {
    (AddStep<J>(powers, sums, std::make_integer_sequence<int, sound_spectrum::Bands>{}), ...);
}

constexpr int Widest() {
    int widest = 0;
    for (int b = 0; b < sound_spectrum::Bands; ++b)
        widest = std::max(widest, Width(b));
    return widest;
}

void BandSums(const double *powers, double *sums) {
    for (int b = 0; b < sound_spectrum::Bands; ++b)
        sums[b] = 0;
    AddSteps(powers, sums, std::make_integer_sequence<int, Widest()>{});
}

// The widest loops the processor runs, chosen once.
struct Loops {
    void (*points)(const int16_t *, const double *, double *, double &, double &);
    void (*binPowers)(const double *, const double *, const double *, double, double, double *);
};

const Loops &ChosenLoops() {
    static const Loops loops = [] {
#if QUORVANE_BANDS_AVX2
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return Loops{PointsAvx2, BinPowersAvx2};
#endif
        return Loops{Points, BinPowers};
    }();
    return loops;
}

} // namespace

BlockSpectrum::BlockSpectrum()
    : turns_(Turns().data()), firsts_(Firsts().data()), window_(N), data_(N), table_(size_t(FftTableSize(N))),
      flat_(N), tilted_(N), powers_(N / 2), work_(size_t(FftWorkAreaSize(N)), 0) {
    const Loops &loops = ChosenLoops();
    points_ = loops.points;
    binPowers_ = loops.binPowers;
    for (int i = 0; i < N; ++i) {
        window_[size_t(i)] = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * (i + 0.5) / N);
        flat_[size_t(i)] = window_[size_t(i)];
        tilted_[size_t(i)] = window_[size_t(i)] * (i - 0.5 * (N - 1));
    }
    RealDft(N, 1, flat_.data(), work_.data(), table_.data());
    RealDft(N, 1, tilted_.data(), work_.data(), table_.data());
}

void BlockSpectrum::Measure(const int16_t *values, int frames, uint16_t *out) {
    const int points = std::min(frames, sound_spectrum::BlockFrames) / Pair;
    if (points < N) {
        MeasureShort(values, points, out);
        return;
    }
    double power[sound_spectrum::Bands];
    MeasureWhole(values, power);
    for (int b = 0; b < sound_spectrum::Bands; ++b)
        out[b] = Stored(power[b]);
}

void BlockSpectrum::MeasureWhole(const int16_t *values, double *power) {
    // The points under the window, and the sums that give their straight line (least squares).
    double sum = 0, moment = 0;
    points_(values, window_.data(), data_.data(), sum, moment);
    const double centre = 0.5 * (N - 1);
    const double spread = double(N) * (double(N) * N - 1) / 12;
    const double slope = (moment - centre * sum) / spread;
    const double mean = sum / N + slope * (0.5 * (N - 1) - centre);
    RealDft(N, 1, data_.data(), work_.data(), table_.data());
    // Each bin's power about the line, then each band's: its bins' added in order from the lowest.
    binPowers_(data_.data(), flat_.data(), tilted_.data(), mean, slope, powers_.data());
    BandSums(powers_.data(), power);
}

void BlockSpectrum::MeasureShort(const int16_t *values, int points, uint16_t *out) {
    // The line through the block's own points (least squares), about their middle.
    int64_t sum = 0, moment = 0;
    for (int i = 0; i < points; ++i) {
        const int16_t *f = values + 2 * Pair * i;
        const int v = int(f[0]) + int(f[1]) + int(f[2]) + int(f[3]);
        sum += v;
        moment += int64_t(i) * v;
    }
    const double centre = 0.5 * (points - 1);
    const double spread = double(points) * (double(points) * points - 1) / 12;
    const double slope = points > 1 ? (double(moment) - centre * double(sum)) / spread : 0;
    const double level = points > 0 ? double(sum) / points : 0;
    // What lies about the line, under a raised cosine over those points alone, the rest silence.
    double energy = 0;
    for (int i = 0; i < points; ++i) {
        const int16_t *f = values + 2 * Pair * i;
        const int v = int(f[0]) + int(f[1]) + int(f[2]) + int(f[3]);
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / points);
        data_[size_t(i)] = (v - level - slope * (i - centre)) * w;
        energy += w * w;
    }
    std::fill(data_.begin() + points, data_.end(), 0.0);
    RealDft(N, 1, data_.data(), work_.data(), table_.data());
    // The window's energy is its length's share of a whole block's: the same sound reads the same.
    double whole = 0;
    for (double w : window_)
        whole += w * w;
    const double scale = energy > 0 ? whole / energy : 0;
    for (int b = 0; b < sound_spectrum::Bands; ++b) {
        double power = 0;
        for (int k = sound_spectrum::Edges[b]; k < sound_spectrum::Edges[b + 1]; ++k)
            power += data_[size_t(2 * k)] * data_[size_t(2 * k)] +
                     data_[size_t(2 * k + 1)] * data_[size_t(2 * k + 1)];
        out[b] = sound_spectrum::ToStored(scale * power);
    }
}

uint16_t BlockSpectrum::Stored(double power) const {
    // The stored value at the start of x's part of its octave, and the one step that may lie inside
    // it: the same value as ToStored, without a logarithm a band.
    const double x = 1 + power;
    if (!(x >= 1 && x < kTabledBelow))
        return sound_spectrum::ToStored(power);
    const size_t part = size_t((std::bit_cast<uint64_t>(x) >> (52 - kPartBits)) -
                               (std::bit_cast<uint64_t>(1.0) >> (52 - kPartBits)));
    const uint16_t s = firsts_[part];
    return uint16_t(s + (x >= turns_[s + 1] ? 1 : 0));
}
