#include "document/ClickInterpolator.h"

#include "audio/InputFileReader.h"

#include <algorithm>
#include <cmath>

namespace {
// 32762 / 32767: the rebuilt signal stays just inside full scale.
constexpr double RebuildLimit = 0.99984740745262;
// Spectral lines searched and kept.
constexpr int PeakRounds = 24;
constexpr int PeakBins = 255;
constexpr int MaskBins = 256;
// The strongest long clicks (width code 300) keep none of the two strongest lines of the history.
constexpr int WidestHalfWidth = 200;
} // namespace

ClickInterpolator::ClickInterpolator(InputFileReader &reader) : reader_(reader) {}

void ClickInterpolator::Setup(int rate) {
    const bool small = rate <= 48000;
    n_ = small ? 512 : 1024;
    m_ = small ? 200 : 400;
    bufferSize_ = small ? 3072 : 6144;
    transform_.SetSize(n_);
    original_.assign(size_t(bufferSize_), 0);
    work_.assign(size_t(bufferSize_), 0);
    rebuilt_[0].assign(size_t(n_) + 1, 0.0);
    rebuilt_[1].assign(size_t(n_) + 1, 0.0);
    centred_.assign(size_t(n_), 0.0);
    enabled_.assign(PeakBins, 1);
    keep_.assign(MaskBins, 0);
}

int32_t ClickInterpolator::ClampWidth(int32_t width) {
    if (width < 0 || (width & Click::WidthCodeMask) <= MaxWidthCode)
        return width;
    return (width & ~Click::WidthCodeMask) | MaxWidthCode;
}

int ClickInterpolator::GetEffectiveLength(const Click &click) const {
    const int a = click.GetRepairLength();
    // Longer repairs would write frames the rebuilt window does not cover.
    return std::min(a, n_ / 2 - FadeFrames);
}

void ClickInterpolator::GetWrittenFrames(const Click &click, int &first, int &last) {
    const int a = click.GetRepairLength();
    if (a <= ShortRepairLimit) {
        first = -a;
        last = a + 1;
    } else {
        first = -a - FadeFrames;
        last = a + FadeFrames - 2;
    }
}

bool ClickInterpolator::Repair(const Click &click) {
    if (n_ == 0 || click.IsTrackMarker())
        return false;
    const WaveFormat &format = reader_.GetFormat();
    if (format.channels != 2 || format.bytesPerFrame <= 0)
        return false;
    const int64_t origin = reader_.GetDataStart();
    const int64_t frame = (click.position - origin) / 4;
    const int64_t firstFrame = frame - GetCentreFrame();
    const int frames = GetWindowFrames();
    const int64_t bytes = int64_t(format.bytesPerFrame) * frames;
    const int64_t offset = origin + int64_t(format.bytesPerFrame) * firstFrame;
    // A window cut short at either end would misplace the click inside it.
    if (click.position < origin || firstFrame < 0 || offset + bytes > reader_.GetDataEnd())
        return false;
    if (!reader_.ReadWorkSamples(offset, bytes, buffer_, true))
        return false;
    const int count = frames * 2;
    if (buffer_.GetCount() < count)
        return false;
    SetRange(buffer_.GetMinimum(), buffer_.GetMaximum());
    buffer_.GetIntSamples(original_.data(), count);
    std::copy_n(original_.begin(), count, work_.begin());
    Interpolate(click);
    buffer_.PutIntSamples(work_.data(), count);
    return reader_.WriteBackSamples(buffer_) != 0;
}

double ClickInterpolator::Clamp(double value) const {
    return std::clamp(value, double(minimum_), double(maximum_));
}

void ClickInterpolator::Interpolate(const Click &click) {
    const int a = GetEffectiveLength(click);
    if (a <= 0)
        return;
    const int flags = click.GetChannelFlags();
    const bool writeLeft = (flags & Click::RightChannelOnly) == 0;
    const bool writeRight = (flags & Click::LeftChannelOnly) == 0;
    if (a <= ShortRepairLimit)
        ShortRepair(a, writeLeft, writeRight);
    else
        LongRepair(a, writeLeft, writeRight);
}

void ClickInterpolator::ShortRepair(int a, bool writeLeft, bool writeRight) {
    const int p = GetCentreFrame();
    const int f0 = p - a;
    const int f2 = p + a;
    auto at = [this](int frame, int channel) { return double(work_[size_t(frame) * 2 + channel]); };
    auto quiet = [&](int frame) {
        return std::abs(at(frame, 0)) < 100 && std::abs(at(frame, 1)) < 100 &&
               std::abs(at(frame + 1, 0)) < 100 && std::abs(at(frame + 1, 1)) < 100;
    };
    // A quiet side: the bridge leaves (or meets) the signal flat.
    const bool flatStart = quiet(f0);
    const bool flatEnd = quiet(f2);
    const double o = 2.0 * a;
    const double t = o * o * o + 3 * o * o + 2 * o;
    const double u = 3 * o * o + 3 * o;
    const double v = o + 1;
    const double r = 2 * o;
    const double w = r * t - (o * o + o) * u;
    for (int c = 0; c < 2; ++c) {
        if ((c == 0 && !writeLeft) || (c == 1 && !writeRight))
            continue;
        const double y0 = at(f0, c);
        const double y1 = flatStart ? y0 : at(f0 + 1, c);
        const double y2 = at(f2, c);
        const double y3 = flatEnd ? y2 : at(f2 + 1, c);
        const double d = (y3 - y2) - (y1 - y0);
        const double beta = (t * d - (y3 - v * y1 + o * y0) * u) / w;
        const double alpha = (d - r * beta) / u;
        const double gamma = y1 - y0 - beta - alpha;
        for (int x = 0; x <= 2 * a + 1; ++x) {
            const double y = ((alpha * x + beta) * x + gamma) * x + y0;
            work_[size_t(f0 + x) * 2 + c] = int(std::round(Clamp(y)));
        }
    }
}

