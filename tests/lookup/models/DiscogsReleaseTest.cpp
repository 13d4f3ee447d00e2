/*
 * Checks how a Discogs release is loaded from JSON text, queried and written back. One sample
 * document feeds several tests: loading it fills the lists of artists, formats and tracks, and the
 * queries work on those lists without any further call. Track lookups rest on the disc, side and
 * number derived from each position text, which has its own table of cases. Sides are bits, 1 for
 * the first, 2 for the second and 3 for both. Further tests cover lists that are missing,
 * malformed or nested too deeply.
 */
#include "lookup/models/DiscogsRelease.h"
#include "settings/OptionsStoreJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A release shaped like the service's answer, cut down to what matters here.
const char *const ReleaseJson = R"json({
    "id": 1234,
    "status": "Accepted",
    "year": 1969,
    "title": "Side by Side",
    "artists": [{"name": "The Band (2)", "id": 7, "join": "&"}, {"name": "Singer", "anv": "S."}],
    "format_quantity": 2,
    "notes": "Recorded live.",
    "formats": [
        {"name": "Vinyl", "qty": "2", "descriptions": ["LP", "Album", "Mono"]},
        {"name": "Vinyl", "qty": "1", "descriptions": ["Stereo", "Compilation"], "text": "Gatefold"}
    ],
    "genres": ["Jazz", "Blues"],
    "tracklist": [
        {"position": "", "type_": "heading", "title": "First Record"},
        {"position": "A1", "type_": "track", "title": "One", "duration": "3:45"},
        {"position": "A2", "type_": "track", "title": "Two", "duration": "4:05"},
        {"position": "A3", "type_": "track", "title": "Three"},
        {"position": "A4", "type_": "track", "title": "Four"},
        {"position": "A5", "type_": "track", "title": "Five", "duration": "1:02:03"},
        {"position": "B6", "type_": "track", "title": "Six", "artists": [{"name": "Guest (12)"}]},
        {"position": "B7", "type_": "track", "title": "Seven"},
        {"position": "", "type_": "index", "title": "Suite", "sub_tracks": [
            {"position": "B8.a", "type_": "track", "title": "Part a"},
            {"position": "B8.b", "type_": "track", "title": "Part b"}]},
        {"position": "B9", "title": "No type: a heading"},
        {"position": "", "type_": "heading", "title": "Second Record"},
        {"position": "C1", "type_": "track", "title": "Disc two, one"},
        {"position": "C2", "type_": "bogus", "title": "Unknown type"},
        {"position": "D1", "type_": "track", "title": "Disc two, side two"}
    ],
    "not_in_the_model": {"kept": false}
})json";

} // namespace

// Plain members are compared one by one, then the queries that combine several list entries, since
// an import relies on both.
TEST(DiscogsRelease, LoadsTheMembersTheImportReads) {
    DiscogsRelease release;
    ASSERT_TRUE(release.LoadFromJsonText(ReleaseJson));
    EXPECT_EQ(release.Id, 1234);
    EXPECT_EQ(release.Year, 1969);
    EXPECT_EQ(release.Title, L"Side by Side");
    EXPECT_EQ(release.FormatQuantity, 2);
    EXPECT_EQ(release.Notes, L"Recorded live.");
    EXPECT_EQ(release.Genres, (std::vector<std::wstring>{L"Jazz", L"Blues"}));
    ASSERT_EQ(release.Formats.GetCount(), 2);
    EXPECT_EQ(release.Formats[1].Text, L"Gatefold");
    EXPECT_EQ(release.Formats[1].Quantity, L"1");

    // The joined names use a comma and the main name: neither the "&" of the join member nor the
    // "S." of the second artist's anv appears, and the "(2)" suffix is dropped.
    EXPECT_EQ(release.Artists.GetNames(), L"The Band, Singer");
    // The flags are gathered over all formats: Mono comes from the first entry and Stereo from the
    // second, so 1 | 2 gives 3.
    EXPECT_EQ(release.Formats.GetChannelFlags(), 3); // Mono | Stereo
    EXPECT_TRUE(release.Formats.IsCompilation());
    EXPECT_EQ(release.Formats.GetFormat(), ReleaseFormat::Vinyl);
    EXPECT_EQ(release.Formats.GetKind(), ReleaseKind::Album);
}

