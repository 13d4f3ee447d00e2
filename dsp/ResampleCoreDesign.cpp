// The filter design of ResampleCore: the stages' lengths and cut-offs, and the tables of their filters.
#include "dsp/ResampleCore.h"

#include "dsp/Fft.h"
#include "dsp/ResampleCoreTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace resample {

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
