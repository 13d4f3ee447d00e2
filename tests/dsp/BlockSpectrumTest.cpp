// The band powers of a level block, and of the block cut short at the side's end: an offset and a
// straight line through the block read as nothing however short it is, and a short block of noise reads
// as a whole block of that noise does.
#include "dsp/BlockSpectrum.h"

#include <gtest/gtest.h>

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

} // namespace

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
