/*
 * Pins down the scan settings group: its starting values, the exact JSON it writes, which detector
 * values count as defaults for a source, and where its values land in a registry. Each test builds
 * its own groups and stores. The usual path is to change members, save to a store, then read that
 * store directly or load a second group and compare. The nested detector options travel with the
 * group through saving, loading, copying and comparison.
 */
#include "settings/ScanOptions.h"

#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(ScanOptionsTest, DefaultsAndTheirJsonForm) {
    ScanOptions options;
    EXPECT_EQ(options.Source, SourceType::Vinyl);
    EXPECT_EQ(options.Subtractor, 2);
    EXPECT_TRUE(options.Scan);
    EXPECT_FALSE(options.ScanDialog);
    EXPECT_TRUE(options.SplitTracks);
    EXPECT_TRUE(options.WebImport);
    EXPECT_TRUE(options.Gapless);
    EXPECT_TRUE(options.DetectUpsampled16);
    EXPECT_FALSE(options.MergeAsTracks);
    EXPECT_EQ(options.ZoDidok, ZoDidokOptions());

    OptionsStoreJson store;
    options.Source = SourceType::Tape;
    options.Save(store, true);
    // The JSON library's default object type keeps its keys sorted, so this text is alphabetical
    // whatever the order of saving. Enums appear as names here, while the registry gets numbers,
    // and the detector becomes a nested object.
    EXPECT_EQ(store.GetText(), "{\n"
                               "    \"DetectUpsampled16\": true,\n"
                               "    \"Gapless\": true,\n"
                               "    \"Merge As Tracks\": false,\n"
                               "    \"Scan\": true,\n"
                               "    \"ScanDialog\": false,\n"
                               "    \"Source\": \"Tape\",\n"
                               "    \"Split Tracks\": true,\n"
                               "    \"Subtractor\": 2,\n"
                               "    \"WebImport\": true,\n"
                               "    \"ZoDidok\": {\n"
                               "        \"AGC\": 0,\n"
                               "        \"Cor Width\": \"Normal\",\n"
                               "        \"Discriminator\": 0,\n"
                               "        \"Min Magnitude\": 0,\n"
                               "        \"Mode\": \"PerChannel\",\n"
                               "        \"Sensitivity\": 3,\n"
                               "        \"SuperRepeat\": 0,\n"
                               "        \"ZoDidok\": false\n"
                               "    }\n"
                               "}\n");
}

TEST(ScanOptionsTest, JsonRoundTripAndAMissingDetectorSection) {
    ScanOptions options;
    options.Source = SourceType::Tape;
    options.Subtractor = 0;
    options.Scan = false;
    options.ScanDialog = true;
    options.SplitTracks = false;
    options.WebImport = false;
    options.Gapless = false;
    options.DetectUpsampled16 = false;
    options.MergeAsTracks = true;
    options.ZoDidok.Enabled = true;
    options.ZoDidok.Sensitivity = 8;
    options.ZoDidok.DetectMode = ClickDetectMode::Differential;
    OptionsStoreJson store;
    options.Save(store, true);
    // Every member set above differs from its default, so equality can only come from the load.
    ScanOptions loaded;
    loaded.LoadFromJsonText(store.GetText());
    EXPECT_EQ(loaded, options);

    ScanOptions partial;
    // Starts at 1, not the default 3, so the check below tells a reset from a section that was
    // merely skipped. The lower-case "tape" must also match, though saving writes "Tape".
    partial.ZoDidok.Sensitivity = 1;
    partial.LoadFromJsonText("{\"Source\": \"tape\", \"Subtractor\": 3}");
    EXPECT_EQ(partial.Source, SourceType::Tape);
    EXPECT_EQ(partial.Subtractor, 3);
    EXPECT_EQ(partial.ZoDidok, ZoDidokOptions()) << "no \"ZoDidok\" section: the detector's defaults";
}

