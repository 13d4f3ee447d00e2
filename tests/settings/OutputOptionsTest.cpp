/*
 * Tests the output options: file type, encoder levels, processing switches, naming rules and the
 * nested external encoder, MP3 and resampling groups. Plain tests look at defaults, the texts
 * derived from the file type, equality, and a round trip through a JSON store. The registry test
 * has an interactive and a batch group save to one registry in turn, then loads a second batch
 * group, which shows what each keeps to itself and what they share.
 */
#include "settings/OutputOptions.h"

#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class OutputOptionsRegistryTest : public ::testing::Test {
protected:
    ScopedConfigFolder config;
    std::shared_ptr<platform::Registry> registry =
        std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    std::shared_ptr<OptionsStore> root = std::make_shared<OptionsStoreRegistry>(registry);
};

TEST(OutputOptionsTest, FreshGroup) {
    OutputOptions options;
    EXPECT_EQ(options.FileType, 1239);
    EXPECT_EQ(options.ApeLevel, 2);
    EXPECT_EQ(options.OggQuality, 5);
    EXPECT_EQ(options.FlacLevel, 1);
    EXPECT_EQ(options.Gain, -1);
    EXPECT_FALSE(options.Normalise || options.Scale || options.Trim || options.Balance);
    EXPECT_FALSE(options.Overwrite || options.AddIndex);
    EXPECT_TRUE(options.OutputPath.empty());
    EXPECT_TRUE(options.NamingRule.empty());
    EXPECT_EQ(options.Rules.GetCount(), 0u);
    EXPECT_EQ(options.External.Id, -1);
    EXPECT_EQ(options.External.Enabled, 0);
    // Comparing with new objects keeps this test free of the nested groups' own default values.
    EXPECT_EQ(options.Mp3Settings, Mp3Options());
    EXPECT_EQ(options.Resample, ResampleOptions());
}

TEST(OutputOptionsTest, DotExtension) {
    // With the external encoder on, its extension wins over the file type: 1243 with opus gives
    // .opus, not .flac, and an empty extension gives an empty text, neither a lone dot nor .mp3.
    // With it off, 1242 has no extension, whatever the encoder says.
    const struct {
        int fileType;
        int external;
        const wchar_t *encoderExtension;
        const wchar_t *expected;
    } cases[] = {
        {1239, 0, L"", L".wav"},  {1240, 0, L"", L".ape"},      {1241, 0, L"", L".ogg"},
        {1243, 0, L"", L".flac"}, {1453, 0, L"", L".mp3"},      {1242, 0, L"opus", L""},
        {0, 0, L"", L""},         {1243, 1, L"opus", L".opus"}, {1239, 1, L"m4a", L".m4a"},
        {1242, 1, L"wv", L".wv"}, {1453, 1, L"", L""},
    };
    for (const auto &c : cases) {
        OutputOptions options;
        options.FileType = c.fileType;
        options.External.Enabled = c.external;
        options.External.Encoder.Extension = c.encoderExtension;
        EXPECT_EQ(options.GetDotExtension(), c.expected) << c.fileType << " external " << c.external;
    }
}

TEST(OutputOptionsTest, FileTypeNamesKeepTheirTrailingBlank) {
    // Wave Files is the one name without a blank at the end, so the comparison has to be exact;
    // 1242 and 0 give an empty text.
    const struct {
        int fileType;
        const wchar_t *name;
    } cases[] = {{1239, L"Wave Files"},
                 {1240, L"Ape Files "},
                 {1241, L"Ogg Files "},
                 {1243, L"Flac Files "},
                 {1453, L"Mp3 Files "},
                 {1242, L""},
                 {0, L""}};
    for (const auto &c : cases) {
        OutputOptions options;
        options.FileType = c.fileType;
        EXPECT_EQ(options.GetFileTypeName(), c.name) << c.fileType;
    }
}

