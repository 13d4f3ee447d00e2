#pragma once
// Shared by the converter tests: in-memory sources and sinks, signal makers and measurements.
#include "dsp/ResampleCore.h"
#include "tests/support/Interleaved.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace resample_test {

// Interleaved frames from memory; can be told to fail once a number of frames has been read.
class MemorySource : public ResampleSource {
public:
    MemorySource(const std::vector<double> &samples, int channels) : samples_(samples), channels_(channels) {}
    int64_t Read(double *interleaved, int64_t frames) override {
        if (failAfter_ >= 0 && position_ >= failAfter_)
            return -1;
        int64_t total = static_cast<int64_t>(samples_.size()) / channels_;
        int64_t n = std::min(frames, total - position_);
        std::copy_n(samples_.begin() + position_ * channels_, n * channels_, interleaved);
        position_ += n;
        return n;
    }
    void FailAfter(int64_t frames) { failAfter_ = frames; }

private:
    const std::vector<double> &samples_;
    int channels_;
    int64_t position_ = 0;
    int64_t failAfter_ = -1;
};

class MemorySink : public ResampleSink {
public:
    explicit MemorySink(int channels) : channels_(channels) {}
    bool Write(const double *interleaved, int64_t frames) override {
        if (failAfter_ >= 0 && Frames() + frames > failAfter_)
            return false;
        samples.insert(samples.end(), interleaved, interleaved + frames * channels_);
        return true;
    }
    int64_t Frames() const { return static_cast<int64_t>(samples.size()) / channels_; }
    void FailAfter(int64_t frames) { failAfter_ = frames; }
    std::vector<double> samples;

private:
    int channels_;
    int64_t failAfter_ = -1;
};

using test_support::Channel;

inline std::vector<double> Sine(int64_t frames, double frequency, double rate, double amplitude,
                                double phase = 0.0) {
    // The cycles are reduced exactly before the sine is taken, so that long signals keep their phase to
    // full precision (a rounding noise near -200 dB would otherwise blur what is measured).
    std::vector<double> x(frames);
    for (int64_t n = 0; n < frames; ++n)
        x[n] = amplitude * std::sin(2.0 * std::numbers::pi * std::fmod(frequency * n, rate) / rate + phase);
    return x;
}

struct SineFit {
    double amplitude = 0;
    // RMS of what is left after the fitted sine (and any offset) is taken away.
    double residualRms = 0;
    // 20 log10(residual RMS / fitted sine RMS).
    double ResidualDb() const {
        return 20.0 * std::log10(residualRms / (amplitude / std::sqrt(2.0)) + 1e-300);
    }
};

// Least-squares fit of a sine of the given frequency (and a constant) to y[begin .. end).
inline SineFit FitSine(const std::vector<double> &y, int64_t begin, int64_t end, double frequency,
                       double rate) {
    // Normal equations for the basis cos, sin, 1.
    double a[3][4] = {};
    for (int64_t n = begin; n < end; ++n) {
        double w = 2.0 * std::numbers::pi * std::fmod(frequency * static_cast<double>(n), rate) / rate;
        double b[3] = {std::cos(w), std::sin(w), 1.0};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                a[i][j] += b[i] * b[j];
            a[i][3] += b[i] * y[n];
        }
    }
    for (int i = 0; i < 3; ++i) {
        int pivot = i;
        for (int k = i + 1; k < 3; ++k)
            if (std::fabs(a[k][i]) > std::fabs(a[pivot][i]))
                pivot = k;
        std::swap(a[i], a[pivot]);
        for (int k = 0; k < 3; ++k) {
            if (k == i)
                continue;
            double f = a[k][i] / a[i][i];
            for (int j = i; j < 4; ++j)
                a[k][j] -= f * a[i][j];
        }
    }
    double c = a[0][3] / a[0][0], s = a[1][3] / a[1][1], dc = a[2][3] / a[2][2];
    SineFit fit;
    fit.amplitude = std::hypot(c, s);
    double sum = 0;
    for (int64_t n = begin; n < end; ++n) {
        double w = 2.0 * std::numbers::pi * std::fmod(frequency * static_cast<double>(n), rate) / rate;
        double e = y[n] - (c * std::cos(w) + s * std::sin(w) + dc);
        sum += e * e;
    }
    fit.residualRms = std::sqrt(sum / static_cast<double>(end - begin));
    return fit;
}

inline double Rms(const std::vector<double> &y, int64_t begin, int64_t end) {
    double sum = 0;
    for (int64_t n = begin; n < end; ++n)
        sum += y[n] * y[n];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

inline std::vector<double> Convert(int s, int d, const std::vector<double> &interleaved, int channels) {
    ResampleDesign design;
    if (!DesignResampler(s, d, design))
        return {};
    ResampleCore core(design, channels);
    MemorySource source(interleaved, channels);
    MemorySink sink(channels);
    core.Run(source, sink, static_cast<int64_t>(interleaved.size()) / channels);
    return sink.samples;
}

} // namespace resample_test
