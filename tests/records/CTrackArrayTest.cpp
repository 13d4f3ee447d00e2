#include "records/CTrackArray.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "records/AlbumDefaults.h"
#include "records/SessionFlags.h"
#include "tests/support/ArchiveRoundTrip.h"
#include "tests/support/BlockLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

class FakeAlbum : public AlbumDefaults {
public:
    std::wstring title = L"Album", artist = L"Band", genre = L"Jazz";
    const std::wstring &GetAlbumTitle() const override { return title; }
    const std::wstring &GetAlbumArtist() const override { return artist; }
    const std::wstring &GetAlbumGenre() const override { return genre; }
    bool GetAlbumMono() const override { return false; }
    int GetAlbumExtraValue() const override { return 3; }
};

constexpr int64_t Sector = 2352;
constexpr int64_t OneSecond = 44100 * 4;

std::vector<uint8_t> Store(CTrackArray &list, int flags) {
    return test_support::StoreAfterHeader(list, flags, L"test");
}

void Load(CTrackArray &list, std::vector<uint8_t> bytes) {
    test_support::LoadAfterHeader(list, std::move(bytes), L"tracks");
}

} // namespace

TEST(CTrackArray, FreshListHoldsTheWholeSideEntry) {
    CTrackArray list;
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list.IsGapless());
    EXPECT_EQ(list.GetStatus(), 0);
    EXPECT_FALSE(list.IsChanged());
    EXPECT_EQ(list.GetEarliestBoundary(), 0);
    EXPECT_THROW(list.GetAt(1), InvalidArgException);
    EXPECT_THROW(list.GetAt(-1), InvalidArgException);
}

TEST(CTrackArray, ResetBuildsWholeSideAndOneTrackOnTheSectorGrid) {
    struct Case {
        int64_t dataStart, dataEnd;
        bool gapless;
        int64_t earliest, latest, trackStart;
    };
    const Case cases[] = {
        // The usual WAVE header: earliest two sectors into the data, latest on the grid.
        {44, 44 + 100 * Sector + 1000, true, 44 + 2 * Sector, 44 + 100 * Sector, 44 + 2 * Sector},
        {44, 44 + 100 * Sector + 1000, false, 44 + 2 * Sector, 44 + 100 * Sector, 44 + 2 * Sector},
        // A data start beyond one sector with a frame remainder of 2: the grid is anchored at the
        // data start, counted once, so the positions keep its remainder.
        {3002, 3002 + 50 * Sector, true, 3002 + 2 * Sector, 3002 + 50 * Sector, 3002 + 2 * Sector},
        {3002, 3002 + 50 * Sector, false, 3002 + 2 * Sector, 3002 + 50 * Sector, 3002 + 2 * Sector},
    };
    FakeAlbum album;
    for (const Case &c : cases) {
        CTrackArray list;
        list.SetStatus(4);
        list.Reset(c.dataStart, c.dataEnd, OneSecond, album, c.gapless);
        SCOPED_TRACE(testing::Message() << c.dataStart << (c.gapless ? " gapless" : " gapped"));
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.GetStatus(), 0);
        EXPECT_EQ(list.GetRemainder(), c.dataStart % 4);
        EXPECT_EQ(list.GetEarliestBoundary(), c.earliest);
        EXPECT_EQ(list.GetLatestBoundary(), c.latest);
        EXPECT_EQ(list[0].start, c.dataStart);
        EXPECT_EQ(list[0].end, c.dataEnd);
        EXPECT_EQ(list[0].title, L"???");
        EXPECT_EQ(list[0].album, L"Album");
        EXPECT_EQ(list[0].albumExtra, 3);
        // The one track spans the usable range, rounded.
        EXPECT_EQ(list[1].start, c.trackStart);
        EXPECT_EQ(list[1].end, c.latest);
        EXPECT_EQ(list[1].artist, L"Band");
    }
}

// Boundaries round on the sector grid; a track added there is a new untitled one, whatever the whole
// side is called (the properties dialog gives it track 1's title and artist).
TEST(CTrackArray, BoundariesRoundToSectorsWithPreAndPostRoll) {
    FakeAlbum album;
    const int64_t start = 44, end = 44 + 1000 * Sector;
    struct Case {
        bool gapless;
        int64_t from, to, wantStart, wantEnd;
    };
    const Case cases[] = {
        // Positions are rounded down on the grid from the data start.
        {true, 44 + 200 * Sector + 100, 44 + 300 * Sector + 5, 44 + 200 * Sector, 44 + 300 * Sector},
        {true, 44 + 200 * Sector - 4, 44 + 300 * Sector - 4, 44 + 199 * Sector, 44 + 299 * Sector},
        // Gapped: 80 sectors earlier, 40 sectors later.
        {false, 44 + 200 * Sector + 100, 44 + 300 * Sector + 5, 44 + 120 * Sector, 44 + 340 * Sector},
        // Clamped to the usable range at both ends.
        {false, 10 * Sector, 990 * Sector, 44 + 2 * Sector, 44 + 1000 * Sector},
        {true, 0, 5000 * Sector, 44 + 2 * Sector, 44 + 1000 * Sector},
    };
    for (const Case &c : cases) {
        CTrackArray list;
        list.Reset(start, end, OneSecond, album, c.gapless);
        list[0].title = L"Side";
        list[0].artist = L"Solistin";
        Track &added = list.AddUntitledTrack(list.SnapStart(c.from), list.SnapEnd(c.to));
        EXPECT_EQ(added.start, c.wantStart);
        EXPECT_EQ(added.end, c.wantEnd);
        EXPECT_EQ(added.title, L"???");
        EXPECT_EQ(added.artist, L"");
        EXPECT_EQ(added.album, L"Album");
        EXPECT_EQ(list.GetCount(), 3);
    }
}

TEST(CTrackArray, ResetToOneTrackKeepsOnlyTheWholeSide) {
    FakeAlbum album;
    CTrackArray list;
    list.Reset(44, 44 + 500 * Sector, OneSecond, album, false);
    list.AddUntitledTrack(100 * Sector, 200 * Sector);
    list.AddUntitledTrack(300 * Sector, 400 * Sector);
    list.SetStatus(1);
    Track &one = list.ResetToOneTrack();
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetStatus(), 0);
    EXPECT_EQ(one.start, list.GetEarliestBoundary());
    EXPECT_EQ(one.end, list.GetLatestBoundary());
}

TEST(CTrackArray, SetGaplessReportsAChange) {
    CTrackArray list;
    EXPECT_FALSE(list.SetGapless(true));
    EXPECT_TRUE(list.SetGapless(false));
    EXPECT_FALSE(list.IsGapless());
}

TEST(CTrackArray, SessionFormRoundTripsEveryField) {
    FakeAlbum album;
    CTrackArray list;
    list.Reset(44, 44 + 500 * Sector, OneSecond, album, true);
    list.AddUntitledTrack(100 * Sector, 200 * Sector);
    Track &t = list[2];
    t.fadeIn = 1;
    t.fadeOut = 2;
    t.silenceIn = 3;
    t.silenceOut = 4;
    t.title = L"T\u00EDtulo \u4E2D";
    t.artist = L"A";
    t.album = L"B";
    t.genre = L"C";
    t.importedDuration = 245000;
    t.mono = true;
    t.albumExtra = 9;

    CTrackArray back;
    Load(back, Store(list, SessionFlagsCurrent));
    ASSERT_EQ(back.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back[i], list[i]) << i;
}

