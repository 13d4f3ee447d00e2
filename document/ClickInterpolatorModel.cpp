// The model under a repair: fitting it around a gap (Levinson), its prediction errors, the banded
// solve that fills a gap from it, and the evidence a found correction shows against the music.
#include "document/ClickInterpolator.h"

#include "dsp/PredictionKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// A whisper of white noise in the fitted spectrum keeps the model stable on silence and pure tones.
constexpr double WhiteNoiseFloor = 1e-7;
// The frames before a gap that the evidence's short model is fitted to.
constexpr int kEvidenceFit = 1024;
} // namespace

int ClickInterpolator::EvidenceReach() const {
    return kEvidenceFit + std::max(rate_ / 40, 64) + MaxOrder;
}

// The trace of R^-1 from the banded Cholesky factor that FactorBanded left: the squared norm of L^-1,
// column by column.
double ClickInterpolator::InverseTrace(int size, int band) {
    const int width = band + 1;
    const auto at = [&](int i, int j) { return factor_[size_t(i) * width + (i - j)]; };
    std::vector<double> &y = column_;
    y.resize(size_t(size));
    double trace = 0;
    for (int j = 0; j < size; ++j) {
        y[size_t(j)] = 1.0 / at(j, j);
        trace += y[size_t(j)] * y[size_t(j)];
        for (int k = j + 1; k < size; ++k) {
            double s = 0;
            for (int m = std::max(j, k - band); m < k; ++m)
                s += at(k, m) * y[size_t(m)];
            y[size_t(k)] = -s / at(k, k);
            trace += y[size_t(k)] * y[size_t(k)];
        }
    }
    return trace;
}

// The disturbance inside a found gap. The detector draws a short gap around what it saw, often a few
// frames wider than the click, and every frame treated as missing costs the music's own detail.
// Each span of the gap is filled in from the model, and the one whose filled-in sound leaves the
// least prediction error, counting kFrameCost error powers for every frame it replaces, is written;
// leaving the gap as it was is a candidate too, so a detection in the music changes nothing.
// (Treating one more frame of clean music as missing lowers its error by about one error power.)
// A long gap is filled whole when that clearly improves it: its spans trade too much music for
// what they remove.
// The power of the model's prediction error in the context on both sides of the gap, from the median
// of its squares: a neighbouring click or a loud attack must not make the music look noisier.
double ClickInterpolator::NoisePower(int first, int last, int order, int context) {
    const int size = int(channel_.size());
    column_.clear();
    const auto add = [&](int from, int to) {
        from = std::max(from, order);
        to = std::min(to, size);
        const double *e = Errors(original_, from, to, order);
        for (int t = 0; t < to - from; ++t)
            column_.push_back(e[t] * e[t]);
    };
    add(first - context, first);
    add(last + order + 1, last + 1 + context);
    if (column_.empty())
        return 0;
    auto middle = column_.begin() + column_.size() / 2;
    std::nth_element(column_.begin(), middle, column_.end());
    // The median of a squared normal value is 0.455 of its mean.
    return *middle / 0.455;
}

// The prediction errors of frames from .. to - 1 into errors_ (b[0] x[t] + .. + b[order] x[t - order],
// summed in that order), several frames at a time.
const double *ClickInterpolator::Errors(const std::vector<double> &x, int from, int to, int order) {
    const int n = std::max(to - from, 0);
    if (errors_.size() < size_t(n))
        errors_.resize(size_t(n));
    ErrorFilter(x.data() + from, model_.data(), order, n, errors_.data());
    return errors_.data();
}

double ClickInterpolator::ErrorSum(const std::vector<double> &x, int from, int to, int order) {
    const int end = std::min(to, int(x.size()) - 1) + 1;
    const double *e = Errors(x, from, end, order);
    double sum = 0;
    for (int t = 0; t < end - from; ++t)
        sum += e[t] * e[t];
    return sum;
}

