/*
 * Checks how the ZoDidok options behave as a value and as stored data. The first tests work in
 * memory: they change fields on a fresh object, then compare its description, its defaults and its
 * copies. The later ones send the same fields through a JSON store and a registry store, because
 * the two hold the modes in different forms and the registry names its keys by section. A
 * default-constructed object is the yardstick throughout, so a changed default shows up in several
 * tests at once.
 */
#include "settings/ZoDidokOptions.h"

#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(ZoDidokOptionsTest, DescribeSummarisesTheDetector) {
    // Each case starts from the defaults and gives the whole expected text. Lines are joined by CR
    // LF with none after the last, and the "Adv. Options set" line is there only when an advanced
    // value differs from its default.
    const struct {
        const char *name;
        std::function<void(ZoDidokOptions &)> change;
        const wchar_t *text;
    } cases[] = {
        {"defaults", [](ZoDidokOptions &) {},
         L"Threshold: 3\r\nSuper Passes: None\r\nPer Channel Mode\r\nNormal Corrections"},
        {"everything set",
         [](ZoDidokOptions &o) {
             o.SuperRepeat = 2;
             o.DetectMode = ClickDetectMode::Differential;
             o.CorWidth = CorrectionWidth::Narrow;
             o.AGC = 1;
         },
         L"Threshold: 3\r\nSuper Passes: 2\r\nDifferential Mode\r\nNarrow Corrections\r\nAdv. Options set"},
        {"threshold off, not chosen mode",
         [](ZoDidokOptions &o) {
             o.Sensitivity = 0;
             // The mode has no text of its own and is described as Per Channel, yet it differs
             // from the default and so brings the last line. Sensitivity does not cause that line,
             // as the next case shows with -1.
             o.DetectMode = ClickDetectMode::Undefined;
         },
         L"Threshold: 0\r\nSuper Passes: None\r\nPer Channel Mode\r\nNormal Corrections\r\nAdv. Options set"},
        {"threshold not chosen", [](ZoDidokOptions &o) { o.Sensitivity = -1; },
         L"Threshold: -1\r\nSuper Passes: None\r\nPer Channel Mode\r\nNormal Corrections"},
        {"unknown mode and width values",
         [](ZoDidokOptions &o) {
             // Values outside both enums must still give a readable text: they fall back to the
             // wording of the defaults but count as changed.
             o.DetectMode = static_cast<ClickDetectMode>(7);
             o.CorWidth = static_cast<CorrectionWidth>(8);
         },
         L"Threshold: 3\r\nSuper Passes: None\r\nPer Channel Mode\r\nNormal Corrections\r\nAdv. Options set"},
        {"discriminator alone is advanced", [](ZoDidokOptions &o) { o.Discriminator = 4; },
         L"Threshold: 3\r\nSuper Passes: None\r\nPer Channel Mode\r\nNormal Corrections\r\nAdv. Options set"},
        {"minimum magnitude alone is advanced", [](ZoDidokOptions &o) { o.MinMagnitude = 1; },
         L"Threshold: 3\r\nSuper Passes: None\r\nPer Channel Mode\r\nNormal Corrections\r\nAdv. Options set"},
        {"the switch takes no part",
         [](ZoDidokOptions &o) {
             // Enabled leaves no trace in the text, and Sensitivity and SuperRepeat change only
             // their own lines, being basic values.
             o.Enabled = true;
             o.Sensitivity = 12;
             o.SuperRepeat = 1;
         },
         L"Threshold: 12\r\nSuper Passes: 1\r\nPer Channel Mode\r\nNormal Corrections"},
    };
    for (const auto &c : cases) {
        // A fresh object for each case keeps one case's changes out of the next.
        ZoDidokOptions options;
        c.change(options);
        EXPECT_EQ(options.Describe(), c.text) << c.name;
        // Through the base, as the batch dialog asks for it.
        const Options &base = options;
        EXPECT_EQ(base.Describe(), c.text) << c.name;
    }
}

TEST(ZoDidokOptionsTest, AdvancedDefaultsAreTheFiveAdvancedValues) {
    ZoDidokOptions options;
    EXPECT_TRUE(options.AreAdvancedDefault());
    options.Enabled = true;
    options.Sensitivity = 9;
    options.SuperRepeat = 3;
    options.DetectMode = ClickDetectMode::Differential;
    options.CorWidth = CorrectionWidth::Narrow;
    options.AGC = 1;
    options.Discriminator = 2;
    options.MinMagnitude = 3;
    EXPECT_FALSE(options.AreAdvancedDefault());

    // Only the mode, the width, AGC, Discriminator and MinMagnitude go back; the 9 and 3 set above
    // must survive.
    options.SetAdvancedDefaults();
    EXPECT_TRUE(options.AreAdvancedDefault());
    EXPECT_TRUE(options.Enabled) << "the dialog's Adv. Defaults keeps the basic values";
    EXPECT_EQ(options.Sensitivity, 9);
    EXPECT_EQ(options.SuperRepeat, 3);

    // Unlike the call before, this also resets the switch, Sensitivity and SuperRepeat, so the
    // object equals a new one.
    options.SetDefaults();
    EXPECT_EQ(options, ZoDidokOptions());
}

