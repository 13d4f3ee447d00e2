/*
 * Runs the Discogs client against two local TLS servers, one playing the API and one the image
 * host, and checks both what it sends and what it makes of the answers. The fixture issues a
 * server certificate per suite and gives each test a fresh client, album folder and prompter that
 * records messages. A test sets answers by path, calls the client, then reads the recorded
 * requests, the files in the folder or the recorded texts. The client is built on the fixture's
 * settings before a test changes them, so the client has to see such later changes.
 */
#include "lookup/Discogs.h"
#include "audio/metadata/AlbumInfo.h"
#include "records/CTrackArray.h"
#include "settings/WebImportOptions.h"
#include "tests/audio/metadata/TestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RecordingPrompter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace test_support;

namespace {

// Expected on release, search and credential-test requests alike; image downloads are checked for
// two Accept headers instead.
constexpr const char *ApiAccept = "application/vnd.discogs.v2.discogs+json";

// Builds a release answer with edge cases in it: an artist name ending in "(2)", a label with an
// empty name, a repeated label and a second track without a duration. A null images argument gives
// one primary image at /img/1.png under imagesOrigin; a list passed in, even an empty one,
// replaces it.
std::string ReleaseJson(const std::string &imagesOrigin, const nlohmann::json &images = nullptr) {
    nlohmann::json release = {
        {"id", 249504},
        {"title", "Test Album"},
        {"year", 1975},
        {"country", "UK"},
        {"format_quantity", 1},
        {"artists", {{{"name", "Test Artist (2)"}}}},
        {"labels",
         {{{"name", "Label A"}, {"catno", "LA 1"}},
          {{"name", ""}},
          {{"name", "Label B"}},
          {{"name", "Label A"}}}},
        {"formats", {{{"name", "Vinyl"}, {"qty", "1"}, {"descriptions", {"LP", "Album", "Mono"}}}}},
        {"tracklist",
         {{{"position", "A1"}, {"type_", "track"}, {"title", "One"}, {"duration", "3:45"}},
          {{"position", "B1"}, {"type_", "track"}, {"title", "Two"}}}},
        {"images", images.is_null()
                       ? nlohmann::json{{{"type", "primary"}, {"uri", imagesOrigin + "/img/1.png"}}}
                       : images},
    };
    // The JSON object keeps its keys sorted, so two calls with equal arguments give the same
    // bytes. Tests rely on this when they compare a stored answer with a newly built one.
    return release.dump(2);
}

// Copies by range rather than as a C string, so zero bytes inside picture data survive.
std::string ToText(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Members are destroyed in reverse order of declaration, so the client goes before the settings,
// the folder and the servers it was given. Keep it declared last.
class DiscogsClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates_ = new TestCertificates;
        certificate_ = certificates_->MakeServer("api", "IP:127.0.0.1");
    }
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
    }

    // Release 249504 is answered from the start, so a test can load it without preparation. Its
    // one image points to the second server, which has no answer for it until a test sets one.
    void SetUp() override {
        client = std::make_unique<Discogs>(settings, api.Origin(true));
        client->SetAlbumFolder(folder.Wide());
        api.Answer("/releases/249504", 200, ReleaseJson(images.Origin(true)));
    }

    // The text of the WebError (or other standard exception) that f throws.
    template <class F> static std::string FailureOf(F f) {
        // Anything not derived from std::exception passes through and fails the test. The text
        // returned when f completes is a marker that tests compare with, so it must differ from
        // real error texts.
        try {
            f();
        } catch (const std::exception &error) {
            return error.what();
        }
        return "no failure";
    }

    static TestCertificates *certificates_;
    static std::string certificate_;

    // Declared before the servers, so the authority is trusted until both of them are gone.
    ScopedTrustedAuthority trust{certificates_->Authority()};
    LoopbackServer api{certificate_, certificates_->KeyOf("api")};
    // Shares the certificate and key of api but is a server of its own with its own request
    // record. That lets a test tell which host received a header.
    LoopbackServer images{certificate_, certificates_->KeyOf("api")};
    TempFolder folder{"quorvane-album"};
    WebImportOptions settings;
    RecordingPrompter prompter;
    std::unique_ptr<Discogs> client;
};
TestCertificates *DiscogsClient::certificates_ = nullptr;
std::string DiscogsClient::certificate_;

} // namespace

