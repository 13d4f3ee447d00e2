// The album import flow against a loopback album service, with the dialogs and the questions
// scripted.
#include "lookup/AlbumImport.h"

#include "audio/metadata/AlbumInfo.h"
#include "foundation/CodePage.h"
#include "lookup/Discogs.h"
#include "records/CTrackArray.h"
#include "settings/WebImportOptions.h"
#include "tests/audio/metadata/TestSupport.h"
#include "tests/support/AlbumService.h"
#include "tests/support/BlockLevels.h"
#include "tests/support/RecordingPrompter.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

using namespace test_support;

namespace {

// Bytes in one second of 16-bit stereo at 44.1 kHz, 176400. Track positions in these tests are
// byte offsets, so they are multiples of it.
constexpr int64_t OneSecond = 44100 * 4;
// The release number in the address must stay the one Serve answers for.
constexpr const wchar_t *PastedAddress = L"https://www.discogs.com/release/249504-Test-Artist-Test-Album";

// Block levels of a side of loud pieces between gaps, low surface noise under all of it. The finder's
// level rises slowly: pieces of 40 s pass even its highest threshold, so a count it cannot reach still
// leaves every piece found.
std::vector<int> PieceLevels(int pieces, double pieceSeconds, int64_t &end) {
    // Two seconds of gap, then each piece followed by a gap of 4 seconds: six pieces of 40 s make
    // 2 + 6 * 44 = 266 s. The caller gets the position for the end of the track list back through
    // end.
    std::vector<std::pair<int, double>> stretches{{0, 2.0}};
    for (int i = 0; i < pieces; ++i)
        stretches.insert(stretches.end(), {{20000, pieceSeconds}, {0, 4.0}});
    return BlockLevels(stretches, 60, OneSecond, end);
}

// Stands in for the user: it counts how often each dialog is shown, keeps the values the disc
// dialog was opened with, and answers from the fields a test sets beforehand.
class ScriptedDialogs : public AlbumImportDialogs {
public:
    void RunSearch(Discogs &client) override {
        ++searches;
        // With no script set, the search dialog closes without having done anything.
        if (search)
            search(client);
    }
    bool RunDisc(Discogs &, const std::wstring &path, int &disc, int &side, bool &refresh) override {
        ++discDialogs;
        // disc and side carry values both in and out, so the incoming ones are saved before the
        // answer overwrites them. When the dialog is declined they go back unchanged.
        openedPath = path;
        openedDisc = disc;
        openedSide = side;
        if (!discOk)
            return false;
        disc = 1;
        side = chosenSide;
        refresh = false;
        return true;
    }

    std::function<void(Discogs &)> search;
    int searches = 0;
    int discDialogs = 0;
    bool discOk = true;
    int chosenSide = AlbumInfo::SideA;
    std::wstring openedPath;
    int openedDisc = 0;
    int openedSide = 0;
};

// Gives each test its own loopback service, album folder and client. A test serves a release,
// shapes the track list, scripts the dialogs and answers, and only then calls ImportAlbum.
class AlbumImport : public ::testing::Test {
protected:
    void SetUp() override {
        client = std::make_unique<Discogs>(settings, service.ApiOrigin());
        client->SetAlbumFolder(folder.Wide());
        const Bytes png = metadata_test::MakePng(6, 3);
        // The 6 x 3 size is what a test later looks for in the album cover, to prove that this
        // image arrived.
        service.images.Answer("/img/1.png", 200, std::string(png.begin(), png.end()), "image/png");
    }

    // A further call replaces the answer for the same release, so a test can change what the next
    // load receives.
    void Serve(const std::vector<ReleaseTrack> &tracks) {
        service.api.Answer("/releases/249504", 200, MakeReleaseJson(249504, tracks, service.ImageOrigin()));
    }

    // The search dialog as the user drives it: the release page pasted, the one row taken.
    void SearchByPastedAddress() {
        // Runs later, from inside ImportAlbum, by way of RunSearch. A failing ASSERT in it leaves
        // only the lambda, not the test, so the import goes on after it.
        dialogs.search = [this](Discogs &c) {
            WebSearchCriteria criteria;
            criteria.idText = PastedAddress;
            ASSERT_TRUE(IsSearchEnabled(c, criteria));
            std::vector<WebSearchResult> results;
            ASSERT_TRUE(c.Search(results, criteria));
            ASSERT_EQ(results.size(), 1u);
            // Taking the row must cost no request, so the count is read after the search and
            // compared after the choice.
            const size_t before = service.RequestCount();
            EXPECT_TRUE(TakeSearchResult(c, results[0]));
            EXPECT_EQ(service.RequestCount(), before);
        };
    }

