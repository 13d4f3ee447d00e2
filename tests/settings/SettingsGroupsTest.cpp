// Every settings group through one harness: its defaults, a registry round trip through a new
// registry object, a JSON round trip through a file and through a section of a settings document,
// and copying. Group-specific rules follow in their own tests (one file per group).
#include "settings/GlobalOptions.h"
#include "settings/MostRecentlyUsedOptions.h"
#include "settings/Mp3Options.h"
#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "settings/RecordOptions.h"
#include "settings/TrackOptions.h"
#include "settings/ViewOptions.h"
#include "settings/WebImportOptions.h"
#include "settings/WindowPlacement.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One table row that hides a concrete group type behind functions on the Options base, so a single
// test body can build, copy, change and compare any group in the table. The functions of one row
// belong together: a group made by one row must not be handed to another, because the callbacks
// cast without a check.
struct GroupCase {
    const char *name;
    const wchar_t *section;
    std::function<std::unique_ptr<Options>()> makeDefault;
    std::function<std::unique_ptr<Options>(std::shared_ptr<OptionsStore>)> makeOnStore;
    std::function<std::unique_ptr<Options>(const Options &)> copy;
    std::function<void(const Options &)> expectDefaults;
    // Must give the same result on each call, because tests compare a loaded group with a newly
    // changed one. A member left at its default here would pass the round trips even if it were
    // never saved.
    std::function<void(Options &)> changeEveryMember;
    std::function<bool(const Options &, const Options &)> equal;
};

// G must be named by the caller, since a lambda gives the compiler nothing to deduce
// std::function<void(G &)> from.
template <class G>
GroupCase MakeCase(const char *name, const wchar_t *section, std::function<void(const G &)> expectDefaults,
                   std::function<void(G &)> change) {
    // The initializers are positional and must follow the field order of GroupCase. The callbacks
    // are captured by value because the parameters are gone once this function returns.
    return GroupCase{
        name,
        section,
        [] { return std::make_unique<G>(); },
        [](std::shared_ptr<OptionsStore> store) { return std::make_unique<G>(std::move(store)); },
        [](const Options &o) { return std::make_unique<G>(static_cast<const G &>(o)); },
        [expectDefaults](const Options &o) { expectDefaults(static_cast<const G &>(o)); },
        [change](Options &o) { change(static_cast<G &>(o)); },
        [](const Options &a, const Options &b) {
            // Uses G's own operator==; the casts are valid only when both groups came from this
            // row.
            return static_cast<const G &>(a) == static_cast<const G &>(b);
        },
    };
}