// A token wins over key and secret, and those two count only as a pair. With half a pair the
// release still loads, as a request without an Authorization header.
TEST_F(DiscogsClient, ReleaseRequestsCarryTheCredentialsByPrecedence) {
    struct Case {
        const wchar_t *token, *key, *secret;
        // Null means that no header is expected and that HasCredentials must return false.
        const char *authorization;
    } cases[] = {
        {L"tok", L"k", L"s", "Discogs token=tok"},
        {L"", L"k", L"s", "Discogs key=k, secret=s"},
        {L"", L"k", L"", nullptr},
        {L"", L"", L"s", nullptr},
    };
    for (const Case &c : cases) {
        settings.DiscogsToken = c.token;
        settings.DiscogsKey = c.key;
        settings.DiscogsSecret = c.secret;
        EXPECT_EQ(client->HasCredentials(), c.authorization != nullptr);
        DiscogsRelease release;
        ASSERT_TRUE(client->LoadRelease(249504, release));
        const SeenRequest seen = api.LastRequest();
        EXPECT_EQ(seen.path, "/releases/249504");
        EXPECT_EQ(seen.Header("Accept"), ApiAccept);
        EXPECT_EQ(seen.Header("User-Agent"), GetAgentText());
        if (c.authorization)
            EXPECT_EQ(seen.Header("Authorization"), c.authorization);
        else
            EXPECT_FALSE(seen.HasHeader("Authorization"));
        EXPECT_EQ(release.Title, L"Test Album");
    }
    // The last response is the raw body as received, not the parsed release written out again.
    EXPECT_EQ(client->GetLastResponse(), ReleaseJson(images.Origin(true)));
}

TEST_F(DiscogsClient, CredentialsGoOnlyToTheApiOverHttps) {
    settings.DiscogsToken = L"secret-token";
    const Bytes png = metadata_test::MakePng(2, 2);
    images.Answer("/img/1.png", 200, ToText(png), "image/png");

    // An image on another host gets no credentials, and asks for pictures.
    CoverPicture picture;
    ASSERT_TRUE(client->DownloadImage(codepage::FromAnsi(images.Origin(true) + "/img/1.png"), picture));
    SeenRequest seen = images.LastRequest();
    EXPECT_FALSE(seen.HasHeader("Authorization"));
    // The picture request carries two separate Accept headers, so a lookup by name that returns
    // one value would not show both.
    EXPECT_EQ(seen.headers.count("Accept"), 2u);
    EXPECT_EQ(picture.mimeType, "image/png");

    // A picture may be larger than any JSON answer is allowed to be.
    std::string large = ToText(png);
    // Zero bytes after the PNG data bring the body to 4096 bytes over the JSON limit. If image
    // downloads shared that limit, the next call would fail.
    large.resize(HttpRequest::MaxJsonBody + 4096, '\0');
    images.Answer("/img/large.png", 200, large, "image/png");
    ASSERT_TRUE(client->DownloadImage(codepage::FromAnsi(images.Origin(true) + "/img/large.png"), picture));
    EXPECT_EQ(picture.GetSize(), large.size());

    // Image addresses must be https.
    LoopbackServer plain;
    plain.Answer("/img/1.png", 200, ToText(png), "image/png");
    EXPECT_EQ(FailureOf([&] {
                  client->DownloadImage(codepage::FromAnsi(plain.Origin(false) + "/img/1.png"), picture);
              }),
              "Only https image addresses are accepted.");
    // The count shows that the scheme is checked before a connection is used, not after an answer
    // has come back.
    EXPECT_EQ(plain.RequestCount(), 0u);

    // An API configured over plain http is not sent the credentials.
    plain.Answer("/releases/249504", 200, ReleaseJson(images.Origin(true)));
    // Uses the same settings, token included, so the scheme of the origin is what makes the header
    // disappear.
    Discogs plainClient(settings, plain.Origin(false));
    DiscogsRelease release;
    ASSERT_TRUE(plainClient.LoadRelease(249504, release));
    EXPECT_FALSE(plain.LastRequest().HasHeader("Authorization"));

    // A line break in a credential is refused before anything is sent, and never repeated.
    settings.DiscogsToken = L"tok\r\nX-Injected: 1";
    // A CR LF inside a header value would end that header and start another one. The error text
    // must not contain the token either, since such texts are shown to the user.
    const std::string failure = FailureOf([&] { client->LoadRelease(249504, release); });
    EXPECT_EQ(failure.find("tok"), std::string::npos);
    // Needed beside the search for "tok": the marker for success does not contain "tok" either, so
    // the check above would also pass if nothing had been thrown.
    EXPECT_NE(failure, "no failure");
    // No earlier step of this test calls the API server, so zero means the refusal came before
    // sending.
    EXPECT_EQ(api.RequestCount(), 0u);
}