TEST(CTrackArray, OlderLayoutsKeepWhatTheyStore) {
    FakeAlbum album;
    CTrackArray list;
    list.Reset(44, 44 + 500 * Sector, OneSecond, album, true);
    Track &t = list[1];
    t.fadeIn = 11;
    t.fadeOut = 12;
    t.silenceIn = 13;
    t.silenceOut = 14;
    t.importedDuration = 5;
    t.mono = true;
    t.albumExtra = 6;

    // Track layout without record versions: no duration, mono or extra value.
    CTrackArray noVersions;
    Load(noVersions, Store(list, SessionFlagTrackLayout));
    ASSERT_EQ(noVersions.GetCount(), 2);
    EXPECT_EQ(noVersions[1].title, L"???");
    EXPECT_EQ(noVersions[1].fadeIn, 11);
    EXPECT_EQ(noVersions[1].importedDuration, 0);
    EXPECT_FALSE(noVersions[1].mono);
    EXPECT_EQ(noVersions[1].albumExtra, 0);

    // The old layout: fades, silences and boundaries, no texts.
    CTrackArray old;
    Load(old, Store(list, SessionFlagOldTrackLayout));
    ASSERT_EQ(old.GetCount(), 2);
    EXPECT_EQ(old[1].silenceOut, 14);
    EXPECT_EQ(old[1].end, t.end);
    EXPECT_TRUE(old[1].title.empty());

    // Neither: the element count, then start and end only (2 + 2 x 8 bytes after the header).
    auto bytes = Store(list, 0);
    CTrackArray bare;
    Load(bare, bytes);
    ASSERT_EQ(bare.GetCount(), 2);
    EXPECT_EQ(bare[1].start, t.start);
    EXPECT_EQ(bare[1].fadeIn, 0);
}

TEST(CTrackArray, DamagedOrNewerSessionsAreRefused) {
    FakeAlbum album;
    CTrackArray list;
    list.Reset(44, 44 + 500 * Sector, OneSecond, album, true);

    // A track record of version 3.
    Archive archive;
    ArchiveHelper ar(archive);
    ar.WriteHeader(L"test", SessionFlagsCurrent, 0);
    ar.WriteInt(int32_t(0));
    ar.WriteInt(int32_t(3));
    CTrackArray newer;
    EXPECT_THROW(Load(newer, archive.GetBuffer()), MoreRecentVersionException);

    // A negative and a huge track count fail as damaged archives, and the list stays as it was.
    for (int32_t count : {-1, 0x7FFFFFFF}) {
        Archive bad;
        ArchiveHelper w(bad);
        w.WriteHeader(L"test", SessionFlagsCurrent, 0);
        w.WriteInt(count);
        CTrackArray target;
        target.Reset(44, 44 + 500 * Sector, OneSecond, album, true);
        EXPECT_THROW(Load(target, bad.GetBuffer()), ArchiveException);
        EXPECT_EQ(target.GetCount(), 2);
    }

    // A session cut short in the middle of an entry.
    auto bytes = Store(list, SessionFlagsCurrent);
    bytes.resize(bytes.size() - 3);
    CTrackArray cut;
    EXPECT_THROW(Load(cut, bytes), ArchiveException);
}

namespace {

// Block levels (one per 4096 positions, the sum of |left| + |right| over the block) of a side laid
// out as (mean |left| + |right|, seconds) stretches from the data start 44, surface noise of that mean
// level under all of it.
std::vector<int> Levels(const std::vector<std::pair<int, double>> &stretches, int noise, int64_t &end) {
    return test_support::BlockLevels(stretches, noise, OneSecond, end);
}

// Mean |left| + |right| of noise at that RMS level in dBFS.
int NoiseLevel(double db) {
    return int(std::lround(1.6 * 32768 * std::pow(10.0, db / 20)));
}

// The level of a sound that, over the noise, makes the total (a swell of the noise, a click).
int Over(int noise, int total) {
    return int(std::lround(std::sqrt(std::max(0.0, double(total) * total - double(noise) * noise))));
}

// Runs the finder over the side with gaps around the boundaries, into list over the side's levels
// (kept by the caller, as the list reads them); returns the status.
int FindGapped(const std::vector<std::pair<int, double>> &side, int noise, std::vector<int> &levels,
               CTrackArray &list) {
    FakeAlbum album;
    int64_t end = 0;
    levels = Levels(side, noise, end);
    list = CTrackArray(&levels, nullptr);
    list.Reset(44, end, OneSecond, album, false);
    return list.FindTracks(0);
}

// Runs the finder over a side of six pieces (pieces: the index of each one's first stretch) and checks
// that each track holds its piece up to its fade (the fade's tail may lie under the noise) and ends
// before the next piece.
void ExpectSixPieces(const std::vector<std::pair<int, double>> &side, int noise,
                     const std::vector<size_t> &pieces) {
    std::vector<int> levels;
    CTrackArray list;
    EXPECT_EQ(FindGapped(side, noise, levels, list), TrackListFound);
    ASSERT_EQ(list.GetCount() - 1, 6);
    std::vector<int64_t> at{44};
    for (const auto &[l, seconds] : side)
        at.push_back(at.back() + static_cast<int64_t>(seconds * OneSecond) / 4 * 4);
    for (int i = 1; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(list[i].end, at[pieces[size_t(i - 1)] + 1]);
        EXPECT_LE(list[i].end, list[i + 1].start);
        EXPECT_LE(list[i + 1].start, at[pieces[size_t(i)]]);
    }
}

// A side laid out stretch by stretch, knowing where the next stretch begins.
struct SideLayout {
    std::vector<std::pair<int, double>> side;
    int64_t at = 44;
    void Add(int level, double seconds) {
        side.push_back({level, seconds});
        at += static_cast<int64_t>(seconds * OneSecond) / 4 * 4;
    }
};

// Six pieces laid out after 2 s of noise: piece(layout, i) adds the i-th, gap(layout, i) what follows
// it; starts and ends receive where each piece begins and ends.
using LayOut = std::function<void(SideLayout &, int)>;
SideLayout SixPieces(const LayOut &piece, const LayOut &gap, std::vector<int64_t> &starts,
                     std::vector<int64_t> &ends) {
    SideLayout layout;
    layout.Add(0, 2.0);
    for (int i = 0; i < 6; ++i) {
        starts.push_back(layout.at);
        piece(layout, i);
        ends.push_back(layout.at);
        gap(layout, i);
    }
    return layout;
}

// Runs the finder, with gaps and without, over a side of six pieces: six tracks, each from the second
// on starting no sooner than the piece before is last heard over the noise (heardUntil) and no later
// than half a second after its own is first heard (heardFrom; gapless, no later than gaplessLate after
// it); the track before it ends no sooner than its music (musicEnds, when given). With wanted, the
// finder is asked for that count, as the album import asks, and a gapped start also lies no sooner
// than a pre-roll before the block its piece is first heard in. waver, when given, changes the
// layout's levels first.
void ExpectStartsRight(const SideLayout &layout, int noise, const std::vector<int64_t> &heardFrom,
                       const std::vector<int64_t> &heardUntil, const std::vector<int64_t> &musicEnds = {},
                       int64_t gaplessLate = OneSecond / 2, int wanted = 0,
                       const std::function<void(std::vector<int> &)> &waver = {}) {
    int64_t end = 0;
    std::vector<int> levels = Levels(layout.side, noise, end);
    if (waver)
        waver(levels);
    CTrackArray list(&levels, nullptr);
    FakeAlbum album;
    for (bool gapless : {false, true}) {
        SCOPED_TRACE(gapless ? "gapless" : "gapped");
        list.Reset(44, end, OneSecond, album, gapless);
        EXPECT_EQ(list.FindTracks(wanted), TrackListFound);
        EXPECT_EQ(list.GetCount() - 1, 6);
        for (int i = 2; i <= 6 && i < list.GetCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(list[i].start, heardUntil[size_t(i - 2)]);
            EXPECT_LE(list[i].start, heardFrom[size_t(i - 1)] + (gapless ? gaplessLate : OneSecond / 2));
            if (!musicEnds.empty()) {
                EXPECT_GE(list[i - 1].end, musicEnds[size_t(i - 2)]);
            }
            if (wanted > 0 && !gapless) {
                EXPECT_GE(list[i].start,
                          heardFrom[size_t(i - 1)] - CTrackArray::PreRollSectors * Sector - 3 * 4096);
            }
        }
    }
}

// Eight pieces with gaps of low surface noise between them, one quiet passage inside the fourth (its
// music still sounds over the noise).
constexpr int EightPiecesNoise = 60;
std::vector<std::pair<int, double>> EightPieces() {
    const double gaps[] = {3.5, 4.0, 4.5, 3.6, 4.2, 3.8, 4.0};
    std::vector<std::pair<int, double>> side{{0, 2.0}};
    for (int i = 0; i < 8; ++i) {
        if (i == 3)
            side.insert(side.end(), {{5000, 6.0}, {40, 1.5}, {5000, 6.0}});
        else
            side.push_back({5000, 15.0});
        side.push_back({0, i < 7 ? gaps[i] : 3.0});
    }
    return side;
}

} // namespace