// Loading "{}" succeeds, and it must also clear what the object held before: the title set to
// "old" comes back empty. The queries have to cope with empty lists, giving 0, false, an empty
// string or null.
TEST(DiscogsRelease, MissingMembersReadAsDefaults) {
    DiscogsRelease release;
    release.Title = L"old";
    ASSERT_TRUE(release.LoadFromJsonText("{}"));
    EXPECT_EQ(release.Year, 0);
    EXPECT_TRUE(release.Title.empty());
    EXPECT_EQ(release.Artists.GetNames(), L"");
    EXPECT_EQ(release.Formats.GetChannelFlags(), 0);
    EXPECT_FALSE(release.Formats.IsCompilation());
    EXPECT_EQ(release.Tracks.CountTracks(1, 3), 0);
    EXPECT_EQ(release.Tracks.FindTrack(1, 3, 1), nullptr);
    EXPECT_EQ(release.Tracks.GetHeading(1), nullptr);
}

// Covers the track queries on a record set whose numbers run on from side A to side B, with
// headings and an index entry between the tracks.
TEST(DiscogsRelease, TracksAcrossSidesAndDiscs) {
    DiscogsRelease release;
    release.LoadFromJsonText(ReleaseJson);
    const DiscogsTrackList &tracks = release.Tracks;
    // A1 to A5. The heading before them has no part in the count.
    EXPECT_EQ(tracks.CountTracks(1, 1), 5);
    EXPECT_EQ(tracks.CountTracks(1, 2), 3); // B6, B7 and the index entry; B9 has no type
    // Side 3 takes both sides together, so this is 5 + 3.
    EXPECT_EQ(tracks.CountTracks(1, 3), 8);
    EXPECT_EQ(tracks.CountTracks(2, 3), 2); // the unknown type reads as a heading
    // 3:45, 4:05 and 1:02:03 in milliseconds. Tracks three and four have no duration and add
    // nothing, so the sum is 4193000.
    EXPECT_EQ(tracks.TotalDuration(1, 1), 225000 + 245000 + 3723000);

    struct Case {
        int disc, side, n;
        const wchar_t *title; // null: none
    };
    // With side 3 the number counts along the whole disc, with side 1 or 2 from the start of that
    // side. So B6 is found as 6 in {1, 3, 6} and as 1 in {1, 2, 1}, while {1, 1, 6} finds nothing
    // because side A ends at 5. D1 follows C1 and is therefore track 2 of disc two. A number of 0,
    // a number past the end and a disc that does not exist all give null.
    const Case cases[] = {
        {1, 1, 1, L"One"},
        {1, 1, 5, L"Five"},
        {1, 1, 6, nullptr},
        {1, 3, 6, L"Six"},
        {1, 3, 7, L"Seven"},
        {1, 3, 8, L"Suite"},
        {1, 2, 1, L"Six"},
        {1, 2, 2, L"Seven"},
        {1, 3, 9, nullptr},
        {2, 1, 1, L"Disc two, one"},
        {2, 3, 2, L"Disc two, side two"},
        {3, 3, 1, nullptr},
        {1, 3, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.disc << "/" << c.side << "/" << c.n);
        const DiscogsTrack *track = tracks.FindTrack(c.disc, c.side, c.n);
        if (!c.title) {
            EXPECT_EQ(track, nullptr);
            continue;
        }
        // Stops the test here, because the next line dereferences the pointer.
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->Title, c.title);
    }

    // Headings are numbered from 1 over the whole list, not per disc. Entries whose type is
    // missing or unknown count among them, which is why B9 is the second and "Second Record" the
    // third. Numbers outside the list, such as 0 and 6, give null.
    ASSERT_NE(tracks.GetHeading(1), nullptr);
    EXPECT_EQ(tracks.GetHeading(1)->Title, L"First Record");
    EXPECT_EQ(tracks.GetHeading(2)->Title, L"No type: a heading");
    EXPECT_EQ(tracks.GetHeading(3)->Title, L"Second Record");
    EXPECT_EQ(tracks.GetHeading(0), nullptr);
    EXPECT_EQ(tracks.GetHeading(6), nullptr);

    // The track's own artists, with the suffix removed.
    EXPECT_EQ(tracks.FindTrack(1, 2, 1)->Artists.GetNames(), L"Guest");
    // The index entry stands where its first sub-track stands.
    const DiscogsTrack *suite = tracks.FindTrack(1, 3, 8);
    // The entry's own position is empty, so side 2 and number 8 can only come from its first
    // sub-track, B8.a.
    EXPECT_EQ(suite->Side, 2);
    EXPECT_EQ(suite->Number, 8);
    EXPECT_EQ(suite->GetSubTracks().GetCount(), 2);
}

