/*
 * Checks that a page of Discogs search results is read from JSON with the right defaults, refuses
 * wrong types and can be written and read again. Results share the format queries used for a full
 * release, but hold the year as text.
 */
#include "lookup/models/DiscogsSearch.h"
#include "settings/OptionsStoreJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(DiscogsSearchResponse, ReadsResultsWithTheirDefaults) {
    DiscogsSearchResponse response;
    ASSERT_TRUE(response.LoadFromJsonText(R"json({
        "pagination": {"page": 3, "pages": 9},
        "results": [
            {"id": 249504, "title": "Artist - Album", "country": "UK", "year": "1975",
             "format_quantity": 2, "catno": "ABC 1", "label": ["A", "B", "A"], "format": ["Vinyl", "LP"],
             "formats": [{"name": "Vinyl", "qty": "2", "descriptions": ["LP", "Album", "Stereo"]}]},
            {"id": 7}
        ]})json"));
    EXPECT_EQ(response.Pagination.Page, 3);
    ASSERT_EQ(response.Results.GetCount(), 2);
    const DiscogsSearchResult &first = response.Results[0];
    EXPECT_EQ(first.Year, L"1975");
    // The repeated label stays, in its place: the list is neither sorted nor stripped of
    // duplicates.
    EXPECT_EQ(first.Label, (std::vector<std::wstring>{L"A", L"B", L"A"}));
    EXPECT_EQ(first.Formats.GetFormat(), ReleaseFormat::Vinyl);
    EXPECT_EQ(first.Formats.GetKind(), ReleaseKind::Album);
    EXPECT_EQ(first.Formats.GetChannelFlags(), 2);
    const DiscogsSearchResult &second = response.Results[1];
    // The second result has only an id. A missing quantity reads as 1, not 0, and the other
    // members checked are empty.
    EXPECT_EQ(second.FormatQuantity, 1);
    EXPECT_TRUE(second.Year.empty());
    EXPECT_TRUE(second.Formats.IsEmpty());

    DiscogsSearchResponse empty;
    ASSERT_TRUE(empty.LoadFromJsonText(R"({"results": []})"));
    // Without a pagination member the page is 1, the same value a new response writes.
    EXPECT_EQ(empty.Pagination.Page, 1);
    EXPECT_TRUE(empty.Results.IsEmpty());
    ASSERT_TRUE(empty.LoadFromJsonText("{}"));
    EXPECT_TRUE(empty.Results.IsEmpty());
}

// Values are not converted: a number for the year or a string for the id raises type_error. Text
// that is not JSON, such as an HTML page, fails earlier with parse_error.
TEST(DiscogsSearchResponse, WrongTypesRaiseTheJsonLibrarysErrors) {
    DiscogsSearchResponse response;
    EXPECT_THROW(response.LoadFromJsonText(R"({"results": [{"year": 1975}]})"), nlohmann::json::type_error);
    EXPECT_THROW(response.LoadFromJsonText(R"({"results": [{"id": "1"}]})"), nlohmann::json::type_error);
    EXPECT_THROW(response.LoadFromJsonText("<html>"), nlohmann::json::parse_error);
}

TEST(DiscogsSearchResponse, WritesFormatsAlways) {
    DiscogsSearchResponse response;
    DiscogsSearchResult result;
    result.Id = 5;
    result.Year = L"1980";
    response.Results.Add(result);
    OptionsStoreJson store;
    response.Save(store, true);
    // On a const document operator[] cannot add a missing member, and asking for one breaks its
    // precondition, so the members read below have to exist.
    const nlohmann::json &written = store.GetDocument();
    EXPECT_EQ(written["pagination"]["page"], 1);
    // The result was given no formats, yet the member is written as an empty array.
    EXPECT_EQ(written["results"][0]["formats"], nlohmann::json::array());
    EXPECT_EQ(written["results"][0]["year"], "1980");

    DiscogsSearchResponse reread;
    ASSERT_TRUE(reread.LoadFromJsonText(store.GetText()));
    EXPECT_EQ(reread.Results[0].Id, 5);
}
