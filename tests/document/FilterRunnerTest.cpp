#include "document/FilterRunner.h"

#include "DocumentTestSupport.h"
#include "FilterTestSupport.h"
#include "PartTestSupport.h"
#include "document/CutList.h"
#include "document/Selection.h"
#include "settings/FilterOptions.h"
#include "settings/ViewOptions.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The filter runner over a real six-second side of hiss and sound, with the document's record work
// played by the fixture: a restore copies the originals back, and every call is counted.
class FilterRunnerTest : public part_test::ReaderFixture {
protected:
    // The end records of the one track entry: no corrections yet.
    void SetUp() override {
        Open(filter_test::MakeRecording({{1.5, false}, {3.0, true}, {1.5, false}}));
        clicks.Add(Click());
        clicks.Add(Click(end, 0, ClickTypeMarker));
    }

    bool RestoreOriginal(int64_t length) {
        restores.push_back(length);
        const int64_t bytes = length == 0xFFFFFFFF ? end - start : length;
        return reader.CopyOriginalToWork(reader.PositionToOffset(start), bytes);
    }

    ClickArray clicks;
    document_test::FakeViews views;
    ViewOptions viewOptions;
    document_test::FakeSettings settings;
    std::vector<int> levels;
    int processingState = StateReadyToSave;
    int64_t cancelMark = 0;
    std::vector<int64_t> restores;
    std::vector<std::pair<int64_t, int64_t>> repairs;
    int correctionRuns = 0;
    int peaksForgotten = 0;
    int modified = 0;
    CutList cutList{{[this] { return start; }, [this] { return end; }, [] { return int64_t(44100); }}};
    Selection selection{{clicks, [this]() -> DocumentViews * { return &views; },
                         [this]() -> ViewOptions & { return viewOptions; }, [] { return false; }}};
    FilterState state{{reader, [this]() -> FilterOptions & { return settings.GetFilterOptions(); },
                       [this] { ++peaksForgotten; }}};
    FilterRunner runner{{reader,
                         state,
                         selection,
                         cutList,
                         clicks,
                         tracks,
                         levels,
                         processingState,
                         cancelMark,
                         [this] { return start; },
                         [this] { return end; },
                         [this]() -> DocumentViews * { return &views; },
                         [this]() -> FilterOptions & { return settings.GetFilterOptions(); },
                         [] { return nullptr; },
                         [] { return false; },
                         [this](int64_t length, Progress *) { return RestoreOriginal(length); },
                         [this](Progress *) { ++correctionRuns; },
                         [this](int64_t a, int64_t b) {
                             repairs.push_back({a, b});
                         },
                         [] { return false; },
                         [](int64_t, float &, float &) { return false; },
                         [](int64_t, int64_t) {},
                         [this] { ++peaksForgotten; },
                         [this] { ++modified; }}};
};

// The preview of a range filters that range only, from the originals each time it runs again, and leaves the
// selected block as it was. A range outside the data does nothing.
TEST_F(FilterRunnerTest, RangePreviewRunsAgainFromTheOriginalsAndKeepsTheBlock) {
    const std::vector<int> originals = ReadAll();
    selection.SetBlockBounds(At(100), At(200));
    FilterOptions treble(runner.GetFilterSettings());
    treble.TrebleEnabled = true;
    treble.Treble = 4;
    const int64_t from = At(44100 * 2), to = At(44100 * 3);

    ASSERT_EQ(runner.ApplyFiltersToRange(from, to, treble, true, nullptr), 0);
    const std::vector<int> once = ReadAll();
    ASSERT_EQ(runner.ApplyFiltersToRange(from, to, treble, true, nullptr), 0);
    EXPECT_EQ(ReadAll(), once);
    // The settings replace earlier filtering: the range's corrections are not put back.
    EXPECT_TRUE(repairs.empty());

    const int64_t first = filter_test::FirstDifference(originals, once);
    ASSERT_GE(first, 0);
    EXPECT_GE(first, 2 * 44100 * 2 - 2 * 64);
    for (size_t i = size_t(2 * 44100 * 3 + 2 * 64); i < originals.size(); ++i)
        ASSERT_EQ(once[i], originals[i]) << i;
    EXPECT_EQ(selection.GetBlockStart(), At(100));
    EXPECT_EQ(selection.GetBlockEnd(), At(200));

    EXPECT_EQ(runner.ApplyFiltersToRange(end + 100, end + 4000, treble, true, nullptr), 0);
    EXPECT_EQ(ReadAll(), once);
}

// Filtering the whole data marks it filtered and keeps the record; "Remove Filtering" restores the
// whole file, runs the corrections again only when there are some, and forgets the peak. Declining
// the question changes nothing.
TEST_F(FilterRunnerTest, RemoveFilteringRestoresTheWholeFileAndTheCorrections) {
    const std::vector<int> originals = ReadAll();
    FilterOptions &filters = runner.GetFilterSettings();
    filters.TrebleEnabled = true;
    filters.Treble = -3;
    ASSERT_EQ(runner.ApplyFilters(FilterRunner::FilterModeReplace), 1);
    EXPECT_TRUE(state.IsFiltered());
    EXPECT_EQ(state.Applied().treble, -3);
    ASSERT_NE(ReadAll(), originals);

    prompter.answers = {IDCANCEL};
    EXPECT_FALSE(runner.OnRemoveFiltering());
    EXPECT_NE(ReadAll(), originals);

    for (const bool withCorrection : {false, true}) {
        SCOPED_TRACE(withCorrection);
        if (withCorrection) {
            clicks.InsertAt(1, Click(At(1000), 8, ClickTypeClick));
            ASSERT_EQ(runner.ApplyFilters(FilterRunner::FilterModeReplace), 1);
        }
        restores.clear();
        correctionRuns = 0;
        peaksForgotten = 0;
        prompter.answers = {IDOK};
        ASSERT_TRUE(runner.OnRemoveFiltering());
        EXPECT_EQ(restores, std::vector<int64_t>{0xFFFFFFFF});
        EXPECT_EQ(correctionRuns, withCorrection ? 1 : 0);
        EXPECT_FALSE(state.IsFiltered());
        EXPECT_EQ(peaksForgotten, 1);
        EXPECT_EQ(ReadAll(), originals);
    }
}

} // namespace