TEST(OutputOptionsTest, JsonHoldsTheNestedGroupsAndTheFileTypeByName) {
    OutputOptions options;
    options.FileType = 1453;
    options.External.Id = 2;
    options.External.Enabled = 1;
    options.External.Encoder = Encoder(L"/usr/bin/enc", L"%IN %OUT", L"ext");
    options.OutputPath = L"/music/out";
    options.Overwrite = true;
    options.AddIndex = true;
    options.Rules.Add(L"%artist - %title");
    options.NamingRule = L"# %title";
    // These levels and the gain differ from the fresh values 2, 5, 1 and -1, so a member dropped
    // while saving or loading shows up in the final comparison.
    options.ApeLevel = 3;
    options.OggQuality = 6;
    options.FlacLevel = 2;
    options.Mp3Settings.Mode = Mp3BitrateMode::Constant;
    options.Resample.Enabled = true;
    options.Resample.Rate = 48000;
    options.Normalise = true;
    options.Trim = true;
    options.Balance = true;
    options.Gain = -3;
    OptionsStoreJson store;
    options.Save(store, true);
    // On a non-const document operator[] adds a missing key as null. A wrong key then fails its
    // check and also ends up in the text that is loaded below.
    nlohmann::json &document = store.GetDocument();
    EXPECT_EQ(document["File Type"], "Mp3");
    EXPECT_EQ(document["External"]["External Index"], 2);
    // Rules are numbered from 1 and sit in a group of their own here; in the registry the same
    // Rule1 key lies directly in the Settings section.
    EXPECT_EQ(document["Rules"]["Rule1"], "%artist - %title");
    EXPECT_EQ(document["Mp3Settings"]["Mp3 Mode"], "Constant");
    EXPECT_EQ(document["Resample"]["Resample Rate"], 48000);
    EXPECT_EQ(document["NormGain"], -3);
    EXPECT_EQ(document["Balance"], true);

    OutputOptions loaded;
    loaded.LoadFromJsonText(store.GetText());
    EXPECT_EQ(loaded.External.Encoder.Extension, L"") << "the extension is not stored";
    // The loaded group cannot have the extension, so it is removed from the original before the
    // two are compared.
    options.External.Encoder.Extension.clear();
    EXPECT_EQ(loaded, options);

    OutputOptions named;
    // File type names are matched without regard to case, and External stands for 1242, although
    // that type has no extension or display name of its own.
    named.LoadFromJsonText("{\"File Type\": \"flac\"}");
    EXPECT_EQ(named.FileType, 1243);
    named.LoadFromJsonText("{\"File Type\": \"External\"}");
    EXPECT_EQ(named.FileType, 1242);
}

TEST(OutputOptionsTest, EqualityAndCopies) {
    OutputOptions options;
    options.External.EncoderPath = L"/opt/encoders";
    options.External.Enabled = 1;
    options.Rules.Add(L"rule");
    options.Resample.Bits = 24;
    OutputOptions copy(options);
    // Equal although the copy has lost EncoderPath, so that path takes no part in the comparison.
    EXPECT_EQ(copy, options);
    EXPECT_EQ(copy.Rules.GetAt(0), L"rule");
    EXPECT_EQ(copy.Resample.Bits, 24);
    EXPECT_TRUE(copy.External.EncoderPath.empty()) << "the external encoder's copy leaves its path";

    // Each member counts, the MP3 settings too: a dialog comparing copies must see a change there.
    for (auto change :
         {+[](OutputOptions &o) { o.FileType = 1241; }, +[](OutputOptions &o) { o.External.Id = 4; },
          +[](OutputOptions &o) { o.OutputPath = L"x"; }, +[](OutputOptions &o) { o.Rules.Add(L"other"); },
          +[](OutputOptions &o) { o.NamingRule = L"x"; }, +[](OutputOptions &o) { o.OggQuality = 0; },
          +[](OutputOptions &o) { o.Mp3Settings.CbrRate = 128; },
          +[](OutputOptions &o) { o.Resample.TwoPass = true; }, +[](OutputOptions &o) { o.Scale = true; },
          +[](OutputOptions &o) { o.Gain = 0; }}) {
        // A new copy for each round, so exactly one member differs; a case must set something
        // other than the current value. The plus before each lambda turns it into a function
        // pointer; the braces would otherwise hold different closure types and auto could not be
        // deduced.
        OutputOptions other(options);
        change(other);
        EXPECT_NE(other, options);
    }
}