bool ClickInterpolator::FitModel(const std::vector<double> &x, int first, int last, int order, int context) {
    std::fill(correlation_.begin(), correlation_.begin() + order + 1, 0.0);
    // Both sides of the gap, each tapered, add their autocorrelations.
    const int size = int(x.size());
    const int sides[2][2] = {{std::max(0, first - context), first},
                             {last + 1, std::min(size, last + 1 + context)}};
    for (const auto &side : sides) {
        const int n = side[1] - side[0];
        if (n <= order)
            continue;
        error_.resize(size_t(n));
        if (taper_.size() != size_t(n)) {
            taper_.resize(size_t(n));
            for (int i = 0; i < n; ++i)
                taper_[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
        }
        for (int i = 0; i < n; ++i)
            error_[size_t(i)] = x[size_t(side[0] + i)] * taper_[size_t(i)];
        double sums[MaxOrder + 1];
        SerialAutocorrelation(error_.data(), n, order, sums);
        for (int k = 0; k <= order; ++k)
            correlation_[size_t(k)] += sums[k];
    }
    std::fill(model_.begin(), model_.end(), 0.0);
    return Levinson(correlation_.data(), order, WhiteNoiseFloor, model_.data());
}

bool ClickInterpolator::Levinson(const double *r, int order, double whiteNoise, double *model) {
    order = std::clamp(order, 0, MaxOrder);
    std::fill(model, model + order + 1, 0.0);
    model[0] = 1.0;
    double power = r[0] * (1 + whiteNoise);
    if (power <= 0)
        return false;
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += model[j] * r[i - j];
        const double k = -acc / power;
        // The update pairs a[j] with a[i - j]: both are rewritten from their old values in place.
        for (int j = 1, l = i - 1; j <= l; ++j, --l) {
            const double aj = model[j], al = model[l];
            model[j] = aj + k * al;
            if (l != j)
                model[l] = al + k * aj;
        }
        model[i] = k;
        power *= 1 - k * k;
        if (power <= 0)
            break;
    }
    return true;
}

bool ClickInterpolator::InterpolateGap(std::vector<double> &x, int first, int last, int order, int context) {
    order = std::clamp(order, 1, MaxOrder);
    const int gap = last - first + 1;
    if (gap <= 0 || first < order || last + order >= int(x.size()))
        return false;
    if (model_.size() < MaxOrder + 1) {
        model_.assign(MaxOrder + 1, 0.0);
        correlation_.assign(MaxOrder + 1, 0.0);
        levinson_.assign(MaxOrder + 1, 0.0);
    }
    if (!FitModel(x, first, last, order, context)) {
        // Silence all round: the gap is silent too.
        std::fill(x.begin() + first, x.begin() + last + 1, 0.0);
        return true;
    }
    // A model that cannot be solved leaves the gap as it was.
    return FactorBanded(gap, std::min(order, gap - 1)) && FillSpan(x, first, last, order);
}