TEST_F(DiscogsClient, SearchParametersAndResults) {
    settings.DiscogsToken = L"tok";
    // In search answers the year is a string, while a release answer has it as a number. The first
    // hit repeats a label, and the second has just an id and a title so that the defaults show.
    api.Answer("/database/search", 200, R"json({"pagination": {"page": 1}, "results": [
        {"id": 11, "title": "First", "year": "1975", "country": "UK", "catno": "C1", "format_quantity": 2,
         "label": ["A", "B", "A"], "formats": [{"name": "CD", "descriptions": ["Single", "Stereo"]}]},
        {"id": 12, "title": "Second"}]})json");

    WebSearchCriteria yearOnly;
    yearOnly.year = L"1975";
    std::vector<WebSearchResult> results;
    ASSERT_TRUE(client->Search(results, yearOnly));
    SeenRequest seen = api.LastRequest();
    EXPECT_EQ(seen.path, "/database/search");
    // Criteria left empty add no parameter. Paging and type are sent anyway, and the parameters go
    // out in alphabetical order, which puts year last.
    EXPECT_EQ(seen.query, "page=1&per_page=25&type=release&year=1975");
    EXPECT_EQ(seen.Header("Authorization"), "Discogs token=tok");
    EXPECT_EQ(seen.Header("Accept"), ApiAccept);
    EXPECT_EQ(seen.Header("User-Agent"), GetAgentText());

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].id, 11);
    // "A", "B", "A" becomes "A,B": a repeated label is dropped, the first order is kept, and the
    // comma has no space after it.
    EXPECT_EQ(results[0].labels, L"A,B");
    EXPECT_EQ(results[0].year, 1975);
    EXPECT_EQ(results[0].discs, 2);
    EXPECT_EQ(results[0].catalogueNumber, L"C1");
    EXPECT_EQ(results[0].format, static_cast<int>(ReleaseFormat::CD));
    EXPECT_EQ(results[0].kind, static_cast<int>(ReleaseKind::Single));
    EXPECT_EQ(results[0].channels, 2);
    // A hit from a search has no full release attached, unlike the result of a pasted address.
    EXPECT_EQ(results[0].release, nullptr);
    EXPECT_EQ(results[1].year, 0);
    // A missing format_quantity counts as one disc, whereas a missing year or format stays 0.
    EXPECT_EQ(results[1].discs, 1);
    EXPECT_EQ(results[1].format, 0);

    WebSearchCriteria typed;
    typed.artist = L"The Beatles";
    typed.format = static_cast<int>(ReleaseFormat::Vinyl);
    typed.country = L"UK";
    ASSERT_TRUE(client->Search(results, typed));
    seen = api.LastRequest();
    // Comparing the whole map also proves that nothing extra was sent. Typed texts arrive in lower
    // case, and the format number has been turned into its name.
    EXPECT_EQ(seen.params, (httplib::Params{{"artist", "the beatles"},
                                            {"country", "uk"},
                                            {"format", "vinyl"},
                                            {"page", "1"},
                                            {"per_page", "25"},
                                            {"type", "release"}}));
}