    // Members are destroyed in reverse order, so the client goes before the settings and the
    // service it was built with. The album is built on tracks and has to be declared after it.
    AlbumService service;
    TempFolder folder{"quorvane-import"};
    WebImportOptions settings;
    RecordingPrompter prompter;
    ScriptedDialogs dialogs;
    std::unique_ptr<Discogs> client;
    CTrackArray tracks;
    AlbumInfo album{tracks};
};

} // namespace

TEST(AlbumImportText, DurationsAndSearchRule) {
    // Durations are milliseconds and part seconds are dropped: 185999 gives 3:05. Minutes do not
    // roll over into hours, so 7444 s is 124:04, and a minus sign stands before the whole text.
    EXPECT_EQ(FormatDuration(0), L"00:00");
    EXPECT_EQ(FormatDuration(185999), L"03:05");
    EXPECT_EQ(FormatDuration(7444000), L"124:04");
    EXPECT_EQ(FormatDuration(-65000), L"-01:05");

    WebImportOptions settings;
    Discogs client(settings, "https://127.0.0.1:9");
    // A release address or number is enough without a token. Any other search needs a token and at
    // least one criterion, so a country alone is refused, as is a token alone.
    struct Case {
        const wchar_t *token, *country, *idText;
        int format;
        bool enabled;
    } cases[] = {
        {L"", L"", L"", 0, false},          {L"", L"UK", L"", 0, false},    {L"", L"", L"abc", 0, false},
        {L"", L"", PastedAddress, 0, true}, {L"", L"", L"249504", 0, true}, {L"tok", L"UK", L"", 0, true},
        {L"tok", L"", L"", 2, true},        {L"tok", L"", L"", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.token << "|" << c.country << "|" << c.idText << "|" << c.format);
        // The token changes after the client was built, so the expected results also require the
        // client to see later changes of its settings.
        settings.DiscogsToken = c.token;
        WebSearchCriteria criteria;
        criteria.country = c.country;
        criteria.idText = c.idText;
        criteria.format = c.format;
        EXPECT_EQ(IsSearchEnabled(client, criteria), c.enabled);
    }
}

TEST_F(AlbumImport, DiscSummaryCountsTracksAndTotal) {
    // Three tracks of 2:00 on side A and 1:30 on side B give 6:00 and 7:30. B2 has no length: it
    // raises the track count and adds nothing to the total.
    std::vector<ReleaseTrack> list = SideTracks(3, "2:00");
    list.push_back({"B1", "Other Side", "1:30"});
    list.push_back({"B2", "No Length", ""});
    Serve(list);
    DiscogsRelease release;
    ASSERT_TRUE(client->LoadRelease(249504, release));
    EXPECT_EQ(MakeDiscSummary(release, 1, AlbumInfo::SideA), L"3 track(s)  06:00");
    EXPECT_EQ(MakeDiscSummary(release, 1, AlbumInfo::BothSides), L"5 track(s)  07:30");
    // Nothing after the two blanks without durations.
    EXPECT_EQ(MakeDiscSummary(release, 1, AlbumInfo::SideB), L"2 track(s)  01:30");
    // Loads into the same release object again, so the count of 2 also shows that the earlier
    // tracks were replaced and not added to.
    Serve(SideTracks(2, ""));
    ASSERT_TRUE(client->LoadRelease(249504, release));
    EXPECT_EQ(MakeDiscSummary(release, 1, AlbumInfo::SideA), L"2 track(s)  ");
}

