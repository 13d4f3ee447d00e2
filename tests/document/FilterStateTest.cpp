#include "document/FilterState.h"

#include "DocumentTestSupport.h"
#include "audio/InputFileReader.h"
#include "records/CTrackArray.h"
#include "settings/FilterOptions.h"
#include "tests/support/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

namespace {

// A filter state over its own reader and settings, counting the peaks it made unknown.
struct Side {
    CTrackArray tracks;
    InputFileReader reader{tracks};
    document_test::FakeSettings settings;
    int peaksForgotten = 0;
    FilterState state{{reader, [this]() -> FilterOptions & { return settings.GetFilterOptions(); },
                       [this] { ++peaksForgotten; }}};

    // The archive object a session holds: the applied filters, then the profiles.
    void Serialize(ArchiveHelper &ar) {
        state.SerializeAppliedFilters(ar);
        state.SerializeProfiles(ar);
    }
};

// The filter state goes through a session and back whole: the record of what was applied, the
// channel gains, both profile ranges and the second profile's use. Sessions with record versions
// trust the profiles; older ones have them checked again.
TEST(FilterStateTest, SessionFormRoundTrip) {
    Side written;
    AppliedFilters &applied = written.state.Applied();
    applied = {true, 3, true, -4, L"Warm"};
    written.reader.leftGain = 1.5f;
    written.reader.rightGain = 0.75f;
    written.state.GetNoiseProfile(0).sourceStart = 4000;
    written.state.GetNoiseProfile(0).sourceEnd = 9000;
    written.state.GetNoiseProfile(1).sourceStart = 12000;
    written.state.GetNoiseProfile(1).sourceEnd = 15000;
    written.state.SetSecondProfileInUse(true);
    for (int flags : {0xFF8, 0x7F8}) {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> bytes = test_support::StoreAfterHeader(written, flags);
        Side read;
        EXPECT_EQ(test_support::LoadAfterHeader(read, bytes), 0u);
        const AppliedFilters &got = read.state.Applied();
        EXPECT_TRUE(got.rumble);
        EXPECT_EQ(got.hissPasses, 3);
        EXPECT_TRUE(got.hum);
        EXPECT_EQ(got.treble, -4);
        EXPECT_EQ(read.reader.leftGain, 1.5f);
        EXPECT_EQ(read.reader.rightGain, 0.75f);
        EXPECT_EQ(read.peaksForgotten, 1);
        EXPECT_TRUE(read.state.IsSecondProfileInUse());
        EXPECT_EQ(read.state.GetNoiseProfile(0).sourceStart, 4000);
        EXPECT_EQ(read.state.GetNoiseProfile(0).sourceEnd, 9000);
        EXPECT_EQ(read.state.GetNoiseProfile(1).sourceStart, 12000);
        EXPECT_EQ(read.state.GetNoiseProfile(1).sourceEnd, 15000);
        const auto verdict = flags & 0x800 ? NoiseProfile::OnlyNoise : NoiseProfile::NotChecked;
        EXPECT_EQ(read.state.GetNoiseProfile(0).verdict, verdict);
        EXPECT_EQ(read.state.GetNoiseProfile(1).verdict, verdict);
    }
}

// Values out of range in a damaged or foreign session are held to what the filters can run again.
TEST(FilterStateTest, ReadValuesAreHeldInRange) {
    Side written;
    written.state.Applied() = {false, 9, false, 40, L""};
    const std::vector<uint8_t> bytes = test_support::StoreAfterHeader(written, 0xFF8);
    Side read;
    test_support::LoadAfterHeader(read, bytes);
    EXPECT_EQ(read.state.Applied().hissPasses, 3);
    EXPECT_EQ(read.state.Applied().treble, 6);
}

// What a restore runs again is the record of what was applied, whatever the filter dialog holds now.
TEST(FilterStateTest, AppliedRecordDecidesWhatRunsAgain) {
    Side side;
    FilterOptions &now = side.settings.GetFilterOptions();
    now.HissEnabled = false;
    now.RumbleEnabled = true;
    now.TrebleEnabled = true;
    now.Treble = 3;
    now.EqEnabled = true;
    now.Replace = FilterApplyMode::Super;
    side.state.Applied() = {false, 2, true, 0, L"Bright"};
    const FilterOptions again = side.state.GetFiltersAsApplied();
    EXPECT_TRUE(again.HissEnabled);
    EXPECT_EQ(again.HissSubtractValue, 2);
    EXPECT_FALSE(again.RumbleEnabled);
    EXPECT_TRUE(again.HumEnabled);
    EXPECT_FALSE(again.TrebleEnabled);
    EXPECT_FALSE(again.EqEnabled);
    EXPECT_EQ(again.Replace, FilterApplyMode::Replace);
    EXPECT_EQ(again.GraphicFilter, L"Bright");
    // The settings themselves change only when asked.
    EXPECT_TRUE(now.RumbleEnabled);
    side.state.TakeAppliedIntoSettings();
    EXPECT_FALSE(now.RumbleEnabled);
    EXPECT_TRUE(now.HissEnabled);
}

TEST(FilterStateTest, AnyFilterOnRecordCountsAsApplied) {
    struct Case {
        const char *name;
        AppliedFilters applied;
        bool filtered, expected;
    };
    const Case cases[] = {
        {"nothing", {}, false, false},
        {"filtered only", {}, true, true},
        {"rumble", {true, 0, false, 0, L""}, false, true},
        {"hiss", {false, 1, false, 0, L""}, false, true},
        {"hum", {false, 0, true, 0, L""}, false, true},
        {"treble cut", {false, 0, false, -1, L""}, false, true},
        {"graphic", {false, 0, false, 0, L"Flat"}, false, true},
    };
    Side side;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        side.state.Applied() = c.applied;
        side.state.SetFiltered(c.filtered);
        EXPECT_EQ(side.state.AreFiltersApplied(), c.expected);
    }
    side.state.Reset();
    EXPECT_FALSE(side.state.AreFiltersApplied());
    EXPECT_FALSE(side.state.IsSecondProfileInUse());
}

} // namespace
