// What sounds over the groove's noise, judged band by band from stored band powers: stretches of the
// noise's own spectrum sound not, however much louder or quieter than the gaps (a lead-in groove,
// converter hiss of that colour, a step in the noise), while music that stands out of the spectrum in
// a few bands sounds though its level barely rises.
#include "records/GrooveNoise.h"
#include "records/SoundSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kStepsPerSecond = 44100.0 / 1024;

// A side laid out as stretches of steps, each row the band powers of one step: surface noise of a
// falling spectrum, wavering from step to step as a band's power over a few bins does.
struct BandSide {
    std::vector<uint16_t> rows;
    std::mt19937 random{5};

    // seconds of noise at gainDb over the usual, plus extra dB in the bands [from, to) (music); of
    // another colour, tilted by that many dB an octave.
    int64_t Add(double seconds, double gainDb, double extraDb = 0, int from = 0, int to = 0,
                double tiltDb = 0) {
        const int64_t first = int64_t(rows.size() / sound_spectrum::Bands);
        std::gamma_distribution<double> waver(8.0, 1.0 / 8.0);
        for (int64_t s = 0; s < int64_t(seconds * kStepsPerSecond); ++s)
            for (int b = 0; b < sound_spectrum::Bands; ++b) {
                const double octave =
                    std::log2(0.5 * (sound_spectrum::Edges[b] + sound_spectrum::Edges[b + 1]) / 40.0);
                const double noise =
                    1e7 * std::pow(10.0, (gainDb - 0.5 * b + tiltDb * octave) / 10) * waver(random);
                const double music = b >= from && b < to ? 1e7 * std::pow(10.0, (extraDb - 0.5 * b) / 10) : 0;
                rows.push_back(sound_spectrum::ToStored(noise + music));
            }
        return first;
    }
    int64_t Zero(double seconds) {
        const int64_t first = int64_t(rows.size() / sound_spectrum::Bands);
        rows.resize(rows.size() + size_t(seconds * kStepsPerSecond) * sound_spectrum::Bands, 0);
        return first;
    }
};

// The share of the steps from..from + seconds (less a step at either edge) that sound.
double SoundingShare(const GrooveNoise &noise, int64_t from, double seconds) {
    const int64_t count = int64_t(seconds * kStepsPerSecond) - 2;
    int64_t sounding = 0;
    for (int64_t s = from + 1; s < from + 1 + count; ++s)
        sounding += noise.Sounds(s) ? 1 : 0;
    return double(sounding) / double(count);
}

// A stretch of the side, and the least and most share of its steps that may sound.
struct SoundingCase {
    const char *name;
    int64_t from;
    double seconds, least, most;
};

template <size_t N> void ExpectSounding(const GrooveNoise &noise, const SoundingCase (&cases)[N]) {
    for (const SoundingCase &c : cases) {
        SCOPED_TRACE(c.name);
        const double share = SoundingShare(noise, c.from, c.seconds);
        EXPECT_GE(share, c.least);
        EXPECT_LE(share, c.most);
    }
}

} // namespace

TEST(GrooveNoise, TheNoisesOwnSpectrumNeverSoundsMusicOutOfItDoes) {
    BandSide side;
    const int64_t zero = side.Zero(1);
    const int64_t leadIn = side.Add(4, 3);
    const int64_t gap = side.Add(3, 0);
    // A pad 3 dB over the noise in all, standing out in four low bands.
    const int64_t pad = side.Add(5, 0, 6, 1, 5);
    const int64_t gap2 = side.Add(3, 0);
    const int64_t loud = side.Add(5, 0, 30, 0, sound_spectrum::Bands);
    const int64_t stepped = side.Add(3, 3.5);
    const int64_t runOut = side.Add(12, 6.5);
    const int64_t hiss = side.Add(2, -25);
    GrooveNoise noise(side.rows, kStepsPerSecond);
    ASSERT_TRUE(noise.IsKnown());
    const SoundingCase cases[] = {
        {"digital zero", zero, 1, 0, 0},
        {"a lead-in 3 dB over the gaps", leadIn, 4, 0, 0.05},
        {"a gap", gap, 3, 0, 0.05},
        {"a pad standing out in four bands", pad, 5, 0.95, 1},
        {"the gap after it", gap2, 3, 0, 0.05},
        {"loud music", loud, 5, 1, 1},
        {"the noise stepping up 3.5 dB", stepped, 3, 0, 0.05},
        {"a run-out 3 dB over that", runOut, 12, 0, 0.05},
        {"hiss far under the noise", hiss, 2, 0, 0},
    };
    ExpectSounding(noise, cases);
}

