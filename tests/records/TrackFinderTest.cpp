#include "records/TrackFinder.h"
#include "records/AlbumDefaults.h"
#include "records/CTrackArray.h"
#include "records/GrooveNoise.h"
#include "records/LevelJudge.h"
#include "records/SoundSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

class NoAlbum : public AlbumDefaults {
public:
    std::wstring empty;
    const std::wstring &GetAlbumTitle() const override { return empty; }
    const std::wstring &GetAlbumArtist() const override { return empty; }
    const std::wstring &GetAlbumGenre() const override { return empty; }
    bool GetAlbumMono() const override { return false; }
    int GetAlbumExtraValue() const override { return 0; }
};

constexpr int64_t OneSecond = 44100 * 4;
// Blocks (walk steps) of 1.6 and 1.5 s.
constexpr int OnePointSix = 69, OnePointFive = 64;

} // namespace

// What a heard gap is: a stretch of 1.6 s (less the blocks a click at its edge takes) in which nothing
// but the surface noise sounds, clicks of a worn record aside. The stretch under test lies between two
// stretches of music, over noise at level 100 that runs under the whole side; a gap of that noise alone
// between two pieces before them sets the noise the stretch is judged by.
TEST(TrackFinder, AHeardGapIsOnePointSixSecondsOfNoiseAloneClicksAside) {
    constexpr int Noise = 100, Music = 5000;
    struct Case {
        const char *name;
        // The stretch's levels, block by block.
        std::vector<int> stretch;
        bool heard;
    };
    const auto repeat = [](std::vector<int> pattern, int blocks) {
        std::vector<int> out;
        while (int(out.size()) < blocks)
            out.push_back(pattern[out.size() % pattern.size()]);
        return out;
    };
    std::vector<int> clicks = repeat({Noise}, OnePointSix);
    clicks[10] = clicks[30] = clicks[50] = clicks[OnePointSix - 1] = 600;
    std::vector<int> edge = repeat({Noise}, OnePointSix - 1);
    edge.back() = 600;
    const Case cases[] = {
        {"1.6 s of noise", repeat({Noise}, OnePointSix), true},
        {"1.6 s of noise with four clicks, one in its last block", clicks, true},
        {"1.6 s less a block lost to a click at the edge", edge, true},
        {"1.5 s of noise", repeat({Noise}, OnePointFive), false},
        {"pulses every six blocks, dying to the noise",
         repeat({1600, 500, Noise, Noise, Noise, Noise}, 3 * OnePointSix), false},
        {"a rest sounding at half the noise again", repeat({Noise * 3 / 2}, 3 * OnePointSix), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Block 0 lies before the first step; music, the stretch, music, then the block the walk skips.
        std::vector<int> levels(1, Noise);
        levels.insert(levels.end(), 200, Music);
        const int64_t from = int64_t(levels.size()) - 1;
        levels.insert(levels.end(), c.stretch.begin(), c.stretch.end());
        const int64_t to = int64_t(levels.size()) - 1;
        levels.insert(levels.end(), 200, Music);
        // Before them a piece and the gap after it, from which the finder measures the noise.
        std::vector<int> before(200, Music);
        before.insert(before.end(), 3 * OnePointSix, Noise);
        levels.insert(levels.begin() + 1, before.begin(), before.end());
        levels.insert(levels.end(), 3 * OnePointSix, Noise);
        levels.push_back(0);
        for (int &level : levels)
            level *= 1024;
        CTrackArray grid;
        grid.Reset(44, 44 + int64_t(levels.size()) * 4096, OneSecond, NoAlbum(), false);
        const TrackFinder finder(grid, &levels, nullptr);
        const int64_t shift = int64_t(before.size());
        EXPECT_EQ(dynamic_cast<const LevelJudge &>(finder.Judge()).NoiseLevel(200 + OnePointSix), Noise);
        EXPECT_EQ(finder.IsHeardGap(from + shift, to + shift), c.heard);
    }
}

// One track is the worst a finder can give. Where the spectrum takes the gaps' own noise for sound (here
// the gaps hum in some bands, so the spectrum is learned from the smooth noise at the side's ends), the
// side still opens as one track per piece when the level falls 40 dB into each gap between them.
TEST(TrackFinder, ClearGapsByLevelPartASideTheSpectrumHearsAsOnePiece) {
    constexpr double StepsPerSecond = 44100.0 / 1024;
    std::vector<int> levels;
    std::vector<uint16_t> bands;
    std::mt19937 random(3);
    std::gamma_distribution<double> waver(8.0, 1.0 / 8.0);
    const auto add = [&](double seconds, int level, double musicDb, bool hum) {
        for (int64_t s = 0; s < int64_t(seconds * StepsPerSecond); ++s) {
            levels.push_back(level * 1024);
            for (int b = 0; b < sound_spectrum::Bands; ++b) {
                const double db = -0.5 * b + musicDb + (hum && b % 3 == 0 ? 12 : 0);
                bands.push_back(sound_spectrum::ToStored(1e7 * std::pow(10.0, db / 10) * waver(random)));
            }
        }
    };
    add(3, 100, 0, false);
    for (int piece = 0; piece < 3; ++piece) {
        add(10, 10000, 40, false);
        if (piece < 2)
            add(3, 100, 0, true);
    }
    add(3, 100, 0, false);
    levels.push_back(0);
    bands.resize(bands.size() + sound_spectrum::Bands, 0);
    CTrackArray grid;
    grid.Reset(44, 44 + int64_t(levels.size()) * 4096, OneSecond, NoAlbum(), false);
    const TrackFinder finder(grid, &levels, nullptr, &bands);
    ASSERT_NE(dynamic_cast<const GrooveNoise *>(&finder.Judge()), nullptr);
    const TrackFinder::Result found = finder.Find(0);
    ASSERT_EQ(found.pieces.size(), 3u);
    EXPECT_TRUE(found.reliable);
    // Each start a pre-roll (80 sectors) before its piece, in the gap before it.
    for (int piece = 0; piece < 3; ++piece) {
        const double start = double(found.pieces[size_t(piece)].start - 44) / double(OneSecond);
        EXPECT_NEAR(start, 3 + 13 * piece - 80 * 2352.0 / double(OneSecond), 0.1) << "piece " << piece + 1;
    }
}
