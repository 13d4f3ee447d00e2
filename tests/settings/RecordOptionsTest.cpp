/*
 * Pins how the recording and MP3 option groups are stored: the exact keys, names and numbers, and
 * what comes back on loading. A group is changed, saved into a JSON or registry store, and then
 * either the raw contents are inspected or a second group is loaded from them. Enum values appear
 * as text in JSON but as numbers in the registry, so the two forms are checked separately.
 */
#include "settings/RecordOptions.h"

#include "settings/Mp3Options.h"
#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The text is compared as a whole, so a renamed or added key, another number format or a missing
// final newline fails here.
TEST(RecordOptionsTest, JsonFormOfAFreshGroup) {
    OptionsStoreJson store;
    RecordOptions().Save(store, true);
    EXPECT_EQ(store.GetText(), "{\n"
                               "    \"Convert Mode\": \"None\",\n"
                               "    \"Convert Ratio\": 1.0,\n"
                               "    \"RecordBits\": 16,\n"
                               "    \"RecordMode\": \"Manual\",\n"
                               "    \"RecordRate\": 44100,\n"
                               "    \"RecordTime\": 1\n"
                               "}\n");
}

TEST(RecordOptionsTest, ConversionNamesInAnyCase) {
    for (const char *name : {"Convert7845", "convert7845", "CONVERT7845", "cOnVeRt7845"}) {
        RecordOptions options;
        options.LoadFromJsonText(std::string("{\"Convert Mode\": \"") + name + "\"}");
        EXPECT_EQ(options.RecordConvertMode, RecordConversion::Convert7845) << name;
    }
    RecordOptions custom;
    custom.RecordConvertMode = RecordConversion::Custom;
    custom.RecordMode = RecordStartMode::Timed;
    OptionsStoreJson store;
    custom.Save(store, true);
    EXPECT_EQ(store.GetDocument()["Convert Mode"], "Custom");
    EXPECT_EQ(store.GetDocument()["RecordMode"], "Timed");
}

TEST(RecordOptionsTest, RatioInBothStores) {
    RecordOptions options;
    // 1.25 has an exact binary form, so the value read back can be compared without a tolerance.
    options.RecordConvertRatio = 1.25f;
    OptionsStoreJson json;
    options.Save(json, true);
    RecordOptions fromJson;
    fromJson.Load(json);
    EXPECT_EQ(fromJson.RecordConvertRatio, 1.25f);

    ScopedConfigFolder config;
    auto root = std::make_shared<OptionsStoreRegistry>(
        std::make_shared<platform::Registry>(config.GetFolder() / "r.json"));
    // The registry keeps the ratio in whole thousandths, cut off and not rounded: 45 / 78 is about
    // 0.5769, which is stored as 576 and read back as 0.576. The group is saved to the Recording
    // section, yet its values land under Settings.
    options.RecordConvertRatio = 45.0f / 78.0f;
    options.Save(*root->GetSection(L"Recording"), false);
    EXPECT_EQ(root->GetRegistry()->GetInt(L"Settings", L"Convert Ratio", 0), 576);
    EXPECT_EQ(root->GetRegistry()->GetInt(L"Settings", L"Convert Mode", 0), 1269);
    RecordOptions fromRegistry;
    fromRegistry.Load(*root->GetSection(L"Recording"));
    EXPECT_EQ(fromRegistry.RecordConvertRatio, 0.576f);
}

TEST(RecordOptionsTest, CopiesCompareEqualUnlessTheRatioIsNaN) {
    RecordOptions options;
    options.RecordConvertRatio = 1.0f / 3.0f;
    RecordOptions copy(options);
    EXPECT_EQ(copy, options);
    // NaN is unequal even to itself, so a group holding one differs from its own faithful copy.
    options.RecordConvertRatio = std::nanf("");
    copy = options;
    EXPECT_TRUE(std::isnan(copy.RecordConvertRatio));
    EXPECT_NE(copy, options);
}

TEST(Mp3OptionsTest, ModeNamesNumbersAndRegistryKeys) {
    // The text may be a name or a number: "constant" gives 2, while "7" is taken as the value 7
    // itself.
    const std::pair<const char *, int> cases[] = {{"constant", 2}, {"Average", 1}, {"7", 7}, {"vbr", 0}};
    for (const auto &[text, expected] : cases) {
        Mp3Options options;
        options.LoadFromJsonText(std::string("{\"Mp3 Mode\": \"") + text + "\"}");
        EXPECT_EQ(static_cast<int>(options.Mode), expected) << text;
    }
    // The value 7 is written as digits, the same text that the cases above read back as 7.
    Mp3Options seven;
    seven.Mode = static_cast<Mp3BitrateMode>(7);
    OptionsStoreJson json;
    seven.Save(json, true);
    EXPECT_EQ(json.GetDocument()["Mp3 Mode"], "7");

    ScopedConfigFolder config;
    auto registry = std::make_shared<platform::Registry>(config.GetFolder() / "r.json");
    auto root = std::make_shared<OptionsStoreRegistry>(registry);
    Mp3Options options;
    options.Mode = Mp3BitrateMode::Average;
    // Batch and ordinary settings share these values: no batch keys.
    options.Save(*root->GetSection(L"Batch"), false);
    // Only Mode was set above. The 192, 320 and 8 are defaults, which are written as well.
    const std::pair<const wchar_t *, int> written[] = {
        {L"Mp3 Mode", 1}, {L"Mp3 Abr", 192}, {L"Mp3 Cbr", 320}, {L"Mp3 Quality", 8}};
    for (const auto &[key, value] : written) {
        EXPECT_EQ(registry->GetKind(L"Settings", key), platform::Registry::Kind::Number);
        EXPECT_EQ(registry->GetInt(L"Settings", key, -1), value) << codepage::ToUtf8(key);
    }
}

} // namespace
