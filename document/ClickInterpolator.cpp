#include "document/ClickInterpolator.h"

#include "audio/InputFileReader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Lengths 222 .. 227 come from width code 300, which older sessions gave the strongest long clicks:
// their gap stays 399 frames wide.
constexpr int WideHalfWidth = 200;
// Codes up to this keep the gap of their repair length; above it the gap grows one frame per code
// step on each side.
constexpr int32_t LastScaledCode = 319;
constexpr int LastScaledHalfWidth = 43;
// A whisper of white noise in the fitted spectrum keeps the model stable on silence and pure tones.
constexpr double WhiteNoiseFloor = 1e-7;
// How many prediction-error powers per gap frame a repair must remove to be written.
constexpr double kWorthFactor = 2.0;
// How many times its expected miss a repair must change the gap by to be written.
constexpr double kMissFactor = 3.0;
// Context frames fitted on each side at the least and per gap frame.
constexpr int kContext = 600;
constexpr double kContextPerGap = 2.0;

int HalfWidth(int length, int32_t code) {
    if (length >= 222 && length <= 227)
        return WideHalfWidth;
    if (code > LastScaledCode)
        return LastScaledHalfWidth + (code - LastScaledCode);
    return length / 6 + 3;
}

int LengthOfCode(int32_t code) {
    return ((code * 3) >> 3) * 2 + 2;
}
} // namespace

ClickInterpolator::ClickInterpolator(InputFileReader &reader) : reader_(reader) {}

void ClickInterpolator::Setup(int rate) {
    const bool small = rate <= 48000;
    n_ = small ? 512 : 1024;
    m_ = small ? 200 : 400;
    model_.assign(MaxOrder + 1, 0.0);
    correlation_.assign(MaxOrder + 1, 0.0);
    levinson_.assign(MaxOrder + 1, 0.0);
}

int32_t ClickInterpolator::ClampWidth(int32_t width) {
    if (width < 0 || (width & Click::WidthCodeMask) <= MaxWidthCode)
        return width;
    return (width & ~Click::WidthCodeMask) | MaxWidthCode;
}

void ClickInterpolator::GetWrittenFrames(const Click &click, int &first, int &last) {
    const int a = click.GetRepairLength();
    if (a <= 0) {
        first = 0;
        last = -1;
    } else if (a <= ShortRepairLimit) {
        first = -a + 2;
        last = a - 1;
    } else {
        const int hw = HalfWidth(a, click.GetWidthCode());
        first = -hw;
        last = hw - 2;
    }
}

int32_t ClickInterpolator::CodeForSpan(int32_t span) {
    if (span < 292)
        return std::max(span, 0);
    // The gap must reach a frame before the first and past the last frame of the span.
    const int need = span / 4 - span / 8 + 3;
    if (need <= LengthOfCode(292) / 6 + 3)
        return 292;
    // Codes 295 .. 301 are the wide gap of old sessions: skipped.
    for (int32_t code = 302; code <= LastScaledCode; ++code)
        if (LengthOfCode(code) / 6 + 3 >= need)
            return code;
    return std::min<int32_t>(MaxWidthCode, need - LastScaledHalfWidth + LastScaledCode);
}

bool ClickInterpolator::Repair(const Click &click) {
    failed_ = false;
    if (n_ == 0 || click.IsTrackMarker())
        return false;
    const WaveFormat &format = reader_.GetFormat();
    const int channels = format.channels;
    if (channels < 1 || channels > 2 || format.bytesPerFrame <= 0)
        return false;
    int first = 0, last = -1;
    GetWrittenFrames(click, first, last);
    const int gap = last - first + 1;
    if (gap <= 0)
        return false;
    const int order = std::min(MaxOrder, 3 * gap + 10);
    const int context = std::max(kContext, int(kContextPerGap * gap));

    const int64_t origin = reader_.GetDataStart();
    const int64_t totalFrames = (reader_.GetDataEnd() - origin) / format.bytesPerFrame;
    if (click.position < origin)
        return false;
    const int64_t frame = (click.position - origin) / 4;
    const int64_t gapStart = frame + first;
    const int64_t gapEnd = frame + last;
    const int64_t windowStart = std::max<int64_t>(gapStart - context, 0);
    const int64_t windowEnd = std::min<int64_t>(gapEnd + context, totalFrames - 1);
    // The model needs its order of known frames on both sides of the gap.
    if (gapStart - windowStart < order || windowEnd - gapEnd < order)
        return false;
    const int frames = int(windowEnd - windowStart + 1);
    const int64_t offset = origin + int64_t(format.bytesPerFrame) * windowStart;
    const int count = frames * channels;
    if (!reader_.ReadWorkSamples(offset, int64_t(format.bytesPerFrame) * frames, buffer_, true) ||
        buffer_.GetCount() < count) {
        failed_ = true;
        return false;
    }
    values_.resize(size_t(count));
    buffer_.GetIntSamples(values_.data(), count);

    const int flags = click.GetChannelFlags();
    const int u0 = int(gapStart - windowStart);
    const int u1 = int(gapEnd - windowStart);
    const double minimum = buffer_.GetMinimum(), maximum = buffer_.GetMaximum();
    bool changed = false;
    for (int c = 0; c < channels; ++c) {
        // One channel's flags name the channel to leave alone; a mono recording has only its one.
        if (channels == 2 &&
            ((c == 0 && (flags & Click::RightChannelOnly)) || (c == 1 && (flags & Click::LeftChannelOnly))))
            continue;
        channel_.resize(size_t(frames));
        for (int i = 0; i < frames; ++i)
            channel_[size_t(i)] = values_[size_t(i) * channels + c];
        original_.assign(channel_.begin(), channel_.end());
        if (!InterpolateGap(channel_, u0, u1, order, context))
            continue;
        // A correction marked by hand is always written.
        if (click.type != ClickTypeUser && !Improves(u0, u1, order))
            continue;
        for (int i = u0; i <= u1; ++i) {
            const int value = int(std::lround(std::clamp(channel_[size_t(i)], minimum, maximum)));
            const size_t k = size_t(i) * channels + c;
            if (value != values_[k]) {
                buffer_.SetSample(int(k), value);
                changed = true;
            }
        }
    }
    if (!changed)
        return true;
    // Only the gap goes back: the untouched samples around it keep their bytes whatever the format.
    patch_.CopyFormatFrom(buffer_, 0);
    patch_.Reserve(buffer_.GetOrigin() + uint64_t(u0) * format.bytesPerFrame,
                   uint64_t(gap) * format.bytesPerFrame, true);
    buffer_.CopySamplesTo(patch_, u0 * channels, gap * channels, 0);
    patch_.SetFileCount(gap * channels);
    failed_ = reader_.WriteBackSamples(patch_) == 0;
    return !failed_;
}