TEST_F(AlbumImport, SplitsToTheWantedCountAppliesTitlesAndASecondImportAsksNothingOfTheService) {
    // Eight tracks are wanted but only six pieces can be found, which leads to the split question.
    Serve(SideTracks(8, "0:09"));
    int64_t end = 0;
    const std::vector<int> levels = PieceLevels(6, 40.0, end);
    // Assigned into the fixture's list, not made as a new one, because the album was built on that
    // object. The levels are passed by address, so they sit in a local that outlasts the import.
    tracks = CTrackArray(&levels, nullptr);
    tracks.Reset(44, end, OneSecond, album, true);
    SearchByPastedAddress();
    // Taken in the order the questions come: Yes to the split, No to the one after it.
    prompter.answers = {IDYES, IDNO};

    const int status = client->ImportAlbum(album, tracks, true, &dialogs, L"/rec/side.wav", false);

    EXPECT_EQ(dialogs.searches, 1);
    EXPECT_EQ(dialogs.openedPath, L"/rec/side.wav");
    EXPECT_EQ(dialogs.openedDisc, 1);
    ASSERT_GE(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0],
              L"The selection should contain 8 tracks but only 6 tracks were detected. Do you "
              L"want to split the larger tracks until the required track count is reached?");
    EXPECT_EQ(prompter.types[0], unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(status, TrackListFound);
    // Entry 0 is not one of the eight songs, so the count is 9 and "Song 1" is at index 1.
    ASSERT_EQ(tracks.GetCount(), 9);
    EXPECT_EQ(tracks[1].title, L"Song 1");
    EXPECT_EQ(tracks[8].title, L"Song 8");
    EXPECT_EQ(tracks[8].artist, L"Singer A8");
    EXPECT_EQ(tracks[0].album, L"Test Album");
    EXPECT_EQ(album.albumTitle, L"Test Album");
    EXPECT_EQ(album.albumArtist, L"Test Artist");
    EXPECT_EQ(album.side, AlbumInfo::SideA);
    EXPECT_TRUE(std::filesystem::exists(folder / "album.json"));
    EXPECT_TRUE(std::filesystem::exists(folder / "album.001.png"));
    EXPECT_EQ(album.cover.width, 6u);

    // The album stays loaded and the image is there: the service hears nothing more.
    const size_t requests = service.RequestCount();
    // Drops the earlier questions and answers No to whatever the second import asks.
    prompter.texts.clear();
    prompter.fallback = IDNO;
    EXPECT_EQ(client->ImportAlbum(album, tracks, true, &dialogs, L"/rec/side.wav", false), TrackListFound);
    // The second import shows the disc dialog again, but neither the search dialog nor a request
    // may follow.
    EXPECT_EQ(service.RequestCount(), requests);
    EXPECT_EQ(dialogs.searches, 1);
    EXPECT_EQ(dialogs.discDialogs, 2);
    // Opened at the disc and side the first import chose.
    EXPECT_EQ(dialogs.openedSide, AlbumInfo::SideA);
}

TEST_F(AlbumImport, DecliningTheMergeKeepsStatusThreeWithAlbumDataAndImagesButNoTitles) {
    // Three tracks are wanted and five pieces found, so the question is about merging instead of
    // splitting.
    Serve(SideTracks(3, "0:15"));
    int64_t end = 0;
    const std::vector<int> levels = PieceLevels(5, 15.0, end);
    tracks = CTrackArray(&levels, nullptr);
    tracks.Reset(44, end, OneSecond, album, true);
    SearchByPastedAddress();
    prompter.answers = {IDNO};

    EXPECT_EQ(client->ImportAlbum(album, tracks, true, &dialogs, L"/rec/side.wav", false),
              TrackListWantedNotReached);
    // Exactly one question: once the merge is declined, the durations are not asked about.
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0],
              L"The selection contains 3 tracks but 5 tracks were detected. Do you want to "
              L"merge larger tracks until the required track count is reached?");
    EXPECT_EQ(album.albumTitle, L"Test Album");
    EXPECT_EQ(album.year, L"1975");
    EXPECT_FALSE(album.cover.IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(folder / "album.001.png"));
    // Starts at 1 to leave out entry 0. Titles for three tracks cannot be matched to five, so
    // every found track must still be untitled.
    for (int i = 1; i < tracks.GetCount(); ++i)
        EXPECT_TRUE(tracks[i].IsUntitled()) << i;
}

namespace {
// wanted is the number of tracks in the served release, pieces the number of loud stretches in the
// recording, and text the first question expected from the two.
struct CountCase {
    int wanted, pieces;
    const wchar_t *text;
};

// Inherits the service, dialogs and SetUp of AlbumImport, adding only the parameter.
class AlbumImportCounts : public AlbumImport, public testing::WithParamInterface<CountCase> {};
} // namespace

TEST_P(AlbumImportCounts, QuestionsAgreeWithTheirCounts) {
    const CountCase c = GetParam();
    Serve(SideTracks(c.wanted, "0:15"));
    int64_t end = 0;
    const std::vector<int> levels = PieceLevels(c.pieces, 15.0, end);
    tracks = CTrackArray(&levels, nullptr);
    tracks.Reset(44, end, OneSecond, album, true);
    SearchByPastedAddress();
    // No is also the fallback, so the import ends however many questions follow. Only the wording
    // of the first one is checked, not the status.
    prompter.answers = {IDNO};
    prompter.fallback = IDNO;
    client->ImportAlbum(album, tracks, true, &dialogs, L"/rec/side.wav", false);
    ASSERT_GE(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], c.text);
}

