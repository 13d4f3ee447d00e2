/*
 * Checks when the resample group asks for a conversion, and how it is stored in JSON and in the
 * registry. The decision depends on the Enabled switch together with the target rate and bits,
 * while the text and CD format queries describe the target even when the switch is off. In the
 * registry the batch section keeps a switch of its own and shares the remaining settings with the
 * ordinary section, so saving one affects what the other loads.
 */
#include "settings/ResampleOptions.h"

#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(ResampleOptionsTest, DefaultGroup) {
    ResampleOptions options;
    // 96000/24 differs from the default target of 44100/16, so the false result comes from the
    // switch being off.
    EXPECT_FALSE(options.IsRequired(96000, 24));
    EXPECT_TRUE(options.IsCdFormat());
    EXPECT_EQ(options.GetRateAndBitsText(), L"44100/16");

    OptionsStoreJson store;
    options.Save(store, true);
    EXPECT_EQ(store.GetText(), "{\n"
                               "    \"Resample\": false,\n"
                               "    \"Resample 2pass\": false,\n"
                               "    \"Resample Bits\": 16,\n"
                               "    \"Resample Dither\": \"None\",\n"
                               "    \"Resample PDF\": \"Rectangular\",\n"
                               "    \"Resample Rate\": 44100\n"
                               "}\n");
}

TEST(ResampleOptionsTest, RequiredOnlyWhenEnabledAndTheFormatDiffers) {
    ResampleOptions options;
    options.Enabled = true;
    // A difference in either rate or bits is enough: 44100/24 against the target 44100/16 needs a
    // conversion although the rate matches.
    const struct {
        int rate, bits;
        bool required;
    } cases[] = {{44100, 16, false}, {44100, 24, true}, {48000, 16, true}, {96000, 24, true}};
    for (const auto &c : cases)
        EXPECT_EQ(options.IsRequired(c.rate, c.bits), c.required) << c.rate << "/" << c.bits;

    options.Rate = 48000;
    options.Bits = 24;
    EXPECT_FALSE(options.IsCdFormat());
    EXPECT_EQ(options.GetRateAndBitsText(), L"48000/24");
    // Switching off suppresses the conversion even for a source that differs from the 48000/24
    // target. IsCdFormat does not follow the switch: a disabled group gives true at 44100/16 and
    // false here.
    options.Enabled = false;
    EXPECT_FALSE(options.IsRequired(44100, 16));
    EXPECT_FALSE(options.IsCdFormat());
}

TEST(ResampleOptionsTest, DitherNamesInJson) {
    ResampleOptions options;
    options.Dither = DitherType::Auto;
    options.PDF = DitherPdf::Gaussian;
    OptionsStoreJson store;
    options.Save(store, true);
    EXPECT_EQ(store.GetDocument()["Resample Dither"], "Auto");
    EXPECT_EQ(store.GetDocument()["Resample PDF"], "Gaussian");

    for (const char *name :
         {"LessDitherThanAth", "lessditherthanath", "LESSDITHERTHANATH", "lEsSdItHeRtHaNaTh"}) {
        ResampleOptions loaded;
        loaded.LoadFromJsonText(std::string("{\"Resample Dither\": \"") + name + "\"}");
        EXPECT_EQ(loaded.Dither, DitherType::LessDitherThanAth) << name;
    }
    ResampleOptions loaded;
    loaded.LoadFromJsonText(R"({"Resample": true, "Resample Rate": 96000, "Resample Bits": 24,
                                "Resample PDF": "triangular", "Resample 2pass": true})");
    EXPECT_TRUE(loaded.Enabled);
    EXPECT_EQ(loaded.Rate, 96000);
    EXPECT_EQ(loaded.Bits, 24);
    EXPECT_EQ(loaded.PDF, DitherPdf::Triangular);
    EXPECT_TRUE(loaded.TwoPass);
    // The text above has no dither key, so the field keeps its default.
    EXPECT_EQ(loaded.Dither, DitherType::None);
}

TEST(ResampleOptionsTest, BatchSectionHasItsOwnSwitchButSharesTheRest) {
    ScopedConfigFolder config;
    auto registry = std::make_shared<platform::Registry>(config.GetFolder() / "r.json");
    auto root = std::make_shared<OptionsStoreRegistry>(registry);
    ResampleOptions batch;
    batch.Enabled = true;
    batch.Rate = 48000;
    batch.Dither = DitherType::Auto;
    batch.Save(*root->GetSection(L"Batch"), false);
    // -9 marks a missing key. -1 could not serve for that, because Auto dither is itself stored as
    // -1.
    EXPECT_EQ(registry->GetInt(L"Settings", L"Batch Resample", -9), 1);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Resample", -9), -9);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Resample Rate", -9), 48000);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Resample Dither", -9), -1);

    // The ordinary group picks up the rate and dither that the batch group wrote, but stays
    // disabled because its own Resample key was never written.
    ResampleOptions settings;
    settings.Load(*root->GetSection(L"Settings"));
    EXPECT_FALSE(settings.Enabled);
    EXPECT_EQ(settings.Rate, 48000);
    EXPECT_EQ(settings.Dither, DitherType::Auto);
}

TEST(ResampleOptionsTest, CopiesAndComparesAllMembers) {
    ResampleOptions options;
    // Every field gets a value other than its default, so a copy that skipped one would differ
    // from the source.
    options.Enabled = true;
    options.Dither = DitherType::AthShaping;
    options.PDF = DitherPdf::Triangular;
    options.Rate = 88200;
    options.Bits = 24;
    options.TwoPass = true;
    ResampleOptions copy(options);
    EXPECT_EQ(copy, options);
    ResampleOptions assigned;
    EXPECT_NE(assigned, options);
    assigned = options;
    EXPECT_EQ(assigned, options);
    // A single differing field must be enough to make two groups unequal.
    assigned.TwoPass = false;
    EXPECT_NE(assigned, options);
    assigned.SetDefaults();
    EXPECT_EQ(assigned, ResampleOptions());
}

} // namespace
