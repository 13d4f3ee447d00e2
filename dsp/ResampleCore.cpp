#include "dsp/ResampleCore.h"

#include "dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <numbers>
#include <semaphore>
#include <system_error>
#include <thread>
#include <type_traits>

#include <sys/mman.h>

namespace resample {

namespace {

constexpr size_t kLargePage = size_t(1) << 21;

} // namespace

void *AllocateLarge(size_t bytes) {
    if (bytes < kLargePage / 4)
        return ::operator new(bytes);
    // Whole large pages from a large-page boundary. From the heap rather than mapped here, so that
    // the heap sees these blocks come and go and keeps serving a file's smaller buffers from memory it
    // holds instead of mapping fresh pages for every file.
    const size_t length = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void *p = nullptr;
    if (::posix_memalign(&p, kLargePage, length) != 0)
        throw std::bad_alloc();
    // Only advice: where large pages are off the block is used with small ones.
    ::madvise(p, length, MADV_HUGEPAGE);
    return p;
}

void FreeLarge(void *p, size_t bytes) {
    if (bytes < kLargePage / 4)
        ::operator delete(p);
    else
        std::free(p);
}

double KaiserAlpha(double a) {
    if (a <= 21.0)
        return 0.0;
    if (a <= 50.0)
        return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    return 0.1102 * (a - 8.7);
}

namespace {

double KaiserWindowOver(double i, double n, double beta, double i0Beta) {
    double r = 1.0 - 4.0 * i * i / ((n - 1.0) * (n - 1.0));
    return BesselI0(beta * std::sqrt(std::max(r, 0.0))) / i0Beta;
}

} // namespace

double KaiserWindow(double i, double n, double beta) {
    return KaiserWindowOver(i, n, beta, BesselI0(beta));
}

double Sinc(double x) {
    return x == 0.0 ? 1.0 : std::sin(x) / x;
}

double LowPassTap(double i, double f, double fs) {
    return (2.0 * f / fs) * Sinc(2.0 * std::numbers::pi * f * i / fs);
}

int64_t Gcd(int64_t a, int64_t b) {
    while (b != 0) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

int OversamplingFactor(int64_t m) {
    if (m == 1)
        return 1;
    if (m % 2 == 0)
        return 2;
    if (m % 3 == 0)
        return 3;
    return 0;
}

int64_t FftFilterLength(int64_t fs) {
    const double dFactor = (kAttenuation - 7.95) / 14.36;
    int64_t n = 65535;
    while (static_cast<double>(fs) * dFactor / static_cast<double>(n - 1) >= kMaxFftTransition)
        n = (n + 1) * 2 - 1;
    return n;
}

} // namespace resample

namespace {

using namespace resample;

// Above this many polyphase taps a ratio is refused: the tables would take tens of megabytes for a
// pair of rates no one converts between.
constexpr int64_t kMaxPolyphaseTaps = int64_t(1) << 22;

int64_t PowerOfTwoAtLeast(int64_t n) {
    int64_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Kaiser's length estimate for the transition width df at fs: floor(fs/df D + 1), made odd. The
// ratio is taken in real arithmetic so that the filter is never shorter than its transition needs.
int64_t PolyphaseLength(int64_t fs, double df) {
    const double dFactor = (kAttenuation - 7.95) / 14.36;
    int64_t n = static_cast<int64_t>(std::floor(static_cast<double>(fs) / df * dFactor + 1.0));
    return n % 2 == 0 ? n + 1 : n;
}

} // namespace

bool DesignResampler(int s, int d, ResampleDesign &r) {
    r = ResampleDesign();
    if (s < kMinRate || s > kMaxRate || d < kMinRate || d > kMaxRate || s == d)
        return false;
    r.s = s;
    r.d = d;
    r.g = Gcd(s, d);
    r.upsampling = s < d;
    const double dFactor = (kAttenuation - 7.95) / 14.36;
    if (r.upsampling) {
        r.m = r.s / r.g;
        r.osf = OversamplingFactor(r.m);
        if (r.osf == 0)
            return false;
        r.fs1 = (r.s / r.g) * r.d;
        r.fs2 = r.d * r.osf;
        int64_t df = r.fs2 / 2 - r.s / 2;
        r.polyTaps = PolyphaseLength(r.fs1, static_cast<double>(df));
        r.polyCutoff = df / 2.0 + static_cast<double>(r.s / 2);
        r.phases = r.fs1 / r.s;
        r.phaseTaps = r.polyTaps / r.phases + 1;
        r.fftTaps = FftFilterLength(r.fs2);
        r.fftCutoff = static_cast<double>(r.s / 2);
        r.fftSize = 2 * PowerOfTwoAtLeast(r.fftTaps);
        // The FFT stage's centre in output frames, plus the polyphase stage's: its first value sits
        // (1 - (n1/2 mod phases)/phases) input frames before the first input frame, since the line
        // starts with (n1/2) div phases + 1 zero frames. Leaving that out would put the output up to
        // d/s frames late.
        const double polyLag = 1.0 - static_cast<double>((r.polyTaps / 2) % r.phases) / r.phases;
        r.delay = static_cast<int64_t>(std::floor(static_cast<double>(r.fftTaps / 2) / r.osf +
                                                  polyLag * static_cast<double>(r.d) / r.s + 0.5));
    } else {
        r.m = r.d / r.g;
        r.osf = OversamplingFactor(r.m);
        if (r.osf == 0)
            return false;
        r.fs1 = r.s * r.osf;
        r.fs2 = r.d * (r.s / r.g);
        r.fftTaps = FftFilterLength(r.fs1);
        double df = static_cast<double>(r.fs1) * dFactor / static_cast<double>(r.fftTaps - 1);
        r.fftCutoff = (static_cast<double>(r.d) - df) / 2.0;
        r.fftSize = 2 * PowerOfTwoAtLeast(r.fftTaps);
        if (r.osf == 1) {
            r.polyTaps = r.phases = r.phaseTaps = 1;
        } else {
            int64_t df2 = r.fs1 / 2 - r.s / 2;
            r.polyTaps = PolyphaseLength(r.fs2, static_cast<double>(df2));
            r.polyCutoff = df2 / 2.0 + static_cast<double>(r.s / 2);
            r.phases = r.fs2 / r.fs1;
            r.phaseTaps = r.polyTaps / r.phases + 1;
        }
        // The FFT stage's centre (n1/2 values at fs1), plus the polyphase stage's: its line holds
        // phaseTaps + 1 values ahead of each block and its sums are centred (n2/2)/phases values in.
        // Rounded to the nearest frame; rounding down would leave the output up to a frame late.
        const double lag = static_cast<double>(r.phaseTaps + 1 + r.fftTaps / 2) -
                           static_cast<double>(r.polyTaps / 2) / static_cast<double>(r.phases);
        r.delay = static_cast<int64_t>(
            std::floor(lag * static_cast<double>(r.d) / static_cast<double>(r.fs1) + 0.5));
    }
    return r.phases * r.phaseTaps <= kMaxPolyphaseTaps;
}

namespace {

// The polyphase sums run for every value of the stage's faster side, so they get the processor's
// widest vectors where it has them (the function is built for each and picked when first called).
// They are written on vectors of eight, which each build splits into what its registers hold; every
// lane adds the same products in the same order whichever it is. Where the build has fused multiply-add
// (AVX-512), each product is added with one rounding in place of two, which is a few percent faster;
// the builds' sums then differ in their last bits.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVANE_WIDE_CLONES                                                                                 \
    __attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=fast")))
#else
#define QUORVANE_WIDE_CLONES
#endif

// The stop check (and with it the progress) comes after the first block that reaches this many more
// input frames: some six seconds of CD audio, whatever the block size.
constexpr int64_t kStopCheckFrames = 262144;

// Values of the polyphase stage's output handed on at a time when upsampling in phases (a multiple of
// the grouped sums' eight), small enough to stay in the first-level cache.
constexpr int64_t kUpChunk = 2048;

// The vector type stays inside this file, so the ABI note on passing it is moot.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Wide __attribute__((vector_size(32)));

typedef double Pair __attribute__((vector_size(16)));
typedef double Wide8 __attribute__((vector_size(64)));

[[gnu::always_inline]] inline Pair LoadPair(const double *p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline Wide LoadWide(const double *p) {
    Wide v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline Wide8 LoadWide8(const double *p) {
    Wide8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The same into v. The functions built for several instruction sets hand eight-double vectors on by
// reference only: passed by value they would change the calling convention between the builds, which
// clang refuses where the build has no AVX-512.
[[gnu::always_inline]] inline void LoadWide8(Wide8 &v, const double *p) {
    std::memcpy(&v, p, sizeof v);
}

// The products of n taps, n a multiple of 4 (the phases are padded with zero taps to one), summed short
// of the last horizontal step: lanes 0-3 sum taps 8i .. 8i + 3, lanes 4-7 taps 8i + 4 .. 8i + 7, then
// the two halves are added.
[[gnu::always_inline]] inline Wide PaddedDotLanes(const double *h, const double *v, int64_t n) {
    Wide8 ab{};
    int64_t j = 0;
    for (; j + 8 <= n; j += 8)
        ab += LoadWide8(h + j) * LoadWide8(v + j);
    Wide a = __builtin_shufflevector(ab, ab, 0, 1, 2, 3);
    const Wide b = __builtin_shufflevector(ab, ab, 4, 5, 6, 7);
    if (j < n)
        a += LoadWide(h + j) * LoadWide(v + j);
    return a + b;
}

// The sum of n products, n a multiple of 4.
[[gnu::always_inline]] inline double PaddedDot(const double *h, const double *v, int64_t n) {
    const Wide a = PaddedDotLanes(h, v, n);
    return (a[0] + a[1]) + (a[2] + a[3]);
}

// Upsampling: count values of the line x from frame (an input frame) and phase index k on; returns the
// next phase index (below t.period when the grouped table is there, below t.cycle otherwise) and leaves
// frame at the next one.
QUORVANE_WIDE_CLONES
int64_t PolyphaseUp(const PaddedPhases &t, const double *x, int64_t &frame, int64_t k, double *out,
                    int64_t count) {
    int64_t q = frame;
    const double *table = t.phase.data();
    const int64_t *order = t.order, *step = t.step;
    const int64_t taps = t.taps, cycle = t.cycle;
    int64_t i = 0;
    if (t.period == 0) {
        for (; i < count; ++i) {
            out[i] = PaddedDot(table + order[k] * taps, x + q, taps);
            q += step[k];
            if (++k == cycle)
                k = 0;
        }
        frame = q;
        return k;
    }
    constexpr int64_t G = PaddedPhases::kGroup;
    const int64_t period = t.period, width = t.groupWidth;
    auto single = [&] {
        const int64_t c = k % cycle;
        out[i++] = PaddedDot(table + order[c] * taps, x + q, taps);
        q += step[c];
        if (++k == period)
            k = 0;
    };
    while (i < count && k % G != 0)
        single();
    for (; count - i >= G; i += G) {
        // The eight sums in one vector, taps taken two at a time into separate sums.
        const double *c = t.grouped.data() + (k / G) * width * G;
        const double *v = x + q;
        Wide8 a{}, b{};
        int64_t j = 0;
        Wide8 ce, co;
        for (; j + 2 <= width; j += 2) {
            LoadWide8(ce, c + j * G);
            LoadWide8(co, c + (j + 1) * G);
            a += ce * v[j];
            b += co * v[j + 1];
        }
        if (j < width) {
            LoadWide8(ce, c + j * G);
            a += ce * v[j];
        }
        a += b;
        std::memcpy(out + i, &a, sizeof a);
        q += t.advance[k / G];
        k += G;
        if (k == period)
            k = 0;
    }
    while (i < count)
        single();
    frame = q;
    return k;
}

// Stretches of the upsampling stage's output taken kSegments at a time, each a whole number of periods
// long, so that they meet the grouped table's rows at the same place: each row of coefficients is
// loaded once for all of them, where a stretch at a time would fetch the table (larger than the
// first-level cache) again for every one.
constexpr int64_t kSegments = 4;

// The grouped sums of one row of the grouped table (c) for kSegments stretches, stretch s reading the
// line from v + s stride; the same products added in the same order as PolyphaseUp's grouped sums.
[[gnu::always_inline]] inline void SegmentSums(const double *c, const double *v, int64_t stride,
                                               int64_t width, Wide8 (&sums)[kSegments]) {
    constexpr int64_t G = PaddedPhases::kGroup;
    static_assert(kSegments == 4);
    const double *v0 = v, *v1 = v0 + stride, *v2 = v1 + stride, *v3 = v2 + stride;
    Wide8 a0{}, a1{}, a2{}, a3{}, b0{}, b1{}, b2{}, b3{};
    int64_t j = 0;
    for (; j + 2 <= width; j += 2) {
        const Wide8 ce = LoadWide8(c + j * G), co = LoadWide8(c + (j + 1) * G);
        a0 += ce * v0[j];
        a1 += ce * v1[j];
        a2 += ce * v2[j];
        a3 += ce * v3[j];
        b0 += co * v0[j + 1];
        b1 += co * v1[j + 1];
        b2 += co * v2[j + 1];
        b3 += co * v3[j + 1];
    }
    if (j < width) {
        const Wide8 ce = LoadWide8(c + j * G);
        a0 += ce * v0[j];
        a1 += ce * v1[j];
        a2 += ce * v2[j];
        a3 += ce * v3[j];
    }
    sums[0] = a0 + b0;
    sums[1] = a1 + b1;
    sums[2] = a2 + b2;
    sums[3] = a3 + b3;
}

// Values 3i, 3i + 1, 3i + 2 of the 24 values u, v, w to a[i], b[i], c[i] by shuffles.
[[gnu::always_inline]] inline void DealThreeVectors(const Wide8 &u, const Wide8 &v, const Wide8 &w, double *a,
                                                    double *b, double *c) {
    const Wide8 a1 = __builtin_shufflevector(u, v, 0, 3, 6, 9, 12, 15, 0, 0);
    const Wide8 b1 = __builtin_shufflevector(u, v, 1, 4, 7, 10, 13, 0, 0, 0);
    const Wide8 c1 = __builtin_shufflevector(u, v, 2, 5, 8, 11, 14, 0, 0, 0);
    const Wide8 ra = __builtin_shufflevector(a1, w, 0, 1, 2, 3, 4, 5, 10, 13);
    const Wide8 rb = __builtin_shufflevector(b1, w, 0, 1, 2, 3, 4, 8, 11, 14);
    const Wide8 rc = __builtin_shufflevector(c1, w, 0, 1, 2, 3, 4, 9, 12, 15);
    std::memcpy(a, &ra, sizeof ra);
    std::memcpy(b, &rb, sizeof rb);
    std::memcpy(c, &rc, sizeof rc);
}

// count values (a multiple of the group times osf, osf 1, 2 or 3) of each of kSegments stretches, from phase
// index k (a multiple of the group, below t.period) on, dealt straight to osf streams: stretch s starts at
// input frame frame + s stride, and its value osf i + p goes to to[p][s toStride + i]. Each sum adds
// the same products in the same order as PolyphaseUp's grouped sums; the stores into the streams,
// which miss the caches, go on while the next sums are worked out. Returns the next phase index and
// leaves frame at stretch 0's next frame.
QUORVANE_WIDE_CLONES
int64_t PolyphaseUpSegments(const PaddedPhases &t, const double *x, int64_t &frame, int64_t k, int64_t count,
                            int64_t stride, int64_t osf, double *const *to, int64_t toStride) {
    constexpr int64_t G = PaddedPhases::kGroup;
    const int64_t period = t.period, width = t.groupWidth;
    const double *grouped = t.grouped.data();
    const int64_t *advance = t.advance.data();
    int64_t q = frame;
    // The sums of the next group of eight, moving on by it. (A macro, not a lambda: a lambda would be
    // built for the plainest processor whatever clone it sits in.)
#define QUORVANE_GROUP(sums)                                                                                 \
    do {                                                                                                     \
        SegmentSums(grouped + (k / G) * width * G, x + q, stride, width, sums);                              \
        q += advance[k / G];                                                                                 \
        k += G;                                                                                              \
        if (k == period)                                                                                     \
            k = 0;                                                                                           \
    } while (false)
    if (osf == 3) {
        for (int64_t i = 0; i < count; i += 3 * G) {
            Wide8 u[kSegments], v[kSegments], w[kSegments];
            QUORVANE_GROUP(u);
            QUORVANE_GROUP(v);
            QUORVANE_GROUP(w);
            const int64_t at = i / 3;
            for (int64_t s = 0; s < kSegments; ++s)
                DealThreeVectors(u[s], v[s], w[s], to[0] + s * toStride + at, to[1] + s * toStride + at,
                                 to[2] + s * toStride + at);
        }
    } else if (osf == 1) {
        for (int64_t i = 0; i < count; i += G) {
            Wide8 u[kSegments];
            QUORVANE_GROUP(u);
            for (int64_t s = 0; s < kSegments; ++s)
                std::memcpy(to[0] + s * toStride + i, &u[s], sizeof u[s]);
        }
    } else {
        for (int64_t i = 0; i < count; i += G) {
            Wide8 u[kSegments];
            QUORVANE_GROUP(u);
            const int64_t at = i / 2;
            for (int64_t s = 0; s < kSegments; ++s) {
                const Wide a = __builtin_shufflevector(u[s], u[s], 0, 2, 4, 6);
                const Wide b = __builtin_shufflevector(u[s], u[s], 1, 3, 5, 7);
                std::memcpy(to[0] + s * toStride + at, &a, sizeof a);
                std::memcpy(to[1] + s * toStride + at, &b, sizeof b);
            }
        }
    }
#undef QUORVANE_GROUP
    frame = q;
    return k;
}

// Values 3i, 3i + 1, 3i + 2 of x to a[i], b[i], c[i] for i < count, eight of each at a time by shuffles.
QUORVANE_WIDE_CLONES
void DealThree(const double *x, int64_t count, double *a, double *b, double *c) {
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Wide8 u, v, w;
        LoadWide8(u, x + 3 * i);
        LoadWide8(v, x + 3 * i + 8);
        LoadWide8(w, x + 3 * i + 16);
        const Wide8 a1 = __builtin_shufflevector(u, v, 0, 3, 6, 9, 12, 15, 0, 0);
        const Wide8 b1 = __builtin_shufflevector(u, v, 1, 4, 7, 10, 13, 0, 0, 0);
        const Wide8 c1 = __builtin_shufflevector(u, v, 2, 5, 8, 11, 14, 0, 0, 0);
        const Wide8 ra = __builtin_shufflevector(a1, w, 0, 1, 2, 3, 4, 5, 10, 13);
        const Wide8 rb = __builtin_shufflevector(b1, w, 0, 1, 2, 3, 4, 8, 11, 14);
        const Wide8 rc = __builtin_shufflevector(c1, w, 0, 1, 2, 3, 4, 9, 12, 15);
        std::memcpy(a + i, &ra, sizeof ra);
        std::memcpy(b + i, &rb, sizeof rb);
        std::memcpy(c + i, &rc, sizeof rc);
    }
    for (; i < count; ++i) {
        a[i] = x[3 * i];
        b[i] = x[3 * i + 1];
        c[i] = x[3 * i + 2];
    }
}

// Values 2i, 2i + 1 of x to a[i], b[i] for i < count.
QUORVANE_WIDE_CLONES
void DealTwo(const double *x, int64_t count, double *a, double *b) {
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Wide8 u, v;
        LoadWide8(u, x + 2 * i);
        LoadWide8(v, x + 2 * i + 8);
        const Wide8 ra = __builtin_shufflevector(u, v, 0, 2, 4, 6, 8, 10, 12, 14);
        const Wide8 rb = __builtin_shufflevector(u, v, 1, 3, 5, 7, 9, 11, 13, 15);
        std::memcpy(a + i, &ra, sizeof ra);
        std::memcpy(b + i, &rb, sizeof rb);
    }
    for (; i < count; ++i) {
        a[i] = x[2 * i];
        b[i] = x[2 * i + 1];
    }
}

// Upsampling: count output values of one channel into out, stride values apart: each filtered value
// plus, below held, the value the last block carried over, and 0.0 plus it beyond (so that a negative
// zero comes out as the zero it always did).
void PutUp(const double *filtered, const double *carried, int64_t held, int64_t from, int64_t to, double *out,
           int64_t stride) {
    const int64_t mid = std::clamp<int64_t>(held, from, to);
    for (int64_t j = from; j < mid; ++j)
        out[j * stride] = carried[j] + filtered[j];
    for (int64_t j = mid; j < to; ++j)
        out[j * stride] = 0.0 + filtered[j];
}

// Downsampling with osf 2 or 3: the polyphase sums read the FFT stage's phases where they are. Line
// value X (counted from the first of the history the first sums read) is, with X' = X + bias, phase
// X' mod osf's value X' div osf counted from front values before its first, where the history the
// last block left sits. A sum of taps h[i] at X splits into osf sums, one per sub-row i0 (taps i0,
// i0 + osf, ...), each over consecutive values of phase (X' + i0) mod osf from (X' + i0) div osf on.
// The rows are laid out so, osf sub-rows a phase, each padded with zero taps to sub values (a multiple
// of 8): the zero taps only read the values that follow, which are finite.
struct DownLine {
    // wrapped[k] = the history's start in phase k mod osf, plus k div osf (k < 2 osf - 1): sub-row i0
    // of the sum at X' reads from wrapped[X' mod osf + i0] + X' div osf on.
    const double *wrapped[5];
    int64_t bias;
};

// Where sub-row i0 of the sum at line value x reads from.
template <int Osf>
[[gnu::always_inline]] inline const double *SubRowStart(const DownLine &l, int64_t x, int i0) {
    const int64_t u = x + l.bias;
    return l.wrapped[u % Osf + i0] + u / Osf;
}

// The lanes of a vector of eight sums added into four.
[[gnu::always_inline]] inline Wide Halves(const Wide8 &a) {
    return __builtin_shufflevector(a, a, 0, 1, 2, 3) + __builtin_shufflevector(a, a, 4, 5, 6, 7);
}

// The four sums (a[0] + a[1]) + (a[2] + a[3]) of a0 .. a3 at once, each added in that order.
[[gnu::always_inline]] inline Wide HorizontalSums(const Wide &a0, const Wide &a1, const Wide &a2,
                                                  const Wide &a3) {
    const Wide s01 =
        __builtin_shufflevector(a0, a1, 0, 4, 2, 6) + __builtin_shufflevector(a0, a1, 1, 5, 3, 7);
    const Wide s23 =
        __builtin_shufflevector(a2, a3, 0, 4, 2, 6) + __builtin_shufflevector(a2, a3, 1, 5, 3, 7);
    return __builtin_shufflevector(s01, s23, 0, 1, 4, 5) + __builtin_shufflevector(s01, s23, 2, 3, 6, 7);
}

// The 4 osf sums of one row at line values x + (g + osf n) advance (g < osf, n < 4), in r[g][n]: the sums
// of one g lie whole osf advances apart, so their sub-rows read the same phases, advance values apart.
// Sub-row i0 of the sums of g starts at d[g osf + i0] + shift + n advance. All share the loads of the row.
template <int Osf, int Sub>
[[gnu::always_inline]] inline void RowSums(const double *row, int64_t sub, const double *const *d,
                                           int64_t shift, int64_t advance, Wide (&r)[Osf]) {
    if constexpr (Sub != 0)
        sub = Sub;
    Wide8 a[Osf][4] = {};
#pragma GCC unroll 3
    for (int i0 = 0; i0 < Osf; ++i0) {
        const double *h = row + i0 * sub;
#pragma GCC unroll 4
        for (int64_t v = 0; v < sub; v += 8) {
            const Wide8 hv = LoadWide8(h + v);
#pragma GCC unroll 3
            for (int g = 0; g < Osf; ++g) {
                const double *e = d[g * Osf + i0] + shift + v;
#pragma GCC unroll 4
                for (int n = 0; n < 4; ++n)
                    a[g][n] += hv * LoadWide8(e + n * advance);
            }
        }
    }
#pragma GCC unroll 3
    for (int g = 0; g < Osf; ++g)
        r[g] = HorizontalSums(Halves(a[g][0]), Halves(a[g][1]), Halves(a[g][2]), Halves(a[g][3]));
}

// Four sums, of rows[n] at line value x[n].
template <int Osf, int Sub>
[[gnu::always_inline]] inline Wide FourSums(const double *const (&rows)[4], int64_t sub, const DownLine &l,
                                            const int64_t (&x)[4]) {
    if constexpr (Sub != 0)
        sub = Sub;
    Wide8 a[4] = {};
#pragma GCC unroll 3
    for (int i0 = 0; i0 < Osf; ++i0) {
        const double *d[4];
#pragma GCC unroll 4
        for (int n = 0; n < 4; ++n)
            d[n] = SubRowStart<Osf>(l, x[n], i0);
#pragma GCC unroll 4
        for (int64_t v = 0; v < sub; v += 8)
#pragma GCC unroll 4
            for (int n = 0; n < 4; ++n)
                a[n] += LoadWide8(rows[n] + i0 * sub + v) * LoadWide8(d[n] + v);
    }
    return HorizontalSums(Halves(a[0]), Halves(a[1]), Halves(a[2]), Halves(a[3]));
}

// Values of the line from position p on while p < limit, every stride-th of out, from phase index k on
// (both left at the next), as PolyphaseDown below returns them with their number; rows hold t's
// phases as above. The sums of one phase index in 4 osf whole cycles go together while that many fit,
// then four neighbouring ones, then single ones.
template <int Osf, int Sub>
[[gnu::always_inline]] inline int64_t
PolyphaseDownSums(const PaddedPhases &t, const double *rows, int64_t sub, const DownLine &l, int64_t &p,
                  int64_t limit, int64_t &k, double *out, int64_t stride) {
    if constexpr (Sub != 0)
        sub = Sub;
    const int64_t cycle = t.cycle, rowLength = Osf * sub;
    const int64_t *order = t.order, *step = t.step;
    auto next = [cycle](int64_t ph) { return ph + 1 == cycle ? 0 : ph + 1; };
    int64_t j = 0, phase = k, at = p;
    // A cycle's advance, and the position of its last sum after its first from phase index k on.
    int64_t advance = 0, last = 0;
    for (int64_t i = 0, ph = phase; i < cycle; ++i, ph = next(ph)) {
        last = advance;
        advance += step[ph];
    }
    // Groups of 4 osf whole cycles, the sums of one phase index together. A group advances 4 advance
    // values in every phase, so its sums read where the first group's did, shifted by that: per phase
    // index i of the cycle, its row and where the sub-rows of its sums in the first osf cycles start,
    // made once.
    constexpr int64_t kCycles = 4 * Osf;
    const int64_t lastOfGroup = (kCycles - 1) * advance + last;
    std::vector<const double *> starts;
    if (at + lastOfGroup < limit) {
        starts.resize(static_cast<size_t>(cycle * (Osf * Osf + 1)));
        const double **s = starts.data();
        for (int64_t i = 0, ph = phase, q = at; i < cycle; ++i, q += step[ph], ph = next(ph)) {
            *s++ = rows + order[ph] * rowLength;
            for (int g = 0; g < Osf; ++g)
                for (int i0 = 0; i0 < Osf; ++i0)
                    *s++ = SubRowStart<Osf>(l, q + g * advance, i0);
        }
    }
    for (int64_t shift = 0; at + lastOfGroup < limit; shift += 4 * advance) {
        double *o = out + j * stride;
        const double *const *s = starts.data();
        for (int64_t i = 0; i < cycle; ++i, s += Osf * Osf + 1, o += stride) {
            Wide r[Osf];
            RowSums<Osf, Sub>(s[0], sub, s + 1, shift, advance, r);
#pragma GCC unroll 3
            for (int g = 0; g < Osf; ++g)
#pragma GCC unroll 4
                for (int n = 0; n < 4; ++n)
                    o[(g + Osf * n) * cycle * stride] = r[g][n];
        }
        j += kCycles * cycle;
        at += kCycles * advance;
    }
    for (;;) {
        const double *h[4];
        int64_t x[4], ph = phase, q = at;
        for (int n = 0; n < 4; ++n) {
            h[n] = rows + order[ph] * rowLength;
            x[n] = q;
            q += step[ph];
            ph = next(ph);
        }
        if (x[3] >= limit)
            break;
        const Wide r = FourSums<Osf, Sub>(h, sub, l, x);
        double *o = out + j * stride;
        o[0] = r[0];
        o[stride] = r[1];
        o[2 * stride] = r[2];
        o[3 * stride] = r[3];
        j += 4;
        at = q;
        phase = ph;
    }
    while (at < limit) {
        const double *h = rows + order[phase] * rowLength;
        Wide8 a{};
        for (int i0 = 0; i0 < Osf; ++i0) {
            const double *d = SubRowStart<Osf>(l, at, i0);
            for (int64_t v = 0; v < sub; v += 8)
                a += LoadWide8(h + i0 * sub + v) * LoadWide8(d + v);
        }
        const Wide s = Halves(a);
        out[j * stride] = (s[0] + s[1]) + (s[2] + s[3]);
        ++j;
        at += step[phase];
        phase = next(phase);
    }
    k = phase;
    p = at;
    return j;
}

// The downsampling sums above, for osf 2 or 3; the usual sub-rows of 16 (osf 3) and 32 (osf 2) values
// get loops of known length.
QUORVANE_WIDE_CLONES
int64_t PolyphaseDown(int64_t osf, const PaddedPhases &t, const double *rows, int64_t sub, const DownLine &l,
                      int64_t &p, int64_t limit, int64_t &k, double *out, int64_t stride) {
    if (osf == 3)
        return sub == 16 ? PolyphaseDownSums<3, 16>(t, rows, sub, l, p, limit, k, out, stride)
                         : PolyphaseDownSums<3, 0>(t, rows, sub, l, p, limit, k, out, stride);
    return sub == 32 ? PolyphaseDownSums<2, 32>(t, rows, sub, l, p, limit, k, out, stride)
                     : PolyphaseDownSums<2, 0>(t, rows, sub, l, p, limit, k, out, stride);
}

// Downsampling with osf 2 or 3: the values of history each phase keeps in front of its first (enough
// for the history of taps + 1 line values that the first sums read).
int64_t HistoryFront(const ResampleDesign &design) {
    return design.osf > 1 ? (design.phaseTaps + design.osf) / design.osf : 0;
}

// Downsampling with osf 2 or 3: the taps of each sub-row of the polyphase rows (see DownLine), whole
// vectors of eight.
int64_t SubRowTaps(const PaddedPhases &t, int64_t osf) {
    return ((t.taps + osf - 1) / osf + 7) / 8 * 8;
}

} // namespace

struct ResampleCore::Output {
    ResampleSink &sink;
    int channels;
    int64_t delay;
    int64_t written = 0;
    bool starting = true;

