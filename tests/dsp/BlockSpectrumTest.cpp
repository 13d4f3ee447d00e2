// The band powers of a level block, and of the block cut short at the side's end: an offset and a
// straight line through the block read as nothing however short it is, and a short block of noise reads
// as a whole block of that noise does.
#include "dsp/BlockSpectrum.h"

#include "dsp/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kBands = sound_spectrum::Bands;

// frames stereo frames: the left channel offset + slope * frame, the right one a line of its own (whole
// numbers, so that each line is exact).
std::vector<int16_t> Line(int frames, int offset, int slope) {
    std::vector<int16_t> values;
    for (int f = 0; f < frames; ++f) {
        const int left = offset + slope * f;
        values.push_back(int16_t(left));
        values.push_back(int16_t(offset * 5 / 6 + 2 * slope * f));
    }
    return values;
}

// The mean power in each band (as stored values are read back) of `blocks` blocks of white noise of
// the given RMS, each `frames` frames long, over an offset.
std::vector<double> NoisePower(int frames, int blocks, double rms, unsigned seed) {
    BlockSpectrum spectrum;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, rms);
    std::vector<double> mean(kBands, 0.0);
    std::vector<int16_t> values(2 * size_t(frames));
    for (int n = 0; n < blocks; ++n) {
        for (int16_t &v : values)
            v = int16_t(std::lround(800 + noise(random)));
        uint16_t out[kBands];
        spectrum.Measure(values.data(), frames, out);
        for (int b = 0; b < kBands; ++b)
            mean[size_t(b)] += sound_spectrum::FromStored(out[b]) / blocks;
    }
    return mean;
}

// The band powers of a whole block worked out plainly: the points under the window, the line's sums,
// the transform, then bin by bin the real and imaginary parts less the line's, each band's bins added in
// order from the lowest.
std::vector<double> PlainPowers(const int16_t *values) {
    constexpr int n = sound_spectrum::TransformPoints;
    std::vector<double> window(n), flat(n), tilted(n), data(n), table(size_t(FftTableSize(n)));
    std::vector<int> work(size_t(FftWorkAreaSize(n)), 0);
    double sum = 0, moment = 0;
    for (int i = 0; i < n; ++i) {
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * (i + 0.5) / n);
        flat[size_t(i)] = window[size_t(i)];
        tilted[size_t(i)] = window[size_t(i)] * (i - 0.5 * (n - 1));
        const int16_t *f = values + 4 * i;
        const int v = int(f[0]) + int(f[1]) + int(f[2]) + int(f[3]);
        data[size_t(i)] = double(v) * window[size_t(i)];
        sum += v;
        moment += double(i) * v;
    }
    RealDft(n, 1, flat.data(), work.data(), table.data());
    RealDft(n, 1, tilted.data(), work.data(), table.data());
    RealDft(n, 1, data.data(), work.data(), table.data());
    const double centre = 0.5 * (n - 1);
    const double slope = (moment - centre * sum) / (double(n) * (double(n) * n - 1) / 12);
    const double mean = sum / n;
    std::vector<double> powers(kBands, 0.0);
    for (int b = 0; b < kBands; ++b)
        for (int k = sound_spectrum::Edges[b]; k < sound_spectrum::Edges[b + 1]; ++k) {
            const double re =
                data[size_t(2 * k)] - mean * flat[size_t(2 * k)] - slope * tilted[size_t(2 * k)];
            const double im =
                data[size_t(2 * k + 1)] - mean * flat[size_t(2 * k + 1)] - slope * tilted[size_t(2 * k + 1)];
            powers[size_t(b)] += re * re + im * im;
        }
    return powers;
}

} // namespace

// The stored values are kept with the recording and the track finder reads them, so the measure's
// vector loops must give the plain figures bit for bit: a sum reordered or a multiply fused with an
// add shows in the powers' last bits long before it moves a stored value.
TEST(BlockSpectrum, AWholeBlockGivesThePlainPowersBitForBit) {
    std::mt19937 random(5);
    std::vector<int16_t> values(2 * size_t(sound_spectrum::BlockFrames));
    BlockSpectrum spectrum;
    // Noise from a few steps to full scale over offsets, tones over a slope, and the extremes.
    for (int kind = 0; kind < 60; ++kind) {
        const double rms = std::pow(10.0, (kind % 10) * 0.45);
        std::normal_distribution<double> noise(0, rms);
        for (size_t i = 0; i < values.size(); ++i) {
            const double t = double(i / 2);
            const double v = kind < 30 ? 1000.0 * (kind % 7 - 3) + noise(random)
                             : kind < 50
                                 ? 9000 * std::sin(t * (kind - 29) * 0.031) + 3 * t - 1500 + noise(random)
                             : kind < 55 ? (i % 3 == 0 ? 32767.0 : -32768.0)
                                         : (random() % 2 ? 32767.0 : -32768.0);
            values[i] = int16_t(std::clamp(std::lround(v), -32768L, 32767L));
        }
        SCOPED_TRACE(::testing::Message() << "block " << kind);
        const std::vector<double> plain = PlainPowers(values.data());
        double powers[kBands];
        spectrum.MeasureWhole(values.data(), powers);
        uint16_t out[kBands];
        spectrum.Measure(values.data(), sound_spectrum::BlockFrames, out);
        for (int b = 0; b < kBands; ++b) {
            EXPECT_EQ(powers[b], plain[size_t(b)]) << "band " << b;
            EXPECT_EQ(out[b], sound_spectrum::ToStored(plain[size_t(b)])) << "band " << b;
        }
    }
}

TEST(BlockSpectrum, AnOffsetOrAStraightLineReadsAsNothingInAWholeBlockOrOneCutShort) {
    struct Case {
        int frames, offset, slope;
    };
    // Whole, a little short, about half and a handful of frames; an offset alone and with a slope.
    for (const Case c : {Case{1024, 3000, 0}, Case{1024, -2000, 4}, Case{1000, 3000, 0}, Case{1000, -2000, 4},
                         Case{517, 6000, 0}, Case{517, 1000, -6}, Case{100, -12000, 0}, Case{100, 500, 30},
                         Case{9, 7000, 0}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.frames << " frames, offset " << c.offset << ", slope " << c.slope);
        const std::vector<int16_t> values = Line(c.frames, c.offset, c.slope);
        BlockSpectrum spectrum;
        uint16_t out[kBands];
        spectrum.Measure(values.data(), c.frames, out);
        // A sixteenth of a dB of power over nothing: far under any sound, even the converter's hiss.
        for (int b = 0; b < kBands; ++b)
            EXPECT_LE(out[b], 1) << "band " << b;
    }
}

TEST(BlockSpectrum, ABlockCutShortReadsNoiseAsAWholeBlockDoes) {
    // Noise near the groove's (about -50 dBFS) and far louder, averaged over many blocks.
    for (const double rms : {100.0, 3000.0}) {
        const std::vector<double> whole = NoisePower(1024, 200, rms, 17);
        for (const int frames : {1000, 700, 400}) {
            SCOPED_TRACE(::testing::Message() << frames << " frames, RMS " << rms);
            const std::vector<double> shortBlock = NoisePower(frames, 200, rms, 29);
            for (int b = 0; b < kBands; ++b)
                // The lowest band's first bins lie under what a block that short resolves: the line
                // through it takes a little more of them.
                EXPECT_NEAR(10 * std::log10(shortBlock[size_t(b)] / whole[size_t(b)]), 0, b == 0 ? 2.5 : 1.5)
                    << "band " << b;
        }
    }
}
