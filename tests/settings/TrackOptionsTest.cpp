/*
 * Checks that the track timings are kept as text: they are saved as JSON strings, loaded back
 * unchanged and compared character by character, with no parsing on the way.
 */
#include "settings/TrackOptions.h"

#include "settings/OptionsStoreJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(TrackOptionsTest, JsonMembersOfAFreshGroup) {
    OptionsStoreJson store;
    TrackOptions().Save(store, true);
    EXPECT_EQ(store.GetText(), "{\n"
                               "    \"Fade Linear\": false,\n"
                               "    \"FadeIn\": \"0\",\n"
                               "    \"FadeOut\": \"0\",\n"
                               "    \"PostSilence\": \"0\",\n"
                               "    \"PreSilence\": \"0\"\n"
                               "}\n");
}

TEST(TrackOptionsTest, TimingsStayTheTextTyped) {
    TrackOptions options;
    options.PreSilence = L"1.5";
    // Not a number, yet it must survive saving and loading.
    options.FadeOut = L"abc";
    OptionsStoreJson store;
    options.Save(store, true);
    EXPECT_EQ(store.GetDocument()["PreSilence"], "1.5");
    TrackOptions back;
    back.Load(store);
    EXPECT_EQ(back.PreSilence, L"1.5");
    EXPECT_EQ(back.FadeOut, L"abc");
    EXPECT_EQ(back, options);
    // The same number as the "0" held in options, but a different text.
    back.FadeIn = L"0.0";
    EXPECT_NE(back, options) << "texts compare exactly";
}

} // namespace