// Without a stretch of noise to take the spectrum from, or on a clean digital side whose quietest
// music falls away steeply, the noise is left unknown and the finder judges by level.
TEST(GrooveNoise, ASideWithNoStretchOfNoiseLeavesItUnknown) {
    BandSide tooShort;
    tooShort.Zero(3);
    tooShort.Add(0.5, 0);
    tooShort.Zero(3);
    EXPECT_FALSE(GrooveNoise(tooShort.rows, kStepsPerSecond).IsKnown());
    // A side shorter than one window of the spectrum.
    BandSide tiny;
    tiny.Add(0.1, 0);
    EXPECT_FALSE(GrooveNoise(tiny.rows, kStepsPerSecond).IsKnown());
    // Soft music alone between stretches of digital zero, falling 45 dB from its lowest band to its
    // highest, its notes wavering as noise does.
    BandSide clean;
    std::gamma_distribution<double> waver(8.0, 1.0 / 8.0);
    for (int piece = 0; piece < 3; ++piece) {
        clean.Zero(2);
        for (int64_t s = 0; s < int64_t(4 * kStepsPerSecond); ++s)
            for (int b = 0; b < sound_spectrum::Bands; ++b)
                clean.rows.push_back(sound_spectrum::ToStored(
                    1e7 * std::pow(10.0, -45.0 * b / (sound_spectrum::Bands - 1) / 10) *
                    waver(clean.random)));
    }
    const GrooveNoise cleanNoise(clean.rows, kStepsPerSecond);
    EXPECT_FALSE(cleanNoise.IsKnown());
    EXPECT_TRUE(cleanNoise.IsClean());
}

// The noise is learned from the gaps between the pieces. Long converter hiss, a lead-in and a run-out
// of another colour at the side's ends outlast the gaps, yet neither choose the noise nor sound: they
// are steady noise, whatever their colour; the music between them sounds throughout.
TEST(GrooveNoise, WhatLiesAroundThePiecesNeverSoundsWhateverItsColour) {
    BandSide side;
    side.Zero(1);
    const int64_t hiss = side.Add(30, -30, 0, 0, 0, 3);
    const int64_t leadIn = side.Add(4, 3, 0, 0, 0, 3);
    side.Add(2, 0);
    std::vector<int64_t> pieces, gaps;
    for (int p = 0; p < 3; ++p) {
        pieces.push_back(side.Add(10, 0, 30, 0, sound_spectrum::Bands));
        if (p < 2)
            gaps.push_back(side.Add(3, 0));
    }
    side.Add(2, 0);
    const int64_t runOut = side.Add(12, 3, 0, 0, 0, 3);
    const int64_t hissAfter = side.Add(30, -30, 0, 0, 0, 3);
    GrooveNoise noise(side.rows, kStepsPerSecond);
    ASSERT_TRUE(noise.IsKnown());
    EXPECT_FALSE(noise.IsClean());
    const SoundingCase cases[] = {
        {"hiss before", hiss, 30, 0, 0.02},     {"a white lead-in", leadIn, 4, 0, 0.05},
        {"the first gap", gaps[0], 3, 0, 0.05}, {"the second gap", gaps[1], 3, 0, 0.05},
        {"a piece", pieces[1], 10, 1, 1},       {"a white run-out", runOut, 12, 0, 0.05},
        {"hiss after", hissAfter, 30, 0, 0.02},
    };
    ExpectSounding(noise, cases);
}

