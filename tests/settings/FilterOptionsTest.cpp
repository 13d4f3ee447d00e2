/*
 * Follows the filter settings group through its defaults, copying, saving and loading, and its
 * binary archive form. The archive tests build a byte stream by hand, read it into a FilterOptions
 * and compare both the fields and the bytes written back. The store tests send the same group
 * through the registry and JSON, where SaveSettings or a force argument decides between the real
 * values and the defaults. Curve supplies equaliser profiles that differ in a single gain, for the
 * tests on copying, comparing and fetching by name.
 */
#include "settings/FilterOptions.h"

#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "platform/Registry.h"
#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "settings/SavedFilters.h"

#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/ArchiveRoundTrip.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Little builders for hand-made archive fixtures, byte by byte as the Windows framework lays them out.
void Int(Bytes &b, int32_t v) {
    // The cast to unsigned comes before the shift so that negative values give plain two's
    // complement bytes, lowest first: -3 becomes FD FF FF FF.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void Word(Bytes &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes FF FE FF, a length, then the text as 16-bit units. The length counts units and not bytes,
// so "Clicks" gives 06 with twelve bytes after it. It has only one byte, so a text must stay below
// 255 units.
void Wide(Bytes &b, const std::u16string &text) {
    b.insert(b.end(), {0xFF, 0xFE, 0xFF, static_cast<uint8_t>(text.size())});
    for (char16_t c : text)
        Word(b, static_cast<uint16_t>(c));
}
void Record(Bytes &b, uint8_t position, int16_t gain) {
    b.push_back(position);
    b.push_back(0);
    Word(b, static_cast<uint16_t>(gain));
}

// A session-like stream: a header (name and flag word), then the filter settings.
Bytes Fixture(int version) {
    Bytes b;
    Wide(b, u"session");
    // Version 1 is marked by a zero flag word and carries no version number; in version 2 the word
    // is 0xFF8 and the number follows it. The header takes 22 bytes in both: 4 before the text, 14
    // for its seven letters and 4 for this word.
    Int(b, version >= 2 ? 0xFF8 : 0);
    if (version >= 2)
        Int(b, version);
    Int(b, 1);    // HissEnabled
    Int(b, 3);    // HissSubtractValue
    Int(b, 1);    // RumbleEnabled
    Int(b, 25);   // RumbleCutoffFrequency
    Int(b, 1000); // RumbleRollOff
    Int(b, 0);    // RumbleToMono
    Int(b, 1);    // HumEnabled
    Int(b, 250);  // HumCutoffFrequency
    Int(b, 1);    // TrebleEnabled
    Int(b, -3);   // Treble
    Int(b, 1);    // GraphicEnabled
    Wide(b, u"Clicks");
    // The equaliser profile.
    if (version >= 2)
        Int(b, 1);
    Wide(b, u"Clicks");
    Int(b, 44100);
    Word(b, 3);
    Record(b, 0, 0);
    Record(b, 0x40, -6);
    Record(b, 0xFF, 0);
    if (version >= 2) {
        Int(b, 0); // table mode
        Int(b, 1); // EqEnabled
        Int(b, 5); // DeviceEq
        Int(b, 9); // RecordingEq
    } else {
        b.push_back(0); // table mode, one byte
    }
    return b;
}

// Takes the bytes by value, so a caller can still compare its own fixture afterwards. Exceptions
// from the load pass straight through, which the EXPECT_THROW checks count on.
void Read(FilterOptions &options, Bytes bytes) {
    EXPECT_EQ(test_support::LoadAfterHeader(options, std::move(bytes), L"session"), 0u);
}

Bytes Write(FilterOptions &options, int flags) {
    return test_support::StoreAfterHeader(options, flags, L"session");
}

// Flat at both ends with one point at position 64 that carries the gain, so two curves differ in
// that point alone. The table is updated last, once the points are in place.
EqualizerProfile Curve(int gain) {
    EqualizerProfile profile;
    profile.SetRateInUse(44100);
    profile.GetPoints().assign({Fix{0, 0, 0}, Fix{64, 0, static_cast<int16_t>(gain)}, Fix{255, 0, 0}});
    profile.UpdateTable();
    return profile;
}

TEST(FilterOptionsTest, Defaults) {
    FilterOptions options(nullptr);
    EXPECT_EQ(options.GetRateInUse(), 44100);
    EXPECT_EQ(options.Profile.GetSampleRate(), 44100);
    EXPECT_EQ(options.HissSubtractValue, 2);
    EXPECT_EQ(options.RumbleCutoffFrequency, 20);
    EXPECT_EQ(options.RumbleRollOff, 1000);
    EXPECT_EQ(options.HumSubtractValue, 2);
    EXPECT_EQ(options.HumCutoffFrequency, 260);
    EXPECT_EQ(options.DeviceEq, EqualizerCurveId::RIAA);
    EXPECT_EQ(options.RecordingEq, EqualizerCurveId::RIAA);
    EXPECT_EQ(options.Replace, FilterApplyMode::Replace);
    EXPECT_EQ(options.PreviewPeriod, PreviewLength::Short);
    EXPECT_EQ(options.GetActiveFilters(), 0);
    EXPECT_EQ(options.GetSummary(), L"");
    EXPECT_EQ(FilterOptions::GetSettingsList().GetSize(), 20u);

    // SetDefaults keeps the hiss strength.
    options.HissSubtractValue = 3;
    options.Treble = 4;
    options.SetDefaults();
    EXPECT_EQ(options.HissSubtractValue, 3);
    EXPECT_EQ(options.Treble, 0);
}

TEST(FilterOptionsTest, ActiveFiltersAndSummary) {
    // The rows fix the bits: Hum is 2, Graphic 4, EQ 8, and Hiss and Rumble share 1 and 16. The
    // third row adds up as 17 + 4 = 21, the fourth as 2 + 4 + 8 = 14. The summary keeps its own
    // order and drops the brackets when the graphic filter has no name.
    struct Case {
        bool hiss;
        // A strength of 0 makes an enabled hiss filter count as inactive, as the first row shows.
        int hissValue;
        // Treble counts in neither the bits nor the summary: the second row has it on at 3 and
        // still expects 0 and an empty text.
        bool rumble, hum, graphic, eq, treble;
        const wchar_t *graphicName;
        int bits;
        const wchar_t *summary;
    } cases[] = {
        {true, 0, false, false, false, false, false, L"", 0, L""},
        {false, 2, false, false, false, false, true, L"", 0, L""},
        {true, 2, true, false, true, false, false, L"Clicks", 21, L"Hiss/Rumble/Graphic (Clicks)"},
        {false, 2, false, true, true, true, false, L"", 14, L"Hum/Graphic/EQ"},
        {true, 1, true, true, true, true, true, L"X", 31, L"Hiss/Rumble/Hum/Graphic (X)/EQ"},
        {false, 2, false, false, false, true, false, L"", 8, L"EQ"},
    };
    for (const Case &c : cases) {
        FilterOptions options(nullptr);
        options.HissEnabled = c.hiss;
        options.HissSubtractValue = c.hissValue;
        options.RumbleEnabled = c.rumble;
        options.HumEnabled = c.hum;
        options.GraphicEnabled = c.graphic;
        options.EqEnabled = c.eq;
        options.TrebleEnabled = c.treble;
        options.Treble = c.treble ? 3 : 0;
        options.GraphicFilter = c.graphicName;
        EXPECT_EQ(options.GetActiveFilters(), c.bits) << c.bits;
        EXPECT_EQ(options.GetSummary(), c.summary);
    }
}

TEST(FilterOptionsTest, CopyAssignAndCompare) {
    SavedFilters saved;
    FilterOptions options(&saved);
    options.HissEnabled = true;
    options.HumCutoffFrequency = 300;
    options.GraphicFilter = L"Clicks";
    options.Profile = Curve(5);
    options.DeviceEq = EqualizerCurveId::RIAA4578;
    options.PreviewLoop = true;
    options.SaveSettings = true;

    FilterOptions copy(options);
    // The copy constructor takes the pointer to the saved filters along, while assignment below
    // leaves the target's own pointer alone, here null.
    EXPECT_EQ(copy.GetSavedFilters(), &saved);
    EXPECT_EQ(copy, options);
    EXPECT_EQ(copy.Profile, options.Profile);
    EXPECT_TRUE(copy.SaveSettings);

    FilterOptions other(nullptr);
    other = options;
    EXPECT_EQ(other.GetSavedFilters(), nullptr);
    EXPECT_EQ(other, options);
    // SaveSettings is not compared; everything up to PreviewLoop is.
    other.SaveSettings = false;
    EXPECT_EQ(other, options);
    other.PreviewLoop = false;
    EXPECT_NE(other, options);
    other = options;
    other.Profile = Curve(6);
    EXPECT_NE(other, options);
    other = options;
    other.GraphicFilter = L"clicks";
    EXPECT_NE(other, options);
}

// A working copy, a snapshot to apply and the settings it is written back to serve the same
// recordings: copy and assignment both take the rate in use, the profile's with it.
TEST(FilterOptionsTest, CopyAndAssignmentTakeTheRateInUse) {
    FilterOptions options(nullptr);
    options.Profile = Curve(5);
    // The options keep 96000 as asked, but their profile works at 48000 for it; the rate its
    // points were made for stays 44100.
    options.SetRateInUse(96000);
    const FilterOptions copy(options);
    FilterOptions assigned(nullptr);
    assigned = options;
    // The cast gives both list entries the same pointer type, without which the type of the list
    // could not be deduced.
    for (const FilterOptions *f : {&copy, static_cast<const FilterOptions *>(&assigned)}) {
        EXPECT_EQ(f->GetRateInUse(), 96000);
        EXPECT_EQ(f->Profile.GetRateInUse(), 48000);
        EXPECT_EQ(f->Profile.GetSampleRate(), 44100);
    }
    // The batch shows its curve at its points' own rate while its responses are for the recordings.
    options.Profile.SetRateInUse(0);
    // A rate of 0 made the profile fall back to the 44100 of its points. Assignment has to carry
    // that over and not work it out again from 96000, which would give 48000.
    assigned = options;
    EXPECT_EQ(assigned.GetRateInUse(), 96000);
    EXPECT_EQ(assigned.Profile.GetRateInUse(), 44100);
}

TEST(FilterOptionsTest, LoadFetchesTheNamedProfile) {
    SavedFilters saved;
    ASSERT_TRUE(saved.SetProfile(L"Clicks", Curve(-4)));
    FilterOptions options(&saved);
    // The text holds only the filter's name. Loading looks it up in the SavedFilters given to the
    // constructor and takes the points from there. Curve names match without regard to case:
    // decca_78 gives DECCA_78.
    options.LoadFromJsonText(R"({"FilterName": "Clicks", "Graphic": true, "DeviceEq": "RIAA_IEC",
                                 "RecordingEq": "decca_78", "FilterReplace": "Super"})");
    EXPECT_TRUE(options.GraphicEnabled);
    EXPECT_EQ(options.Profile.GetPoints(), Curve(-4).GetPoints());
    EXPECT_EQ(options.DeviceEq, EqualizerCurveId::RIAA_IEC);
    EXPECT_EQ(options.RecordingEq, EqualizerCurveId::DECCA_78);
    EXPECT_EQ(options.Replace, FilterApplyMode::Super);

    // A name that no saved filter has leaves the profile as it was.
    options.LoadFromJsonText(R"({"FilterName": "Unknown"})");
    EXPECT_EQ(options.GraphicFilter, L"Unknown");
    EXPECT_EQ(options.Profile.GetPoints(), Curve(-4).GetPoints());
}

