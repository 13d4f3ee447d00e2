/*
 * Exercises the saving, loading and copying of a processing group with its nested Scan, Filter and
 * Output groups. The registry tests use a fixture whose store sits on a registry.json in its own
 * config folder; the JSON tests save into a store held in memory. Whether a save of the group
 * writes the nested groups depends on the force argument and on the group's SaveSettings switch.
 * Values travel from a saved group to the one linked to it, except those stored under a key per
 * group.
 */
#include "settings/ProcessingOptions.h"

#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "settings/QuorvaneOptions.h"
#include "settings/SavedFilters.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class ProcessingOptionsTest : public ::testing::Test {
protected:
    // Declared first because the registry's path comes from it; members are built in this order
    // and destroyed in reverse.
    ScopedConfigFolder config;
    std::shared_ptr<platform::Registry> registry =
        std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    std::shared_ptr<OptionsStore> root = std::make_shared<OptionsStoreRegistry>(registry);
};

// What is saved, how, and what the linked group then holds. The saved group gets SaveSettings as in
// the row, AmplifyPercent 150 (a value both groups share), Source Tape (shared, nested in Scan), the
// threshold 9 (under a batch key: never shared) and OggQuality 1 (shared, nested in Output).
TEST_F(ProcessingOptionsTest, ForceSaveSettingsAndTheLinkBetweenSettingsAndBatch) {
    enum Saver { Settings, Batch };
    enum What { Whole, WholeThroughCopy, ScanAlone, OutputAlone };
    const struct {
        const char *name;
        Saver saver;
        What what;
        bool force;
        int saveSettings;
        // Judged by the Source value alone, so the row that saves Output by itself has false here
        // although its OggQuality reaches the other group.
        bool nestedWritten;
        int otherAmplify;
        SourceType otherSource;
        int otherOgg;
    } cases[] = {
        {"settings, not forced, not kept", Settings, Whole, false, 0, false, 150, SourceType::Vinyl, 5},
        {"settings, not forced, kept", Settings, Whole, false, 1, true, 150, SourceType::Tape, 1},
        {"settings, forced", Settings, Whole, true, 0, true, 150, SourceType::Tape, 1},
        {"batch, not forced, not kept", Batch, Whole, false, 0, false, 150, SourceType::Vinyl, 5},
        {"batch, not forced, kept", Batch, Whole, false, 1, true, 150, SourceType::Tape, 1},
        {"batch, forced", Batch, Whole, true, 0, true, 150, SourceType::Tape, 1},
        {"batch dialog's copy, kept", Batch, WholeThroughCopy, false, 1, true, 150, SourceType::Tape, 1},
        {"batch dialog's copy, not kept", Batch, WholeThroughCopy, false, 0, false, 150, SourceType::Vinyl,
         5},
        {"settings' scan on its own", Settings, ScanAlone, false, 0, true, 100, SourceType::Tape, 5},
        {"batch's output on its own", Batch, OutputAlone, false, 0, false, 100, SourceType::Vinyl, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The registry object is shared by the rows, so its sections go before the options are
        // built; a value left by the previous row would otherwise decide the checks on what was
        // written.
        for (const std::wstring &name : registry->GetSectionNames())
            registry->DeleteSection(name);
        QuorvaneOptions options(root);
        ProcessingOptions &saved = c.saver == Settings ? options.Settings : options.Batch;
        ProcessingOptions &other = c.saver == Settings ? options.Batch : options.Settings;

        // Taken before the changes, so in the two copy rows the saved group keeps its initial
        // values until the assignment. The assignment must leave the saved group's store and link
        // in place, or the other group would not follow the save.
        ProcessingOptions copy(saved);
        ProcessingOptions &changed = c.what == WholeThroughCopy ? copy : saved;
        changed.SaveSettings = c.saveSettings;
        changed.AmplifyPercent = 150;
        changed.Scan.Source = SourceType::Tape;
        changed.Scan.ZoDidok.Sensitivity = 9;
        changed.Output.OggQuality = 1;
        switch (c.what) {
        case Whole:
            EXPECT_TRUE(saved.Save(c.force));
            break;
        case WholeThroughCopy:
            // The batch command assigns the dialog's copy back and saves the group without force.
            saved = copy;
            EXPECT_TRUE(saved.Save(c.force));
            break;
        case ScanAlone:
            EXPECT_TRUE(saved.Scan.Save(c.force));
            break;
        case OutputAlone:
            EXPECT_TRUE(saved.Output.Save(c.force));
            break;
        }

        const wchar_t *saveSettingsKey = c.saver == Settings ? L"Save Settings" : L"Batch Save Settings";
        const bool whole = c.what == Whole || c.what == WholeThroughCopy;
        EXPECT_EQ(registry->GetKind(L"Settings", L"Source") != platform::Registry::Kind::None,
                  c.nestedWritten);
        EXPECT_EQ(registry->GetKind(L"Settings", saveSettingsKey) != platform::Registry::Kind::None, whole);
        // With neither force nor the switch, the section holds just two values: the percentage and
        // the switch itself. The names are sorted so that their order does not matter;
        // AmplifyPercent sorts before both spellings of the switch.
        if (whole && !c.nestedWritten) {
            std::vector<std::wstring> names = registry->GetValueNames(L"Settings");
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::wstring>{L"AmplifyPercent", saveSettingsKey}));
        }
        EXPECT_EQ(other.AmplifyPercent, c.otherAmplify);
        EXPECT_EQ(other.Scan.Source, c.otherSource);
        EXPECT_EQ(other.Output.OggQuality, c.otherOgg);
        EXPECT_EQ(other.Scan.ZoDidok.Sensitivity, 3) << "the threshold has a key per group";
        EXPECT_EQ(other.SaveSettings, 0) << "each group has its own save switch";
        EXPECT_EQ(saved.Scan.Source, SourceType::Tape) << "the saved group is not reloaded";
    }
}

