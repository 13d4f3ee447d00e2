#include "document/ClickInterpolator.h"

#include "document/ClickTuning.h"
#include "dsp/PredictionKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace ClickTuning;

// A damped click is a sharp onset followed by a decaying oscillation. Filling its frames in from the
// music around them loses the music under it; fitting the oscillation itself and taking it out keeps
// it. The ring starts where the disturbance a whole-gap fill leaves first reaches a share of its peak;
// its frequency and decay are searched on a coarse grid, then finer around the best, and for each its
// amplitudes, with the two onset frames free, are fitted by least squares to the original's
// prediction error. Leaves channel_'s gap holding the original less the ring and returns the cost
// (error plus kFrameCost error powers per fitted value), or returns infinity when no ring fits.
double ClickInterpolator::SubtractRing(int first, int last, int order, double noise) {
    constexpr double none = std::numeric_limits<double>::infinity();
    const int gap = last - first + 1;
    ringOnset_ = -1;
    ringClear_ = false;
    if (gap < kRingMinGap || gap > kRingMaxGap)
        return none;
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    if (!FillSpan(channel_, first, last, order))
        return none;
    ring_.resize(size_t(gap));
    double peak = 0;
    for (int i = 0; i < gap; ++i) {
        ring_[size_t(i)] = original_[size_t(first + i)] - channel_[size_t(first + i)];
        peak = std::max(peak, std::fabs(ring_[size_t(i)]));
    }
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    if (peak <= 0)
        return none;
    // The target: the original's prediction errors over the gap and the model's reach after it.
    const int n = gap + order;
    const double *e = Errors(original_, first, first + n, order);
    target_.assign(e, e + n);
    // The ring starts where the fill's leftover first reaches a share of its peak, or earlier where
    // the original's error does: a long fill in loud, low music leaves a slow swell that hides it.
    // (Where only a ring may be taken, the sound may be an attack, whose error starts early: the
    // fill's leftover alone places it.)
    double errorPeak = std::numeric_limits<double>::infinity();
    if (!ringOnly_) {
        errorPeak = 0;
        for (int i = 0; i < gap; ++i)
            errorPeak = std::max(errorPeak, std::fabs(target_[size_t(i)]));
    }
    int onset = 0;
    while (std::fabs(ring_[size_t(onset)]) < kRingOnsetShare * peak &&
           std::fabs(target_[size_t(onset)]) < kRingOnsetShare * errorPeak)
        ++onset;
    if (gap - onset < kRingMinGap)
        return none;
    double bestResidual = none, bestDecay = 0, bestOmega = 0, amounts[4] = {}, trial[4];
    int bestOnset = -1;
    const auto tryRing = [&](int start, double rate, double frequency) {
        if (start < 0 || gap - start < kRingMinGap || frequency >= std::numbers::pi)
            return;
        const double residual = RingResidual(first, last, order, start, rate, frequency, trial);
        if (residual < bestResidual) {
            bestResidual = residual;
            bestDecay = rate;
            bestOmega = frequency;
            bestOnset = start;
            std::copy(trial, trial + 4, amounts);
        }
    };
    // A coarse search over the frequencies and decays a groove's ring has, from the onset found,
    // then finer ones around the best, the onset a frame either way too. (A two-pole fit to the fill's
    // leftover missed the frequency by too much for a local search alone.)
    for (double frequency = kRingLowest; frequency < kRingHighest; frequency *= kRingStep)
        for (const double rate : {0.65, 0.85, 0.94})
            tryRing(onset, rate, frequency);
    if (bestOnset < 0)
        return none;
    const double coarseDecay = bestDecay, coarseOmega = bestOmega;
    for (const int shift : {-1, 0, 1})
        for (const double w : {0.96, 0.98, 1.0, 1.02, 1.04})
            for (const double d : {0.8, 1.0, 1.25})
                tryRing(onset + shift, std::pow(coarseDecay, d), coarseOmega * w);
    const double fineDecay = bestDecay, fineOmega = bestOmega;
    const int fineOnset = bestOnset;
    for (const double w : {0.99, 1.0, 1.01})
        for (const double d : {0.92, 1.0, 1.08})
            tryRing(fineOnset, std::pow(fineDecay, d), fineOmega * w);
    if (bestOnset < 0)
        return none;
    ringOnset_ = bestOnset;
    ringDecay_ = bestDecay;
    ringOmega_ = bestOmega;
    ringAmplitude_ = std::hypot(amounts[0], amounts[1]);
    // What is taken out must be a ring, not an impulse's few frames with the music after them, and
    // must explain most of what a fill would take out: in loud music a ring fitted to the prediction
    // error alone can follow the music's own unpredictable part.
    double oscillation = 0, whole = 0, left = 0, leftover = 0;
    for (int i = 0; i < gap; ++i) {
        const int k = i - bestOnset;
        double ring = 0;
        if (k >= 0) {
            ring = std::pow(bestDecay, k) *
                   (amounts[0] * std::cos(bestOmega * k) + amounts[1] * std::sin(bestOmega * k));
            oscillation += ring * ring;
            if (k == 0)
                ring += amounts[2];
            else if (k == 1)
                ring += amounts[3];
        }
        whole += ring * ring;
        left += (ring_[size_t(i)] - ring) * (ring_[size_t(i)] - ring);
        leftover += ring_[size_t(i)] * ring_[size_t(i)];
        channel_[size_t(first + i)] = original_[size_t(first + i)] - ring;
    }
    // A long gap's whole fill misses the music under the click too, so its leftover is a loose
    // estimate of the ring: a ring that leaves no more error than the music's own explains the gap.
    const double remaining = ErrorSum(channel_, first, last + order, order);
    const bool explained = remaining <= kRingWorth * noise * (last + order - first + 1);
    double total = 0;
    for (int j = 0; j < n; ++j)
        total += target_[size_t(j)] * target_[size_t(j)];
    ringClear_ = !ringOnly_ && remaining <= kRingClear * total && whole <= leftover;
    if (oscillation < (ringClear_ ? kRingClearShare : kRingShare) * whole ||
        (left > kRingUnexplained * leftover && !explained && !ringClear_)) {
        ringClear_ = false;
        std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
        return none;
    }
    return remaining + kFrameCost * noise * kRingValues;
}