TEST(CTrackArrayFinder, FindsEightPiecesWithBoundariesInTheGaps) {
    int64_t end = 0;
    const auto side = EightPieces();
    const std::vector<int> levels = Levels(side, EightPiecesNoise, end);
    CTrackArray list(&levels, nullptr);
    FakeAlbum album;
    for (bool gapless : {false, true}) {
        list.Reset(44, end, OneSecond, album, gapless);
        EXPECT_EQ(list.FindTracks(0), TrackListFound);
        ASSERT_EQ(list.GetCount(), 9);
        EXPECT_EQ(list.IsGapless(), gapless);
        // Every boundary between two pieces lies inside the gap between them.
        int64_t at = 44;
        int gap = 0;
        for (size_t s = 0; s < side.size(); ++s) {
            const int64_t next = at + static_cast<int64_t>(side[s].second * OneSecond) / 4 * 4;
            if (side[s].first == 0 && s > 0 && s + 1 < side.size()) {
                ++gap;
                SCOPED_TRACE(gap);
                EXPECT_GE(list[gap].end, at);
                EXPECT_LE(list[gap + 1].start, next);
                EXPECT_LE(list[gap].end, list[gap + 1].start);
            }
            at = next;
        }
        EXPECT_EQ(gap, 7);
    }
}

// The tracks the finder and a reset to one track make are new ones: untitled and with no artist of
// their own, whatever title and artist the whole side carries (the properties dialog gives it track 1's);
// the side's album texts and values go with them.
TEST(CTrackArrayFinder, FoundTracksAreUntitledWhateverTheWholeSideIsCalled) {
    int64_t end = 0;
    const std::vector<int> levels = Levels(EightPieces(), EightPiecesNoise, end);
    FakeAlbum album;
    struct Case {
        const char *name;
        std::function<void(CTrackArray &)> make;
    };
    const Case cases[] = {
        {"as many as found", [](CTrackArray &list) { list.FindTracks(0); }},
        {"a wanted count", [](CTrackArray &list) { list.FindTracks(5); }},
        {"reset to one track", [](CTrackArray &list) { list.ResetToOneTrack(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTrackArray list(&levels, nullptr);
        list.Reset(44, end, OneSecond, album, false);
        ASSERT_EQ(list.FindTracks(0), TrackListFound);
        for (int i = 0; i < list.GetCount(); ++i) {
            list[i].title = L"Erste";
            list[i].artist = L"Solistin";
            list[i].album = L"Platte";
        }
        list[0].mono = true;
        c.make(list);
        ASSERT_GE(list.GetCount(), 2);
        for (int i = 1; i < list.GetCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list[i].title, L"???");
            EXPECT_EQ(list[i].artist, L"");
            EXPECT_EQ(list[i].album, L"Platte");
            EXPECT_EQ(list[i].genre, L"Jazz");
            EXPECT_TRUE(list[i].mono);
        }
        EXPECT_EQ(list[0].title, L"Erste");
    }
}

TEST(CTrackArrayFinder, StatusesOfFoundForcedAndShortSides) {
    int64_t end = 0;
    const std::vector<int> levels = Levels(EightPieces(), EightPiecesNoise, end);
    int64_t shortEnd = 0;
    const std::vector<int> shortLevels = Levels({{5000, 0.02}}, EightPiecesNoise, shortEnd);
    FakeAlbum album;
    struct Case {
        const char *name;
        bool shortSide;
        // tracks < 0: at least -tracks.
        int wanted, status, tracks;
    };
    const Case cases[] = {
        {"as many as found", false, 0, TrackListFound, 8},
        {"a count that is found", false, 8, TrackListFound, 8},
        // Thresholds step up until the count is reached; more than wanted stops with 3.
        {"fewer wanted", false, 5, TrackListWantedNotReached, -5},
        // No pass reaches the count: the pieces there are, not what the last threshold leaves.
        {"more wanted than there are", false, 12, TrackListWantedNotReached, 8},
        // A single track never counts as a stable result: the last pass at threshold 20.
        {"no longer than one block", true, 0, TrackListUnreliable, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTrackArray list(c.shortSide ? &shortLevels : &levels, nullptr);
        list.Reset(44, c.shortSide ? shortEnd : end, OneSecond, album, true);
        EXPECT_EQ(list.FindTracks(c.wanted), c.status);
        EXPECT_EQ(list.GetStatus(), c.status);
        if (c.tracks < 0)
            EXPECT_GE(list.GetCount() - 1, -c.tracks);
        else
            EXPECT_EQ(list.GetCount() - 1, c.tracks);
        if (c.shortSide) {
            EXPECT_EQ(list[1].start, list.GetEarliestBoundary());
            EXPECT_EQ(list[1].end, list.GetLatestBoundary());
        }
    }
}

TEST(CTrackArrayFinder, ShortSilenceAndEarlyBurstDoNotSplit) {
    FakeAlbum album;
    // 1.5 s of surface noise between two loud passages: shorter than a gap between pieces.
    int64_t end = 0;
    const std::vector<int> levels = Levels({{0, 2}, {5000, 20}, {0, 1.5}, {5000, 20}, {0, 3}}, 60, end);
    CTrackArray list(&levels, nullptr);
    list.Reset(44, end, OneSecond, album, true);
    list.FindTracks(0);
    EXPECT_EQ(list.GetCount(), 2);
    // A side that ends in a burst shorter than 4.5 s after a real gap: the open track is dropped.
    const std::vector<int> burst = Levels({{0, 2}, {5000, 20}, {0, 6}, {5000, 3}}, 60, end);
    CTrackArray other(&burst, nullptr);
    other.Reset(44, end, OneSecond, album, true);
    other.FindTracks(2);
    EXPECT_EQ(other.GetCount(), 2);
}

// Pieces that stop dead leave the envelope falling a tenth per block, over a second after a loud
// ending: gaps of low hiss that are long enough by the level are still found, and the boundaries
// around them never overlap.
TEST(CTrackArrayFinder, GapsAfterLoudAbruptEndingsAreFound) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, double>> side;
        int tracks;
    };
    std::vector<std::pair<int, double>> alternating{{0, 2.0}};
    for (int i = 0; i < 6; ++i)
        alternating.insert(alternating.end(), {{i % 2 == 0 ? 20000 : 3000, 7.0}, {0, i < 5 ? 3.0 : 2.0}});
    const Case cases[] = {
        // Low thresholds found only the gaps after the quieter endings, twice in a row.
        {"loud and quieter endings, hiss between", alternating, 6},
        // The envelope falls for longer than the gap's rolls leave room for.
        {"a loud ending before a short gap", {{0, 2.0}, {30000, 8.0}, {0, 2.8}, {3000, 8.0}, {0, 2.0}}, 2},
    };
    FakeAlbum album;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int64_t end = 0;
        const std::vector<int> levels = Levels(c.side, 36, end);
        CTrackArray list(&levels, nullptr);
        list.Reset(44, end, OneSecond, album, false);
        EXPECT_EQ(list.FindTracks(0), TrackListFound);
        ASSERT_EQ(list.GetCount() - 1, c.tracks);
        // Each gap between pieces holds the boundary between their tracks.
        int64_t at = 44;
        int gap = 0;
        for (size_t s = 0; s < c.side.size(); ++s) {
            const int64_t next = at + static_cast<int64_t>(c.side[s].second * OneSecond) / 4 * 4;
            if (c.side[s].first < 100 && s > 0 && s + 1 < c.side.size()) {
                ++gap;
                SCOPED_TRACE(gap);
                EXPECT_GE(list[gap].end, at);
                EXPECT_LE(list[gap].end, list[gap + 1].start);
                EXPECT_LE(list[gap + 1].start, next);
            }
            at = next;
        }
    }
}

