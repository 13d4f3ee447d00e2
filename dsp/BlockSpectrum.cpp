#include "dsp/BlockSpectrum.h"

#include "dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr int N = sound_spectrum::TransformPoints;
constexpr int Pair = sound_spectrum::BlockFrames / N;
static_assert(Pair == 2 && sound_spectrum::Edges[sound_spectrum::Bands] <= N / 2);
} // namespace

BlockSpectrum::BlockSpectrum()
    : window_(N), data_(N), table_(size_t(FftTableSize(N))), flat_(N), tilted_(N),
      work_(size_t(FftWorkAreaSize(N)), 0) {
    for (int i = 0; i < N; ++i) {
        window_[size_t(i)] = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * (i + 0.5) / N);
        flat_[size_t(i)] = window_[size_t(i)];
        tilted_[size_t(i)] = window_[size_t(i)] * (i - 0.5 * (N - 1));
    }
    RealDft(N, 1, flat_.data(), work_.data(), table_.data());
    RealDft(N, 1, tilted_.data(), work_.data(), table_.data());
}

void BlockSpectrum::Measure(const int16_t *values, int frames, uint16_t *out) {
    const int points = std::min(frames, sound_spectrum::BlockFrames) / Pair;
    if (points < N) {
        MeasureShort(values, points, out);
        return;
    }
    // The points under the window, and the sums that give their straight line (least squares).
    int64_t sum = 0, moment = 0;
    for (int i = 0; i < points; ++i) {
        const int16_t *f = values + 2 * Pair * i;
        const int v = int(f[0]) + int(f[1]) + int(f[2]) + int(f[3]);
        data_[size_t(i)] = double(v) * window_[size_t(i)];
        sum += v;
        moment += int64_t(i) * v;
    }
    const double centre = 0.5 * (points - 1);
    const double spread = double(points) * (double(points) * points - 1) / 12;
    const double slope = (double(moment) - centre * double(sum)) / spread;
    const double mean = double(sum) / points + slope * (0.5 * (N - 1) - centre);
    RealDft(N, 1, data_.data(), work_.data(), table_.data());
    for (int b = 0; b < sound_spectrum::Bands; ++b) {
        double power = 0;
        for (int k = sound_spectrum::Edges[b]; k < sound_spectrum::Edges[b + 1]; ++k) {
            const double re =
                data_[size_t(2 * k)] - mean * flat_[size_t(2 * k)] - slope * tilted_[size_t(2 * k)];
            const double im = data_[size_t(2 * k + 1)] - mean * flat_[size_t(2 * k + 1)] -
                              slope * tilted_[size_t(2 * k + 1)];
            power += re * re + im * im;
        }
        out[b] = sound_spectrum::ToStored(power);
    }
}

void BlockSpectrum::MeasureShort(const int16_t *values, int points, uint16_t *out) {
    // The line through the block's own points (least squares), about their middle.
    int64_t sum = 0, moment = 0;
    for (int i = 0; i < points; ++i) {
        const int16_t *f = values + 2 * Pair * i;
        const int v = int(f[0]) + int(f[1]) + int(f[2]) + int(f[3]);
        sum += v;
        moment += int64_t(i) * v;
    }
    const double centre = 0.5 * (points - 1);
    const double spread = double(points) * (double(points) * points - 1) / 12;
    const double slope = points > 1 ? (double(moment) - centre * double(sum)) / spread : 0;
    const double level = points > 0 ? double(sum) / points : 0;
    // What lies about the line, under a raised cosine over those points alone, the rest silence.
    double energy = 0;
    for (int i = 0; i < points; ++i) {
        const int16_t *f = values + 2 * Pair * i;
        const int v = int(f[0]) + int(f[1]) + int(f[2]) + int(f[3]);
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / points);
        data_[size_t(i)] = (v - level - slope * (i - centre)) * w;
        energy += w * w;
    }
    std::fill(data_.begin() + points, data_.end(), 0.0);
    RealDft(N, 1, data_.data(), work_.data(), table_.data());
    // The window's energy is its length's share of a whole block's: the same sound reads the same.
    double whole = 0;
    for (double w : window_)
        whole += w * w;
    const double scale = energy > 0 ? whole / energy : 0;
    for (int b = 0; b < sound_spectrum::Bands; ++b) {
        double power = 0;
        for (int k = sound_spectrum::Edges[b]; k < sound_spectrum::Edges[b + 1]; ++k)
            power += data_[size_t(2 * k)] * data_[size_t(2 * k)] +
                     data_[size_t(2 * k + 1)] * data_[size_t(2 * k + 1)];
        out[b] = sound_spectrum::ToStored(scale * power);
    }
}
