/*
 * Builds filter taps in one of two ways, from windowless sinc formulas or by blending a fixed
 * low-pass kernel with the direct signal, and draws the resulting magnitude response. Both routes
 * end in the same state: the taps, their gain and a delay of half their span. FirState reads the
 * taps and gain for each sample, so nothing here touches audio. The response is computed straight
 * from the taps and scaled to its own peak, so the gain has no effect on it.
 */
#include "dsp/FirFilter.h"

#include "foundation/Format.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Designs beyond this many taps come only from nonsensical arguments.
constexpr double kMaxTaps = 1 << 20;

// The treble filters' base low-pass kernels, from the centre tap outward.
constexpr double kKernel15[8] = {0.24088016463,   0.20883450623,   0.13206771949,   0.052717410977,
                                 0.0045527960392, -0.011197013507, -0.003398925814, -0.00035490369867};
constexpr double kKernel31[16] = {0.12044276263,    0.11626966399,     0.10441662489,    0.086781548293,
                                  0.06602706816,    0.045061572367,    0.02642046096,    0.011842364791,
                                  0.0020501460749,  -0.0032227687499,  -0.0049585310721, -0.0044398651827,
                                  -0.0027903373851, -0.00060712532964, 0.0021750496889,  -0.0016853901821};

// The share of the direct signal in each row: below 1 cuts the treble, above 1 lifts it.
constexpr double kRowFactor[12] = {0.25, 0.32, 0.40, 0.50, 0.63, 0.79, 1.26, 1.6, 2.0, 2.5, 3.2, 4.0};

} // namespace

FirFilter::FirFilter(int sampleRate) : sampleRate_(sampleRate) {}

int FirFilter::Design(int f1, int f2, int span, int type) {
    if (f1 <= 0 || span <= 0 || sampleRate_ <= 0)
        return 0;
    const double rate = sampleRate_;
    const double x = (2.0 * f1) * 40.0 / span;
    const double y = x / rate * 22.0;
    // Works out to rate * span / (44 * f1): 44100 Hz, f1 = 100 and span = 10 give 100.2, so 100
    // taps.
    const double count = std::round(40.0 / y);
    if (!(count <= kMaxTaps))
        return 0;
    const int n = static_cast<int>(count);
    taps_.assign(static_cast<size_t>(n), 0.0);
    delay_ = n > 0 ? (n - 1) / 2 : 0;

    // Cutoffs become radians per sample, with half the sample rate at pi: 11025 Hz at a rate of
    // 44100 gives pi / 2.
    const double e = f1 * kPi / (rate * 0.5);
    const double h = f2 * kPi / (rate * 0.5);
    for (int i = 0; i < n; ++i) {
        // Distance from the middle of the taps, which makes them symmetric. It is exactly 0 only
        // for an odd n, where the sinc would be 0 / 0 and its limit is used instead; n = 4 gives
        // -1.5, -0.5, 0.5, 1.5.
        const double g = i - (n - 1) * 0.5;
        double tap;
        if (type == HighPass)
            tap = g == 0 ? 1.0 - e / kPi : -std::sin(g * e) / (g * kPi);
        else if (type == LowPass)
            tap = g == 0 ? e / kPi : std::sin(g * e) / (g * kPi);
        else
            tap = g == 0 ? (h - e) / kPi : (std::sin(g * h) - std::sin(g * e)) / (g * kPi);
        taps_[static_cast<size_t>(i)] = tap;
    }
    return n;
}

double FirFilter::NormalisationGain() const {
    double sum = 0;
    for (double t : taps_)
        sum += std::fabs(t);
    return sum > 0 ? 1.0 / sum : 1.0; // nothing to normalise
}

void FirFilter::SetTaps(const double *taps, int n, double gain) {
    if (n < 0 || (n > 0 && taps == nullptr))
        n = 0;
    taps_.assign(taps, taps + n);
    gain_ = gain;
    delay_ = n > 0 ? (n - 1) / 2 : 0;
}

void FirFilter::FillGraph(ProfileGraphT<double, double> &graph) {
    const int points = graph.GetCount();
    double *values = graph.GetValues();
    if (!enabled_) {
        std::fill(values, values + points, 0.0);
        return;
    }
    if (points == 0)
        return;
    std::vector<double> magnitude(static_cast<size_t>(points));
    double largest = -1;
    for (int i = 0; i < points; ++i) {
        // Spreads the points evenly from 0 to pi, both ends included; a single point sits at 0,
        // avoiding a division by zero.
        const double w = points > 1 ? i * kPi / (points - 1) : 0.0;
        double re = 0, im = 0;
        for (size_t k = 0; k < taps_.size(); ++k) {
            re += taps_[k] * std::cos(static_cast<double>(k) * w);
            im -= taps_[k] * std::sin(static_cast<double>(k) * w);
        }
        magnitude[static_cast<size_t>(i)] = std::sqrt(re * re + im * im);
        largest = std::max(largest, magnitude[static_cast<size_t>(i)]);
    }
    if (!(largest > 0))
        return;
    for (int i = 0; i < points; ++i) {
        const double m = magnitude[static_cast<size_t>(i)];
        // A tenth of the peak gives 20. Zero is handled apart because its logarithm is infinite.
        values[i] = m == 0 ? 100.0 : -std::max(-100.0, 20.0 * std::log10(m / largest));
    }
}

FirFilterHighPass::FirFilterHighPass(int sampleRate, int f, int span) : FirFilter(sampleRate) {
    DesignHighPass(f, span);
}

int FirFilterTreble::RowForSetting(int setting) {
    // Zero has no row of its own: -1 maps to 5, while 0 and 1 both map to 6, which is harmless as
    // the constructor disables setting 0.
    const int row = setting >= 1 ? setting + 5 : setting + 6;
    return std::clamp(row, 0, 11);
}

FirFilterTreble::FirFilterTreble(int sampleRate, int setting) : FirFilter(sampleRate) {
    SetName(Format(L"Treble Control: %+ddB", 2 * setting));
    const double g = kRowFactor[RowForSetting(setting)];
    const bool wide = sampleRate >= 88200;
    const int n = wide ? 31 : 15;
    const int centre = n / 2;
    const double *kernel = wide ? kKernel31 : kKernel15;
    double taps[31];
    for (int k = 0; k < n; ++k) {
        const int d = std::abs(k - centre);
        // The kernel's taps sum to about 1, so low frequencies keep a gain near 1 while those the
        // kernel blocks approach g: 0.25 is about -12 dB, 4.0 about +12 dB. The factor 10 is
        // cancelled by the gain of 0.1 below.
        taps[k] = 10.0 * ((1.0 - g) * kernel[d] + (d == 0 ? g : 0.0));
    }
    SetTaps(taps, n, 0.1);
    SetEnabled(setting != 0);
}