// Pieces that fade out to their tails, each followed by 3 s of surface noise; in every other gap the
// noise swells for a moment, rising over a threshold a little above the noise for no longer than a
// burst that starts no track. Such a swell must not count as sound that ends the gap: the two
// thresholds above the noise then agreed on a count without those gaps.
TEST(CTrackArrayFinder, GapsAfterFadedEndingsAreFound) {
    struct Case {
        double tailDb, gapDb, swellDb;
        bool clicks;
    };
    const Case cases[] = {
        {-45, -55, 5, false}, {-55, -55, 5, false}, {-65, -55, 5, false}, {-45, -55, 5, true},
        {-65, -55, 5, true},  {-45, -60, 4, false}, {-55, -60, 4, false}, {-65, -60, 4, false},
        {-45, -60, 4, true},  {-65, -60, 4, true},
    };
    const auto level = NoiseLevel;
    const double block = 4096.0 / double(OneSecond);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tail " << c.tailDb << " dB, gap " << c.gapDb << " dBFS"
                                        << (c.clicks ? ", clicks" : ""));
        const int noise = level(c.gapDb);
        const auto gap = [&](std::vector<std::pair<int, double>> &side, double seconds, bool swell) {
            double left = seconds;
            if (swell) {
                // A rise and fall of the noise over 17 blocks, peaking swellDb over it.
                side.push_back({0, 0.6});
                const int peak = level(c.gapDb + c.swellDb);
                for (int i = -8; i <= 8; ++i)
                    side.push_back({Over(noise, noise + (peak - noise) * (8 - std::abs(i)) / 8), block});
                left -= 0.6 + 17 * block;
            }
            // A click in every block of 0.37 s.
            for (; c.clicks && left > 0.37; left -= 0.37)
                side.insert(side.end(), {{0, 0.37 - block}, {Over(noise, noise + 400), block}});
            side.push_back({0, left});
        };
        std::vector<std::pair<int, double>> side;
        gap(side, 2.0, false);
        std::vector<size_t> pieces;
        for (int piece = 0; piece < 6; ++piece) {
            pieces.push_back(side.size());
            side.push_back({level(-20), 5.0});
            // The fade: 2 s falling evenly in dB to the tail.
            for (int i = 1; i <= 10; ++i)
                side.push_back({level(-20 + (c.tailDb + 20) * i / 10), 0.2});
            gap(side, piece < 5 ? 3.0 : 2.0, piece % 2 == 1);
        }
        ExpectSixPieces(side, noise, pieces);
    }
}

// Pieces that end in a long ring-out sinking into the surface noise, between pieces that stop dead:
// the noise under the ring-out's tail belongs to the gap after it, and every gap is found.
TEST(CTrackArrayFinder, RingOutsSinkingIntoTheNoiseEndTheirPieces) {
    struct Case {
        double tailDb, gapDb;
        bool clicks;
    };
    // Ring-outs to 20 to 35 dB under the noise, so that their last seconds are heard as noise alone.
    const Case cases[] = {{-75, -55, false}, {-80, -55, true},  {-90, -55, false},
                          {-80, -60, true},  {-85, -60, false}, {-90, -60, true}};
    const double block = 4096.0 / double(OneSecond);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tail " << c.tailDb << " dB, gap " << c.gapDb << " dBFS"
                                        << (c.clicks ? ", clicks" : ""));
        const int noise = NoiseLevel(c.gapDb), music = NoiseLevel(-20);
        std::vector<std::pair<int, double>> side{{0, 2.0}};
        std::vector<size_t> pieces;
        for (int piece = 0; piece < 6; ++piece) {
            pieces.push_back(side.size());
            if (piece % 2 == 0) {
                // 10 s falling evenly in dB from the music to the tail.
                side.push_back({music, 5.0});
                for (int i = 1; i <= 50; ++i)
                    side.push_back({NoiseLevel(-20 + (c.tailDb + 20) * i / 50), 0.2});
            } else
                side.push_back({music, 15.0});
            // A few clicks: one in a block every second.
            double left = piece < 5 ? 3.0 : 2.0;
            for (; c.clicks && left > 1.0; left -= 1.0)
                side.insert(side.end(), {{0, 1.0 - block}, {Over(noise, noise + 400), block}});
            side.push_back({0, left});
        }
        ExpectSixPieces(side, noise, pieces);
    }
}

// Pieces that stop dead with 2 s of surface noise between them, three clicks in each gap: a click
// lifts the level over the thresholds above the noise for a block, and the gap goes on under it.
TEST(CTrackArrayFinder, ShortGapsWithClicksAreFound) {
    const double block = 4096.0 / double(OneSecond);
    for (double noiseDb : {-55.0, -60.0}) {
        SCOPED_TRACE(testing::Message() << "noise at " << noiseDb << " dBFS");
        const int noise = NoiseLevel(noiseDb);
        std::vector<std::pair<int, double>> side{{0, 2.0}};
        std::vector<size_t> pieces;
        for (int piece = 0; piece < 6; ++piece) {
            pieces.push_back(side.size());
            side.push_back({NoiseLevel(-20), 10.0});
            if (piece == 5)
                break;
            for (int click = 0; click < 3; ++click)
                side.insert(side.end(), {{0, 0.5 - block}, {Over(noise, noise + 400), block}});
            side.push_back({0, 0.5});
        }
        side.push_back({0, 2.0});
        ExpectSixPieces(side, noise, pieces);
    }
}

// Swells of the surface noise in two long gaps rise just over the lowest threshold above the noise,
// where they passed for tracks of their own; a rest inside the third piece, where its music still
// sounds over the noise, sinks under the higher thresholds. The swells must not make the count there
// look unstable, nor leave the rest to be taken for a gap: six tracks.
TEST(CTrackArrayFinder, SwellsOfTheNoiseAreNoTracks) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20);
    const int swell = Over(noise, noise * 27 / 20), rest = Over(noise, noise * 2);
    std::vector<std::pair<int, double>> side{{0, 2.0}};
    std::vector<size_t> pieces;
    for (int piece = 0; piece < 6; ++piece) {
        pieces.push_back(side.size());
        if (piece == 2)
            side.insert(side.end(), {{music, 6.0}, {rest, 2.0}, {music, 6.0}});
        else
            side.push_back({music, 12.0});
        if (piece == 1 || piece == 3)
            side.insert(side.end(), {{0, 3.8}, {swell, 0.4}, {0, 3.8}});
        else
            side.push_back({0, piece < 5 ? 3.0 : 2.0});
    }
    ExpectSixPieces(side, noise, pieces);
}