// Adding a row puts a group through the whole harness. The section name serves the registry and
// the JSON document alike, and WindowPlacement and ViewOptions both use "View".
const GroupCase kGroups[] = {
    MakeCase<TrackOptions>(
        "Track", L"Track",
        [](const TrackOptions &g) {
            EXPECT_FALSE(g.FadeLinear);
            EXPECT_EQ(g.PreSilence, L"0");
            EXPECT_EQ(g.FadeIn, L"0");
            EXPECT_EQ(g.FadeOut, L"0");
            EXPECT_EQ(g.PostSilence, L"0");
        },
        [](TrackOptions &g) {
            g.FadeLinear = true;
            g.PreSilence = L"1.5";
            g.FadeIn = L"2";
            // The decimal comma, and the blanks around the 3 below, must come back untouched: the
            // timings are text, not parsed numbers.
            g.FadeOut = L"0,25";
            g.PostSilence = L" 3 ";
        }),
    MakeCase<WindowPlacement>(
        "WindowPlacement", L"View",
        [](const WindowPlacement &g) {
            // Eleven four-byte fields: length, flags, showCmd, two points of two and a rectangle
            // of four, so 11 * 4 = 44.
            EXPECT_EQ(g.record.length, 44u);
            EXPECT_EQ(g.record.flags, UINT32_MAX);
            EXPECT_EQ(g.record.showCmd, UINT32_MAX);
            EXPECT_EQ(g.record.rcNormalPosition.left, -1);
            EXPECT_EQ(g.record.rcNormalPosition.bottom, -1);
            EXPECT_EQ(g.record.ptMaxPosition.x, 0);
            EXPECT_FALSE(g.IsSet());
        },
        [](WindowPlacement &g) {
            g.record.flags = 0;
            g.record.showCmd = WindowPlacementRecord::ShowMaximized;
            g.record.rcNormalPosition = {100, 50, 900, 700};
        }),
    MakeCase<WebImportOptions>(
        "WebImport", L"WebImport",
        [](const WebImportOptions &g) {
            EXPECT_TRUE(g.DiscogsKey.empty());
            EXPECT_TRUE(g.DiscogsSecret.empty());
            EXPECT_TRUE(g.DiscogsToken.empty());
            EXPECT_EQ(g.ImageDownload, ImageDownloadMode::Primary);
        },
        [](WebImportOptions &g) {
            g.DiscogsKey = L"key-\u00e9";
            g.DiscogsSecret = L"secret";
            // This character lies beyond 16 bits: it takes four bytes in UTF-8 and two units where
            // wchar_t has 16 bits, so a conversion that handles single units only would lose it.
            g.DiscogsToken = L"token \U0001F3B5";
            g.ImageDownload = ImageDownloadMode::All;
        }),
    MakeCase<GlobalOptions>(
        "Global", L"Global",
        [](const GlobalOptions &g) {
            EXPECT_TRUE(g.PathName.empty());
            EXPECT_EQ(g.EncoderPath, GetDefaultEncoderFolder());
            EXPECT_TRUE(g.TempPath.empty());
            EXPECT_EQ(g.TempMode, TempFolderMode::SystemTemp);
            EXPECT_TRUE(g.RecordPath.empty());
            EXPECT_FALSE(g.AutoSave);
            EXPECT_EQ(g.InputDevice, -1);
            EXPECT_EQ(g.OutputDevice, -1);
            EXPECT_TRUE(g.Mixer.empty());
        },
        [](GlobalOptions &g) {
            g.PathName = L"/music/side a.wav";
            g.EncoderPath = L"/opt/encoders";
            g.TempPath = L"/scratch";
            g.TempMode = TempFolderMode::Working;
            g.RecordPath = L"/music/recordings";
            g.AutoSave = true;
            g.InputDevice = 2;
            // 0 must come back as a stored value of its own, distinct from the default -1.
            g.OutputDevice = 0;
            g.Mixer = L"pavucontrol";
        }),
    MakeCase<RecordOptions>(
        "Recording", L"Recording",
        [](const RecordOptions &g) {
            EXPECT_EQ(g.RecordMode, RecordStartMode::Manual);
            EXPECT_EQ(g.RecordTime, 1);
            EXPECT_EQ(g.RecordConvertMode, RecordConversion::None);
            EXPECT_EQ(g.RecordConvertRatio, 1.0f);
            EXPECT_EQ(g.RecordRate, 44100);
            EXPECT_EQ(g.RecordBits, 16);
        },
        [](RecordOptions &g) {
            g.RecordMode = RecordStartMode::Auto;
            g.RecordTime = 90;
            g.RecordConvertMode = RecordConversion::Custom;
            // 1.25 has an exact binary form, so the float can be compared for equality after a
            // round trip.
            g.RecordConvertRatio = 1.25f;
            g.RecordRate = 96000;
            g.RecordBits = 24;
        }),
    MakeCase<ViewOptions>(
        "View", L"View",
        [](const ViewOptions &g) {
            EXPECT_FALSE(g.Placement.IsSet());
            EXPECT_EQ(g.Background, ViewBackground::Classic);
            EXPECT_FALSE(g.ThinTrace);
            EXPECT_TRUE(g.Scale);
            EXPECT_TRUE(g.ShowTrackTimes);
            EXPECT_TRUE(g.Signature);
            EXPECT_EQ(g.WaveScale, 4);
            EXPECT_EQ(g.TrackScale, 4);
            EXPECT_FALSE(g.AutoScale);
            EXPECT_EQ(g.TraceSep, 100);
            EXPECT_EQ(g.FindSelection, FindSelectionMode::Mag30);
            EXPECT_EQ(g.FindMagnitude, 5);
            EXPECT_EQ(g.FindTime, 0.0);
            EXPECT_EQ(g.ClickListMagnitude, 0);
            EXPECT_EQ(g.ClickListSelection, ListSelectionMode::User);
            EXPECT_FALSE(g.AutoSwitchToTrackView);
        },
        [](ViewOptions &g) {
            // The placement is part of the view group, so it is changed too; otherwise losing the
            // nested part would go unnoticed.
            g.Placement.record.flags = 2;
            g.Placement.record.showCmd = 1;
            g.Placement.record.rcNormalPosition = {1, 2, 3, 4};
            g.Background = ViewBackground::Grey;
            g.ThinTrace = true;
            g.Scale = false;
            g.ShowTrackTimes = false;
            g.Signature = false;
            g.WaveScale = 7;
            g.TrackScale = 2;
            g.AutoScale = true;
            g.TraceSep = 40;
            g.FindSelection = FindSelectionMode::Timed;
            g.FindMagnitude = 12;
            g.FindTime = 2.5;
            g.ClickListMagnitude = 20;
            g.ClickListSelection = ListSelectionMode::All;
            g.AutoSwitchToTrackView = true;
        }),
    MakeCase<Mp3Options>(
        "Mp3", L"Mp3Settings",
        [](const Mp3Options &g) {
            EXPECT_EQ(g.Mode, Mp3BitrateMode::Variable);
            EXPECT_EQ(g.Quality, 8);
            EXPECT_EQ(g.AbrRate, 192);
            EXPECT_EQ(g.CbrRate, 320);
        },
        [](Mp3Options &g) {
            g.Mode = Mp3BitrateMode::Constant;
            g.Quality = 3;
            g.AbrRate = 128;
            g.CbrRate = 256;
        }),
    MakeCase<MruEncoderParameters>(
        "MruEncoderParameters", L"MruEncoderParameters",
        [](const MruEncoderParameters &g) {
            EXPECT_EQ(g.GetCount(), 0u);
            EXPECT_EQ(g.GetKeyPrefix(), L"Para");
            EXPECT_EQ(g.GetMaximum(), 6u);
        },
        [](MruEncoderParameters &g) {
            g.Add(L"-V 2 %IN %OUT");
            // The quotes have to be escaped in JSON text and restored on reading.
            g.Add(L"--preset extreme \"%IN\"");
        }),
    MakeCase<MruRules>(
        "MruRules", L"Output",
        [](const MruRules &g) {
            EXPECT_EQ(g.GetCount(), 0u);
            EXPECT_EQ(g.GetKeyPrefix(), L"Rule");
            EXPECT_EQ(g.GetMaximum(), 4u);
        },
        [](MruRules &g) {
            // Three rules stay below the maximum of 4, so the limit plays no part and the whole
            // list can be compared.
            for (const wchar_t *rule : {L"# %title", L"%artist - %title", L"%album/# %title"})
                g.Add(rule);
        }),
};

