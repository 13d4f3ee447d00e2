/*
 * Checks that a MusicBrainz release loads its discs and tracks, and that its track lengths can be
 * carried over into a Discogs release. The import pairs tracks by disc and by their place on the
 * disc, so it needs the same number of tracks on both sides and changes nothing otherwise. The
 * MusicBrainz document is built by a helper that can vary the first disc to make the two match or
 * differ.
 */
#include "lookup/models/MusicBrainzRelease.h"
#include "lookup/models/DiscogsRelease.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Two discs: the first sided (A1-A2, B3-B4, numbered on through the sides), the second not sided.
const char *const DiscogsJson = R"json({
    "format_quantity": 2,
    "tracklist": [
        {"position": "A1", "type_": "track", "title": "One", "duration": "1:00"},
        {"position": "A2", "type_": "track", "title": "Two", "duration": "2:00"},
        {"position": "B3", "type_": "track", "title": "Three"},
        {"position": "B4", "type_": "track", "title": "Four", "duration": "4:00"},
        {"position": "C1", "type_": "track", "title": "Five"}
    ]
})json";

// Builds a release of two discs, the first with the given number of tracks, the second with one
// track of 123000 ms. Track i lasts i minutes and half a second, so track 2 has 60000 * 2 + 500 =
// 120500. If lengthOfLast is false, the first disc's last track gets a null length.
std::string MusicBrainzJson(int firstDiscTracks, bool lengthOfLast) {
    nlohmann::json tracks = nlohmann::json::array();
    for (int i = 1; i <= firstDiscTracks; ++i) {
        nlohmann::json track = {
            {"position", i}, {"title", "T" + std::to_string(i)}, {"number", std::to_string(i)}};
        if (i < firstDiscTracks || lengthOfLast)
            track["length"] = 60000 * i + 500;
        else
            track["length"] = nullptr;
        tracks.push_back(track);
    }
    nlohmann::json release = {
        {"id", "0f7a6b1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b"},
        {"title", "Album"},
        {"media",
         {{{"trackcount", firstDiscTracks}, {"tracks", tracks}},
          {{"trackcount", 1}, {"tracks", {{{"position", 1}, {"length", 123000}}}}}}},
    };
    return release.dump();
}

} // namespace

TEST(MusicBrainzRelease, LoadsMediaAndTracks) {
    MusicBrainzRelease release;
    ASSERT_TRUE(release.LoadFromJsonText(MusicBrainzJson(4, false)));
    EXPECT_EQ(release.Id, L"0f7a6b1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b");
    ASSERT_EQ(release.Media.GetCount(), 2);
    ASSERT_EQ(release.Media[0].Tracks.GetCount(), 4);
    EXPECT_EQ(release.Media[0].TrackCount, 4);
    EXPECT_EQ(release.Media[0].Tracks[1].Length, 120500);
    EXPECT_EQ(release.Media[0].Tracks[1].Number, L"2");
    // A missing or null length stays 0.
    EXPECT_EQ(release.Media[0].Tracks[3].Length, 0);

    // A copy must carry the nested lists along, down to the tracks of the second disc.
    MusicBrainzRelease copy(release);
    EXPECT_EQ(copy.Media[1].Tracks[0].Length, 123000);

    MusicBrainzRelease bad;
    // A length given as text is refused, although null is accepted.
    EXPECT_THROW(bad.LoadFromJsonText(R"({"media": [{"tracks": [{"length": "long"}]}]})"),
                 nlohmann::json::type_error);
    EXPECT_THROW(bad.LoadFromJsonText("{"), nlohmann::json::parse_error);
}

// The discs have 4 and 1 tracks in both documents, so the import goes through.
TEST(DiscogsRelease, ImportDurations) {
    DiscogsRelease release;
    ASSERT_TRUE(release.LoadFromJsonText(DiscogsJson));
    MusicBrainzRelease musicBrainz;
    ASSERT_TRUE(musicBrainz.LoadFromJsonText(MusicBrainzJson(4, false)));
    ASSERT_TRUE(release.ImportDurations(musicBrainz));
    const DiscogsTrackList &tracks = release.Tracks;
    // The text is rewritten in whole seconds, while the milliseconds keep the extra 500.
    EXPECT_EQ(tracks[0].Duration, L"01:00");
    EXPECT_EQ(tracks[0].DurationMs, 60500);
    EXPECT_EQ(tracks[2].Duration, L"03:00"); // B3 is the third track of the disc
    EXPECT_EQ(tracks[2].DurationMs, 180500);
    EXPECT_EQ(tracks[3].Duration, L"4:00"); // a length of 0 leaves the track as it was
    EXPECT_EQ(tracks[3].DurationMs, 240000);
    // C1 lies on disc two and takes its length from the second medium.
    EXPECT_EQ(tracks[4].DurationMs, 123000);
    // Only disc one is summed, 601500 in all; the 123000 of disc two stay out.
    EXPECT_EQ(tracks.TotalDuration(1, 3), 60500 + 120500 + 180500 + 240000);
}

// The first disc has three tracks here against four in the Discogs release. The import has to
// report this and leave even the tracks that have a counterpart untouched, so that no release ends
// up half updated.
TEST(DiscogsRelease, ImportDurationsWithAMismatchChangesNothing) {
    DiscogsRelease release;
    ASSERT_TRUE(release.LoadFromJsonText(DiscogsJson));
    MusicBrainzRelease threeTracks;
    ASSERT_TRUE(threeTracks.LoadFromJsonText(MusicBrainzJson(3, true)));
    EXPECT_FALSE(release.ImportDurations(threeTracks));
    MusicBrainzRelease noMedia;
    EXPECT_FALSE(release.ImportDurations(noMedia));
    // The unpadded text shows that nothing was written: an import would have made it "01:00". The
    // third track had no duration and still has none.
    EXPECT_EQ(release.Tracks[0].Duration, L"1:00");
    EXPECT_EQ(release.Tracks[2].DurationMs, 0);

    // No discs on either side: nothing to do, and that is a match.
    DiscogsRelease empty;
    EXPECT_TRUE(empty.ImportDurations(noMedia));
}