// Pieces whose ring-outs linger for 3 s at 3 dB over the surface noise before they die into it; a long
// rumble of the noise in one gap makes the lowest threshold above the noise count a track more, so
// that the search settles on thresholds the ring-outs lie under. The next track, with gaps or
// without, still starts after the ring-out, and the track before ends after it (gapped ends cut the
// last half second of it).
TEST(CTrackArrayFinder, RingOutsHeardOverTheNoiseStayWithTheirPieces) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20), ring = Over(noise, noise * 141 / 100);
    SideLayout layout;
    layout.Add(0, 2.0);
    // Where each piece begins, where its ring-out begins, and where that dies into the noise.
    std::vector<int64_t> starts, rings, ringEnds;
    for (int piece = 0; piece < 6; ++piece) {
        starts.push_back(layout.at);
        layout.Add(music, 10.0);
        rings.push_back(layout.at);
        layout.Add(ring, 3.0);
        ringEnds.push_back(layout.at);
        if (piece == 2) {
            layout.Add(0, 3.5);
            layout.Add(ring, 1.5);
            layout.Add(0, 3.5);
        } else
            layout.Add(0, piece < 5 ? 4.0 : 2.0);
    }
    ExpectStartsRight(layout, noise, starts, ringEnds, ringEnds);
}

// Pieces whose first note sounds on its own before the rest comes in: the note, heard over the noise
// for less than a second, belongs to the piece after it, not to the one that stopped before it,
// whether the note lies nearer the piece before or the rest after, and whether what follows it is
// the noise alone or soft music that sounds over the noise, barely.
TEST(CTrackArrayFinder, AFirstNoteOnItsOwnStartsItsPiece) {
    const int noise = NoiseLevel(-55);
    struct Case {
        const char *name;
        double gap, noteDb, note, after;
        // The level of what follows the note (0: the noise alone).
        int soft;
    };
    const Case cases[] = {
        {"a soft note, 1.8 s of noise, 3 s after the piece before", 3.0, -42, 0.4, 1.8, 0},
        {"a note, 3 s of noise, 2.5 s after the piece before", 2.5, -30, 0.6, 3.0, 0},
        {"a note, 3 s of soft music, 2.5 s after the piece before", 2.5, -30, 0.6, 3.0,
         Over(noise, noise * 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> starts, ends;
        const SideLayout layout = SixPieces(
            [&](SideLayout &side, int) {
                side.Add(NoiseLevel(c.noteDb), c.note);
                side.Add(c.soft, c.after);
                side.Add(NoiseLevel(-20), 12.0);
            },
            [&](SideLayout &side, int piece) { side.Add(0, piece < 5 ? c.gap : 2.0); }, starts, ends);
        ExpectStartsRight(layout, noise, starts, ends);
    }
}

// Pieces that rise slowly out of the surface noise: each opens with 1 to 4 s of soft playing, which
// sounds over the noise, before the music comes in; they stop dead, with gaps of 2 to 4 s between.
// Every piece is a track of its own whose start, with gaps or without, cuts nothing of the piece
// before and comes no later than half a second into its own soft opening.
TEST(CTrackArrayFinder, PiecesRisingSoftlyOutOfTheNoiseStartTheirTracks) {
    const double gaps[] = {3.0, 2.0, 4.0, 2.5, 3.5};
    for (double noiseDb : {-55.0, -60.0})
        for (double softDb = -50; softDb <= -38; softDb += 2)
            for (double softSeconds : {1.0, 2.0, 3.0, 4.0}) {
                SCOPED_TRACE(testing::Message() << softSeconds << " s at " << softDb << " dBFS over noise at "
                                                << noiseDb << " dBFS");
                SideLayout layout;
                layout.Add(0, 2.0);
                // Where each piece begins and ends.
                std::vector<int64_t> starts, ends;
                for (int piece = 0; piece < 6; ++piece) {
                    starts.push_back(layout.at);
                    layout.Add(NoiseLevel(softDb), softSeconds);
                    layout.Add(NoiseLevel(-20), 12.0);
                    ends.push_back(layout.at);
                    layout.Add(0, piece < 5 ? gaps[piece] : 2.0);
                }
                ExpectStartsRight(layout, NoiseLevel(noiseDb), starts, ends);
            }
}

namespace {

// Seconds of n level blocks, a little over so that the layout keeps them whole.
double Blocks(int n) {
    return (double(n) * 4096 + 2) / double(OneSecond);
}

} // namespace

// Sides on which no two neighbouring thresholds agree on a count, or two agree on a split inside a
// piece, while the pass just over the noise finds the pieces: a swell of the noise in a gap makes one
// track more there, rests inside the pieces (their music still sounding over the noise) sink under the
// higher thresholds one after another. Six tracks, the boundaries in the gaps.
TEST(CTrackArrayFinder, ARightPassIsKeptWhereItsNeighboursDisagree) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20);
    struct Case {
        const char *name;
        // The total level of the swell in the second gap (0: none) and of the rests in pieces 3 to 5.
        int swell;
        std::vector<int> rests;
    };
    const Case cases[] = {
        // Counts 1, 1, 1, 1, 7, 6, 7, 8, 9 from threshold 28 up: the search settled nowhere.
        {"no two neighbours agree", noise * 14 / 10, {noise * 22 / 10, noise * 33 / 10, noise * 45 / 10}},
        // Counts 1, 1, 1, 1, 6, 7, 7, ...: two neighbours agreed on a split at a rest.
        {"neighbours agree on a split inside a piece",
         0,
         {noise * 15 / 10, noise * 15 / 10, noise * 15 / 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> starts, ends;
        const SideLayout layout = SixPieces(
            [&](SideLayout &side, int piece) {
                if (piece >= 2 && piece <= 4) {
                    side.Add(music, 6.0);
                    side.Add(Over(noise, c.rests[size_t(piece - 2)]), 2.0);
                    side.Add(music, 6.0);
                } else
                    side.Add(music, 12.0);
            },
            [&](SideLayout &side, int piece) {
                if (piece == 1 && c.swell > 0) {
                    side.Add(0, 3.0);
                    side.Add(Over(noise, c.swell), 1.5);
                    side.Add(0, 3.0);
                } else
                    side.Add(0, piece < 5 ? 3.0 : 2.0);
            },
            starts, ends);
        ExpectStartsRight(layout, noise, starts, ends, ends);
    }
}

// Pieces that open on soft pulses (every 140 ms, each dying to the noise within two blocks) or on
// hits a second apart, and pieces with such a passage inside them: the pulses are music, not a gap.
// Six tracks, each starting no later than half a second into its pulses, none split inside.
TEST(CTrackArrayFinder, SoftPulsesAndHitsWithDipsToTheNoiseAreMusic) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20);
    const auto pulses = [&](SideLayout &layout, double seconds) {
        for (double left = seconds; left > 0; left -= Blocks(6)) {
            layout.Add(NoiseLevel(-30), Blocks(1));
            layout.Add(NoiseLevel(-40), Blocks(1));
            layout.Add(0, Blocks(4));
        }
    };
    const auto hits = [&](SideLayout &layout, double seconds) {
        for (double left = seconds; left > 0; left -= Blocks(43)) {
            for (int b = 0; b < 8; ++b)
                layout.Add(NoiseLevel(-28 - 3 * b), Blocks(1));
            layout.Add(0, Blocks(35));
        }
    };
    SideLayout layout;
    layout.Add(0, 2.0);
    std::vector<int64_t> starts, ends;
    for (int piece = 0; piece < 6; ++piece) {
        starts.push_back(layout.at);
        switch (piece) {
        case 1:
            pulses(layout, 5.0);
            layout.Add(music, 10.0);
            break;
        case 2:
            layout.Add(music, 5.0);
            pulses(layout, 6.0);
            layout.Add(music, 5.0);
            break;
        case 3:
            hits(layout, 5.0);
            layout.Add(music, 10.0);
            break;
        case 4:
            layout.Add(music, 5.0);
            hits(layout, 6.0);
            layout.Add(music, 5.0);
            break;
        default:
            layout.Add(music, 12.0);
        }
        ends.push_back(layout.at);
        layout.Add(0, piece < 5 ? 3.0 : 2.0);
    }
    ExpectStartsRight(layout, noise, starts, ends, ends);
}