// A medley holds noise alone only before and after it: the soft music of its pieces, of a spectrum that
// falls far more steeply than noise's, fills far more of the quietest stretches and must not hide the
// noise's spectrum.
TEST(GrooveNoise, SoftMusicOutnumberingTheNoiseDoesNotHideIt) {
    BandSide side;
    const int64_t before = side.Add(2, 0);
    std::gamma_distribution<double> waver(8.0, 1.0 / 8.0);
    const int64_t soft = int64_t(side.rows.size() / sound_spectrum::Bands);
    for (int64_t s = 0; s < int64_t(40 * kStepsPerSecond); ++s)
        for (int b = 0; b < sound_spectrum::Bands; ++b)
            side.rows.push_back(sound_spectrum::ToStored(
                1e7 * std::pow(10.0, (40.0 - 45.0 * b / (sound_spectrum::Bands - 1)) / 10) *
                    waver(side.random) +
                1e7 * std::pow(10.0, -0.5 * b / 10)));
    side.Add(20, 0, 40, 2, 6);
    const int64_t after = side.Add(2, 0);
    GrooveNoise noise(side.rows, kStepsPerSecond);
    ASSERT_TRUE(noise.IsKnown());
    EXPECT_LE(SoundingShare(noise, before, 2), 0.05);
    EXPECT_LE(SoundingShare(noise, after, 2), 0.05);
    EXPECT_GE(SoundingShare(noise, soft, 40), 0.95);
}

// Noise about the last bit (white, at -90 dBFS) in the gaps and at the ends, and a lone soft passage
// in one piece, steady and as smooth as noise: a broad hump up to 35 dB over it, or a rise into the
// treble from 5 to 17 dB over it. The gaps, which agree with one another, are the noise; the passage
// lies over them as music does, and sounds.
TEST(GrooveNoise, APassageOverNoiseAtTheLastBitIsMusic) {
    // The power a point of variance 1 gives a bin (under the transform's raised cosine), times the
    // variance of four values of noise at -90 dBFS.
    const double bin = 0.375 * sound_spectrum::TransformPoints * 4.3;
    struct Case {
        const char *name;
        double (*overNoiseDb)(double octave);
    };
    const Case passages[] = {
        {"a hump", [](double octave) { return 35 - 1.5 * (octave - 3) * (octave - 3); }},
        {"a rise into the treble", [](double octave) { return 6.5 + 1.5 * octave; }},
    };
    for (const Case &c : passages) {
        SCOPED_TRACE(c.name);
        std::mt19937 random{11};
        std::gamma_distribution<double> waver(8.0, 1.0 / 8.0);
        std::vector<uint16_t> rows;
        const auto add = [&](double seconds, const auto &overNoiseDb) {
            const int64_t first = int64_t(rows.size() / sound_spectrum::Bands);
            for (int64_t s = 0; s < int64_t(seconds * kStepsPerSecond); ++s)
                for (int b = 0; b < sound_spectrum::Bands; ++b) {
                    const double bins = sound_spectrum::Edges[b + 1] - sound_spectrum::Edges[b];
                    const double octave =
                        std::log2(0.5 * (sound_spectrum::Edges[b] + sound_spectrum::Edges[b + 1]) / 2.0);
                    const double over = overNoiseDb(octave);
                    rows.push_back(sound_spectrum::ToStored(
                        bin * bins * (waver(random) + (over > -100 ? std::pow(10.0, over / 10) : 0))));
                }
            return first;
        };
        const auto noise = [](double) { return -1000.0; };
        const auto loud = [](double octave) { return 50.0 - 3 * octave; };
        add(2, noise);
        std::vector<int64_t> gaps;
        add(8, loud);
        gaps.push_back(add(2.5, noise));
        add(6, loud);
        const int64_t passage = add(3, c.overNoiseDb);
        add(6, loud);
        gaps.push_back(add(2.5, noise));
        add(8, loud);
        gaps.push_back(add(2.5, noise));
        add(8, loud);
        add(2, noise);
        GrooveNoise judged(rows, kStepsPerSecond);
        ASSERT_TRUE(judged.IsKnown());
        const SoundingCase cases[] = {
            {"the first gap", gaps[0], 2.5, 0, 0.05},
            {"the second gap", gaps[1], 2.5, 0, 0.05},
            {"the third gap", gaps[2], 2.5, 0, 0.05},
            {"the soft passage", passage, 3, 0.9, 1},
        };
        ExpectSounding(judged, cases);
    }
}