TEST(FilterOptionsTest, SaveWritesDefaultsUnlessRememberedOrForced) {
    ScopedConfigFolder config;
    auto registry = std::make_shared<platform::Registry>(config.GetFolder() / "r.json");
    auto root = std::make_shared<OptionsStoreRegistry>(registry);
    FilterOptions options(nullptr);
    options.HissEnabled = true;
    options.HissSubtractValue = 3;
    options.Treble = 2;
    options.HumCutoffFrequency = 300;
    options.DeviceEq = EqualizerCurveId::CCIR;

    // Neither SaveSettings nor the force argument is set, so defaults go out: 260 for the hum
    // frequency and not 300, RIAA as 1 and not CCIR as 17. The hiss strength of 3 is the
    // exception, in line with what SetDefaults keeps.
    options.Save(*root->GetSection(L"Settings"), false);
    // The fallback of -9 is none of the expected values, so a key that was never written can't
    // pass as a 0.
    EXPECT_EQ(registry->GetInt(L"Settings", L"Filter Save Settings", -9), 0);
    EXPECT_EQ(registry->GetInt(L"Settings", L"EnableHiss", -9), 0);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Subtractor", -9), 3);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Treble", -9), 0);
    EXPECT_EQ(registry->GetInt(L"Settings", L"HumFrequency", -9), 260);
    EXPECT_EQ(registry->GetInt(L"Settings", L"DeviceEq", -9), 1);
    EXPECT_TRUE(options.HissEnabled);
    EXPECT_EQ(options.Treble, 2);

    options.Save(*root->GetSection(L"Settings"), true);
    EXPECT_EQ(registry->GetInt(L"Settings", L"EnableHiss", -9), 1);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Treble", -9), 2);
    EXPECT_EQ(registry->GetInt(L"Settings", L"HumFrequency", -9), 300);
    EXPECT_EQ(registry->GetInt(L"Settings", L"DeviceEq", -9), 17);

    // The batch section has its own switches and shares the rest.
    options.SaveSettings = true;
    options.Save(*root->GetSection(L"Batch"), false);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Batch EnableHiss", -9), 1);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Batch Treble", -9), 2);
    FilterOptions loaded(nullptr);
    loaded.Load(*root->GetSection(L"Settings"));
    // SaveSettings was false in both saves to Settings, so reading true here shows that the Batch
    // save wrote the shared key.
    EXPECT_TRUE(loaded.SaveSettings);
    EXPECT_EQ(loaded.HumCutoffFrequency, 300);
    EXPECT_EQ(loaded.DeviceEq, EqualizerCurveId::CCIR);

    OptionsStoreJson json;
    options.Save(json, true);
    EXPECT_EQ(json.GetDocument()["DeviceEq"], "CCIR");
    EXPECT_EQ(json.GetDocument()["FilterReplace"], "Replace");
    EXPECT_EQ(json.GetDocument()["FilterPreviewPeriod"], "Short");
    EXPECT_EQ(json.GetDocument()["EnableHiss"], true);
}