// Here side B starts again at 1 instead of running on. Lookup over both sides must still count
// along the disc: after A1 and A2, B1 is the third track and B2 the fourth, while on side 2 alone
// B2 stays the second.
TEST(DiscogsRelease, SecondSideThatRestartsItsNumbering) {
    DiscogsRelease release;
    release.LoadFromJsonText(R"({"tracklist": [
        {"position": "A1", "type_": "track", "title": "a1"}, {"position": "A2", "type_": "track", "title": "a2"},
        {"position": "B1", "type_": "track", "title": "b1"}, {"position": "B2", "type_": "track", "title": "b2"},
        {"position": "7", "type_": "track", "title": "seven"}]})");
    EXPECT_EQ(release.Tracks.FindTrack(1, 3, 3)->Title, L"b1");
    EXPECT_EQ(release.Tracks.FindTrack(1, 3, 4)->Title, L"b2");
    EXPECT_EQ(release.Tracks.FindTrack(1, 2, 2)->Title, L"b2");
    // A position of digits only has no side.
    EXPECT_EQ(release.Tracks.FindTrack(1, 1, 7), nullptr);
    // The track at "7" belongs to disc 1 without a side of its own, so it counts when both sides
    // are asked for: 2 + 2 + 1.
    EXPECT_EQ(release.Tracks.CountTracks(1, 3), 5);
}

// Calls the parser directly, without loading JSON, to pin down what each form of position yields.
TEST(DiscogsTrack, ParsePosition) {
    struct Case {
        const wchar_t *position;
        int disc, side, number, subIndex;
    };
    // Letters pair up into discs: A and B are sides 1 and 2 of disc 1, C and D those of disc 2, in
    // either case. A missing number reads as 1 and a missing letter as side 3. A sub-track letter
    // moves the number on: "A3.b" has sub-index 1 and so number 3 + 1 = 4. In "1-3" the number is
    // 1, not 3.
    const Case cases[] = {
        {L"A1", 1, 1, 1, 0},   {L"B2", 1, 2, 2, 0},   {L"C3", 2, 1, 3, 0},  {L"d12", 2, 2, 12, 0},
        {L"A", 1, 1, 1, 0},    {L"B", 1, 2, 1, 0},    {L"", 1, 3, 1, 0},    {L"A3.a", 1, 1, 3, 0},
        {L"A3.b", 1, 1, 4, 1}, {L"A3.c", 1, 1, 5, 2}, {L"12", 1, 3, 12, 0}, {L"1-3", 1, 3, 1, 0},
        {L"A3.B", 1, 1, 4, 1},
    };
    for (const Case &c : cases) {
        DiscogsTrack track;
        track.Position = c.position;
        track.ParsePosition();
        EXPECT_EQ(track.Disc, c.disc) << c.position;
        EXPECT_EQ(track.Side, c.side) << c.position;
        EXPECT_EQ(track.Number, c.number) << c.position;
        EXPECT_EQ(track.SubIndex, c.subIndex) << c.position;
    }
    // Durations, and their text form.
    const std::pair<int, const wchar_t *> durations[] = {
        {225000, L"03:45"}, {3723000, L"62:03"}, {0, L"00:00"}, {-61000, L"-01:01"}};
    // SetDuration keeps the milliseconds and the text in step. Minutes are not carried into hours,
    // so 3723 seconds read 62:03, and a negative value gets one sign in front.
    for (auto [ms, text] : durations) {
        DiscogsTrack track;
        track.SetDuration(ms);
        EXPECT_EQ(track.Duration, text);
        EXPECT_EQ(track.DurationMs, ms);
    }
    // ParsePosition also turns the duration text into milliseconds: 3600 + 120 + 3 seconds.
    // Reading accepts the form with hours, although SetDuration does not write it.
    DiscogsTrack track;
    track.Duration = L"1:02:03";
    track.ParsePosition();
    EXPECT_EQ(track.DurationMs, 3723000);
}