TEST_F(OutputOptionsRegistryTest, LevelsAndBatchKeys) {
    OutputOptions interactive(root->GetSection(L"Settings"));
    interactive.SetDefaults();
    interactive.NamingRule = L"%title";
    interactive.Rules.Add(L"%title");
    // Saved first, so that the batch save below has existing values it could overwrite.
    interactive.Save(false);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Ape Level", 0), 2);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Ogg Quality", 0), 5);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Flac Level", 0), 1);
    EXPECT_EQ(registry->GetInt(L"Settings", L"File Type", 0), 1239);
    EXPECT_EQ(registry->GetString(L"Settings", L"NamingRule", L"-"), L"%title");
    EXPECT_EQ(registry->GetString(L"Settings", L"Rule1", L"-"), L"%title");

    OutputOptions batch(root->GetSection(L"Batch"));
    batch.SetDefaults();
    batch.FileType = 1243;
    batch.OutputPath = L"/out";
    batch.Overwrite = true;
    batch.AddIndex = true;
    batch.Normalise = true;
    batch.Balance = false;
    batch.Gain = -6;
    batch.NamingRule = L"batch rule";
    batch.Rules.Add(L"batch rule");
    // The Ape Level key is shared: this 0 replaces the 2 that the interactive group stored, as the
    // table below checks.
    batch.ApeLevel = 0;
    batch.Save(false);
    const struct {
        const wchar_t *key;
        int value;
    } numbers[] = {{L"Batch File Type", 1243}, {L"Batch OverWrite", 1}, {L"Batch UseIndex", 1},
                   {L"Batch Normalise", 1},    {L"Batch Balance", 0},   {L"Batch Gain", -6},
                   {L"Batch Scale", 0},        {L"Batch Trim", 0},      {L"Ape Level", 0}};
    // Several expected values are 0, so the fallback is -99 to keep a missing key from passing.
    for (const auto &n : numbers)
        EXPECT_EQ(registry->GetInt(L"Settings", n.key, -99), n.value) << codepage::ToUtf8(n.key);
    EXPECT_EQ(registry->GetString(L"Settings", L"Batch DefaultPath", L""), L"/out");
    EXPECT_EQ(registry->GetString(L"Settings", L"NamingRule", L""), L"%title") << "never by the batch";
    EXPECT_EQ(registry->GetString(L"Settings", L"Rule1", L""), L"%title");
    // The batch group's one rule must neither replace Rule1 nor be added after it.
    EXPECT_EQ(registry->GetKind(L"Settings", L"Rule2"), platform::Registry::Kind::None);

    OutputOptions reloaded(root->GetSection(L"Batch"));
    reloaded.SetDefaults();
    // Differs from the stored %title, so a naming rule read during Load would show.
    reloaded.NamingRule = L"kept";
    reloaded.Load();
    EXPECT_TRUE(reloaded.Normalise);
    EXPECT_FALSE(reloaded.Balance) << "Normalise and Balance load back independently";
    EXPECT_EQ(reloaded.Gain, -6);
    EXPECT_EQ(reloaded.OutputPath, L"/out");
    EXPECT_EQ(reloaded.NamingRule, L"kept") << "the batch section does not read the naming rule";
    EXPECT_EQ(reloaded.Rules.GetCount(), 0u);
}

TEST(OutputOptionsTest, ResampleTextsOfTheBatchDialog) {
    // What the batch dialog shows beside its "Re-sample" switch, and whether it draws it in red.
    const struct {
        bool enabled;
        int rate, bits;
        const wchar_t *text;
        // True for 44100 at 16 bits alone; the last case has the rate but 24 bits and gives false.
        // Whether resampling is switched on changes neither the text nor this flag.
        bool cd;
    } cases[] = {{false, 44100, 16, L"44100/16", true},  {true, 44100, 16, L"44100/16", true},
                 {true, 48000, 24, L"48000/24", false},  {true, 88200, 16, L"88200/16", false},
                 {false, 96000, 24, L"96000/24", false}, {true, 44100, 24, L"44100/24", false}};
    for (const auto &c : cases) {
        OutputOptions options;
        options.Resample.Enabled = c.enabled;
        options.Resample.Rate = c.rate;
        options.Resample.Bits = c.bits;
        EXPECT_EQ(options.Resample.GetRateAndBitsText(), c.text);
        EXPECT_EQ(options.Resample.IsCdFormat(), c.cd) << codepage::ToUtf8(c.text);
    }
}

} // namespace