TEST(FilterOptionsTest, ArchiveFixturesReadAndWriteBackByteIdentical) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        FilterOptions options(nullptr);
        // These start values differ from what the version 2 stream holds, so a field that loading
        // leaves alone can be told from one it sets.
        options.EqEnabled = false;
        options.DeviceEq = EqualizerCurveId::NAB;
        options.RecordingEq = EqualizerCurveId::BSI;
        options.Replace = FilterApplyMode::Super;
        const Bytes fixture = Fixture(version);
        Read(options, fixture);

        EXPECT_TRUE(options.HissEnabled);
        EXPECT_EQ(options.HissSubtractValue, 3);
        EXPECT_TRUE(options.RumbleEnabled);
        EXPECT_EQ(options.RumbleCutoffFrequency, 25);
        EXPECT_EQ(options.RumbleRollOff, 1000);
        EXPECT_FALSE(options.RumbleToMono);
        EXPECT_TRUE(options.HumEnabled);
        EXPECT_EQ(options.HumCutoffFrequency, 250);
        EXPECT_TRUE(options.TrebleEnabled);
        EXPECT_EQ(options.Treble, -3);
        EXPECT_TRUE(options.GraphicEnabled);
        EXPECT_EQ(options.GraphicFilter, L"Clicks");
        EXPECT_EQ(options.Profile.GetName(), L"Clicks");
        ASSERT_EQ(options.Profile.GetPoints().size(), 3u);
        EXPECT_EQ(options.Profile.GetPoints()[1].gain, -6);
        // The apply mode is not in the stream, yet loading puts it back to Replace in both
        // versions, although it was Super before.
        EXPECT_EQ(options.Replace, FilterApplyMode::Replace);
        if (version == 2) {
            EXPECT_TRUE(options.EqEnabled);
            EXPECT_EQ(options.DeviceEq, EqualizerCurveId::RIAA_IEC);
            EXPECT_EQ(options.RecordingEq, EqualizerCurveId::DECCA_78);
        } else {
            // Version 1 has no record-EQ fields: what the group held stays.
            EXPECT_FALSE(options.EqEnabled);
            EXPECT_EQ(options.DeviceEq, EqualizerCurveId::NAB);
            EXPECT_EQ(options.RecordingEq, EqualizerCurveId::BSI);
        }
        EXPECT_EQ(Write(options, version == 2 ? 0xFF8 : 0), fixture);
    }
}

