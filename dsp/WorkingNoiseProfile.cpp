/*
 * Keeps two independent sets of per-bin data: noise levels and a gain curve. BuildFromProfile
 * computes the frequency shape and writes the levels; Blend rewrites the levels with that stored
 * shape, so it has to come later. On the gain side SetGraphic replaces the curve while AddCurve,
 * AddRecordCurves and ApplyRumbleCut add to it, so SetGraphic goes first. These four end in
 * UpdateLinear, which keeps the linear factors in step with the dB values.
 */
#include "dsp/WorkingNoiseProfile.h"

#include "dsp/EqualizerCurve.h"
#include "dsp/RumbleFilter.h"
#include "settings/EqualizerProfile.h"

#include <algorithm>
#include <cmath>

WorkingNoiseProfile::WorkingNoiseProfile(int binCount) {
    WorkingNoiseProfile::SetBinCount(binCount);
}

WorkingNoiseProfile::WorkingNoiseProfile(int binCount, int sampleRate) : WorkingNoiseProfile(binCount) {
    WorkingNoiseProfile::SetSampleRate(sampleRate);
}

void WorkingNoiseProfile::SetBinCount(int count) {
    NoiseProfile::SetBinCount(count);
    const auto n = static_cast<size_t>(binCount_);
    gain_.assign(n, 0.0f);
    linear_.assign(n, 1.0f);
    shape_.assign(n, 0.0f);
    activeBins_ = binCount_;
}

void WorkingNoiseProfile::Clear() {
    // The shape and the active bin count survive, so a later Blend still uses the last shape
    // built.
    NoiseProfile::Clear();
    std::fill(gain_.begin(), gain_.end(), 0.0f);
    UpdateLinear();
}

// For example, -20 dB becomes 0.1. Code that edits the curve through GetGainCurve has to call this
// itself.
void WorkingNoiseProfile::UpdateLinear() {
    for (size_t i = 0; i < gain_.size(); ++i)
        linear_[i] = static_cast<float>(std::pow(10.0, static_cast<double>(gain_[i]) / 20.0));
}

void WorkingNoiseProfile::AddCurve(const EqualizerCurve &curve, int sign) {
    const float rate = static_cast<float>(sampleRate_);
    const float bins = static_cast<float>(binCount_);
    for (int i = 0; i < binCount_; ++i)
        gain_[static_cast<size_t>(i)] += curve.Response(sign, static_cast<float>(i) * rate / bins);
    UpdateLinear();
}

void WorkingNoiseProfile::AddRecordCurves(const EqualizerCurve &recording, const EqualizerCurve &device) {
    const float rate = static_cast<float>(sampleRate_);
    const float bins = static_cast<float>(binCount_);
    for (int i = 0; i < binCount_; ++i)
        gain_[static_cast<size_t>(i)] +=
            RecordCurveCorrection(recording, device, static_cast<float>(i) * rate / bins);
    UpdateLinear();
}

void WorkingNoiseProfile::SetGraphic(const EqualizerProfile &profile) {
    if (binCount_ > 0)
        profile.GetDbCurve(gain_.data(), binCount_);
    UpdateLinear();
}

int WorkingNoiseProfile::BinBelow(int frequency) const {
    if (sampleRate_ <= 0)
        return -1;
    const float k =
        static_cast<float>(binCount_) * static_cast<float>(frequency) / static_cast<float>(sampleRate_);
    // Rounds to the nearest bin, which can lie above the frequency: 100 Hz with 2048 bins at 44100
    // Hz is 4.64, so bin 5.
    return static_cast<int>(std::min<long>(std::lround(k), binCount_ - 1));
}