// The suffix goes only if it stands at the end as a space and brackets that hold digits or
// nothing. Without the space, with a letter inside, or with no name before it, the text stays as
// it is.
TEST(DiscogsArtist, DisplayName) {
    const std::pair<const wchar_t *, const wchar_t *> cases[] = {
        {L"Artist (12)", L"Artist"},
        {L"Name ()", L"Name"},
        {L"(12)", L"(12)"},
        {L"12)", L"12)"},
        {L"Artist (x)", L"Artist (x)"},
        {L"", L""},
        {L"Plain", L"Plain"},
        {L"Prince(1)", L"Prince(1)"},
    };
    for (auto [name, display] : cases) {
        DiscogsArtist artist;
        artist.Name = name;
        EXPECT_EQ(artist.GetDisplayName(), display) << name;
    }
}

// The format comes from the entries' names, the kind and channels from their descriptions.
TEST(DiscogsFormatList, FormatKindAndChannels) {
    struct Case {
        const char *json;
        ReleaseFormat format;
        ReleaseKind kind;
        int channels;
        bool compilation;
    };
    // "Single" as a name is no format, but as a description it is a kind. With CD and LP both
    // listed, the first entry decides. Lower-case "shellac" and "mono" are recognised, while
    // lower-case "compilation" does not set the flag. In the last case the kind comes from the
    // second entry, whose name is empty, and Quadraphonic gives the flag 4.
    const Case cases[] = {
        {R"([{"name": "LP"}])", ReleaseFormat::Vinyl, ReleaseKind::None, 0, false},
        {R"([{"name": "CD"}, {"name": "LP"}])", ReleaseFormat::CD, ReleaseKind::None, 0, false},
        {R"([{"name": "Single"}])", ReleaseFormat::None, ReleaseKind::None, 0, false},
        {R"([{"name": "shellac", "descriptions": ["10\"", "78 RPM", "mono"]}])", ReleaseFormat::Shellac,
         ReleaseKind::None, 1, false},
        {R"([{"name": "Vinyl", "descriptions": ["7\"", "Single"]}])", ReleaseFormat::Vinyl,
         ReleaseKind::Single, 0, false},
        {R"([{"name": "Vinyl", "descriptions": ["Quadraphonic", "compilation"]}, {"name": "", "descriptions": ["12\""]}])",
         ReleaseFormat::Vinyl, ReleaseKind::TwelveInch, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        DiscogsRelease release;
        // Each list is wrapped in a release document, so it goes through the same loading as a
        // real answer.
        release.LoadFromJsonText(std::string("{\"formats\": ") + c.json + "}");
        EXPECT_EQ(release.Formats.GetFormat(), c.format);
        EXPECT_EQ(release.Formats.GetKind(), c.kind);
        EXPECT_EQ(release.Formats.GetChannelFlags(), c.channels);
        EXPECT_EQ(release.Formats.IsCompilation(), c.compilation);
    }
}