TEST(ScanOptionsTest, AdvancedDefaultsDependOnTheSource) {
    // With normal width, tape needs AGC 1 and vinyl needs AGC 0 to count as default; narrow width
    // fails for both at AGC 0. The cast 1097 is neither source (tape is stored as 1096), and then
    // even the values that suit vinyl are not the default.
    const struct {
        SourceType source;
        int agc;
        CorrectionWidth width;
        bool advancedDefault;
    } cases[] = {
        {SourceType::Tape, 1, CorrectionWidth::Normal, true},
        {SourceType::Vinyl, 1, CorrectionWidth::Normal, false},
        {SourceType::Vinyl, 0, CorrectionWidth::Normal, true},
        {SourceType::Tape, 0, CorrectionWidth::Narrow, false},
        {SourceType::Vinyl, 0, CorrectionWidth::Narrow, false},
        {static_cast<SourceType>(1097), 0, CorrectionWidth::Normal, false},
    };
    for (const auto &c : cases) {
        ScanOptions options;
        options.Source = c.source;
        options.ZoDidok.AGC = c.agc;
        options.ZoDidok.CorWidth = c.width;
        EXPECT_EQ(options.AreAdvancedDefault(), c.advancedDefault)
            << static_cast<int>(c.source) << " agc " << c.agc << " width " << static_cast<int>(c.width);
    }
}

TEST(ScanOptionsTest, CopiesShareTheStoreAndCompareEveryMember) {
    ScopedConfigFolder config;
    auto registry = std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    auto root = std::make_shared<OptionsStoreRegistry>(registry);
    ScanOptions options(root->GetSection(L"Settings"));
    EXPECT_EQ(options.ZoDidok.GetStore(), options.GetStore()) << "the detector sits in the same store";

    // The "Auto-Scan Options" dialog's way: a copy, changed, assigned back and saved.
    ScanOptions copy(options);
    copy.Gapless = false;
    copy.ZoDidok.SuperRepeat = 4;
    EXPECT_NE(copy, options);
    EXPECT_TRUE(copy.Save(false)) << "the copy writes where its source would";
    // The fallback -1 can't be mistaken for a stored 0, so a missing key fails. SuperRepeat lies
    // beside Gapless under one key, not nested as in JSON.
    EXPECT_EQ(registry->GetInt(L"Settings", L"Gapless", -1), 0);
    EXPECT_EQ(registry->GetInt(L"Settings", L"SuperRepeat", -1), 4);
    options = copy;
    EXPECT_EQ(options, copy);

    // The unary plus turns each lambda into a plain function pointer; without it the three closure
    // types differ and the braced list has no common type to deduce.
    for (auto change : {+[](ScanOptions &o) { o.MergeAsTracks = true; },
                        +[](ScanOptions &o) { o.DetectUpsampled16 = false; },
                        +[](ScanOptions &o) { o.ZoDidok.Enabled = true; }}) {
        ScanOptions other(options);
        change(other);
        EXPECT_NE(other, options);
    }
}

TEST(ScanOptionsTest, TheBatchSectionSharesTheScanKeys) {
    ScopedConfigFolder config;
    auto registry = std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    auto root = std::make_shared<OptionsStoreRegistry>(registry);
    // What is saved through the "Batch" section lands under "Settings", which is why the
    // interactive group below can read the source and the track flags back.
    ScanOptions batch(root->GetSection(L"Batch"));
    batch.Source = SourceType::Tape;
    batch.SplitTracks = false;
    batch.MergeAsTracks = true;
    batch.ZoDidok.Sensitivity = 6;
    batch.Save(false);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Source", 0), 1096);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Split Tracks", -1), 0);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Merge As Tracks", -1), 1);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Batch Sensitivity", 0), 6);

    ScanOptions interactive(root->GetSection(L"Settings"));
    interactive.Load();
    EXPECT_EQ(interactive.Source, SourceType::Tape);
    EXPECT_FALSE(interactive.SplitTracks);
    EXPECT_TRUE(interactive.MergeAsTracks);
    // The batch group stored its 6 under "Batch Sensitivity", so this load finds no value of its
    // own and ends at the default 3.
    EXPECT_EQ(interactive.ZoDidok.Sensitivity, 3) << "the batch threshold has a key of its own";
}

} // namespace