// Pieces that stop dead with 1.6 s of surface noise between them, a click in the first or the last
// block of each gap (13 ms before the next piece): every gap is heard, and found. A rest of 1.5 s
// still splits nothing (ShortSilenceAndEarlyBurstDoNotSplit).
TEST(CTrackArrayFinder, GapsOfOnePointSixSecondsWithAClickAtTheirEdgeAreFound) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20), click = Over(noise, noise + 400);
    for (bool last : {true, false}) {
        SCOPED_TRACE(last ? "click in the last block" : "click in the first block");
        SideLayout layout;
        layout.Add(0, 2.0);
        std::vector<int64_t> starts, ends;
        for (int piece = 0; piece < 6; ++piece) {
            starts.push_back(layout.at);
            layout.Add(music, 10.0);
            ends.push_back(layout.at);
            if (piece == 5) {
                layout.Add(0, 2.0);
                break;
            }
            if (!last)
                layout.Add(click, Blocks(1));
            layout.Add(0, 1.6 - Blocks(1));
            if (last)
                layout.Add(click, Blocks(1));
        }
        ExpectStartsRight(layout, noise, starts, ends, ends);
    }
}

// Pieces that open on an attack rising over three blocks, after gaps of 1.6 to 2.4 s: the gapless
// boundary lies before the attack, the gapped start a pre-roll before it, and the track before ends no
// sooner than its piece.
TEST(CTrackArrayFinder, GaplessBoundariesComeBeforeTheAttack) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20);
    const double gaps[] = {1.6, 2.0, 2.4, 1.8, 2.2};
    SideLayout layout;
    layout.Add(0, 2.0);
    std::vector<int64_t> starts, ends;
    for (int piece = 0; piece < 6; ++piece) {
        starts.push_back(layout.at);
        layout.Add(NoiseLevel(-45), Blocks(1));
        layout.Add(NoiseLevel(-35), Blocks(1));
        layout.Add(NoiseLevel(-27), Blocks(1));
        layout.Add(music, 10.0);
        ends.push_back(layout.at);
        layout.Add(0, piece < 5 ? gaps[piece] : 2.0);
    }
    ExpectStartsRight(layout, noise, starts, ends, ends, 0);
}

// A piece that fades (a tone dying away with a time constant of 0.1 s, to where it is no longer heard
// over the noise) or stops dead, then goes on after a stretch of the noise alone, between pieces with
// gaps of 3 s: the stretch parts two pieces from 1.6 s, and a rest of 1.4 to 1.5 s splits nothing,
// however long the fade's tail lies under the thresholds.
TEST(CTrackArrayFinder, ARestAfterAFadeSplitsOnlyFromOnePointSixSeconds) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20);
    const double block = 4096.0 / double(OneSecond);
    for (bool fade : {true, false})
        for (double rest : {1.4, 1.45, 1.5, 1.6, 1.7}) {
            SCOPED_TRACE(testing::Message() << (fade ? "fade, " : "stop, ") << rest << " s of noise alone");
            std::vector<std::pair<int, double>> side{{0, 2.0}, {music, 12.0}, {0, 3.0}, {music, 10.0}};
            for (int k = 1; fade && music * std::exp(-k * block / 0.1) > noise * 0.85; ++k)
                side.push_back({int(music * std::exp(-k * block / 0.1)), Blocks(1)});
            side.insert(side.end(), {{0, rest}, {music, 10.0}, {0, 3.0}, {music, 12.0}, {0, 2.0}});
            std::vector<int> levels;
            CTrackArray list;
            EXPECT_EQ(FindGapped(side, noise, levels, list), TrackListFound);
            EXPECT_EQ(list.GetCount() - 1, rest < 1.55 ? 3 : 4);
        }
}

// Digital zero where nothing was recorded: before the needle dropped, after the arm was lifted, in a
// gap muted in an editor. None of it is the noise the gaps are judged by: six pieces that stop dead or
// rise softly out of the noise, with gaps of 2 to 4 s of noise, are six tracks that start right.
TEST(CTrackArrayFinder, DigitalZeroAroundAndBetweenThePiecesIsNoNoise) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20);
    const double gaps[] = {3.0, 2.0, 4.0, 2.5, 3.5};
    struct Case {
        const char *name;
        double before, after;
        // The gap muted to zero (-1: none), or all of them.
        int muted;
        bool allMuted;
    };
    const Case cases[] = {
        {"a second of zero before the side", 1.0, 0, -1, false},
        {"a second of zero after it", 0, 1.0, -1, false},
        {"zero around it", 1.0, 1.0, -1, false},
        {"one gap muted to zero", 0, 0, 2, false},
        {"every gap muted to zero, zero around the side", 1.0, 1.0, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SideLayout layout;
        if (c.before > 0)
            layout.Add(test_support::DigitalZero, c.before);
        layout.Add(0, 2.0);
        std::vector<int64_t> starts, ends;
        for (int piece = 0; piece < 6; ++piece) {
            starts.push_back(layout.at);
            if (piece % 2 == 1)
                layout.Add(NoiseLevel(-48), 2.0);
            layout.Add(music, 10.0);
            ends.push_back(layout.at);
            const bool muted = piece < 5 && (c.allMuted || c.muted == piece);
            layout.Add(muted ? test_support::DigitalZero : 0, piece < 5 ? gaps[piece] : 2.0);
        }
        if (c.after > 0)
            layout.Add(test_support::DigitalZero, c.after);
        ExpectStartsRight(layout, noise, starts, ends, ends);
    }
}

// A transfer whose noise lies about the last bit (-90 dBFS, a level of one or two units of the walk) and
// whose last piece fades slowly into it, its music wavering from block to block as a fade's does: the
// last track keeps the fade wherever its music is still as loud as the noise, across the short dips
// where the noise hides it. Levels as measured, finer than the walk's.
TEST(CTrackArrayFinder, AFadeIntoNoiseAtTheLastBitKeepsItsLastBreaths) {
    const double noise = 1.6 * 32768 * std::pow(10.0, -90.0 / 20), music = 1.6 * 32768 * 0.1;
    const double blockSeconds = 4096.0 / double(OneSecond);
    std::vector<int> levels;
    const auto add = [&](double level, double seconds) {
        for (int n = int(seconds / blockSeconds); n > 0; --n)
            levels.push_back(int(std::lround(std::hypot(level, noise) * 1024)));
    };
    add(0, 2.0);
    add(music, 15.0);
    add(0, 2.5);
    add(music, 10.0);
    // 15 s falling evenly in dB from -20 to -100 dBFS, block by block, a waver of +2 to -5 dB on it.
    const double waver[] = {1.25, 0.6, 0.55, 0.9};
    const int fadeBlocks = int(15.0 / blockSeconds);
    int64_t lastHeard = 0;
    for (int i = 0; i < fadeBlocks; ++i) {
        const double level = music * std::pow(10.0, -80.0 * i / fadeBlocks / 20) * waver[i % 4];
        if (level >= noise)
            lastHeard = int64_t(levels.size() + 1) * 4096;
        add(level, blockSeconds);
    }
    add(0, 2.0);
    levels.push_back(0);
    CTrackArray list(&levels, nullptr);
    FakeAlbum album;
    list.Reset(44, int64_t(levels.size() - 1) * 4096, OneSecond, album, false);
    EXPECT_EQ(list.FindTracks(0), TrackListFound);
    ASSERT_EQ(list.GetCount() - 1, 2);
    EXPECT_GE(list[2].end, lastHeard);
}