// Whether the filled-in gap of channel_ explains the sound better than the original (original_) by
// more than chance: music with a little noise loses about one prediction-error power per gap frame to
// any fit, so a channel whose original is not clearly worse than that keeps its samples. A faint
// click or a detection in the music costs more to interpolate than it removes.
bool ClickInterpolator::Improves(int first, int last, int order) const {
    const int size = int(channel_.size());
    const double *b = model_.data();
    const auto error = [&](const std::vector<double> &x, int at) {
        double e = 0;
        for (int i = 0; i <= order; ++i)
            e += b[i] * x[size_t(at - i)];
        return e * e;
    };
    double before = 0, after = 0;
    for (int t = first; t <= std::min(last + order, size - 1); ++t) {
        before += error(original_, t);
        after += error(channel_, t);
    }
    // The error power of the context on both sides, where the prediction does not reach into the gap.
    double noise = 0;
    int count = 0;
    for (int t = order; t < first; ++t, ++count)
        noise += error(original_, t);
    for (int t = last + order + 1; t < size; ++t, ++count)
        noise += error(original_, t);
    if (count == 0)
        return true;
    noise /= count;
    const int gap = last - first + 1;
    if (before - after <= kWorthFactor * noise * gap)
        return false;
    // Silence around the gap: no model was solved, and any click in it is worth removing.
    const int band = std::min(order, gap - 1);
    if (noise <= 0 || factor_.size() < size_t(gap) * size_t(band + 1))
        return true;
    // The filled-in values miss the true ones by about the model's error power times the trace of the
    // inverse of its banded matrix; a change not clearly larger than that miss is the music's own
    // sound, and writing it would only trade one error for another.
    double change = 0;
    for (int t = first; t <= last; ++t)
        change += (channel_[size_t(t)] - original_[size_t(t)]) * (channel_[size_t(t)] - original_[size_t(t)]);
    return change > kMissFactor * noise * InverseTrace(gap, band);
}

// The trace of R^-1 from the banded Cholesky factor that SolveBanded left: the squared norm of L^-1,
// column by column.
double ClickInterpolator::InverseTrace(int size, int band) const {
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
        for (int i = 0; i < n; ++i)
            error_[size_t(i)] =
                x[size_t(side[0] + i)] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n));
        for (int k = 0; k <= order; ++k) {
            double sum = 0;
            for (int i = k; i < n; ++i)
                sum += error_[size_t(i)] * error_[size_t(i - k)];
            correlation_[size_t(k)] += sum;
        }
    }
    std::fill(model_.begin(), model_.end(), 0.0);
    model_[0] = 1.0;
    double power = correlation_[0] * (1 + WhiteNoiseFloor);
    if (power <= 0)
        return false;
    for (int i = 1; i <= order; ++i) {
        double acc = correlation_[size_t(i)];
        for (int j = 1; j < i; ++j)
            acc += model_[size_t(j)] * correlation_[size_t(i - j)];
        const double k = -acc / power;
        std::copy_n(model_.begin(), i, levinson_.begin());
        for (int j = 1; j < i; ++j)
            model_[size_t(j)] = levinson_[size_t(j)] + k * levinson_[size_t(i - j)];
        model_[size_t(i)] = k;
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
    const double *b = model_.data();
    saved_.assign(x.begin() + first, x.begin() + last + 1);
    for (int i = first; i <= last; ++i)
        x[size_t(i)] = 0.0;
    // The prediction error of the known values alone, over every frame whose error sees the gap.
    const int errors = gap + order;
    error_.resize(size_t(errors));
    for (int t = 0; t < errors; ++t) {
        const int at = first + t;
        double e = 0;
        for (int i = 0; i <= order; ++i)
            e += b[i] * x[size_t(at - i)];
        error_[size_t(t)] = e;
    }
    solution_.resize(size_t(gap));
    for (int j = 0; j < gap; ++j) {
        double r = 0;
        for (int i = 0; i <= order; ++i)
            r -= b[i] * error_[size_t(j + i)];
        solution_[size_t(j)] = r;
    }
    // A model that cannot be solved leaves the gap as it was.
    if (!SolveBanded(gap, std::min(order, gap - 1))) {
        std::copy(saved_.begin(), saved_.end(), x.begin() + first);
        return false;
    }
    for (int j = 0; j < gap; ++j)
        x[size_t(first + j)] = solution_[size_t(j)];
    return true;
}

// Solves R x = solution_ in place, R the symmetric banded Toeplitz matrix of the model's own
// autocorrelation, by a banded Cholesky factorisation.
bool ClickInterpolator::SolveBanded(int size, int band) {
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
    return true;
}