TEST(DiscogsRelease, WritesTheDeclaredMembersOnly) {
    DiscogsRelease release;
    release.LoadFromJsonText(ReleaseJson);
    OptionsStoreJson store;
    release.Save(store, true);
    nlohmann::json written = nlohmann::json::parse(store.GetText());
    EXPECT_FALSE(written.contains("not_in_the_model"));
    // Only top-level entries are counted; the two parts of the suite stay nested inside it.
    EXPECT_EQ(written["tracklist"].size(), 14u);
    EXPECT_EQ(written["tracklist"][1]["type_"], "track");
    // Entry 12 is C2, read with the type "bogus". It is written as the heading it was taken for,
    // so the unknown word does not survive a save.
    EXPECT_EQ(written["tracklist"][12]["type_"], "heading");
    // A track without artists has no "artists" member but always "sub_tracks".
    EXPECT_FALSE(written["tracklist"][1].contains("artists"));
    EXPECT_TRUE(written["tracklist"][1]["sub_tracks"].is_array());
    // The stored name keeps its suffix, which is removed only when names are asked for.
    EXPECT_EQ(written["tracklist"][6]["artists"][0]["name"], "Guest (12)");
    EXPECT_EQ(written["status"], "Accepted");

    // Read back, it gives the same answers.
    DiscogsRelease again;
    again.LoadFromJsonText(store.GetText());
    EXPECT_EQ(again.Title, release.Title);
    EXPECT_EQ(again.Tracks.FindTrack(1, 3, 8)->GetSubTracks()[1].Title, L"Part b");
    EXPECT_EQ(again.Artists.GetNames(), release.Artists.GetNames());

    // An empty release still has every list, empty.
    DiscogsRelease empty;
    OptionsStoreJson emptyStore;
    empty.Save(emptyStore, true);
    nlohmann::json blank = nlohmann::json::parse(emptyStore.GetText());
    // On a non-const document, operator[] adds a missing member as null, which differs from an
    // empty array. The comparison therefore fails for a list that was left out.
    for (const char *list :
         {"artists", "extraartists", "labels", "companies", "formats", "images", "tracklist", "identifiers"})
        EXPECT_EQ(blank[list], nlohmann::json::array()) << list;
}

// The first three texts are not complete JSON. The others parse, but have a root or a member of
// the wrong type. Both kinds must reach the caller as exceptions of the JSON library, so the
// handler catches their common base class.
TEST(DiscogsRelease, BadDocumentsRaiseTheJsonLibrarysError) {
    const char *cases[] = {
        "{\"title\": \"cut short",
        "not json at all",
        "",
        "[1, 2, 3]",
        R"({"year": "1969"})",
        R"({"title": 5})",
        R"({"tracklist": [{"position": 7}]})",
    };
    for (const char *text : cases) {
        DiscogsRelease release;
        try {
            release.LoadFromJsonText(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const nlohmann::json::exception &e) {
            EXPECT_NE(std::string(e.what()).find("json.exception"), std::string::npos) << e.what();
        }
    }
}

// A document nested 100000 levels deep must end in an exception and not exhaust the stack. The
// library's own exceptions do not derive from std::runtime_error, so one of those would not
// satisfy this check.
TEST(DiscogsRelease, EndlesslyNestedSubTracksAreRefused) {
    std::string nested;
    const int levels = 100000;
    for (int i = 0; i < levels; ++i)
        nested += R"({"type_": "index", "sub_tracks": [)";
    nested += R"({"title": "deep"})";
    // Closes the array and the object that each level opened, so the text is well formed and its
    // depth is the only reason to refuse it.
    for (int i = 0; i < levels; ++i)
        nested += "]}";
    DiscogsRelease release;
    EXPECT_THROW(release.LoadFromJsonText(R"({"tracklist": [)" + nested + "]}"), std::runtime_error);

    // The nesting the service uses reads as usual.
    DiscogsRelease usual;
    usual.LoadFromJsonText(
        R"({"tracklist": [{"type_": "index", "sub_tracks": [{"position": "B2.a", "type_": "track"}]}]})");
    // The index entry has no position, so its side comes from the sub-track B2.a.
    EXPECT_EQ(usual.Tracks[0].Side, 2);
}
