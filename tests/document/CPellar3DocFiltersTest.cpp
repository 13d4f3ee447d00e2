#include "document/CPellar3Doc.h"

#include "DocumentTestSupport.h"
#include "FilterTestSupport.h"
#include "audio/ExcludeBlockSamples.h"
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "settings/FilterOptions.h"
#include "settings/ScanOptions.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace document_test;
using namespace filter_test;

namespace {

class DocumentFiltersTest : public DocumentFixture {
protected:
    DocumentFiltersTest() : DocumentFixture("docfilters") { options.ZoDidok.Sensitivity = 4; }
    void Open(const std::vector<Stretch> &stretches, const std::vector<int64_t> &clicks = {},
              bool scan = true) {
        OpenSamples(MakeRecording(stretches, clicks), scan);
    }
};

const std::vector<Stretch> kSide = {{1.5, false}, {3.0, true}, {1.0, false}};

// Each kind of filter on a block changes the block only, and removing the filtering gives back the
// corrected recording exactly.
TEST_F(DocumentFiltersTest, EachFilterAppliedToABlockAndRemovedRestoresTheCorrectedRecording) {
    Open(kSide, {100000, 150000});
    ASSERT_GE(doc->GetRecords().Clicks().GetCount(), 4);
    const std::vector<int> corrected = ReadAll(*doc);
    ASSERT_NE(corrected, ReadAll(*doc, true));
    const struct Kind {
        const char *name;
        std::function<void(FilterOptions &)> set;
    } kinds[] = {
        {"hiss", [](FilterOptions &f) { f.HissEnabled = true; }},
        {"hum", [](FilterOptions &f) { f.HumEnabled = true; }},
        {"rumble", [](FilterOptions &f) { f.RumbleEnabled = true; }},
        {"graphic",
         [](FilterOptions &f) {
             f.GraphicEnabled = true;
             f.GraphicFilter = L"Presence";
             f.Profile.GetPoints().assign({Fix{0, 0, 0}, Fix{40, 0, -6}, Fix{255, 0, 0}});
             f.Profile.UpdateTable();
         }},
        {"record curve",
         [](FilterOptions &f) {
             f.EqEnabled = true;
             f.DeviceEq = EqualizerCurveId::Flat;
         }},
        {"treble",
         [](FilterOptions &f) {
             f.TrebleEnabled = true;
             f.Treble = -4;
         }},
    };
    const int64_t blockStart = Position(1.0), blockEnd = Position(3.2);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        FilterOptions &filters = settings.filter;
        filters = FilterOptions(nullptr);
        kind.set(filters);
        doc->SetBlock(blockStart, blockEnd);
        ASSERT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 1);
        EXPECT_TRUE(doc->GetFilterState().IsFiltered());
        EXPECT_TRUE(doc->GetFilterState().AreFiltersApplied());
        const std::vector<int> filtered = ReadAll(*doc);
        const size_t first = size_t(blockStart - doc->GetRecording().start) / 2;
        const size_t last = size_t(blockEnd - doc->GetRecording().start) / 2;
        size_t changedInside = 0, changedOutside = 0;
        for (size_t i = 0; i < filtered.size(); ++i)
            (i >= first && i < last ? changedInside : changedOutside) += filtered[i] != corrected[i];
        EXPECT_GT(changedInside, (last - first) / 4);
        EXPECT_EQ(changedOutside, 0u);

        ASSERT_TRUE(doc->OnRemoveFiltering());
        EXPECT_FALSE(doc->GetFilterState().IsFiltered());
        EXPECT_FALSE(doc->GetFilterState().AreFiltersApplied());
        EXPECT_EQ(ReadAll(*doc), corrected);
    }
}

std::vector<int> JoinOf(const ExcludeBlock &block) {
    const SampleBuffer &join = block.GetSamples()->GetBuffer(AuditionCorrected);
    std::vector<int> values;
    for (int i = 0; i < join.GetCount(); ++i)
        values.push_back(join.GetSample(i));
    return values;
}

// The corrected join of a cut follows the working copy: filtered after filtering, and back to the
// unfiltered join when the filtering is removed or a run is cancelled.
TEST_F(DocumentFiltersTest, CutJoinsAreRebuiltWithTheFilteringAndItsRemoval) {
    Open(kSide);
    std::vector<ExcludeBlock> &cuts = doc->GetCuts().BlocksForChange();
    cuts.emplace_back(Position(2.0), Position(2.5), 4 * 2000);
    ASSERT_TRUE(doc->GetReader().PrepareSpliceFades(cuts[0]));
    const std::vector<int> unfiltered = JoinOf(cuts[0]);
    settings.filter.HissEnabled = true;
    ASSERT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 1);
    EXPECT_NE(JoinOf(cuts[0]), unfiltered);
    ASSERT_TRUE(doc->OnRemoveFiltering());
    EXPECT_EQ(JoinOf(cuts[0]), unfiltered);

    settings.filter.TrebleEnabled = true;
    settings.filter.Treble = 4;
    views.cancelAt = 60;
    ASSERT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 2);
    EXPECT_EQ(JoinOf(cuts[0]), unfiltered);
}