void WorkingNoiseProfile::ApplyRumbleCut(int cutoff, int rollOff) {
    if (sampleRate_ <= 0 || cutoff <= 0)
        return;
    const RumbleFilter filter(sampleRate_, cutoff, rollOff);
    for (int i = 0; i < binCount_; ++i) {
        // The upper half of the bins mirrors the lower.
        const double frequency = static_cast<double>(std::min(i, binCount_ - i)) * sampleRate_ / binCount_;
        // The limit holds for the filter's share only: a bin already at -10 dB can end at -50.
        const double db = std::max<double>(RumbleCutDb, filter.ResponseDb(frequency));
        gain_[static_cast<size_t>(i)] += static_cast<float>(db);
    }
    UpdateLinear();
}

void WorkingNoiseProfile::BuildFromProfile(const NoiseProfile &first, int mode, int hissLevel, int humLevel,
                                           int humCutoff) {
    hissLevel = std::max(hissLevel, 0);
    humLevel = std::max(humLevel, 0);
    // The noise counts fully only from about 1.7 kHz (at 44.1 kHz) up and fades out linearly below.
    const int ramp = binCount_ * 10 / 256;
    // With 1024 bins the ramp is 40, so bin 20 gets 0.5. Below 26 bins it is 0 and the shape is
    // flat.
    for (int i = 0; i < binCount_; ++i)
        shape_[static_cast<size_t>(i)] =
            ramp > 0 ? std::clamp(static_cast<float>(i) / static_cast<float>(ramp), 0.0f, 1.0f) : 1.0f;
    activeBins_ = binCount_;
    if (mode & 2) {
        const int k = std::max(BinBelow(humCutoff), 0);
        // The levels are later multiplied by level + 1, so where level equals humLevel the low
        // bins end at 4 times the source.
        const float weight = 4.0f / static_cast<float>(humLevel + 1);
        for (int i = 0; i < k; ++i)
            shape_[static_cast<size_t>(i)] = weight;
        if (mode == 2)
            activeBins_ = k;
    }
    // With hiss 2 and hum 5, mode 2 takes 5 but modes 1 and 3 take 2. The 1 added below makes
    // strength 0 leave the levels unscaled.
    int level = std::max(hissLevel, humLevel);
    if (mode & 1)
        level = hissLevel != 0 ? hissLevel : humLevel;
    const float scale = static_cast<float>(level + 1);
    const int n = std::min(binCount_, first.GetBinCount());
    for (int c = 0; c < 2; ++c) {
        const float *source = first.GetLevels(c);
        float *target = GetLevels(c);
        for (int i = 0; i < binCount_; ++i)
            target[i] = i < n ? source[i] * shape_[static_cast<size_t>(i)] * scale : 0.0f;
    }
}

void WorkingNoiseProfile::Blend(const NoiseProfile &first, const NoiseProfile &second, float fraction,
                                int level) {
    const float scale = static_cast<float>(std::max(level, 0) + 1);
    // Bins from n up keep their old levels, whereas BuildFromProfile zeroes them.
    const int n = std::min({binCount_, first.GetBinCount(), second.GetBinCount()});
    for (int c = 0; c < 2; ++c) {
        const float *a = first.GetLevels(c);
        const float *b = second.GetLevels(c);
        float *target = GetLevels(c);
        for (int i = 0; i < n; ++i)
            target[i] = (a[i] * (1.0f - fraction) + b[i] * fraction) * shape_[static_cast<size_t>(i)] * scale;
    }
}

void WorkingNoiseProfile::FillGraph(ProfileGraphT<double, double> &graph) {
    const int points = graph.GetCount();
    if (binCount_ <= 0 || points <= 0)
        return;
    // The graph spans 0 .. rate/2, the lower half of the bins.
    for (int i = 0; i < points; ++i) {
        // With 1024 bins and 256 points, point i reads bin 2i, ending at 510. The product is
        // 64-bit so that it cannot overflow an int.
        const auto bin = static_cast<size_t>(int64_t(i) * binCount_ / (2 * int64_t(points)));
        graph[i] = -static_cast<double>(gain_[bin]);
    }
}