TEST_F(DiscogsClient, BadSearchAnswers) {
    WebSearchCriteria criteria;
    criteria.country = L"UK";
    // Starts with one entry, so the check for an empty list below shows that Search clears old
    // results even when it returns false.
    std::vector<WebSearchResult> results(1);
    api.Answer("/database/search", 200, "");
    EXPECT_FALSE(client->Search(results, criteria));
    EXPECT_TRUE(results.empty());
    // The JSON is well formed, but a numeric year is refused because search results carry it as
    // text. Type errors reach the caller as exceptions, just as parse errors do.
    api.Answer("/database/search", 200, R"({"results": [{"id": 1, "year": 1975}]})");
    EXPECT_THROW(client->Search(results, criteria), nlohmann::json::type_error);
    api.Answer("/database/search", 200, "{not json");
    EXPECT_THROW(client->Search(results, criteria), nlohmann::json::parse_error);
    api.Answer("/database/search", 401, "{}");
    EXPECT_EQ(FailureOf([&] { client->Search(results, criteria); }), "Unauthorized");
}

TEST_F(DiscogsClient, APastedReleaseAddressIsLookedUpWithoutASearch) {
    WebSearchCriteria criteria;
    criteria.idText = L"https://www.discogs.com/release/249504-Test-Artist-Test-Album";
    // An id text takes precedence over the other criteria; if the artist counted, a request to
    // /database/search would show up below.
    criteria.artist = L"ignored";
    EXPECT_EQ(client->GetReleaseId(criteria), 249504);
    std::vector<WebSearchResult> results;
    ASSERT_TRUE(client->Search(results, criteria));
    ASSERT_EQ(api.RequestCount(), 1u);
    EXPECT_EQ(api.LastRequest().path, "/releases/249504");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].id, 249504);
    EXPECT_EQ(results[0].title, L"Test Album");
    // The four labels of the answer are "Label A", an empty name, "Label B" and "Label A" again.
    // Dropping the empty and the repeated one leaves two.
    EXPECT_EQ(results[0].labels, L"Label A,Label B");
    EXPECT_EQ(results[0].year, 1975);
    // Stays empty although the first label of the release has the number "LA 1"; this path does
    // not copy it into the result.
    EXPECT_TRUE(results[0].catalogueNumber.empty());
    EXPECT_EQ(results[0].format, static_cast<int>(ReleaseFormat::Vinyl));
    EXPECT_EQ(results[0].channels, static_cast<int>(ReleaseChannels::Mono));
    // The release was fetched in full to build this result, so it is attached and a later step
    // need not load it again.
    ASSERT_NE(results[0].release, nullptr);
    EXPECT_EQ(results[0].release->Title, L"Test Album");

    criteria.idText = L"249504";
    EXPECT_EQ(client->GetReleaseId(criteria), 249504);
    criteria.idText = L"abc";
    // Text without a number gives 0, and Search still treats it as an id: it asks for /releases/0
    // and passes on the server's "Not Found".
    EXPECT_EQ(client->GetReleaseId(criteria), 0);
    EXPECT_EQ(FailureOf([&] { client->Search(results, criteria); }), "Not Found");
    EXPECT_EQ(api.LastRequest().path, "/releases/0");
}

// An empty body returns false, while broken JSON and a wrongly typed field throw. In each case the
// last good response and the caller's release must stay as they were.
TEST_F(DiscogsClient, EmptyOrBadReleaseAnswersKeepTheLastResponse) {
    DiscogsRelease release;
    ASSERT_TRUE(client->LoadRelease(249504, release));
    const std::string last = client->GetLastResponse();
    api.Answer("/releases/1", 200, "");
    EXPECT_FALSE(client->LoadRelease(1, release));
    api.Answer("/releases/2", 200, "[1, 2");
    EXPECT_THROW(client->LoadRelease(2, release), nlohmann::json::parse_error);
    // The id here is valid and the year is not. Had the fields been written straight into the
    // release, its Id would now be 3 instead of 249504.
    api.Answer("/releases/3", 200, R"({"id": 3, "year": "1975"})");
    EXPECT_THROW(client->LoadRelease(3, release), nlohmann::json::type_error);
    EXPECT_EQ(client->GetLastResponse(), last);
    EXPECT_EQ(release.Id, 249504);
}