// The frame where the last ring fitted dies away: where its prediction error (its amplitude times the
// error filter's gain at its frequency) falls under the music's own.
int ClickInterpolator::RingEnd(int first, int order, double noise) const {
    if (ringOnset_ < 0 || noise <= 0 || ringDecay_ <= 0 || ringDecay_ >= 1)
        return first + std::max(ringOnset_, 0);
    double re = 0, im = 0;
    for (int j = 0; j <= order; ++j) {
        re += model_[size_t(j)] * std::cos(ringOmega_ * j);
        im -= model_[size_t(j)] * std::sin(ringOmega_ * j);
    }
    const double start = ringAmplitude_ * std::hypot(re, im), floor = std::sqrt(noise);
    if (start <= floor)
        return first + ringOnset_;
    return first + ringOnset_ + int(std::min(std::ceil(std::log(floor / start) / std::log(ringDecay_)), 1e6));
}

// A damped click's ring often outlasts the gap the scan drew around its onset: the rest of it stays
// in, and a fit of the start alone is drawn towards the music. Where the ring SubtractRing last fitted
// goes on past the gap, the gap is stretched to where it dies away (at most to limit), the model is
// refitted around the longer span and the ring fitted again on it; the stretched span is taken when
// the ring explains it and the music after it goes on as before. Leaves channel_ and last holding the
// stretched repair and returns true, or leaves the state of the gap as it was and returns false.
bool ClickInterpolator::StretchRing(int first, int &last, int order, int context, int limit) {
    if (ringOnset_ < 0)
        return false;
    const int span = std::min(RingEnd(first, order, NoisePower(first, last, order, context)), limit);
    if (span <= last)
        return false;
    // The state of the found gap, to go back to: its repair, its model and the model's factor.
    const std::vector<double> kept(channel_.begin() + first, channel_.begin() + last + 1);
    keptModel_.assign(model_.begin(), model_.end());
    factor_.swap(keptFactor_);
    const int keptSize = factorSize_, keptBand = factorBand_;
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    bool taken = false;
    if (FitModel(channel_, first, span, order, context) &&
        FactorBanded(span - first + 1, std::min(order, span - first))) {
        const double noise = NoisePower(first, span, order, context);
        const double as = ErrorSum(original_, first, span + order, order);
        taken = as > kRingWorth * noise * (span + order - first + 1) &&
                SubtractRing(first, span, order, noise) < as && !RunsOn(first, span, order, context);
    }
    if (taken) {
        last = span;
        return true;
    }
    std::copy(original_.begin() + first, original_.begin() + span + 1, channel_.begin() + first);
    model_.assign(keptModel_.begin(), keptModel_.end());
    factor_.swap(keptFactor_);
    factorSize_ = keptSize;
    factorBand_ = keptBand;
    std::copy(kept.begin(), kept.end(), channel_.begin() + first);
    return false;
}