TEST(ZoDidokOptionsTest, AssignmentCopiesEveryMemberAndTheStore) {
    auto store = std::make_shared<OptionsStoreJson>();
    ZoDidokOptions source(store);
    source.SetDefaults();
    source.Enabled = true;
    source.MinMagnitude = 6;
    ZoDidokOptions target;
    // The target must start out different, or the checks after the assignment would pass without
    // anything being copied.
    ASSERT_FALSE(target.Enabled);
    EXPECT_NE(target, source);

    target = source;
    EXPECT_TRUE(source.Enabled);
    EXPECT_TRUE(target.Enabled);
    EXPECT_EQ(target, source);
    EXPECT_EQ(target.GetStore(), store) << "a copy saves where its source would";
    ZoDidokOptions copy(source);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.GetStore(), store);

    // Equality looks at the values only.
    ZoDidokOptions unbound;
    // The same two values are set by hand on an object given no store, so equality here shows that
    // the store is not compared.
    unbound.Enabled = true;
    unbound.MinMagnitude = 6;
    EXPECT_EQ(unbound, source);
}

TEST(ZoDidokOptionsTest, ModesAreNamesInJsonAndNumbersInTheRegistry) {
    for (const char *name : {"Differential", "differential", "DIFFERENTIAL", "dIfFeReNtIaL"}) {
        ZoDidokOptions options;
        // Names are matched without regard to case, for the mode and the width alike.
        options.LoadFromJsonText(std::string("{\"Mode\": \"") + name + "\", \"Cor Width\": \"NARROW\"}");
        EXPECT_EQ(options.DetectMode, ClickDetectMode::Differential) << name;
        EXPECT_EQ(options.CorWidth, CorrectionWidth::Narrow) << name;
    }
    ZoDidokOptions options;
    // Digits inside a JSON string are taken as the enum's number, even where no name belongs to
    // it.
    options.LoadFromJsonText("{\"Mode\": \"7\"}");
    EXPECT_EQ(static_cast<int>(options.DetectMode), 7) << "a number outside the table stays";

    options.DetectMode = ClickDetectMode::Undefined;
    OptionsStoreJson json;
    options.Save(json, true);
    EXPECT_EQ(json.GetDocument()["Mode"], "Undefined");
    EXPECT_EQ(json.GetDocument()["Cor Width"], "Normal");
    EXPECT_EQ(json.GetDocument()["ZoDidok"], false);

    // Declared before the registry that keeps its file there, so the folder is destroyed last.
    ScopedConfigFolder config;
    auto registry = std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    // The root store is a temporary that ends with this statement, so the section has to stay
    // usable without it.
    auto settings = OptionsStoreRegistry(registry).GetSection(L"Settings");
    options.DetectMode = ClickDetectMode::Differential;
    options.Save(*settings, false);
    EXPECT_EQ(registry->GetKind(L"Settings", L"Mode"), platform::Registry::Kind::Number);
    // The fallback 0 differs from the expected number, so a missing value cannot pass for a stored
    // one.
    EXPECT_EQ(registry->GetInt(L"Settings", L"Mode", 0), 1422);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Cor Width", 0), 1303);
}

TEST(ZoDidokOptionsTest, TheBatchSectionUsesTheBatchKeys) {
    ScopedConfigFolder config;
    auto registry = std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    auto root = std::make_shared<OptionsStoreRegistry>(registry);
    ZoDidokOptions options;
    options.Enabled = true;
    // The plain numbers differ from one another, so two fields written under each other's keys
    // would be noticed.
    options.Sensitivity = 5;
    options.SuperRepeat = 2;
    options.DetectMode = ClickDetectMode::Differential;
    options.CorWidth = CorrectionWidth::Narrow;
    options.AGC = 7;
    options.Discriminator = 8;
    options.MinMagnitude = 9;
    options.Save(*root->GetSection(L"Batch"), false);

    // The batch values land in the same registry section as the interactive ones, kept apart by
    // key name alone. Keys are compared letter for letter, spelling included.
    const struct {
        const wchar_t *key;
        int value;
    } stored[] = {{L"Batch De-click", 1},      {L"Batch Sensitivity", 5}, {L"Batch SuperRepeat", 2},
                  {L"Batch DetectMode", 1422}, {L"Batch CorWidth", 1295}, {L"Batch AGC", 7},
                  {L"Batch Distriminator", 8}, {L"Batch MinMagnitude", 9}};
    for (const auto &s : stored)
        EXPECT_EQ(registry->GetInt(L"Settings", s.key, -99), s.value) << codepage::ToUtf8(s.key);
    // Eight values and no more: a field also written under its interactive key would raise the
    // count.
    EXPECT_EQ(registry->GetValueNames(L"Settings").size(), std::size(stored)) << "nothing under other keys";

    ZoDidokOptions loaded;
    loaded.Load(*root->GetSection(L"Batch"));
    EXPECT_EQ(loaded, options);
    ZoDidokOptions interactive;
    // Reads the section that now holds the batch values; since none of its own keys exist, each
    // field ends at its default.
    interactive.Load(*root->GetSection(L"Settings"));
    EXPECT_EQ(interactive, ZoDidokOptions()) << "the interactive keys stay unset";
}

} // namespace