// Asked for the count of pieces (User Assisted, an album's count of tracks), the finder places each
// boundary as its search without a count does: a gapped start a pre-roll before the piece's music, not
// where the piece before stopped. Pieces that stop dead or fade out, with gaps of 2 to 4 s of surface
// noise whose level wavers from block to block as real noise does, clicks in some.
TEST(CTrackArrayFinder, AWantedCountStartsEachTrackBeforeItsPiece) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20), click = Over(noise, noise + 400);
    const double gaps[] = {3.0, 2.0, 4.0, 2.5, 3.5};
    SideLayout layout;
    layout.Add(0, 2.0);
    std::vector<int64_t> starts, ends;
    for (int piece = 0; piece < 6; ++piece) {
        starts.push_back(layout.at);
        layout.Add(music, 10.0);
        for (int k = 1; piece % 2 == 1 && k <= 5; ++k)
            layout.Add(Over(noise, music >> k), 0.2);
        ends.push_back(layout.at);
        const double gap = piece < 5 ? gaps[piece] : 2.0;
        if (piece % 3 == 0) {
            layout.Add(0, gap / 2);
            layout.Add(click, Blocks(1));
            layout.Add(0, gap / 2 - Blocks(1));
        } else
            layout.Add(0, gap);
    }
    // Each block up to 15 % over or under its level, one in eight of them a quarter over it.
    const auto waver = [](std::vector<int> &levels) {
        uint32_t seed = 12345;
        for (int &level : levels) {
            seed = seed * 1664525 + 1013904223;
            level = int(double(level) *
                        ((seed >> 29) == 0 ? 1.25 : 0.85 + 0.3 * double(seed >> 8) / double(1 << 24)));
        }
    };
    ExpectStartsRight(layout, noise, starts, ends, ends, OneSecond / 2, 6, waver);
}

// Asked for one track more than the side holds, where one piece opens softly and sinks nearly to the
// noise before its main part: the pass that makes up the count parts the piece inside its opening,
// where music still sounds over the noise. That pass never stands; the search stops at a pass past the
// count or gives the pieces there are, and says the count was not reached either way.
TEST(CTrackArrayFinder, AWantedCountNeverPartsAPieceInsideItsSoftOpening) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20);
    SideLayout layout;
    layout.Add(0, 2.0);
    int64_t openingFrom = 0, mainFrom = 0;
    for (int piece = 0; piece < 7; ++piece) {
        if (piece == 3) {
            openingFrom = layout.at;
            layout.Add(Over(noise, 3 * noise), 3.0);
            layout.Add(Over(noise, noise * 3 / 2), 2.0);
            mainFrom = layout.at;
        }
        layout.Add(music, 12.0);
        layout.Add(0, 3.0);
    }
    int64_t end = 0;
    std::vector<int> levels = Levels(layout.side, noise, end);
    FakeAlbum album;
    for (int wanted : {8, 9}) {
        CTrackArray list(&levels, nullptr);
        list.Reset(44, end, OneSecond, album, false);
        SCOPED_TRACE(wanted);
        EXPECT_EQ(list.FindTracks(wanted), TrackListWantedNotReached);
        EXPECT_NE(list.GetCount() - 1, wanted);
        for (int i = 2; i < list.GetCount(); ++i)
            EXPECT_FALSE(list[i].start > openingFrom + OneSecond && list[i].start < mainFrom - OneSecond)
                << "track " << i << " starts inside the opening";
    }
}

TEST(CTrackArray, GaplessBoundariesRoundTrip) {
    FakeAlbum album;
    CTrackArray list;
    list.Reset(44, 44 + 10000 * Sector, OneSecond, album, true);
    list.ResetToOneTrack();
    list.Truncate(1);
    for (const auto &[from, to] : {std::pair<int64_t, int64_t>{2, 3000}, {3000, 7000}, {7000, 10000}})
        list.AddUntitledTrack(list.SnapStart(44 + from * Sector), list.SnapEnd(44 + to * Sector));
    const CTrackArray before = list;
    list.ChangeGapless(false);
    // The earlier track ends 80 sectors before the shared point, the later one starts 40 after.
    EXPECT_EQ(list[1].end, 44 + 2920 * Sector);
    EXPECT_EQ(list[2].start, 44 + 3040 * Sector);
    EXPECT_EQ(list[2].end, 44 + 6920 * Sector);
    EXPECT_EQ(list[3].start, 44 + 7040 * Sector);
    list.ChangeGapless(false); // no change: nothing moves
    EXPECT_EQ(list[1].end, 44 + 2920 * Sector);
    list.ChangeGapless(true);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(list[i].start, before[i].start) << i;
        EXPECT_EQ(list[i].end, before[i].end) << i;
    }
}

namespace {

// Three gapless tracks of 10, 20 and 30 seconds from position 44 + 2 sectors.
CTrackArray ThreeTracks() {
    FakeAlbum album;
    CTrackArray list;
    const int64_t s = 44 + 2 * Sector;
    list.Reset(44, s + 60 * OneSecond + 5 * Sector, OneSecond, album, true);
    list.ResetToOneTrack();
    list.Truncate(1);
    const int64_t bounds[] = {s, s + 10 * OneSecond, s + 30 * OneSecond, s + 60 * OneSecond};
    for (int i = 0; i < 3; ++i) {
        Track track = list[0];
        track.start = bounds[i];
        track.end = bounds[i + 1];
        track.title = L"T" + std::to_wstring(i + 1);
        track.fadeIn = track.fadeOut = track.silenceIn = track.silenceOut = i + 1;
        list.Add(track);
    }
    return list;
}

std::vector<std::pair<int64_t, int64_t>> Spans(const CTrackArray &list) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (int i = 1; i < list.GetCount(); ++i)
        spans.push_back({list[i].start, list[i].end});
    return spans;
}

} // namespace