// The least-squares amplitudes of a ring from onset (relative to first) with the given decay per
// frame and frequency, and of its two onset frames, fitted to target_; returns the error left.
double ClickInterpolator::RingResidual(int first, int last, int order, int onset, double decay, double omega,
                                       double *amounts) {
    const int gap = last - first + 1, length = gap - onset, n = length + order;
    // Each column with order zeros before it, through the error filter.
    const int stride = order + n;
    columns_.assign(size_t(2 * stride), 0.0);
    filtered_.resize(size_t(4 * n));
    // decay^k (cos, sin)(omega k) by turning a phasor: over a gap's few hundred frames it drifts by
    // no more than rounding.
    const double turnRe = decay * std::cos(omega), turnIm = decay * std::sin(omega);
    double re = 1, im = 0;
    for (int k = 0; k < length; ++k) {
        columns_[size_t(order + k)] = re;
        columns_[size_t(stride + order + k)] = im;
        const double next = re * turnRe - im * turnIm;
        im = re * turnIm + im * turnRe;
        re = next;
    }
    const double *b = model_.data();
    ErrorFilter(columns_.data() + order, b, order, n, filtered_.data());
    ErrorFilter(columns_.data() + stride + order, b, order, n, filtered_.data() + n);
    // A single frame's column is the filter itself, ending where the gap's reach ends.
    for (int j = 0; j < n; ++j) {
        filtered_[size_t(2 * n + j)] = j <= order ? b[j] : 0.0;
        filtered_[size_t(3 * n + j)] = j >= 1 && j - 1 <= order && 1 < length ? b[j - 1] : 0.0;
    }
    const double *y = target_.data() + onset;
    // The sums of products two at a time in vectors, each still added in the order of j.
    typedef double Pair __attribute__((vector_size(16)));
    Pair square01 = {0, 0}, square23 = square01, apart2 = square01, next = square01, apart3 = square01,
         with01 = square01, with23 = square01;
    double energy = 0;
    const double *f = filtered_.data();
    for (int j = 0; j < n; ++j) {
        const Pair low = {f[j], f[n + j]}, high = {f[2 * n + j], f[3 * n + j]};
        const double t = y[j];
        square01 += low * low;                                  // g00 g11
        square23 += high * high;                                // g22 g33
        apart2 += low * high;                                   // g20 g31
        next += low * __builtin_shufflevector(low, high, 1, 2); // g10 g21
        apart3 +=
            __builtin_shufflevector(low, high, 0, 2) * __builtin_shufflevector(high, high, 1, 1); // g30 g32
        with01 += low * t;
        with23 += high * t;
        energy += t * t;
    }
    double g[4][4] = {}, h[4] = {with01[0], with01[1], with23[0], with23[1]};
    g[0][0] = square01[0];
    g[1][1] = square01[1];
    g[2][2] = square23[0];
    g[3][3] = square23[1];
    g[2][0] = apart2[0];
    g[3][1] = apart2[1];
    g[1][0] = next[0];
    g[2][1] = next[1];
    g[3][0] = apart3[0];
    g[3][2] = apart3[1];
    // Cholesky with a whisper of ridge for the columns a short ring leaves nearly alike.
    double l[4][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c <= r; ++c) {
            double s = g[r][c] + (r == c ? 1e-9 * (g[r][r] + 1e-12) : 0.0);
            for (int k = 0; k < c; ++k)
                s -= l[r][k] * l[c][k];
            if (r == c) {
                if (s <= 0)
                    return std::numeric_limits<double>::infinity();
                l[r][r] = std::sqrt(s);
            } else {
                l[r][c] = s / l[c][c];
            }
        }
    double z[4];
    for (int r = 0; r < 4; ++r) {
        double s = h[r];
        for (int k = 0; k < r; ++k)
            s -= l[r][k] * z[k];
        z[r] = s / l[r][r];
    }
    for (int r = 3; r >= 0; --r) {
        double s = z[r];
        for (int k = r + 1; k < 4; ++k)
            s -= l[k][r] * amounts[k];
        amounts[r] = s / l[r][r];
    }
    double explained = 0;
    for (int r = 0; r < 4; ++r)
        explained += z[r] * z[r];
    // Only the ring's frames are fitted: the errors before its onset stay as they are.
    double before = 0;
    for (int j = 0; j < onset; ++j)
        before += target_[size_t(j)] * target_[size_t(j)];
    return before + energy - explained;
}