    // Writes a block's frames: drops the delay first, and when the source has ended stops at total
    // frames. Returns 1 when the conversion is complete, 0 to go on, -1 when the sink failed.
    int Emit(const double *frames, int64_t count, bool ending, int64_t total) {
        if (starting) {
            if (count < delay) {
                delay -= count;
                return 0;
            }
            frames += delay * channels;
            count -= delay;
            starting = false;
        }
        if (ending && written + count >= total) {
            int64_t last = total - written;
            if (last > 0 && !sink.Write(frames, last))
                return -1;
            written = total;
            return 1;
        }
        if (count > 0 && !sink.Write(frames, count))
            return -1;
        written += count;
        return 0;
    }
};

// The second of the two channel threads, handed each block's odd channels. It stays with the buffers
// from run to run and from core to core, parked between blocks and between runs, so that neither a
// block nor a conversion starts and ends a thread of its own.
struct ResampleCore::Helper {
    std::vector<Worker> &workers;
    int channels;
    const std::function<void(int channel, Worker &worker)> *job = nullptr;
    bool quit = false;
    std::binary_semaphore start{0}, done{0};
    std::thread thread;

    Helper(std::vector<Worker> &workers, int channels) : workers(workers), channels(channels) {
        thread = std::thread([this] {
            for (;;) {
                start.acquire();
                if (quit)
                    return;
                for (int c = 1; c < this->channels; c += 2)
                    (*job)(c, this->workers[1]);
                done.release();
            }
        });
    }
    ~Helper() {
        quit = true;
        start.release();
        thread.join();
    }
};

// What a core writes: each thread's buffers and the lines of a run. The last core of a pair hands them
// to the next one with the tables, so that a batch does not have the system find and clear their
// megabytes again for every file.
struct ResampleCore::Buffers {
    std::vector<Worker> workers;
    LargeVector line, input, tail, out;
    // Downsampling with osf 2 or 3 from a source of 16-bit samples: the block as they are.
    std::vector<int16_t, resample::LargeAllocator<int16_t>> input16;
    // The same from a source of 32-bit integers.
    std::vector<int32_t, resample::LargeAllocator<int32_t>> input32;
    // Made by the first run on two threads; it works on workers[1], so it ends before they do.
    std::unique_ptr<Helper> helper;
};

// What a core reads and never writes: built once per pair of rates and shared by every core of that
// pair, so that a batch or a second conversion does not compute the filters again.
struct ResampleCore::Tables {
    PolyphaseTables poly;
    PaddedPhases padded;
    int64_t span = 0, transform = 0;
    // osf 3: the long filter's phases f and g are each other's taps reversed and s is even about its
    // middle, so filters holds only f's coefficients and then s's real ones (ScrambledSumOfThree); g's
    // values are shifted by the reversal's offset, s's by its middle (shift, by phase).
    bool mirrored = false;
    int f = 0, g = 0, s = 0;
    int64_t shift[3] = {};
    LargeVector filters;
    LargeVector fftTable;
    // A work area that knows that fftTable is built, copied by every thread.
    std::vector<int> work;
    // The buffers of the last core that ended, for the next.
    mutable std::mutex spareMutex;
    mutable std::unique_ptr<Buffers> spare;
};

std::shared_ptr<const ResampleCore::Tables> ResampleCore::SharedTables(const ResampleDesign &design) {
    // The last pair's tables stay for the next core: a few megabytes, which a batch or a repeated
    // conversion at the same rates would otherwise build every time.
    static std::mutex mutex;
    static std::shared_ptr<const Tables> last;
    static int64_t lastS = 0, lastD = 0;
    std::lock_guard lock(mutex);
    if (last && lastS == design.s && lastD == design.d)
        return last;
    last.reset();
    last = BuildTables(design);
    lastS = design.s;
    lastD = design.d;
    return last;
}

ResampleCore::ResampleCore(const ResampleDesign &design, int channels)
    : design_(design), channels_(std::max(channels, 1)), tables_(SharedTables(design)) {
    padded_ = &tables_->padded;
    span_ = tables_->span;
    transform_ = tables_->transform;
    filters_ = tables_->filters.data();
    mirrored_ = tables_->mirrored;
    // Upsampling, a shifted phase's stream may run one value past its transform's end (moved to its
    // start once dealt). Downsampling, a phase's values start phaseLength - 1 - shift values into its
    // transform (the wrapped values before them are dropped) and the history the polyphase sums read
    // first is written in front of them; room is left before the transform where the phase shifted
    // most has fewer wrapped values than that.
    int64_t most = 0;
    for (int64_t shift : tables_->shift)
        most = std::max(most, shift);
    const int64_t phaseLength = (design_.fftTaps + design_.osf - 1) / design_.osf;
    sumFront_ = design_.upsampling
                    ? 0
                    : (std::max<int64_t>(HistoryFront(design_) - (phaseLength - 1 - most), 0) + 7) / 8 * 8;
    streamStride_ = transform_ + (mirrored_ ? 8 : 0);
    sumStride_ = transform_ + sumFront_;
    // The transforms take the table writable because they would build it for a larger size; the work
    // areas copied below record that it holds this size, so they only ever read it.
    fftTable_ = const_cast<double *>(tables_->fftTable.data());
    const size_t threads = channels_ >= 2 ? 2 : 1;
    {
        std::lock_guard lock(tables_->spareMutex);
        buffers_ = std::move(tables_->spare);
    }
    if (buffers_ && buffers_->workers.size() == threads)
        return;
    // One work area and set of buffers per thread; the work areas start as copies of the one that
    // built the tables, so they know that the tables are there. Every buffer is written before it is
    // read, so buffers handed on need no clearing.
    buffers_ = std::make_unique<Buffers>();
    buffers_->workers.resize(threads);
    // Upsampling in phases filters the span's values where they are and downsampling in phases writes
    // into the line; with osf 1 the block holds what the filter adds beyond the span too.
    const int64_t block = design_.osf == 1 ? 2 * span_ : 0;
    for (Worker &w : buffers_->workers) {
        w.work = tables_->work;
        w.block.assign(static_cast<size_t>(block), 0.0);
        if (design_.osf > 1 && design_.upsampling) {
            w.stream.assign(static_cast<size_t>(design_.osf * streamStride_), 0.0);
            w.chunk.assign(static_cast<size_t>(kUpChunk), 0.0);
        } else if (design_.osf > 1) {
            // After the last phase, zeros (never written) for the polyphase rows' zero taps, which read
            // a little past a phase's last value.
            w.stream.assign(static_cast<size_t>(transform_), 0.0);
            w.sum.assign(
                static_cast<size_t>(design_.osf * sumStride_ + SubRowTaps(*padded_, design_.osf) + 8), 0.0);
        }
    }
}

ResampleCore::~ResampleCore() {
    std::lock_guard lock(tables_->spareMutex);
    if (!tables_->spare)
        tables_->spare = std::move(buffers_);
}

namespace {

// The taps of a Kaiser-windowed low-pass of n taps (n odd) at cut-off f and rate fs, times gain, as
// put(k, tap) for k = 0 .. n - 1. Window and sinc are even, so each value is computed once for both
// sides (the same value either way: sin(-x) / -x is sin(x) / x to the bit), and I0(beta) once for all.
template <typename Put> void KaiserLowPassTaps(int64_t n, double f, double fs, double gain, Put put) {
    const double beta = KaiserAlpha(kAttenuation), i0Beta = BesselI0(beta);
    const int64_t centre = n / 2;
    for (int64_t k = centre; k < n; ++k) {
        const double i = static_cast<double>(k - centre);
        const double h =
            KaiserWindowOver(i, static_cast<double>(n), beta, i0Beta) * LowPassTap(i, f, fs) * gain;
        put(k, h);
        if (k != centre)
            put(2 * centre - k, h);
    }
}

} // namespace

PolyphaseTables BuildPolyphaseTables(const ResampleDesign &r) {
    PolyphaseTables t;
    std::vector<double> &phase = t.phase;
    std::vector<int64_t> &order = t.order, &step = t.step;
    phase.assign(static_cast<size_t>(r.phases * r.phaseTaps), 0.0);
    if (r.upsampling) {
        KaiserLowPassTaps(
            r.polyTaps, r.polyCutoff, static_cast<double>(r.fs1), static_cast<double>(r.fs1 / r.s),
            [&](int64_t k, double h) { phase[(k % r.phases) * r.phaseTaps + k / r.phases] = h; });
        const int64_t cycle = r.phases * r.osf;
        const int64_t ratio = r.fs1 / r.fs2;
        order.resize(cycle);
        step.resize(cycle);
        for (int64_t j = 0; j < cycle; ++j) {
            int64_t rest = (j * ratio) % r.phases;
            order[j] = rest == 0 ? 0 : r.phases - rest;
            step[j] = order[j] < ratio ? 1 : 0;
        }
        return t;
    }
    if (r.osf == 1) {
        phase[0] = 1.0;
        order.assign(1, 0);
        step.assign(1, r.s / r.d);
        return t;
    }
    KaiserLowPassTaps(r.polyTaps, r.polyCutoff, static_cast<double>(r.fs2),
                      static_cast<double>(r.fs2 / r.fs1),
                      [&](int64_t k, double h) { phase[(k % r.phases) * r.phaseTaps + k / r.phases] = h; });
    const int64_t q = r.fs2 / r.d;
    order.resize(r.phases);
    step.resize(r.phases);
    for (int64_t j = 0; j < r.phases; ++j) {
        int64_t rest = (q * j) % r.phases;
        order[j] = rest == 0 ? 0 : r.phases - rest;
    }
    for (int64_t j = 0; j < r.phases; ++j) {
        step[j] = (q - order[j]) / r.phases + 1;
        if (order[(j + 1) % r.phases] == 0)
            step[j] -= 1;
    }
    return t;
}

namespace {

// Fills the grouped table of upsampling phases (phaseTaps coefficients each, phase-major).
void GroupPhases(PaddedPhases &t, const double *phase, int64_t phaseTaps) {
    constexpr int64_t G = PaddedPhases::kGroup;
    const int64_t period = t.cycle / Gcd(t.cycle, G) * G, groups = period / G;
    std::vector<int64_t> offsets(static_cast<size_t>(period));
    t.advance.assign(static_cast<size_t>(groups), 0);
    int64_t widest = 0;
    for (int64_t g = 0; g < groups; ++g) {
        int64_t d = 0;
        for (int64_t l = 0; l < G; ++l) {
            offsets[g * G + l] = d;
            d += t.step[(g * G + l) % t.cycle];
        }
        t.advance[g] = d;
        widest = std::max(widest, offsets[g * G + G - 1]);
    }
    const int64_t width = phaseTaps + widest;
    // Beyond some megabytes the table would cost more in cache misses than it saves.
    if (groups * width * G > (int64_t(1) << 20)) {
        t.advance.clear();
        return;
    }
    t.grouped.assign(static_cast<size_t>(groups * width * G), 0.0);
    for (int64_t g = 0; g < groups; ++g)
        for (int64_t l = 0; l < G; ++l) {
            const double *h = phase + t.order[(g * G + l) % t.cycle] * phaseTaps;
            const int64_t d = offsets[g * G + l];
            for (int64_t j = 0; j < phaseTaps; ++j)
                t.grouped[static_cast<size_t>((g * width + j + d) * G + l)] = h[j];
        }
    t.groupWidth = width;
    t.period = period;
}

} // namespace

std::shared_ptr<const ResampleCore::Tables> ResampleCore::BuildTables(const ResampleDesign &r) {
    auto tables = std::make_shared<Tables>();
    tables->poly = BuildPolyphaseTables(r);
    {
        PaddedPhases &t = tables->padded;
        t.taps = (r.phaseTaps + 3) / 4 * 4;
        t.cycle = r.upsampling ? r.phases * r.osf : r.phases;
        t.phase.assign(static_cast<size_t>(r.phases * t.taps), 0.0);
        for (int64_t ph = 0; ph < r.phases; ++ph)
            std::copy_n(tables->poly.phase.begin() + ph * r.phaseTaps, r.phaseTaps,
                        t.phase.begin() + ph * t.taps);
        t.order = tables->poly.order.data();
        t.step = tables->poly.step.data();
        if (r.upsampling)
            GroupPhases(t, tables->poly.phase.data(), r.phaseTaps);
    }
    const int64_t osf = r.osf, n = r.fftSize;
    // With osf 2 or 3 the stage filters a signal of which only every osf-th value counts: upsampling
    // keeps every osf-th output, downsampling feeds in every osf-th input (the rest are zeros). Split
    // into its osf phases, the long filter becomes osf filters at the lower rate, each convolved by
    // transforms of half the size; and since a phase is osf times shorter, a block carries osf times as
    // many new values. The sums are the same; the transforms per value fall to about half.
    // A transform of four phases' lengths or more (the whole FFT size, up to 131072 values) carries
    // three of them in new values per block where one of half that size carries only one: about a
    // sixth fewer operations a value, and half the blocks. Longer filters keep the half size, so
    // that the buffers of the highest rates stay some megabytes.
    const int64_t transform = osf == 1 ? n : std::min(n, std::max<int64_t>(n / 2, 131072));
    const int64_t phaseLength = (r.fftTaps + osf - 1) / osf;
    tables->transform = transform;
    tables->span = osf == 1 ? n / 2 : osf * (transform - phaseLength + 1);
    const int m = static_cast<int>(transform);
    // Upsampling filters at fs2, downsampling at fs1 (where the zero-stuffed input needs the gain osf);
    // 2/m makes the unscaled inverse transform come out right.
    const double fs = static_cast<double>(r.upsampling ? r.fs2 : r.fs1);
    const double gain = (r.upsampling ? 1.0 : static_cast<double>(osf)) * 2.0 / m;
    // The phases' spectra, packed as RealDft leaves them, transform values each.
    LargeVector spectra(static_cast<size_t>(osf * transform), 0.0);
    tables->work.assign(FftWorkAreaSize(m), 0);
    tables->fftTable.assign(FftTableSize(m), 0.0);
    // The taps are even about the middle of L (odd): tap 3i + p is tap L - 1 - 3i - p = 3i' + p'. With
    // osf 3, L - 1 is 0 or 2 modulo 3, so one phase s is its own reverse (p' = p, about an even
    // number of taps) and the other two, f and g, are each other's.
    const int64_t last = r.fftTaps - 1;
    if (osf == 3) {
        const int s = static_cast<int>(2 * last % 3), f = (s + 1) % 3, g = (s + 2) % 3;
        const int64_t reversal = (last - f - g) / 3, span = (last - 2 * s) / 3;
        if ((last - f - g) % 3 == 0 && (last - 2 * s) % 6 == 0 && span / 2 < transform) {
            tables->mirrored = true;
            tables->f = f;
            tables->g = g;
            tables->s = s;
            tables->shift[g] = reversal;
            tables->shift[s] = span / 2;
        }
    }
    if (tables->mirrored) {
        // f's taps where they are, s's moved back by its middle (round the transform), so that its
        // spectrum is real; g's are not needed.
        const int f = tables->f, s = tables->s;
        const int64_t middle = tables->shift[s];
        KaiserLowPassTaps(r.fftTaps, r.fftCutoff, fs, gain, [&](int64_t k, double h) {
            const int p = static_cast<int>(k % 3);
            if (p == f)
                spectra[k / 3] = h;
            else if (p == s)
                spectra[transform + (k / 3 - middle + transform) % transform] = h;
        });
        tables->filters.assign(static_cast<size_t>(3 * transform), 0.0);
        RealDft(m, 1, spectra.data(), tables->work.data(), tables->fftTable.data());
        MakeScrambledFilter(m, spectra.data(), tables->filters.data());
        RealDft(m, 1, spectra.data() + transform, tables->work.data(), tables->fftTable.data());
        MakeScrambledRealFilter(m, spectra.data() + transform, tables->filters.data() + 2 * transform);
        return tables;
    }
    KaiserLowPassTaps(r.fftTaps, r.fftCutoff, fs, gain,
                      [&](int64_t k, double h) { spectra[(k % osf) * transform + k / osf] = h; });
    tables->filters.assign(static_cast<size_t>(2 * osf * transform), 0.0);
    for (int64_t p = 0; p < osf; ++p) {
        double *spectrum = spectra.data() + p * transform;
        RealDft(m, 1, spectrum, tables->work.data(), tables->fftTable.data());
        MakeScrambledFilter(m, spectrum, tables->filters.data() + 2 * p * transform);
    }
    return tables;
}

void ResampleCore::Convolve(double *block, int *work) {
    // The tables were built for this size in the constructor, so the transforms only read them and the
    // two channels' threads can share them. The spectrum stays in the transform's own (bit-reversed)
    // order: only its product with the filter is wanted.
    const int n = static_cast<int>(transform_);
    ScrambledDft(n, 1, block, work, fftTable_);
    ScrambledProduct(n, block, block, filters_, false);
    ScrambledDft(n, -1, block, work, fftTable_);
}

const double *ResampleCore::FilterUp(const double *line, int64_t frame, int64_t &k, int64_t offset,
                                     Worker &worker) {
    const int64_t osf = design_.osf, span = span_, m = transform_;
    constexpr int64_t G = PaddedPhases::kGroup;
    const PaddedPhases &t = *padded_;
    // Input frames a period of the grouped table advances.
    int64_t periodFrames = 0;
    for (int64_t a : t.advance)
        periodFrames += a;
    if (osf == 1) {
        // The values up to the first whole group one at a time, then kSegments stretches of whole
        // periods side by side (eight sums under way at a time, where one stretch keeps two and waits on
        // them), then the rest. Every value is summed exactly as in one call over the whole block.
        double *values = worker.block.data();
        int64_t i = 0;
        if (t.period != 0) {
            i = std::min((G - k % G) % G, span);
            if (i > 0)
                k = PolyphaseUp(t, line, frame, k, values, i);
            const int64_t length = (span - i) / (kSegments * t.period) * t.period;
            if (length > 0) {
                const int64_t stride = length / t.period * periodFrames;
                double *to[1] = {values + i};
                k = PolyphaseUpSegments(t, line, frame, k, length, stride, 1, to, length);
                frame += (kSegments - 1) * stride;
                i += kSegments * length;
            }
        }
        k = PolyphaseUp(t, line, frame, k, values + i, span - i);
        std::fill(values + span, values + 2 * span, 0.0);
        Convolve(values, worker.work.data());
        return values;
    }
    // Output j' sits at value offset + osf j'; phase p of the filter meets the values offset - p + osf r,
    // which go straight into stream p as r: the block at fs2 is never held whole, only a chunk of it
    // that stays in the first-level cache. Phases above offset start with a zero (their first value
    // would lie before the block).
    double *streams = worker.stream.data(), *chunk = worker.chunk.data();
    // Stream p's values go from data(p) on: its transform's start, or with the mirrored phases after
    // the phase's shift (what runs past the transform's end is moved to its start below). Shifts are 0
    // otherwise.
    const int64_t stride = streamStride_;
    const int64_t *shifts = tables_->shift;
    auto data = [&](int64_t p) { return streams + p * stride + shifts[p]; };
    for (int64_t p = offset + 1; p < osf; ++p)
        *data(p) = 0.0;
    // Value i is u = i + osf - offset = osf (r + 1) - p: with u's remainder mod and quotient r, phase 0
    // when mod is 0 (at r - 1), phase osf - mod otherwise (at r). So the values go round the phases in
    // the order of mod, each phase's in turn; next[t] is where the next value of remainder t goes.
    const int64_t mod0 = (osf - offset) % osf, r0 = (osf - offset) / osf;
    double *next[3] = {};
    next[0] = data(0) + r0 - (mod0 == 0 ? 1 : 0);
    for (int64_t t = 1; t < osf; ++t)
        next[t] = data(osf - t) + r0 + (t < mod0 ? 1 : 0);
    int64_t mod = mod0;
    // Hands n values on to the phases' streams from the pointers at (advancing them) and remainder md.
    auto distribute = [osf](const double *chunk, int64_t n, double **next, int64_t &mod) {
        int64_t j = 0;
        for (; j < n && mod != 0; ++j) {
            *next[mod]++ = chunk[j];
            if (++mod == osf)
                mod = 0;
        }
        const int64_t whole = (n - j) / osf;
        if (osf == 3)
            DealThree(chunk + j, whole, next[0], next[1], next[2]);
        else
            DealTwo(chunk + j, whole, next[0], next[1]);
        for (int64_t p = 0; p < osf; ++p)
            next[p] += whole;
        j += whole * osf;
        for (; j < n; ++j) {
            *next[mod]++ = chunk[j];
            if (++mod == osf)
                mod = 0;
        }
    };
    int64_t i = 0;
    if (t.period != 0) {
        // The values up to the first whole group one at a time, then kSegments stretches of whole
        // periods side by side; what is left goes on below. Every value is summed exactly as in one
        // call over the whole block.
        const int64_t head = std::min((G - k % G) % G, span);
        if (head > 0) {
            k = PolyphaseUp(t, line, frame, k, chunk, head);
            distribute(chunk, head, next, mod);
            i = head;
        }
        const int64_t length = (span - i) / (kSegments * t.period) * t.period;
        if (length > 0) {
            const int64_t stride = length / t.period * periodFrames;
            // Value i of a stretch has remainder mod + i (mod osf), so goes to the stream next[] points at
            // for that remainder; stretch s's values go where the ones s length values before them went.
            double *to[3] = {};
            for (int64_t p = 0; p < osf; ++p)
                to[p] = next[(mod + p) % osf];
            k = PolyphaseUpSegments(t, line, frame, k, length, stride, osf, to, length / osf);
            for (int64_t p = 0; p < osf; ++p)
                next[p] += kSegments * (length / osf);
            frame += (kSegments - 1) * stride;
            i += kSegments * length;
        }
    }
    while (i < span) {
        // Chunks end where the grouped sums' cycle of eight does, so that each value is summed exactly as
        // in one call over the whole block.
        const int64_t align = t.period == 0 ? 0 : (G - k % G) % G;
        const int64_t n = std::min(static_cast<int64_t>(worker.chunk.size()) - G + align, span - i);
        k = PolyphaseUp(t, line, frame, k, chunk, n);
        distribute(chunk, n, next, mod);
        i += n;
    }
    const int mi = static_cast<int>(m);
    for (int64_t p = 0; p < osf; ++p) {
        double *v = streams + p * stride;
        const int64_t shift = shifts[p], end = shift + (span - 1 - offset + p) / osf + 1;
        if (end > m) {
            std::copy(v + m, v + end, v);
            std::fill(v + (end - m), v + shift, 0.0);
        } else {
            std::fill(v, v + shift, 0.0);
            std::fill(v + end, v + m, 0.0);
        }
        ScrambledDft(mi, 1, v, worker.work.data(), fftTable_);
        // Phase 0's product goes in place, the others' add to it.
        if (!mirrored_)
            ScrambledProduct(mi, streams, v, filters_ + 2 * p * m, p != 0);
    }
    if (mirrored_) {
        const Tables &tb = *tables_;
        ScrambledSumOfThree(mi, streams, streams + tb.f * stride, streams + tb.g * stride,
                            streams + tb.s * stride, filters_, filters_ + 2 * m);
    }
    ScrambledDft(mi, -1, streams, worker.work.data(), fftTable_);
    return streams;
}

void ResampleCore::FilterDown(const double *input, int64_t want, int stride, int64_t rp, Worker &worker) {
    const int64_t span = span_;
    double *z = worker.block.data();
    // Every value is written once: zeros around the samples.
    std::fill(z, z + rp, 0.0);
    for (int64_t k = 0; k < want; ++k)
        z[rp + k] = input[k * stride];
    std::fill(z + rp + want, z + 2 * span, 0.0);
    Convolve(z, worker.work.data());
}

void ResampleCore::FilterDownPhases(const double *input, const int16_t *input16, const int32_t *input32,
                                    double scale, int stride, Worker &worker) {
    const int64_t osf = design_.osf, m = transform_;
    const int mi = static_cast<int>(m);
    double *x = worker.stream.data(), *w = worker.sum.data();
    // The channel's samples transformed: the transform's first stage reads them from the input itself
    // (and converts integers).
    const int count = mi;
    if (input16)
        ScrambledForwardFrom16(mi, x, input16, scale, stride, count, worker.work.data(), fftTable_);
    else if (input32)
        ScrambledForwardFrom32(mi, x, input32, scale, stride, count, worker.work.data(), fftTable_);
    else
        ScrambledForwardFrom(mi, x, input, stride, count, worker.work.data(), fftTable_);
    // Each phase's transform sits after room for the history (see the constructor).
    const Tables &tb = *tables_;
    double *base[3] = {};
    for (int64_t p = 0; p < osf; ++p)
        base[p] = w + p * sumStride_ + sumFront_;
    if (mirrored_)
        ScrambledProductsOfThree(mi, base[tb.f], base[tb.g], base[tb.s], x, filters_, filters_ + 2 * m);
    // The circular convolution's values from phaseLength - 1 on are the stream's own (those before take
    // in the end of the transform's input, wrapped round). A mirrored phase's transform holds them
    // moved back by its shift (at most phaseLength - 1), so they start phaseLength - 1 - shift in.
    const int64_t phaseLength = (design_.fftTaps + osf - 1) / osf;
    for (int64_t p = 0; p < osf; ++p) {
        if (!mirrored_)
            ScrambledProduct(mi, base[p], x, filters_ + 2 * p * m, false);
        ScrambledDft(mi, -1, base[p], worker.work.data(), fftTable_);
        worker.phase[p] = base[p] + (phaseLength - 1 - tb.shift[p]);
    }
}

void ResampleCore::ForEachChannel(const std::function<void(int channel, Worker &worker)> &work) {
    // Stereo (and more) runs on two threads, the odd channels on the second: each channel's filters and
    // buffers are its own, and the block is written only after both are done, so the output is the
    // same as with one thread.
    std::vector<Worker> &workers = buffers_->workers;
    if (!helper_) {
        for (int c = 0; c < channels_; ++c)
            work(c, workers[0]);
        return;
    }
    helper_->job = &work;
    helper_->start.release();
    for (int c = 0; c < channels_; c += 2)
        work(c, workers[0]);
    helper_->done.acquire();
}

ResampleCore::Result ResampleCore::Run(ResampleSource &source, ResampleSink &sink, int64_t frames,
                                       const StopCheck &stop) {
    Output output{sink, channels_, design_.delay};
    frames = std::max<int64_t>(frames, 0);
    std::unique_ptr<Helper> &helper = buffers_->helper;
    if (channels_ >= 2 && buffers_->workers.size() >= 2 && !helper) {
        try {
            helper = std::make_unique<Helper>(buffers_->workers, channels_);
        } catch (const std::system_error &) {
            // No thread to be had: every channel runs here.
        }
    }
    helper_ = channels_ >= 2 ? helper.get() : nullptr;
    if (helper_)
        helper_->channels = channels_;
    Result result;
    try {
        result = design_.upsampling ? Upsample(source, output, frames, stop)
                                    : Downsample(source, output, frames, stop);
    } catch (...) {
        // The thread may be in the middle of a block: it is ended rather than kept half-way.
        helper_ = nullptr;
        helper.reset();
        throw;
    }
    helper_ = nullptr;
    return result;
}

ResampleCore::Result ResampleCore::Upsample(ResampleSource &source, Output &output, int64_t frames,
                                            const StopCheck &stop) {
    const ResampleDesign &r = design_;
    const int channels = channels_;
    const int64_t s = r.s, fs1 = r.fs1, fs2 = r.fs2, osf = r.osf;
    const int64_t phases = r.phases, taps = r.phaseTaps;
    const int64_t n2h = span_;
    // Frames each channel's input line holds when a block's sums run. The last sum of a block that
    // starts one frame in may reach one frame beyond what the block's own span needs, so that frame is
    // read ahead as well instead of being summed as whatever the line happened to hold.
    const int64_t full = n2h * s / fs2 + 2 + taps;
    // Each channel's line has room for the zero taps the phases are padded with and for the grouped
    // sums' widest reach, and keeps it zero.
    const int64_t lineStride = full + 4 + padded_->groupWidth;
    const int64_t outCapacity = n2h / osf + 2;
    // The filtered block reaches this far beyond its first value.
    const int64_t extent = n2h + r.fftTaps - 1;

    LargeVector &line = buffers_->line, &input = buffers_->input, &tail = buffers_->tail,
                &out = buffers_->out;
    // Only what is read before it is written starts at zero on every run: each line's first held
    // frames (the history before the input) and its padding beyond full, which nothing writes. The
    // rest of the line, the input, the tail (only the values carried are read) and the output are
    // written before they are read, whatever a previous run left in them.
    line.resize(static_cast<size_t>(channels * lineStride));
    input.resize(static_cast<size_t>(channels * full));
    tail.resize(static_cast<size_t>(channels * outCapacity));
    out.resize(static_cast<size_t>(channels * outCapacity));
    // How many values the last block carried over in every channel's tail (the rest is not read).
    int64_t carried = 0;

    int64_t rp = 0, phase = 0, offset = 0, read = 0, nextCheck = kStopCheckFrames;
    int64_t held = (r.polyTaps / 2) / phases + 1;
    for (int c = 0; c < channels; ++c) {
        double *x = line.data() + c * lineStride;
        std::fill(x, x + held, 0.0);
        std::fill(x + full, x + lineStride, 0.0);
    }
    for (;;) {
        const int64_t want = full - held;
        const int64_t ask = std::min(want, frames - read);
        int64_t got = 0;
        if (ask > 0) {
            got = source.Read(input.data(), ask);
            if (got < 0)
                return Failed;
            got = std::min(got, ask);
        }
        if (channels == 2)
            DealTwo(input.data(), got, line.data() + held, line.data() + lineStride + held);
        for (int c = 0; c < channels; ++c) {
            double *x = line.data() + c * lineStride + held;
            if (channels != 2)
                for (int64_t i = 0; i < got; ++i)
                    x[i] = input[i * channels + c];
            std::fill(x + got, x + want, 0.0);
        }
        held += want;
        read += got;
        const bool ending = got < ask || read >= frames;

        const int64_t q0 = (fs1 + s * (rp - 1)) / fs1;
        int64_t count = 0, nextPhase = phase, beyond = 0, carrying = 0;
        ForEachChannel([&](int c, Worker &worker) {
            int64_t k = phase;
            // filtered[j'] is the filtered value at offset + osf j'.
            const double *filtered = FilterUp(line.data() + c * lineStride, q0, k, offset, worker);
            const int64_t made = (n2h - offset + osf - 1) / osf;
            const int64_t reached = offset + made * osf;
            double *t = tail.data() + c * outCapacity;
            PutUp(filtered, t, carried, 0, made, out.data() + c, channels);
            // What lies beyond the span is carried over to the next block.
            const int64_t u = std::max<int64_t>(
                std::min({(extent - reached + osf - 1) / osf, transform_ - made, outCapacity}), 0);
            std::copy_n(filtered + made, u, t);
            // Every channel runs the same count of values from the same phase.
            if (c == 0) {
                nextPhase = k;
                count = made;
                beyond = reached;
                carrying = u;
            }
        });
        carried = carrying;
        phase = nextPhase;
        offset = beyond - n2h;

        int emitted = output.Emit(out.data(), count, ending, read * r.d / s + 2);
        if (emitted < 0)
            return Failed;
        if (emitted > 0)
            return Finished;

        rp += n2h * (s / r.g) / osf;
        const int64_t shift = (rp - 1) / phases;
        for (int c = 0; c < channels; ++c) {
            double *x = line.data() + c * lineStride;
            std::memmove(x, x + shift, static_cast<size_t>(held - shift) * sizeof(double));
        }
        held -= shift;
        rp -= shift * phases;
        if (read >= nextCheck) {
            nextCheck = read + kStopCheckFrames;
            if (stop && stop(read))
                return Stopped;
        }
    }
}

ResampleCore::Result ResampleCore::Downsample(ResampleSource &source, Output &output, int64_t frames,
                                              const StopCheck &stop) {
    const ResampleDesign &r = design_;
    const int channels = channels_;
    const int64_t osf = r.osf, phases = r.phases, taps = r.phaseTaps;
    const int64_t n1h = span_, n1b = 2 * span_;
    const int64_t q = r.fs2 / r.d;
    const int64_t lineLength = taps + 1 + n1h;
    const int64_t maxRead = n1h / osf + 1;
    // Outputs start at line positions below n1h + 1, a step of at least q / phases apart.
    const int64_t outCapacity = (n1h + 1) * phases / q + 2;
    // With osf 2 or 3 each block's transform takes the last phaseLength - 1 input frames of the stream
    // (zeros before its start) ahead of its new ones, so that the phases give the block's values whole
    // and nothing is carried on to the next block's (overlap-save). The span is a multiple of osf, so
    // every block starts at rp 0, reads n1h / osf new frames (the transform's size in all) and its
    // line values line up with the phases' values.
    const int64_t phaseLength = (r.fftTaps + osf - 1) / osf;
    const int64_t kept = osf > 1 ? phaseLength - 1 : 0;
    // osf 2 or 3: the line is never written. The polyphase sums read the phases' values where they
    // are (see DownLine), with the history the first sums read written in front of each: what a
    // channel keeps from block to block, front values of each phase, each phase's after the last's.
    const int64_t history = taps + 1, front = HistoryFront(r);
    // osf 1: room for the zero taps the phase is padded with, kept zero.
    const int64_t lineStride = osf > 1 ? osf * front : lineLength + 4;
    LargeVector &lines = buffers_->line, &input = buffers_->input, &out = buffers_->out;
    // The lines start at zero (the history before the input and the padding), and so do the input
    // frames kept in front of the first block's; the rest of the input (padded with zeros up to what
    // is asked) and the output are written before they are read.
    lines.assign(static_cast<size_t>(channels * lineStride), 0.0);
    // A source of integer samples hands them as they are when the phases' transform reads the input: its
    // first stage converts them, and no block of doubles is written and read back.
    const double scale16 = osf > 1 ? source.Int16Scale() : 0.0;
    const double scale32 = osf > 1 && scale16 <= 0.0 ? source.Int32Scale() : 0.0;
    const double intScale = scale16 > 0.0 ? scale16 : scale32;
    auto &input16 = buffers_->input16;
    auto &input32 = buffers_->input32;
    // Runs f on the block the source fills, whichever type it is.
    auto withInput = [&](auto f) {
        if (scale16 > 0.0)
            return f(input16);
        if (scale32 > 0.0)
            return f(input32);
        return f(input);
    };
    // osf 2 or 3: the transform's size exactly (a stereo block of doubles fills one large page).
    const size_t inputSize = static_cast<size_t>(channels * (osf > 1 ? kept + n1h / osf : maxRead));
    withInput([&](auto &block) {
        block.resize(inputSize);
        std::fill_n(block.begin(), channels * kept, 0);
    });
    out.resize(static_cast<size_t>(channels * outCapacity));
    // osf 2 or 3: the phases' rows as osf sub-rows of sub taps each (taps i0, i0 + osf, ...), padded
    // with zero taps to whole vectors of eight and starting on cache lines, so that no load of
    // coefficients straddles two.
    const int64_t sub = osf > 1 ? SubRowTaps(*padded_, osf) : 0;
    std::vector<double> rowStore;
    const double *rows = nullptr;
    if (osf > 1) {
        rowStore.assign(static_cast<size_t>(phases * osf * sub + 8), 0.0);
        double *aligned = rowStore.data();
        while (reinterpret_cast<uintptr_t>(aligned) % 64 != 0)
            ++aligned;
        for (int64_t ph = 0; ph < phases; ++ph)
            for (int64_t i = 0; i < padded_->taps; ++i)
                aligned[(ph * osf + i % osf) * sub + i / osf] = padded_->phase[ph * padded_->taps + i];
        rows = aligned;
    }

    int64_t rp = 0, phase = 0, position = 0, read = 0, nextCheck = kStopCheckFrames;
    // The block's new frames go after the kept ones; after the block its last kept frames move to the
    // front for the next.
    const int64_t at = channels * kept;
    for (;;) {
        const int64_t want = (n1h - rp - 1) / osf + 1;
        const int64_t ask = std::min(want, frames - read);
        int64_t got = 0;
        if (ask > 0) {
            got = scale16 > 0.0   ? source.ReadInt16(input16.data() + at, ask)
                  : scale32 > 0.0 ? source.ReadInt32(input32.data() + at, ask)
                                  : source.Read(input.data() + at, ask);
            if (got < 0)
                return Failed;
            got = std::min(got, ask);
        }
        const int64_t from = at + got * channels, to = at + want * channels;
        withInput([&](auto &block) { std::fill(block.begin() + from, block.begin() + to, 0); });
        read += got;
        const bool ending = got < ask || read >= frames;
        const int64_t beyond = rp + want * osf;

        int64_t count = 0, nextPhase = phase, shift = 0;
        ForEachChannel([&](int c, Worker &worker) {
            if (osf > 1) {
                FilterDownPhases(input.data() + c, scale16 > 0.0 ? input16.data() + c : nullptr,
                                 scale32 > 0.0 ? input32.data() + c : nullptr, intScale, channels, worker);
                double *const *w = worker.phase;
                double *past = lines.data() + c * lineStride;
                // The history in front of each phase, over values of the transform that are dropped.
                DownLine l{};
                for (int64_t ph = 0; ph < osf; ++ph)
                    std::copy_n(past + ph * front, front, w[ph] - front);
                for (int64_t i = 0; i < 2 * osf - 1; ++i)
                    l.wrapped[i] = w[i % osf] - front + i / osf;
                l.bias = osf * front - history;
                int64_t k = phase, p = (position + phases - 1) / phases;
                const int64_t j =
                    PolyphaseDown(osf, *padded_, rows, sub, l, p, n1h + 1, k, out.data() + c, channels);
                // The next block's line starts moved values on: n1h, as the sums run past it. Its
                // history is this block's last values.
                const int64_t moved = std::min((position + j * q - 1) / phases, n1h);
                for (int64_t ph = 0; ph < osf; ++ph)
                    std::copy_n(w[ph] + n1h / osf - front, front, past + ph * front);
                if (c == 0) {
                    count = j;
                    nextPhase = k;
                    shift = moved;
                }
                return;
            }
            // The channel's samples osf apart from rp on, zeros between, filtered.
            FilterDown(input.data() + c, want, channels, rp, worker);
            const double *b = worker.block.data();
            double *line = lines.data() + c * lineStride;
            // The polyphase stage of osf 1 is one phase of one tap of 1 (padded with zero taps), which
            // picks every step-th value of the line: the history and then the carried values plus the
            // block's, a sum that only the picked values and the next history need. Its sum
            // (x 1 + v 0) + (v 0 + v 0) is x + 0: the zero taps add +0, which turns -0 into +0 and
            // leaves every other value as it is.
            auto summed = [&](int64_t at) { return at < history ? line[at] : line[at] + b[at - history]; };
            const int64_t step = padded_->step[0];
            int64_t p = (position + phases - 1) / phases, j = 0;
            double *o = out.data() + c;
            for (; p < n1h + 1; p += step, ++j)
                o[j * channels] = summed(p) + 0.0;
            const int64_t moved = std::min((position + j * q - 1) / phases, n1h);
            // The line from moved on to the front (the reads run ahead of the writes).
            for (int64_t i = 0; i < lineLength - moved; ++i)
                line[i] = summed(moved + i);
            std::copy(b + n1h, b + n1b, line + history);
            if (c == 0) {
                count = j;
                shift = moved;
            }
        });
        phase = nextPhase;
        position += count * q - phases * shift;
        rp = beyond - n1h;
        if (kept > 0) {
            const int64_t last = channels * want;
            withInput([&](auto &block) {
                std::memmove(block.data(), block.data() + last, static_cast<size_t>(at) * sizeof block[0]);
            });
        }

        int emitted = output.Emit(out.data(), count, ending, read * r.d / r.s + 2);
        if (emitted < 0)
            return Failed;
        if (emitted > 0)
            return Finished;
        if (read >= nextCheck) {
            nextCheck = read + kStopCheckFrames;
            if (stop && stop(read))
                return Stopped;
        }
    }
}
