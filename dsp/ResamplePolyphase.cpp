#include "dsp/ResamplePolyphase.h"

#include <algorithm>
#include <cstring>

namespace resample {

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

} // namespace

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

namespace {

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

} // namespace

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

QUORVANE_WIDE_CLONES
void DealThree(const double *x, int64_t count, double *a, double *b, double *c) {
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Wide8 u, v, w;
        LoadWide8(u, x + 3 * i);
        LoadWide8(v, x + 3 * i + 8);
        LoadWide8(w, x + 3 * i + 16);
        DealThreeVectors(u, v, w, a + i, b + i, c + i);
    }
    for (; i < count; ++i) {
        a[i] = x[3 * i];
        b[i] = x[3 * i + 1];
        c[i] = x[3 * i + 2];
    }
}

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

void PutUp(const double *filtered, const double *carried, int64_t held, int64_t from, int64_t to, double *out,
           int64_t stride) {
    const int64_t mid = std::clamp<int64_t>(held, from, to);
    for (int64_t j = from; j < mid; ++j)
        out[j * stride] = carried[j] + filtered[j];
    for (int64_t j = mid; j < to; ++j)
        out[j * stride] = 0.0 + filtered[j];
}

namespace {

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

} // namespace

QUORVANE_WIDE_CLONES
int64_t PolyphaseDown(int64_t osf, const PaddedPhases &t, const double *rows, int64_t sub, const DownLine &l,
                      int64_t &p, int64_t limit, int64_t &k, double *out, int64_t stride) {
    if (osf == 3)
        return sub == 16 ? PolyphaseDownSums<3, 16>(t, rows, sub, l, p, limit, k, out, stride)
                         : PolyphaseDownSums<3, 0>(t, rows, sub, l, p, limit, k, out, stride);
    return sub == 32 ? PolyphaseDownSums<2, 32>(t, rows, sub, l, p, limit, k, out, stride)
                     : PolyphaseDownSums<2, 0>(t, rows, sub, l, p, limit, k, out, stride);
}

int64_t HistoryFront(const ResampleDesign &design) {
    return design.osf > 1 ? (design.phaseTaps + design.osf) / design.osf : 0;
}

int64_t SubRowTaps(const PaddedPhases &t, int64_t osf) {
    return ((t.taps + osf - 1) / osf + 7) / 8 * 8;
}

} // namespace resample