TEST_F(DiscogsClient, AlbumJsonRoundTrips) {
    settings.DiscogsToken = L"never-written";
    // No file exists in the new folder yet, so loading reports false without throwing.
    EXPECT_FALSE(client->LoadAlbumJson());
    DiscogsRelease chosen;
    ASSERT_TRUE(client->LoadRelease(249504, chosen));
    // Writes the raw answer of the last LoadRelease to the album folder and also makes it the
    // client's current release, so the load has to come first.
    ASSERT_TRUE(client->SaveResponse());
    EXPECT_TRUE(client->IsAlbumLoaded());
    EXPECT_EQ(client->GetRelease().Title, L"Test Album");
    EXPECT_EQ(ToText(ReadBytes(folder / "album.json")), client->GetLastResponse());

    // A second import finds the album loaded and asks nothing of the service.
    const size_t requests = api.RequestCount();
    bool searched = false;
    // The callback stands for the search dialog and runs when no album can be had otherwise. Here
    // the album is in memory already, so it must not run.
    EXPECT_TRUE(client->EnsureAlbumLoaded([&] { searched = true; }));
    EXPECT_FALSE(searched);
    EXPECT_EQ(api.RequestCount(), requests);

    // Another client of the same recording reads "album.json".
    Discogs next(settings, api.Origin(true));
    next.SetAlbumFolder(folder.Wide());
    EXPECT_TRUE(next.EnsureAlbumLoaded([&] { searched = true; }));
    EXPECT_FALSE(searched);
    EXPECT_EQ(api.RequestCount(), requests);
    // The release names the artist "Test Artist (2)"; the number in brackets is left out of the
    // displayed name.
    EXPECT_EQ(next.GetRelease().Artists.GetNames(), L"Test Artist");
    EXPECT_EQ(next.GetRelease().Tracks.CountTracks(1, 3), 2);

    // The program's own form reads back the same.
    next.GetRelease().Tracks.ElementAt(1).SetDuration(61000);
    // Replaces the raw answer in album.json with the form the program writes itself, so the third
    // client tests a different layout from the one the second client read.
    ASSERT_TRUE(next.SaveAlbumJson());
    const std::string written = ToText(ReadBytes(folder / "album.json"));
    EXPECT_EQ(written.find("never-written"), std::string::npos);
    Discogs third(settings, api.Origin(true));
    third.SetAlbumFolder(folder.Wide());
    ASSERT_TRUE(third.LoadAlbumJson());
    EXPECT_EQ(third.GetRelease().Tracks[1].Duration, L"01:01");
    EXPECT_EQ(third.GetRelease().Year, 1975);
}

TEST_F(DiscogsClient, ADamagedAlbumJsonIsReportedAndTakenAsNone) {
    WriteBytes(folder / "album.json", Bytes{'{', 'b', 'a', 'd'});
    // A marker in the current release: if a failed load changed or cleared it, the title would be
    // gone.
    client->GetRelease().Title = L"kept";
    EXPECT_FALSE(client->LoadAlbumJson());
    EXPECT_FALSE(client->IsAlbumLoaded());
    EXPECT_NE(client->GetErrorText().find(L"album.json"), std::wstring::npos);
    EXPECT_EQ(client->GetRelease().Title, L"kept");

    // This text is valid JSON, unlike the one before, but its year is a string. It therefore fails
    // while the fields are read, not in the parser.
    WriteBytes(folder / "album.json", Bytes{'{', '"', 'y', 'e', 'a', 'r', '"', ':', '"', 'x', '"', '}'});
    bool searched = false;
    // With no usable file the callback runs. It loads nothing here, so the result is still false.
    EXPECT_FALSE(client->EnsureAlbumLoaded([&] { searched = true; }));
    EXPECT_TRUE(searched);
    // One text in total, although loading has failed twice by now.
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(client->GetRelease().Title, L"kept");
}