// The profile's source range is shown as the block, unless a cut with its splice reaches into it.
TEST_F(DocumentFiltersTest, ShowProfileBlockRefusesARangeACutReaches) {
    Open(kSide);
    RecordingPrompter prompter;
    NoiseProfile &profile = doc->GetFilterState().GetNoiseProfile(0);
    profile.sourceStart = Position(0.2);
    profile.sourceEnd = Position(1.2);
    EXPECT_TRUE(doc->ShowProfileBlock(0));
    EXPECT_EQ(doc->GetSelection().GetBlockStart(), profile.sourceStart);
    EXPECT_EQ(doc->GetSelection().GetBlockEnd(), profile.sourceEnd);
    EXPECT_TRUE(prompter.texts.empty());
    doc->SetBlock(0, 0);
    // A cut starting just after the range: its splice reaches back into it.
    doc->GetCuts().BlocksForChange().emplace_back(Position(1.2) + 400, Position(2.0), 4 * 2000);
    EXPECT_FALSE(doc->ShowProfileBlock(0));
    EXPECT_EQ(prompter.texts, std::vector<std::wstring>{L"Unable to show profile."});
    EXPECT_FALSE(doc->GetSelection().HasBlock());
    EXPECT_FALSE(doc->ShowProfileBlock(1)) << "no second range";
}

// Filtering twice in replace mode removes the first filtering before the second; the applied record
// adds up the passes and the treble steps within their limits.
TEST_F(DocumentFiltersTest, ReplaceModeRemovesTheEarlierFilteringAndTheRecordAccumulates) {
    Open(kSide);
    FilterOptions &filters = settings.filter;
    filters.HissEnabled = true;
    filters.HissSubtractValue = 2;
    filters.TrebleEnabled = true;
    filters.Treble = 4;
    ASSERT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 1);
    const std::vector<int> once = ReadAll(*doc);
    ASSERT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 1);
    EXPECT_EQ(ReadAll(*doc), once);
    EXPECT_EQ(doc->GetFilterState().Applied().hissPasses, 2);
    EXPECT_EQ(doc->GetFilterState().Applied().treble, 4);
    // On top of the filtering, the record adds up within its limits.
    ASSERT_EQ(doc->ApplyFilters(int(FilterApplyMode::Super)), 1);
    EXPECT_NE(ReadAll(*doc), once);
    EXPECT_EQ(doc->GetFilterState().Applied().hissPasses, 3);
    EXPECT_EQ(doc->GetFilterState().Applied().treble, 6);
    EXPECT_EQ(doc->GetFilterState().GetActiveFilters(), FilterOptions::FilterHiss);
    EXPECT_EQ(doc->GetProcessingState(), StateReadyToSave);
}

// A cancel anywhere in a run (the noise pass or the treble pass after it) gives back the corrected,
// unfiltered recording, and the record of applied filters is empty.
TEST_F(DocumentFiltersTest, CancelRestoresTheUnfilteredCorrectedRecording) {
    Open(kSide, {120000});
    const std::vector<int> corrected = ReadAll(*doc);
    FilterOptions &filters = settings.filter;
    filters.HissEnabled = true;
    filters.TrebleEnabled = true;
    filters.Treble = 2;
    for (int cancelAt : {3, 40, 140}) {
        SCOPED_TRACE(cancelAt);
        views.cancelAt = cancelAt;
        EXPECT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 2);
        EXPECT_FALSE(doc->GetFilterState().IsFiltered());
        EXPECT_FALSE(doc->GetFilterState().AreFiltersApplied());
        EXPECT_EQ(ReadAll(*doc), corrected);
    }
    views.cancelAt = 0;
    ASSERT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 1);
    // Cancelling a second run removes the first one too.
    views.cancelAt = 20;
    EXPECT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 2);
    EXPECT_EQ(ReadAll(*doc), corrected);
}