// Runs each test below once per row of kGroups. GoogleTest builds a new fixture object for every
// such run, so the config member is never shared between rows or tests.
class SettingsGroupTest : public ::testing::TestWithParam<GroupCase> {
protected:
    std::filesystem::path RegistryFile() const { return config.GetFolder() / "registry.json"; }
    // Each call opens the same file through a new registry object, so a second root can see only
    // what reached the file.
    std::shared_ptr<OptionsStore> NewRoot() const {
        return std::make_shared<OptionsStoreRegistry>(std::make_shared<platform::Registry>(RegistryFile()));
    }
    // The group has no store of its own and equals the result of any other call, so it serves both
    // as input and as expected value.
    std::unique_ptr<Options> Changed() const {
        std::unique_ptr<Options> group = GetParam().makeDefault();
        GetParam().changeEveryMember(*group);
        return group;
    }

    ScopedConfigFolder config;
};

TEST_P(SettingsGroupTest, StartsAtItsDefaults) {
    const GroupCase &c = GetParam();
    std::unique_ptr<Options> group = c.makeDefault();
    c.expectDefaults(*group);
    EXPECT_EQ(group->GetStore(), nullptr);

    // Built on a store that holds other values, a group still starts at its defaults: its owner loads it.
    std::shared_ptr<OptionsStore> root = NewRoot();
    // The stored values differ from the defaults, so the check below would catch a constructor
    // that loads by itself.
    root->SaveSection(c.section, *Changed());
    std::unique_ptr<Options> onStore = c.makeOnStore(root->GetSection(c.section));
    c.expectDefaults(*onStore);
    EXPECT_NE(onStore->GetStore(), nullptr);

    // SetDefaults brings a changed group back.
    std::unique_ptr<Options> changed = Changed();
    // Guards the harness: a change that did nothing would let the round trips pass without proving
    // anything.
    EXPECT_FALSE(c.equal(*changed, *group));
    changed->SetDefaults();
    c.expectDefaults(*changed);
}

