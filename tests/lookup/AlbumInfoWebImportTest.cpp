// The album record filled from a Discogs release: texts, flags, the side's first track number and the
// tracks' imported durations.
#include "lookup/AlbumInfoWebImport.h"

#include "audio/metadata/AlbumInfo.h"
#include "lookup/models/DiscogsRelease.h"
#include "records/CTrackArray.h"

#include <gtest/gtest.h>

TEST(AlbumInfoWebImport, ImportWebRelease) {
    DiscogsRelease release;
    // Five tracks on side A and three on side B, the last with a duration that has no colon. The
    // json delimiter is needed because "(2)" is followed directly by a quote.
    release.LoadFromJsonText(R"json({
        "title": "Side by Side", "year": 1969, "format_quantity": 2, "notes": "Live.",
        "artists": [{"name": "The Band (2)"}, {"name": "Singer"}],
        "formats": [{"name": "Vinyl", "descriptions": ["LP", "Mono"]}, {"name": "Vinyl", "descriptions": ["Stereo"]}],
        "tracklist": [
            {"type_": "heading", "title": "First Record"},
            {"position": "A1", "type_": "track", "duration": "1:00"},
            {"position": "A2", "type_": "track", "duration": "1:00"},
            {"position": "A3", "type_": "track", "duration": "1:00"},
            {"position": "A4", "type_": "track", "duration": "1:00"},
            {"position": "A5", "type_": "track", "duration": "1:00"},
            {"position": "B1", "type_": "track", "duration": "3:07"},
            {"position": "B2", "type_": "track", "duration": "4:05"},
            {"position": "B3", "type_": "track", "duration": "12"}]})json");

    CTrackArray owner;
    AlbumInfo album(owner);
    album.year = L"kept unless the release has one";
    // One track of 10000 sectors of 2352 bytes; the two added at sectors 3000 and 6000 make three,
    // one for each track of side B.
    owner.Reset(44, 44 + 10000 * 2352, 176400, album, true);
    owner.AddUntitledTrack(owner.SnapStart(3000 * 2352), owner.SnapEnd(6000 * 2352));
    owner.AddUntitledTrack(owner.SnapStart(6000 * 2352), owner.SnapEnd(9000 * 2352));
    ImportWebRelease(album, release, 1, AlbumInfo::SideB);

    EXPECT_EQ(album.albumTitle, L"Side by Side");
    // The number in parentheses after an artist's name is dropped, and names without a join text
    // are separated by a comma.
    EXPECT_EQ(album.albumArtist, L"The Band, Singer");
    EXPECT_EQ(album.year, L"1969");
    EXPECT_EQ(album.discNumber, L"1");
    EXPECT_EQ(album.discCount, 2);
    EXPECT_EQ(album.comment, L"Live.");
    EXPECT_EQ(album.compilation, 0);
    EXPECT_FALSE(album.mono); // Mono and Stereo together are not mono
    EXPECT_EQ(album.side, 2);
    // Side B starts after the five tracks of side A, so its first number is 6.
    EXPECT_EQ(album.startTrack, 6);
    EXPECT_EQ(album.discName, L"First Record");
    // Every track of the side takes its duration, the last one too.
    ASSERT_EQ(owner.GetCount(), 4);
    // Entry 0 is not a track of the side and gets no duration. The others are in milliseconds:
    // 3:07 is 187 s, so 187000, and a bare "12" counts as seconds.
    EXPECT_EQ(owner[0].importedDuration, 0);
    EXPECT_EQ(owner[1].importedDuration, 187000);
    EXPECT_EQ(owner[2].importedDuration, 245000);
    EXPECT_EQ(owner[3].importedDuration, 12000);

    DiscogsRelease mono;
    mono.LoadFromJsonText(
        R"json({"formats": [{"name": "Shellac", "descriptions": ["Mono", "Compilation"]}]})json");
    // This release has neither a year nor a heading, so the values set beforehand must survive the
    // import.
    AlbumInfo other(owner);
    other.year = L"1930";
    other.discName = L"kept";
    ImportWebRelease(other, mono, 1, AlbumInfo::SideA);
    EXPECT_TRUE(other.mono);
    EXPECT_EQ(other.compilation, 1);
    EXPECT_EQ(other.year, L"1930");
    EXPECT_EQ(other.discName, L"kept");
    EXPECT_EQ(other.startTrack, 1);
}