TEST(CTrackArray, EditsChangeBoundariesAsTold) {
    const int64_t s = 44 + 2 * Sector;
    const int64_t t10 = s + 10 * OneSecond, t30 = s + 30 * OneSecond, t60 = s + 60 * OneSecond;
    using Spans3 = std::vector<std::pair<int64_t, int64_t>>;
    struct Case {
        const char *name;
        std::function<bool(CTrackArray &)> edit;
        bool result;
        Spans3 spans;
        int status;
    };
    const Case cases[] = {
        {"split in the middle",
         [&](CTrackArray &l) { return l.SplitTrack(2, t10 + 5 * OneSecond); },
         true,
         {{s, t10}, {t10, t10 + 5 * OneSecond}, {t10 + 5 * OneSecond, t30}, {t30, t60}},
         TrackListEdited},
        {"split within a second of the start",
         [&](CTrackArray &l) { return l.SplitTrack(2, t10 + OneSecond); },
         false,
         {{s, t10}, {t10, t30}, {t30, t60}},
         TrackListReset},
        {"split within a second of the end",
         [&](CTrackArray &l) { return l.SplitTrack(2, t30 - OneSecond); },
         false,
         {{s, t10}, {t10, t30}, {t30, t60}},
         TrackListReset},
        {"split longest",
         [&](CTrackArray &l) { return l.SplitLongestTrack(); },
         true,
         {{s, t10}, {t10, t30}, {t30, t30 + 15 * OneSecond}, {t30 + 15 * OneSecond, t60}},
         TrackListEdited},
        {"merge two",
         [&](CTrackArray &l) { return l.MergeTracks(1, 2), true; },
         true,
         {{s, t30}, {t30, t60}},
         TrackListEdited},
        {"merge all",
         [&](CTrackArray &l) { return l.MergeTracks(1, 3), true; },
         true,
         {{s, t60}},
         TrackListEdited},
        {"merge shortest (the first, into the next)",
         [&](CTrackArray &l) { return l.MergeShortestTrack(); },
         true,
         {{s, t30}, {t30, t60}},
         TrackListEdited},
        {"move a boundary",
         [&](CTrackArray &l) { return l.MoveBoundary(1, t10 + 100 * Sector), true; },
         true,
         {},
         -1},
        {"merge short tracks below 15 s",
         [&](CTrackArray &l) { return l.MergeShortTracks(15 * OneSecond) == 2; },
         true,
         {{s, t30}, {t30, t60}},
         TrackListReset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTrackArray list = ThreeTracks();
        EXPECT_EQ(c.edit(list), c.result);
        if (c.status < 0) {
            // The boundary is snapped to the sector grid from the data start, on both sides.
            EXPECT_EQ(list[1].end, list.SnapEnd(t10 + 100 * Sector));
            EXPECT_EQ(list[2].start, list[1].end);
            EXPECT_EQ((list[1].end - 44) % Sector, 0);
            continue;
        }
        EXPECT_EQ(Spans(list), c.spans);
        EXPECT_EQ(list.GetStatus(), c.status);
    }
}

TEST(CTrackArray, SplitAndMergeCarryTheRightFields) {
    CTrackArray list = ThreeTracks();
    ASSERT_TRUE(list.SplitTrack(2, list[2].start + 5 * OneSecond));
    // The first part keeps everything but the end; the second loses its title, fade and silence in.
    EXPECT_EQ(list[2].title, L"T2");
    EXPECT_EQ(list[2].fadeIn, 2);
    EXPECT_EQ(list[3].title, L"");
    EXPECT_EQ(list[3].fadeIn, 0);
    EXPECT_EQ(list[3].silenceIn, 0);
    EXPECT_EQ(list[3].fadeOut, 2);
    EXPECT_EQ(list[3].silenceOut, 2);
    list.MergeTracks(3, 4);
    EXPECT_EQ(list[3].fadeOut, 3);
    EXPECT_EQ(list[3].silenceOut, 3);
    // The last track merges into the one before.
    CTrackArray last = ThreeTracks();
    last[3].end = last[3].start + 2 * OneSecond;
    ASSERT_TRUE(last.MergeShortestTrack());
    EXPECT_EQ(last.GetCount(), 3);
    EXPECT_EQ(last[2].title, L"T2");
    EXPECT_EQ(last[2].end, last[2].start + 22 * OneSecond);
    FakeAlbum album;
    CTrackArray one;
    one.Reset(44, 44 + 100 * Sector, OneSecond, album, true);
    EXPECT_FALSE(one.MergeShortestTrack());
    // A track of two seconds or less is not split.
    one[1].end = one[1].start + 2 * OneSecond;
    EXPECT_FALSE(one.SplitLongestTrack());
}

TEST(CTrackArray, ImportedDurationsMoveTheBoundaries) {
    const int64_t s = 44 + 2 * Sector;
    struct Case {
        const char *name;
        std::vector<int> durations;
        int mismatches;
        bool moved;
        int tracks;
    };
    const Case cases[] = {
        {"none imported", {0, 0, 0}, 0, false, 3},
        {"all within five seconds", {14000, 16000, 34000}, 0, false, 3},
        {"second track 6 s long", {10000, 26000, 30000}, 1, true, 3},
        // The second track made to run past the side: the tracks from there on go.
        {"second track longer than the side", {10000, 900000, 30000}, 1, true, 2},
        {"first track 1 ms long: nothing after it is looked at", {1, 20000, 30000}, 1, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTrackArray list = ThreeTracks();
        for (int i = 0; i < 3; ++i)
            list[i + 1].importedDuration = c.durations[size_t(i)];
        EXPECT_EQ(list.CountDurationMismatches(), c.mismatches);
        EXPECT_EQ(list.ApplyImportedDurations(), c.moved);
        EXPECT_EQ(list.GetCount() - 1, c.tracks);
        if (std::string(c.name) == "second track 6 s long") {
            EXPECT_EQ(list[2].end, list.SnapEnd(s + 10 * OneSecond + 26 * OneSecond));
            EXPECT_EQ(list[3].start, list[2].end);
            // The third track is now 6 s short of its own duration and reaches the side's end.
            EXPECT_EQ(list.CountDurationMismatches(), 1);
        }
    }
    // Whole seconds from the start of track 1 to the side's end.
    CTrackArray list = ThreeTracks();
    EXPECT_EQ(list.GetTotalDuration(), 60000);
    EXPECT_EQ(list.GetLengthMs(2), 20000);
    CTrackArray empty;
    EXPECT_EQ(empty.GetTotalDuration(), 0);
}

TEST(CTrackArray, EmptyTracksAndAnUnsetRateNeverDivide) {
    // A list that was never reset has no rate: lengths and durations are 0, the finder finds nothing.
    CTrackArray unset;
    EXPECT_EQ(unset.GetTotalDuration(), 0);
    EXPECT_EQ(unset.FindTracks(0), TrackListUnreliable);
    Track empty;
    unset.Add(empty);
    EXPECT_EQ(unset.GetLengthMs(1), 0);
    EXPECT_EQ(unset.CountDurationMismatches(), 0);
    // Tracks of no length are merged away, not divided by.
    CTrackArray list = ThreeTracks();
    list[2].end = list[2].start;
    EXPECT_EQ(list.GetLengthMs(2), 0);
    EXPECT_EQ(list.MergeShortTracks(OneSecond), 2);
    EXPECT_FALSE(list.SplitTrack(1, list[1].start));
}

// A soft passage in the middle of a long piece, a minute and more from the gap before it, stays part of
// its piece: the floor follows the gaps along the side only as fast as surface noise changes, not up to
// the level of a quiet passage.
TEST(CTrackArrayFinder, ASoftPassageFarFromTheGapsStaysInItsPiece) {
    const int noise = NoiseLevel(-55), music = NoiseLevel(-20);
    for (int tenths : {16, 20, 30}) {
        SCOPED_TRACE(testing::Message()
                     << "a passage at " << tenths / 10 << "." << tenths % 10 << " times the noise");
        const std::vector<std::pair<int, double>> side{
            {0, 3.0},      {music, 30.0}, {0, 3.0}, {music, 60.0}, {Over(noise, noise * tenths / 10), 4.0},
            {music, 60.0}, {0, 3.0}};
        std::vector<int> levels;
        CTrackArray list;
        EXPECT_EQ(FindGapped(side, noise, levels, list), TrackListFound);
        EXPECT_EQ(list.GetCount() - 1, 2);
    }
}