TEST_P(SettingsGroupTest, RegistryRoundTrip) {
    const GroupCase &c = GetParam();
    {
        // The root is a temporary, so the section must keep alive what it needs. The block ends
        // the saver before the file is opened again, which leaves the file as the only way for
        // values to pass.
        std::unique_ptr<Options> saver = c.makeOnStore(NewRoot()->GetSection(c.section));
        c.changeEveryMember(*saver);
        EXPECT_TRUE(saver->Save(false));
    }
    std::unique_ptr<Options> loaded = c.makeOnStore(NewRoot()->GetSection(c.section));
    loaded->Load();
    EXPECT_TRUE(c.equal(*loaded, *Changed()));

    // An empty registry loads the defaults.
    std::filesystem::remove(RegistryFile());
    // Starts changed, so a load that left members alone when their keys are missing would fail.
    // The temporary root and section live until the end of the load statement.
    std::unique_ptr<Options> fresh = Changed();
    fresh->Load(*NewRoot()->GetSection(c.section));
    EXPECT_TRUE(c.equal(*fresh, *c.makeDefault()));
}

TEST_P(SettingsGroupTest, JsonRoundTripThroughAFileAndThroughASection) {
    const GroupCase &c = GetParam();
    std::wstring path = codepage::FromUtf8((config.GetRoot() / "group.json").string());
    // Stops the test on failure, since the load below would have no file to read.
    ASSERT_TRUE(Changed()->SaveToJsonFile(path));
    std::unique_ptr<Options> loaded = c.makeDefault();
    EXPECT_TRUE(loaded->LoadFromJsonFile(path));
    EXPECT_TRUE(c.equal(*loaded, *Changed()));

    // As one section of a settings document, read back from its text.
    OptionsStoreJson document;
    std::unique_ptr<Options> changed = Changed();
    document.SaveSection(c.section, *changed);
    OptionsStoreJson parsed;
    // Only the text reaches the second document, so the group has to survive both writing and
    // parsing.
    parsed.Parse(document.GetText());
    std::unique_ptr<Options> fromSection = c.makeDefault();
    parsed.LoadSection(c.section, *fromSection);
    EXPECT_TRUE(c.equal(*fromSection, *changed));

    // A document without the group loads the defaults.
    std::unique_ptr<Options> fromEmpty = Changed();
    fromEmpty->LoadFromJsonText("{}");
    EXPECT_TRUE(c.equal(*fromEmpty, *c.makeDefault()));
}

TEST_P(SettingsGroupTest, CopiesCompareEqualAndShareTheStore) {
    const GroupCase &c = GetParam();
    auto store = std::make_shared<OptionsStoreJson>();
    std::unique_ptr<Options> original = c.makeOnStore(store);
    c.changeEveryMember(*original);
    std::unique_ptr<Options> copy = c.copy(*original);
    EXPECT_TRUE(c.equal(*copy, *original));
    // The store is shared, not cloned, so saving the copy writes where the original would.
    EXPECT_EQ(copy->GetStore(), store);
    EXPECT_FALSE(c.equal(*c.makeDefault(), *original));
}

// GoogleTest builds the test names from these, so each row's name must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Groups, SettingsGroupTest, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<GroupCase> &info) { return info.param.name; });

} // namespace