TEST_F(DiscogsClient, WriteFailuresAreReported) {
    DiscogsRelease chosen;
    ASSERT_TRUE(client->LoadRelease(249504, chosen));
    // The folder does not exist and saving does not create it, so both ways of writing album.json
    // fail.
    client->SetAlbumFolder(folder.Wide("missing-folder"));
    EXPECT_FALSE(client->SaveResponse());
    EXPECT_NE(client->GetErrorText().find(L"could not be written"), std::wstring::npos);
    EXPECT_FALSE(client->SaveAlbumJson());

    // The picture itself downloads correctly, so the failure that follows can come only from
    // writing it.
    images.Answer("/img/1.png", 200, ToText(metadata_test::MakePng(2, 2)), "image/png");
    EXPECT_FALSE(client->DownloadImages(chosen, false));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_NE(prompter.texts[0].find(L"could not be written"), std::wstring::npos);
}

// Takes several image lists through the download modes on one client. The request counts of the
// image server add up from step to step, so a step inserted in the middle shifts the later
// numbers.
TEST_F(DiscogsClient, TheImageLoop) {
    settings.DiscogsToken = L"tok";
    const std::string origin = images.Origin(true);
    images.Answer("/img/1.jpg", 200, ToText(metadata_test::MakeJpegHeader(4, 3)), "image/jpeg");
    images.Answer("/img/2.png", 200, ToText(metadata_test::MakePng(2, 2)), "image/png");
    images.Answer("/img/3.gif", 200, ToText(metadata_test::MakeGif(5, 5)), "image/gif");
    images.Answer("/img/text", 200, "<html>not a picture</html>", "text/html");
    images.Answer("/img/gone", 404, "");
    auto release = [&](const nlohmann::json &list) {
        auto r = std::make_shared<DiscogsRelease>();
        // Goes through the normal JSON parser, so the loop sees images just as it would from a
        // real answer.
        r->LoadFromJsonText(ReleaseJson(origin, list));
        return r;
    };
    auto image = [&](const char *type, const std::string &path) {
        // An empty path must give an empty uri. Adding the origin would turn it into a valid
        // address and lose that case.
        return nlohmann::json{{"type", type}, {"uri", path.empty() ? "" : origin + path}};
    };

    // "Primary": the secondary image first is skipped; the primary keeps its place as album.002.
    auto primaryLast = release({image("secondary", "/img/1.jpg"), image("primary", "/img/2.png")});
    ASSERT_TRUE(client->DownloadImages(*primaryLast, false));
    EXPECT_FALSE(std::filesystem::exists(folder / "album.001.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder / "album.002.png"));
    EXPECT_EQ(images.RequestCount(), 1u);
    EXPECT_FALSE(images.LastRequest().HasHeader("Authorization"));
    CTrackArray tracks;
    AlbumInfo album(tracks);
    // The cover is found under number 002 although no album.001 exists, so the search for it
    // cannot stop at the first gap.
    ASSERT_TRUE(client->LoadAlbumCover(album));
    EXPECT_EQ(album.cover.mimeType, "image/png");

    // "All": image 1 now, image 2 is there already, image 3 of another type; an empty address is skipped.
    settings.ImageDownload = ImageDownloadMode::All;
    auto all = release({image("secondary", "/img/1.jpg"), image("primary", "/img/2.png"),
                        image("secondary", "/img/3.gif"), image("secondary", "")});
    ASSERT_TRUE(client->DownloadImages(*all, false));
    EXPECT_TRUE(std::filesystem::exists(folder / "album.001.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder / "album.003.gif"));
    // One request came from the step before and two are new, for images 1 and 3. The repeat
    // without force adds none, and the one with force fetches the three again: 3 + 3 = 6.
    EXPECT_EQ(images.RequestCount(), 3u);
    ASSERT_TRUE(client->DownloadImages(*all, false));
    EXPECT_EQ(images.RequestCount(), 3u);
    ASSERT_TRUE(client->DownloadImages(*all, true));
    EXPECT_EQ(images.RequestCount(), 6u);
    EXPECT_TRUE(prompter.texts.empty());

    // A failure is shown once and ends the loop; what was saved stays.
    TempFolder other{"quorvane-album"};
    client->SetAlbumFolder(other.Wide());
    const size_t beforeFailure = images.RequestCount();
    auto failing = release(
        {image("primary", "/img/1.jpg"), image("primary", "/img/gone"), image("primary", "/img/3.gif")});
    EXPECT_FALSE(client->DownloadImages(*failing, false));
    EXPECT_EQ(prompter.texts, std::vector<std::wstring>{L"Not Found"});
    EXPECT_TRUE(std::filesystem::exists(other / "album.001.jpg"));
    // One request for the first image and one for the missing one; the third is not asked for.
    EXPECT_EQ(images.RequestCount(), beforeFailure + 2);

    // Something that is not a picture is not saved.
    prompter.texts.clear();
    // The explicit array is needed because braces around a single JSON value may copy that value
    // instead of making a list of one.
    auto notPicture = release(nlohmann::json::array({image("primary", "/img/text")}));
    EXPECT_FALSE(client->DownloadImages(*notPicture, true));
    ASSERT_EQ(prompter.texts.size(), 1u);
    // The one file is album.001.jpg from the step before, so the HTML page left nothing behind,
    // not even a partly written file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other.Path()), {}), 1);

    // "None" downloads nothing.
    settings.ImageDownload = ImageDownloadMode::None;
    const size_t before = images.RequestCount();
    EXPECT_FALSE(client->DownloadImages(*all, true));
    EXPECT_EQ(images.RequestCount(), before);
}

TEST_F(DiscogsClient, TheCredentialTestUsesTheTypedValuesOnItsOwn) {
    settings.DiscogsToken = L"in-force";
    // Registered on the server directly because the status has to depend on the credentials sent,
    // which a fixed answer cannot do.
    api.Server().Get("/database/search", [](const httplib::Request &req, httplib::Response &res) {
        const bool ok = req.get_header_value("Authorization") == "Discogs token=typed";
        res.status = ok ? 200 : 401;
        res.set_content(R"({"results": []})", "application/json");
    });
    // Kept apart from the fixture's settings, as when a user tries out values before accepting
    // them. If the token in force were sent, the server would answer 401.
    WebImportOptions typed;
    typed.DiscogsToken = L"typed";
    std::wstring message;
    EXPECT_TRUE(client->TestCredentials(typed, message));
    EXPECT_EQ(message, L"Login succeeded.");
    EXPECT_EQ(api.LastRequest().path, "/database/search");
    EXPECT_EQ(api.LastRequest().Header("Accept"), ApiAccept);
    // The test's answer is not stored as the last response, so a later SaveResponse cannot write
    // it as an album.
    EXPECT_TRUE(client->GetLastResponse().empty());

    // An empty typed token must not fall back to the one in force. The request goes out without
    // the header, and the 401 becomes the message.
    typed.DiscogsToken.clear();
    EXPECT_FALSE(client->TestCredentials(typed, message));
    EXPECT_EQ(message, L"Unauthorized");
    EXPECT_FALSE(api.LastRequest().HasHeader("Authorization"));

    // A line break is refused before sending. Here the failure arrives as a message, not an
    // exception, and must not repeat the typed value.
    typed.DiscogsToken = L"typed\nX: y";
    const size_t requests = api.RequestCount();
    EXPECT_FALSE(client->TestCredentials(typed, message));
    EXPECT_EQ(message.find(L"typed"), std::wstring::npos);
    EXPECT_EQ(api.RequestCount(), requests);
}
