/*
 * Builds a high-pass as a cascade of second-order sections, with a first-order one added when the
 * order is odd, and runs samples through it one at a time. The constructor settles the mode and
 * coefficients once; Process and ResponseDb only read them, so one filter can serve several
 * channels if each keeps its own State. ResponseDb uses the closed formula, not the sections, so a
 * change of design has to be made in both.
 */
#include "dsp/RumbleFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
// What "cut everything" leaves: the cut's depth of 40 dB.
constexpr double kCutGain = 0.01;

} // namespace

int RumbleFilter::OrderForRollOff(int rollOff) {
    if (rollOff <= 0 || rollOff >= CliffEdgeRollOff)
        return MaxOrder;
    // Rounds to the nearest order: 12 dB gives 15 / 6 = 2, 15 dB gives 3, and 2 dB gives 0, which
    // the clamp lifts to 1.
    return std::clamp((rollOff + 3) / 6, 1, MaxOrder);
}

RumbleFilter::RumbleFilter(int sampleRate, int cutoff, int rollOff)
    : order_(OrderForRollOff(rollOff)), sampleRate_(sampleRate), cutoff_(cutoff) {
    if (sampleRate <= 0 || cutoff <= 0)
        return;
    if (2 * int64_t(cutoff) >= sampleRate) {
        mode_ = Mode::Cut;
        return;
    }
    mode_ = Mode::Filter;
    // Butterworth sections by the bilinear transform, pre-warped to the cut-off.
    const double w0 = 2 * kPi * cutoff / sampleRate;
    const double cosW = std::cos(w0);
    const double sinW = std::sin(w0);
    for (int k = 0; k < order_ / 2; ++k) {
        // Each pole pair has its own Q: for order 8 they run from about 2.56 (k = 0) down to 0.51
        // (k = 3).
        const double q = 1.0 / (2.0 * std::sin((2 * k + 1) * kPi / (2.0 * order_)));
        const double alpha = sinW / (2 * q);
        const double a0 = 1 + alpha;
        Section &s = section_[static_cast<size_t>(sections_++)];
        s.b0 = (1 + cosW) / 2 / a0;
        s.b1 = -(1 + cosW) / a0;
        s.b2 = s.b0;
        s.a1 = -2 * cosW / a0;
        s.a2 = (1 - alpha) / a0;
    }
    if (order_ % 2) {
        const double t = std::tan(w0 / 2);
        Section &s = section_[static_cast<size_t>(sections_++)];
        s.b0 = 1 / (1 + t);
        s.b1 = -s.b0;
        // b2 and a2 stay 0, so Process runs this section through the same loop.
        s.a1 = (t - 1) / (t + 1);
    }
}

double RumbleFilter::Process(State &state, double sample) const {
    switch (mode_) {
    case Mode::Pass:
        return sample;
    case Mode::Cut:
        return sample * kCutGain;
    case Mode::Filter:
        break;
    }
    double x = sample;
    for (int i = 0; i < sections_; ++i) {
        const Section &s = section_[static_cast<size_t>(i)];
        auto &z = state.z_[static_cast<size_t>(i)];
        const double y = s.b0 * x + z[0];
        // z[0] needs the old z[1], so it is updated first.
        z[0] = s.b1 * x - s.a1 * y + z[1];
        z[1] = s.b2 * x - s.a2 * y;
        x = y;
    }
    return x;
}

double RumbleFilter::ResponseDb(double frequency) const {
    switch (mode_) {
    case Mode::Pass:
        return 0.0;
    case Mode::Cut:
        return 20 * std::log10(kCutGain);
    case Mode::Filter:
        break;
    }
    if (frequency <= 0)
        return -std::numeric_limits<double>::infinity();
    // The bilinear transform maps the analogue Butterworth magnitude onto tan(pi f / rate).
    const double ratio = std::tan(kPi * cutoff_ / sampleRate_) /
                         std::tan(kPi * std::min(frequency, sampleRate_ / 2.0 - 1e-9) / sampleRate_);
    return -10 * std::log10(1 + std::pow(ratio, 2 * order_));
}