void ClickInterpolator::LongRepair(int a, bool writeLeft, bool writeRight) {
    // Lengths 222 .. 227 come only from width code 300, the strongest long clicks.
    const int hw = (a >= 222 && a <= 227) ? WidestHalfWidth : a / 6 + 3;
    const double lim = maximum_ * RebuildLimit;
    for (int c = 0; c < 2; ++c) {
        if ((c == 0 && !writeLeft) || (c == 1 && !writeRight))
            continue;
        SpectralRebuild(c, hw);
        for (int i = 1; i <= n_; ++i)
            rebuilt_[c][size_t(i)] = std::clamp(transform_.buffer[size_t(i) - 1], -lim, lim);
    }
    const int p = GetCentreFrame();
    // Rebuilt value i belongs to frame p - n/2 + i - 1.
    auto rebuiltAt = [&](int c, int frame) { return rebuilt_[c][size_t(frame - p + n_ / 2 + 1)]; };
    for (int c = 0; c < 2; ++c) {
        if ((c == 0 && !writeLeft) || (c == 1 && !writeRight))
            continue;
        for (int f = p - a - FadeFrames; f <= p + a + FadeFrames - 2; ++f) {
            int h;
            if (f < p - a)
                h = f - (p - a - FadeFrames) + 1;
            else if (f <= p + a - 2)
                h = FadeFrames;
            else
                h = FadeFrames - 1 - (f - (p + a - 1));
            const size_t k = size_t(f) * 2 + c;
            const double value = (h * rebuiltAt(c, f) + (FadeFrames - h) * double(original_[k])) / FadeFrames;
            work_[k] = int(std::trunc(value));
        }
    }
}

void ClickInterpolator::SpectralRebuild(int channel, int halfWidth) {
    std::vector<double> &buf = transform_.buffer;
    const int half = n_ / 2;
    const int p = GetCentreFrame();

    // The history: the n frames at the start of the window, before the margin.
    for (int i = 0; i < n_; ++i)
        buf[size_t(i)] = original_[size_t(i) * 2 + channel];
    std::fill(buf.begin() + n_, buf.end(), 0.0);
    transform_.Transform(1);

    int picks[PeakRounds];
    std::fill(enabled_.begin(), enabled_.end(), 1);
    double strongest = 0;
    for (int round = 0; round < PeakRounds; ++round) {
        picks[round] = -1;
        int best = -1;
        double bestMagnitude = -1;
        for (int bin = 0; bin < PeakBins; ++bin) {
            if (!enabled_[size_t(bin)])
                continue;
            const double magnitude = transform_.GetMagnitude(2 * bin);
            if (magnitude > bestMagnitude) {
                bestMagnitude = magnitude;
                best = bin;
            }
        }
        if (best < 0)
            break;
        if (round == 0)
            strongest = bestMagnitude;
        if (round == 0 || bestMagnitude > strongest / 20) {
            picks[round] = best;
            enabled_[size_t(best)] = 0;
        }
    }

    std::fill(keep_.begin(), keep_.end(), 0);
    keep_[0] = 1;
    auto join = [&](int firstPick, int lastPick) {
        for (int k = firstPick; k <= lastPick; ++k)
            if (picks[k - 1] >= 0)
                keep_[size_t(picks[k - 1])] = 1;
    };
    if (halfWidth != WidestHalfWidth)
        join(1, 2);

    auto pass = [&] {
        transform_.Transform(1);
        for (int bin = 0; bin < MaskBins; ++bin)
            if (!keep_[size_t(bin)]) {
                buf[size_t(bin) * 2] = 0;
                buf[size_t(bin) * 2 + 1] = 0;
            }
        for (int i = 2 * MaskBins; i < n_; ++i)
            buf[size_t(i)] = 0;
        transform_.Transform(-1);
    };
    // Only the stretch around the click keeps the previous pass's result.
    auto restore = [&] {
        for (int i = 0; i < n_; ++i)
            if (i < half - halfWidth || i > half + halfWidth - 2)
                buf[size_t(i)] = centred_[size_t(i)];
    };

    for (int i = 0; i < n_; ++i)
        centred_[size_t(i)] = original_[size_t(p - half + i) * 2 + channel];
    std::copy(centred_.begin(), centred_.end(), buf.begin());
    std::fill(buf.begin() + n_, buf.end(), 0.0);
    pass();

    join(3, 9);
    restore();
    pass();

    join(10, 24);
    restore();
    pass();
}