// Fills x[first .. last] with the values that make the model's prediction error smallest, from the
// factor FactorBanded left for a span at least this long; x is unchanged when it cannot.
bool ClickInterpolator::FillSpan(std::vector<double> &x, int first, int last, int order) {
    const int size = last - first + 1;
    if (size <= 0 || size > factorSize_)
        return false;
    const double *b = model_.data();
    saved_.assign(x.begin() + first, x.begin() + last + 1);
    for (int i = first; i <= last; ++i)
        x[size_t(i)] = 0.0;
    // The prediction error of the known values alone, over every frame whose error sees the span.
    const int errors = size + order;
    error_.resize(size_t(errors));
    ErrorFilter(x.data() + first, b, order, errors, error_.data());
    // The right-hand side, -(b[0] e[j] + .. + b[order] e[j + order]): the error filter run over the
    // errors reversed, then negated (negating each step of a sum gives the same bits).
    const int reversed = size + order;
    thread_local std::vector<double> backwards;
    backwards.resize(size_t(reversed));
    std::reverse_copy(error_.begin(), error_.begin() + reversed, backwards.begin());
    solution_.resize(size_t(size));
    ErrorFilter(backwards.data() + order, b, order, size, solution_.data());
    std::reverse(solution_.begin(), solution_.end());
    for (int j = 0; j < size; ++j)
        solution_[size_t(j)] = -solution_[size_t(j)];
    // The matrix is Toeplitz: the factor of a shorter span is the leading part of the longer one's.
    const int band = factorBand_, width = band + 1;
    const auto at = [&](int i, int j) { return factor_[size_t(i) * width + (i - j)]; };
    for (int i = 0; i < size; ++i) {
        double s = solution_[size_t(i)];
        for (int k = std::max(0, i - band); k < i; ++k)
            s -= at(i, k) * solution_[size_t(k)];
        solution_[size_t(i)] = s / at(i, i);
    }
    for (int i = size - 1; i >= 0; --i) {
        double s = solution_[size_t(i)];
        for (int k = i + 1; k <= std::min(size - 1, i + band); ++k)
            s -= at(k, i) * solution_[size_t(k)];
        solution_[size_t(i)] = s / at(i, i);
    }
    for (int j = 0; j < size; ++j)
        x[size_t(first + j)] = solution_[size_t(j)];
    return true;
}

// The banded Cholesky factor of R, the symmetric banded Toeplitz matrix of the model's own
// autocorrelation, for spans of up to size frames.
bool ClickInterpolator::FactorBanded(int size, int band) {
    factorSize_ = 0;
    double rb[MaxOrder + 1];
    for (int m = 0; m <= band; ++m) {
        double s = 0;
        for (int i = 0; i + m < int(model_.size()); ++i)
            s += model_[size_t(i)] * model_[size_t(i + m)];
        rb[m] = s;
    }
    const int width = band + 1;
    factor_.assign(size_t(size) * width, 0.0);
    // factor_[i * width + d] holds L(i, i - d).
    auto at = [&](int i, int j) -> double & { return factor_[size_t(i) * width + (i - j)]; };
    for (int i = 0; i < size; ++i) {
        const int lo = std::max(0, i - band);
        for (int j = lo; j <= i; ++j) {
            double s = rb[i - j];
            for (int k = lo; k < j; ++k)
                s -= at(i, k) * at(j, k);
            if (i == j) {
                if (s <= 0)
                    return false;
                at(i, i) = std::sqrt(s);
            } else {
                at(i, j) = s / at(j, j);
            }
        }
    }
    factorSize_ = size;
    factorBand_ = band;
    return true;
}

