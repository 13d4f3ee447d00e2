/*
 * Checks how the MusicBrainz client turns pasted text into a release id or a web address, and how
 * it loads a release from a local server over plain http. An id is a complete UUID in lower case,
 * and other text gives an empty one. LoadRelease and the browser address follow that rule, so text
 * without an id leads to no request and to the search page.
 */
#include "lookup/MusicBrainz.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace test_support;

namespace {

constexpr const char *Uuid = "0f7a6b1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b";

// The second track has no length, which the client must read as 0.
const char *const ReleaseJson = R"json({
    "id": "0f7a6b1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b", "title": "Album",
    "media": [{"trackcount": 2, "tracks": [{"position": 1, "length": 225000}, {"position": 2}]}]
})json";

} // namespace

TEST(MusicBrainz, ReleaseIdsAreUuidsOnly) {
    MusicBrainz client;
    const std::wstring uuid = L"0f7a6b1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b";
    EXPECT_EQ(client.GetReleaseId(L"https://musicbrainz.org/release/0F7A6B1E-3C4D-4E5F-8A9B-0C1D2E3F4A5B"),
              uuid);
    EXPECT_EQ(client.GetReleaseId(L"https://musicbrainz.org/release/" + uuid + L"/discids"), uuid);
    EXPECT_EQ(client.GetReleaseId(uuid), uuid);
    // Near misses count as no id: one character too many after a UUID, a space in place of its
    // first hyphen, a short id behind the right prefix, and a relative path that would lead to
    // another resource.
    for (const wchar_t *text :
         {L"", L"ABC-123", L"https://musicbrainz.org/release/abc-123", L"../../artist/x",
          L"0f7a6b1e-3c4d-4e5f-8a9b-0c1d2e3f4a5bx", L"0f7a6b1e 3c4d-4e5f-8a9b-0c1d2e3f4a5b"})
        EXPECT_EQ(client.GetReleaseId(text), L"") << text;

    EXPECT_EQ(client.GetBrowserAddress(L""), L"https://musicbrainz.org/search");
    EXPECT_EQ(client.GetBrowserAddress(L"ABC-123"), L"https://musicbrainz.org/search");
    EXPECT_EQ(client.GetBrowserAddress(uuid), L"https://musicbrainz.org/release/" + uuid);

    std::wstring opened;
    // The opener outlives this call and refers to the local variable opened, so it must be reset
    // before the test ends. With none set, ShowInBrowser returns false.
    SetWebPageOpener([&](const std::wstring &url) {
        opened = url;
        return true;
    });
    EXPECT_TRUE(client.ShowInBrowser(L""));
    EXPECT_EQ(opened, L"https://musicbrainz.org/search");
    SetWebPageOpener({});
    EXPECT_FALSE(client.ShowInBrowser(L""));

    std::vector<WebSearchResult> results(1);
    EXPECT_FALSE(client.Search(results, WebSearchCriteria{}));
}

TEST(MusicBrainz, LoadsAReleaseWithoutCredentials) {
    LoopbackServer server;
    server.Answer(std::string("/ws/2/release/") + Uuid, 200, ReleaseJson);
    server.Answer("/ws/2/release/0f7a6b1e-3c4d-4e5f-8a9b-000000000000", 404, "{}");
    // The id is appended directly to this address, so the slash at its end is needed.
    MusicBrainz client(server.Origin(false) + "/ws/2/release/");

    ASSERT_TRUE(client.LoadRelease(L"https://musicbrainz.org/release/0F7A6B1E-3C4D-4E5F-8A9B-0C1D2E3F4A5B"));
    const SeenRequest seen = server.LastRequest();
    EXPECT_EQ(seen.path, std::string("/ws/2/release/") + Uuid);
    EXPECT_EQ(seen.params, (httplib::Params{{"fmt", "json"}, {"inc", "media+recordings"}}));
    EXPECT_EQ(seen.Header("User-Agent"), GetAgentText());
    EXPECT_FALSE(seen.HasHeader("Authorization"));
    ASSERT_EQ(client.GetRelease().Media.GetCount(), 1);
    EXPECT_EQ(client.GetRelease().Media[0].Tracks[0].Length, 225000);
    EXPECT_EQ(client.GetRelease().Media[0].Tracks[1].Length, 0);

    // A text that is no id makes no request.
    EXPECT_THROW(client.LoadRelease(L"../../artist/x"), WebError);
    // Still the one request of the successful load, so the bad text was refused before sending.
    EXPECT_EQ(server.RequestCount(), 1u);

    try {
        client.LoadRelease(L"0f7a6b1e-3c4d-4e5f-8a9b-000000000000");
        ADD_FAILURE() << "no failure";
    } catch (const WebError &error) {
        EXPECT_STREQ(error.what(), "Not Found");
    }
    // A failed or bad answer leaves the release loaded before.
    server.Answer("/ws/2/release/0f7a6b1e-3c4d-4e5f-8a9b-111111111111", 200, "<html>");
    EXPECT_THROW(client.LoadRelease(L"0f7a6b1e-3c4d-4e5f-8a9b-111111111111"), nlohmann::json::parse_error);
    EXPECT_EQ(client.GetRelease().Title, L"Album");
}