TEST_F(DocumentFiltersTest, AutomaticNoiseRangeFromLeadInLeadOutOrTheQuietestGap) {
    struct Case {
        const char *name;
        std::vector<Stretch> stretches;
        // Where the range should lie, in seconds, and whether it is judged reliable.
        double from, to;
        bool reliable;
    } cases[] = {
        {"lead-in", {{1.5, false}, {3.0, true}, {0.2, false}}, 1.5 - 0.4, 1.5 - 0.2, true},
        {"lead-out", {{0.1, false}, {3.0, true}, {1.5, false}}, 3.1 + 0.2, 3.1 + 0.4, true},
        {"a long gap", {{0.1, false}, {2.0, true}, {1.0, false}, {2.0, true}, {0.1, false}}, 2.1, 3.1, true},
        {"a short gap",
         {{0.1, false}, {2.0, true}, {0.04, false}, {2.0, true}, {0.1, false}},
         1.9,
         2.4,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        doc->DeleteContents();
        Open(c.stretches, {}, false);
        ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
        NoiseProfile &profile = doc->GetFilterState().GetNoiseProfile(0);
        ASSERT_TRUE(doc->FindNoiseRange(profile, nullptr));
        // The sound edge is found within a few analysis blocks of where the sound starts.
        const double tolerance = 0.1;
        EXPECT_GE(double(profile.sourceStart - doc->GetRecording().start) / 4 / kRate, c.from - tolerance);
        EXPECT_LE(double(profile.sourceEnd - doc->GetRecording().start) / 4 / kRate, c.to + tolerance);
        EXPECT_GT(profile.sourceEnd - profile.sourceStart, 16384);
        EXPECT_EQ(profile.verdict == NoiseProfile::OnlyNoise, c.reliable)
            << double(profile.sourceStart - doc->GetRecording().start) / 4 / kRate << " .. "
            << double(profile.sourceEnd - doc->GetRecording().start) / 4 / kRate;
        if (c.reliable) {
            EXPECT_TRUE(doc->MeasureNoiseProfile(profile, AuditionCorrected));
            // About the hiss's level in every bin above the lowest.
            EXPECT_GT(profile.GetLevels(0)[500], 0.0f);
        }
    }
}

// The unreliable-profile notice speaks of the profiles the filters use: hiss and hum reduction. It is
// told once, through the run's own progress: by the search that found a short gap, or by the run when a
// given range holds music. Other filters measure no profile and tell nothing.
TEST_F(DocumentFiltersTest, TheProfileNoticeComesOnlyWithHissOrHumAndOnce) {
    const std::vector<Stretch> shortGap = {
        {0.1, false}, {2.0, true}, {0.04, false}, {2.0, true}, {0.1, false}};
    struct Case {
        const char *name;
        const std::vector<Stretch> &side;
        // A range given beforehand, in seconds (none when from is negative).
        double from, to;
        bool hiss, hum;
        size_t notices;
    } cases[] = {
        {"graphic alone, short gap", shortGap, -1, 0, false, false, 0},
        {"graphic alone, range over music", kSide, 2.0, 2.4, false, false, 0},
        {"hiss, short gap", shortGap, -1, 0, true, false, 1},
        {"hum, short gap", shortGap, -1, 0, false, true, 1},
        {"hiss, range over music", kSide, 2.0, 2.4, true, false, 1},
        {"hiss, lead-in", kSide, -1, 0, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        doc->DeleteContents();
        Open(c.side, {}, false);
        NoiseProfile &profile = doc->GetFilterState().GetNoiseProfile(0);
        if (c.from >= 0) {
            profile.sourceStart = Position(c.from);
            profile.sourceEnd = Position(c.to);
        }
        FilterOptions filters(nullptr);
        filters.GraphicEnabled = true;
        filters.HissEnabled = c.hiss;
        filters.HumEnabled = c.hum;
        CancellingProgress progress(0);
        prompter.texts.clear();
        EXPECT_EQ(doc->ApplyNoiseFilters(filters, 1, &progress), 0);
        EXPECT_EQ(progress.notices.size(), c.notices);
        EXPECT_TRUE(prompter.texts.empty());
        if (!c.hiss && !c.hum && c.from < 0) {
            EXPECT_EQ(profile.sourceStart, 0) << "no profile is measured for the graphic equaliser";
        }
    }
}

TEST_F(DocumentFiltersTest, ProfileMeasuringJudgesTheBlockAndRefusesOneTooShort) {
    Open(kSide);
    doc->SetBlock(Position(0.2), Position(1.2));
    EXPECT_TRUE(doc->CheckBlockIsNoise(AuditionCorrected));
    doc->SetBlock(Position(2.0), Position(3.0));
    EXPECT_FALSE(doc->CheckBlockIsNoise(AuditionCorrected));

    // Fewer than 4096 frames would divide the sums by zero.
    prompter.texts.clear();
    doc->SetBlock(Position(0.2), Position(0.2) + 16380);
    EXPECT_FALSE(doc->CaptureNoiseProfile(true, AuditionCorrected));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_NE(prompter.texts[0].find(L"too short"), std::wstring::npos);
    EXPECT_EQ(doc->GetFilterState().GetNoiseProfile(0).verdict, NoiseProfile::MayHoldMusic);
    doc->SetBlock(Position(0.2), Position(0.2) + 16384);
    EXPECT_TRUE(doc->CaptureNoiseProfile(true, AuditionCorrected));
}

// Tape: the whole-file scan captures a profile and runs the hiss filter; without a place to take a
// profile from, it says so and leaves the recording unfiltered; a cancel in the hiss pass gives back
// the originals.
TEST_F(DocumentFiltersTest, TapeScanRunsTheHissFilterOrSaysWhyNot) {
    options.Source = SourceType::Tape;
    options.Subtractor = 2;
    Open(kSide, {}, false);
    const std::vector<int> originals = ReadAll(*doc, true);
    ASSERT_TRUE(doc->RescanAll());
    EXPECT_TRUE(doc->GetFilterState().IsFiltered());
    EXPECT_EQ(doc->GetFilterState().Applied().hissPasses, 2);
    EXPECT_NE(ReadAll(*doc), originals);
    EXPECT_GT(doc->GetFilterState().GetNoiseProfile(0).sourceStart, 0);

    // No noise anywhere long enough: the sound runs from start to end.
    doc->DeleteContents();
    Open({{4.0, true}}, {}, false);
    prompter.texts.clear();
    ASSERT_TRUE(doc->RescanAll());
    EXPECT_FALSE(doc->GetFilterState().IsFiltered());
    EXPECT_EQ(std::count(prompter.texts.begin(), prompter.texts.end(),
                         L"The Hiss Filter is disabled because a noise profile could not be identified."),
              1);

    // Cancelled in the hiss pass (the scan's positions come first).
    doc->DeleteContents();
    Open(kSide, {}, false);
    views.cancelAt = 8;
    ASSERT_TRUE(doc->RescanAll());
    EXPECT_FALSE(doc->GetFilterState().IsFiltered());
    EXPECT_FALSE(doc->GetFilterState().AreFiltersApplied());
    EXPECT_EQ(ReadAll(*doc), originals);
}

// The filter state's session form (applied filters, gains, both profile ranges, the filter settings)
// reads back as written.
TEST_F(DocumentFiltersTest, FilterStateRoundTripsThroughTheArchive) {
    Open(kSide, {}, false);
    AppliedFilters &applied = doc->GetFilterState().Applied();
    applied.rumble = true;
    applied.hissPasses = 2;
    applied.treble = -4;
    doc->GetReader().leftGain = 0.5f;
    doc->GetReader().rightGain = 1.25f;
    doc->GetFilterState().GetNoiseProfile(0).sourceStart = Position(0.1);
    doc->GetFilterState().GetNoiseProfile(0).sourceEnd = Position(0.5);
    doc->GetFilterState().GetNoiseProfile(1).sourceStart = Position(4.6);
    doc->GetFilterState().GetNoiseProfile(1).sourceEnd = Position(5.0);
    doc->GetFilterState().SetSecondProfileInUse(true);
    settings.filter.HissEnabled = true;
    settings.filter.HissSubtractValue = 3;
    settings.filter.RumbleCutoffFrequency = 40;

    Archive out;
    {
        ArchiveHelper ar(out);
        ar.WriteHeader(L"session", 4088, 0);
        doc->GetFilterState().SerializeAppliedFilters(ar);
        doc->GetFilterState().SerializeProfiles(ar);
    }
    const FilterOptions written = settings.filter;

    ScanningDocument other(settings, nullptr, nullptr);
    settings.filter = FilterOptions(nullptr);
    Archive in(out.GetBuffer(), L"session");
    ArchiveHelper ar(in);
    ar.ReadHeader();
    other.GetFilterState().SerializeAppliedFilters(ar);
    other.GetFilterState().SerializeProfiles(ar);
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    EXPECT_TRUE(other.GetFilterState().Applied().rumble);
    EXPECT_EQ(other.GetFilterState().Applied().hissPasses, 2);
    EXPECT_FALSE(other.GetFilterState().Applied().hum);
    EXPECT_EQ(other.GetFilterState().Applied().treble, -4);
    EXPECT_EQ(other.GetReader().leftGain, 0.5f);
    EXPECT_EQ(other.GetReader().rightGain, 1.25f);
    EXPECT_EQ(other.GetFilterState().GetNoiseProfile(0).sourceStart, Position(0.1));
    EXPECT_EQ(other.GetFilterState().GetNoiseProfile(0).sourceEnd, Position(0.5));
    EXPECT_EQ(other.GetFilterState().GetNoiseProfile(1).sourceStart, Position(4.6));
    EXPECT_EQ(other.GetFilterState().GetNoiseProfile(1).sourceEnd, Position(5.0));
    EXPECT_TRUE(other.GetFilterState().IsSecondProfileInUse());
    EXPECT_EQ(settings.filter, written);
}

} // namespace