namespace {
// The order of the evidence's short model.
constexpr int kEvidenceOrder = 20;

// The median of magnitudes given by their bits (reordered), which rank as integers do; 0 when empty.
float Median(std::vector<int> &bits) {
    if (bits.empty())
        return 0;
    return std::bit_cast<float>(SelectNonNegative(bits.data(), int(bits.size()), int(bits.size() / 2)));
}

// The taper of the evidence's fit over n frames; the usual length is kept.
const double *EvidenceTaper(int n, std::vector<double> &own) {
    static const std::vector<double> usual = [] {
        std::vector<double> t(kEvidenceFit);
        for (int i = 0; i < kEvidenceFit; ++i)
            t[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kEvidenceFit);
        return t;
    }();
    if (n == kEvidenceFit)
        return usual.data();
    own.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        own[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
    return own.data();
}
} // namespace

ClickInterpolator::Evidence ClickInterpolator::MeasureEvidence(const int *values, int channels, int frames,
                                                               int first, int last, int flags, int rate) {
    Evidence result;
    constexpr int p = kEvidenceOrder;
    const int reach = std::max(rate / 40, 64), close = std::max(rate / 200, 16);
    const int fit0 = std::max(0, first - kEvidenceFit);
    if (first - fit0 < 4 * p || last >= frames || channels < 1)
        return result;
    const int e0 = std::max(fit0 + p, first - reach);
    const int e1 = std::min(frames, last + p + 1 + reach);
    // Reused from call to call: a found correction's evidence is measured once per correction.
    thread_local std::vector<float> x, e;
    thread_local std::vector<int> side;
    thread_local std::vector<double> tapered, own;
    x.resize(size_t(e1 - fit0));
    e.resize(size_t(e1 - e0));
    float peaks[2] = {0, 0};
    for (int c = 0; c < std::min(channels, 2); ++c) {
        for (int i = fit0; i < e1; ++i)
            x[size_t(i - fit0)] = float(values[size_t(i) * channels + c]);
        // Levinson on the tapered autocorrelation of the frames before the gap.
        const int n = first - fit0;
        double r[p + 1] = {}, a[p + 1];
        tapered.resize(static_cast<size_t>(n));
        const double *taper = EvidenceTaper(n, own);
        for (int i = 0; i < n; ++i)
            tapered[size_t(i)] = x[size_t(i)] * taper[i];
        // Every lag's plain sum in the order of i, the lags side by side in the vector kernel.
        SerialAutocorrelation(tapered.data(), n, p, r);
        Levinson(r, p, WhiteNoiseFloor, a);
        float af[p + 1];
        for (int i = 0; i <= p; ++i)
            af[i] = float(a[i]);
        const int count = e1 - e0;
        PredictionErrors(x.data() + (e0 - fit0), af, p, count, -1, e.data());
        Magnitudes(e.data(), count, e.data());
        // The gap's own error reaches p frames past it: the sides leave that out.
        const auto at = [&](int frame) { return e[size_t(frame - e0)]; };
        float peak = 0;
        for (int t = first; t <= last; ++t)
            peak = std::max(peak, at(t));
        side.clear();
        for (int t = e0; t < first; ++t)
            side.push_back(std::bit_cast<int>(at(t)));
        const float before = Median(side);
        side.clear();
        for (int t = last + p + 1; t < e1; ++t)
            side.push_back(std::bit_cast<int>(at(t)));
        const float after = side.empty() ? before : Median(side);
        const float floor = 1.0f;
        const float ratio = peak / std::max({before, after, floor});
        const bool writes = channels == 1 || !((c == 0 && (flags & Click::RightChannelOnly)) ||
                                               (c == 1 && (flags & Click::LeftChannelOnly)));
        if (writes) {
            double gapSum = 0, musicSum = 0;
            for (int t = first; t <= last; ++t)
                gapSum += double(x[size_t(t - fit0)]) * x[size_t(t - fit0)];
            for (int t = e0; t < first; ++t)
                musicSum += double(x[size_t(t - fit0)]) * x[size_t(t - fit0)];
            const double music = std::sqrt(musicSum / std::max(first - e0, 1)),
                         gapLevel = std::sqrt(gapSum / (last - first + 1));
            result.standing = std::max(result.standing, float(gapLevel / std::max(music, 1.0)));
        }
        peaks[c] = ratio;
        if (!writes || ratio < result.peak)
            continue;
        result.peak = ratio;
        result.onset = peak / std::max(before, floor);
        result.level = peak;
        float tail = 0;
        for (int t = last + p + 1; t < std::min(e1, last + p + 1 + close); ++t)
            tail = std::max(tail, at(t));
        result.tail = tail / std::max(before, floor);
        double inside = 0, around = 0;
        for (int t = std::max(e0, first - close); t < std::min(e1, last + p + 1 + close); ++t) {
            const double v = double(at(t)) * at(t);
            around += v;
            if (t >= first && t <= last + p)
                inside += v;
        }
        result.concentration = around > 0 ? float(inside / around) : 0.0f;
    }
    // One channel named, and it is the one that stands out.
    result.single = channels == 2 && ((flags & Click::LeftChannelOnly && peaks[0] >= peaks[1]) ||
                                      (flags & Click::RightChannelOnly && peaks[1] >= peaks[0]));
    if (channels >= 2)
        result.balance = std::max(peaks[0], peaks[1]) / std::max(std::min(peaks[0], peaks[1]), 1e-3f);
    result.measured = true;
    return result;
}