TEST(FilterOptionsTest, ArchiveOldRumbleCutoffAndNewerVersion) {
    Bytes fixture = Fixture(2);
    // The cut-off follows header (22 bytes), version and three fields.
    const size_t cutoff = 22 + 4 * 4;
    ASSERT_EQ(fixture[cutoff], 25);
    // The value 25 fits in the low byte, so clearing that is enough. A stored cut-off of 0 loads
    // as the default of 20.
    fixture[cutoff] = 0;
    FilterOptions options(nullptr);
    Read(options, fixture);
    EXPECT_EQ(options.RumbleCutoffFrequency, 20);

    Bytes newer = Fixture(2);
    // Offset 22 is the low byte of the version number right after the header, so the stream now
    // claims version 3.
    newer[22] = 3;
    FilterOptions untouched(nullptr);
    untouched.Treble = 5;
    untouched.Replace = FilterApplyMode::Super;
    EXPECT_THROW(Read(untouched, newer), MoreRecentVersionException);
    // The refusal has to come before the group is touched, Replace included, which an accepted
    // load resets.
    EXPECT_EQ(untouched.Treble, 5);
    EXPECT_EQ(untouched.Replace, FilterApplyMode::Super);

    // A record cut short leaves the group as it was.
    Bytes cut = Fixture(2);
    // Six bytes less removes RecordingEq and half of DeviceEq, so reading fails near the end. The
    // fields read by then must not show in the group.
    cut.resize(cut.size() - 6);
    FilterOptions damaged(nullptr);
    EXPECT_THROW(Read(damaged, cut), ArchiveException);
    EXPECT_FALSE(damaged.HissEnabled);
    EXPECT_EQ(damaged.GraphicFilter, L"");
}

} // namespace