TEST_F(ProcessingOptionsTest, AnUnforcedSaveKeepsTheStoredNestedGroups) {
    SavedFilters filters;
    ProcessingOptions options(&filters, root->GetSection(L"Settings"));
    options.Scan.Gapless = false;
    options.Output.FileType = 1243;
    options.Filter.HumEnabled = true;
    ASSERT_TRUE(options.Save(true));

    // These differ from what the forced save stored, and SaveSettings is still 0, so a nested
    // group written by mistake would show as true or 1239 after loading. The percentage belongs to
    // the group itself and is written even without force.
    options.Scan.Gapless = true;
    options.Output.FileType = 1239;
    options.AmplifyPercent = 80;
    ASSERT_TRUE(options.Save(false));

    ProcessingOptions loaded(&filters, root->GetSection(L"Settings"));
    loaded.Load();
    EXPECT_EQ(loaded.AmplifyPercent, 80);
    EXPECT_FALSE(loaded.Scan.Gapless);
    EXPECT_EQ(loaded.Output.FileType, 1243);
    EXPECT_TRUE(loaded.Filter.HumEnabled);
}

TEST(ProcessingOptionsJsonTest, NestedGroupsAreObjectsOfTheirOwn) {
    SavedFilters filters;
    ProcessingOptions options(&filters);
    options.AmplifyPercent = 120;
    options.Scan.Source = SourceType::Tape;
    options.Filter.RumbleEnabled = true;
    options.Output.Gain = -4;
    OptionsStoreJson store;
    options.Save(store, true);
    nlohmann::json &document = store.GetDocument();
    EXPECT_EQ(document["AmplifyPercent"], 120);
    EXPECT_EQ(document["Save Settings"], 0);
    EXPECT_EQ(document["Scan"]["Source"], "Tape");
    EXPECT_EQ(document["Filter"]["Rumble"], true);
    EXPECT_EQ(document["Output"]["NormGain"], -4);

    ProcessingOptions loaded(&filters);
    loaded.LoadFromJsonText(store.GetText());
    // Equality covers the group as a whole; the three checks after it name one member of each
    // nested group, so they would still notice a value that the comparison overlooked.
    EXPECT_EQ(loaded, options);
    EXPECT_EQ(loaded.Scan.Source, SourceType::Tape);
    EXPECT_TRUE(loaded.Filter.RumbleEnabled);
    EXPECT_EQ(loaded.Output.Gain, -4);
}

TEST(ProcessingOptionsJsonTest, CopiesKeepTheirOwnSavedFilters) {
    SavedFilters first;
    SavedFilters second;
    ProcessingOptions a(&first);
    ProcessingOptions b(&second);
    a.AmplifyPercent = 50;
    a.Filter.GraphicEnabled = true;
    // Assignment takes the values but leaves the target on its own collection, also in the nested
    // Filter; the copy constructed below has none yet and takes the source's.
    b = a;
    EXPECT_EQ(b, a);
    EXPECT_EQ(b.Filters, &second);
    EXPECT_EQ(b.Filter.GetSavedFilters(), &second);
    EXPECT_EQ(a.Filters, &first);

    ProcessingOptions copy(a);
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.Filters, &first) << "a copy is built over its source's collection";
    EXPECT_EQ(copy.Filter.GetSavedFilters(), &first);

    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type. The changes touch the group's own values and each nested group, so a comparison that
    // skipped one of them would fail here.
    for (auto change : {+[](ProcessingOptions &o) { o.SaveSettings = 1; },
                        +[](ProcessingOptions &o) { o.AmplifyPercent = 101; },
                        +[](ProcessingOptions &o) { o.Scan.Scan = false; },
                        +[](ProcessingOptions &o) { o.Filter.Treble = 2; },
                        +[](ProcessingOptions &o) { o.Output.Trim = true; }}) {
        ProcessingOptions other(a);
        change(other);
        EXPECT_NE(other, a);
    }
}

} // namespace
