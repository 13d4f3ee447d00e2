#include "records/CTrackArray.h"
#include "records/AlbumDefaults.h"
#include "records/SessionFlags.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "tests/support/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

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
        // A data start beyond one sector with a frame remainder of 2 (the start is counted twice,
        // once through its sector and once as the anchor).
        {3002, 3002 + 50 * Sector, true, Sector + 3002 + 2 * Sector + 2, 3002 + 50 * Sector + 2,
         3002 + 4 * Sector + 2},
        {3002, 3002 + 50 * Sector, false, Sector + 3002 + 2 * Sector + 2, 3002 + 50 * Sector + 2,
         Sector + 3002 + 2 * Sector + 2},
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

TEST(CTrackArray, AddTrackRoundsToSectorsWithPreAndPostRoll) {
    FakeAlbum album;
    const int64_t start = 44, end = 44 + 1000 * Sector;
    struct Case {
        bool gapless;
        int64_t from, to, wantStart, wantEnd;
    };
    const Case cases[] = {
        {true, 200 * Sector + 100, 300 * Sector + 5, 44 + 200 * Sector, 44 + 300 * Sector},
        // Gapped: 80 sectors earlier, 40 sectors later.
        {false, 200 * Sector + 100, 300 * Sector + 5, 44 + 120 * Sector, 44 + 340 * Sector},
        // Clamped to the usable range at both ends.
        {false, 10 * Sector, 990 * Sector, 44 + 2 * Sector, 44 + 1000 * Sector},
        {true, 0, 5000 * Sector, 44 + 2 * Sector, 44 + 1000 * Sector},
    };
    for (const Case &c : cases) {
        CTrackArray list;
        list.Reset(start, end, OneSecond, album, c.gapless);
        list[0].title = L"Side";
        Track &added = list.AddTrack(c.from, c.to);
        EXPECT_EQ(added.start, c.wantStart);
        EXPECT_EQ(added.end, c.wantEnd);
        // A copy of the whole-side entry.
        EXPECT_EQ(added.title, L"Side");
        EXPECT_EQ(list.GetCount(), 3);
    }
}

TEST(CTrackArray, ResetToOneTrackKeepsOnlyTheWholeSide) {
    FakeAlbum album;
    CTrackArray list;
    list.Reset(44, 44 + 500 * Sector, OneSecond, album, false);
    list.AddTrack(100 * Sector, 200 * Sector);
    list.AddTrack(300 * Sector, 400 * Sector);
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
    list.AddTrack(100 * Sector, 200 * Sector);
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