// Both cases cover the singular: "1 track duration does not" in one, "only 1 track was" in the
// other.
INSTANTIATE_TEST_SUITE_P(
    OneAndMany, AlbumImportCounts,
    // One track wanted in two pieces: the finder makes them one, whose length differs from the listed one.
    testing::Values(CountCase{1, 2,
                              L"1 track duration does not match those in the remote database. Do you want to "
                              L"adjust track durations to match?"},
                    CountCase{
                        2, 1,
                        L"The selection should contain 2 tracks but only 1 track was detected. Do you want "
                        L"to split the larger tracks until the required track count is reached?"}));

TEST_F(AlbumImport, AShortRecordingAsksBeforeTruncatingWithBothDurations) {
    Serve({{"A1", "First", "20:00"}, {"A2", "Second", "20:00"}});
    // 38:30 from the start of track 1, in two tracks of about 19 minutes.
    const int64_t end = 44 + int64_t(2310.5 * OneSecond);
    // The end lies 2310.5 s after the start, which the question shows as 38:30 with the half
    // second dropped. The split at 1155 s makes tracks of about 19:15, against 20:00 each in the
    // release.
    tracks.Reset(44, end, OneSecond, album, true);
    tracks.SplitTrack(1, tracks.SnapToSector(44 + 1155 * OneSecond));
    ASSERT_EQ(tracks.GetCount(), 3);
    // The tracks come from SplitTrack and not from the finder, so the status is set by hand.
    tracks.SetStatus(TrackListFound);
    album.discNumber = L"1";
    album.side = AlbumInfo::SideA;
    SearchByPastedAddress();
    // Yes to adjusting the durations, No to the truncation that this would bring.
    prompter.answers = {IDYES, IDNO};
    // Kept from before the import, to show that declining leaves the boundary where it was.
    const int64_t firstEnd = tracks[1].end;

    EXPECT_EQ(client->ImportAlbum(album, tracks, true, &dialogs, L"/rec/side.wav", false), TrackListFound);
    ASSERT_EQ(prompter.texts.size(), 2u);
    EXPECT_EQ(prompter.texts[0],
              L"2 track durations do not match those in the remote database. Do you want to "
              L"adjust track durations to match?");
    EXPECT_EQ(prompter.texts[1],
              L"The recording from the start of the first track is 38:30, which is shorter "
              L"than the duration 40:00 in the database. Trailing tracks will be truncated or "
              L"removed. Do you want to continue?");
    // Declined: the boundaries stay, the titles come.
    EXPECT_EQ(tracks[1].end, firstEnd);
    EXPECT_EQ(tracks[2].title, L"Second");
}

TEST_F(AlbumImport, WithoutAnAlbumOrSearchTheFinderRunsAndNoDialogShows) {
    int64_t end = 0;
    const std::vector<int> levels = PieceLevels(3, 15.0, end);
    tracks = CTrackArray(&levels, nullptr);
    tracks.Reset(44, end, OneSecond, album, true);
    // No release is served and no search scripted. The three pieces still become tracks, which
    // with entry 0 makes a count of 4.
    EXPECT_EQ(client->ImportAlbum(album, tracks, false, &dialogs, L"/rec/side.wav", true), TrackListFound);
    EXPECT_EQ(tracks.GetCount(), 4);
    // Both counters only go up, so a sum of zero means that neither dialog was shown.
    EXPECT_EQ(dialogs.searches + dialogs.discDialogs, 0);
    EXPECT_EQ(service.RequestCount(), 0u);
    EXPECT_TRUE(prompter.texts.empty());
}

TEST_F(AlbumImport, ADamagedAlbumJsonIsSaidAndTheAlbumStaysAsItWas) {
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the import reads it. The text breaks off inside a string and is not valid JSON.
    std::ofstream(folder / "album.json") << "{\"title\": \"Cut short";
    album.albumTitle = L"Mine";
    tracks.Reset(44, 44 + 60 * OneSecond, OneSecond, album, true);
    tracks.SetStatus(TrackListFound);
    // A starting value that differs from the expected status, so the check below cannot pass
    // unless the call returned one.
    int status = -1;
    EXPECT_NO_THROW(status = client->ImportAlbum(album, tracks, false, &dialogs, L"/rec/side.wav", false));
    EXPECT_EQ(status, TrackListFound);
    ASSERT_EQ(prompter.texts.size(), 1u);
    // Only the fixed part of the message is looked for, so the text around it may vary.
    EXPECT_NE(prompter.texts[0].find(L"album.json could not be read."), std::wstring::npos);
    EXPECT_EQ(album.albumTitle, L"Mine");
    EXPECT_FALSE(client->IsAlbumLoaded());
}
