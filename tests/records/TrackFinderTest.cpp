#include "records/TrackFinder.h"
#include "records/AlbumDefaults.h"
#include "records/CTrackArray.h"
#include "records/LevelJudge.h"

#include <gtest/gtest.h>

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
