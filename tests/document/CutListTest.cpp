#include "document/CutList.h"

#include "tests/support/RecordingPrompter.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kDataStart = 44;
constexpr int64_t kDataEnd = 100000;

class CutListTest : public ::testing::Test {
protected:
    CutListTest() {
        // Two cuts with a 400-position splice: A takes out 10400 positions, B 10400 more.
        ExcludeBlockArray &blocks = cuts.BlocksForChange();
        blocks.push_back(ExcludeBlock(10000, 20000, 400));
        blocks.push_back(ExcludeBlock(50000, 60000, 400));
        blocks.RecomputeTotals();
    }

    CutList cuts{{[] { return kDataStart; }, [] { return kDataEnd; }, [] { return int64_t(44100); }}};
    test_support::RecordingPrompter prompter;
};

// Positions map across the cuts both ways; a change of the blocks is never answered from the stretch
// mapped before it.
TEST_F(CutListTest, PositionsMapAcrossTheCuts) {
    struct Case {
        int64_t file, spliced;
    };
    for (const Case c : {Case{5000, 5000}, Case{30000, 19600}, Case{70000, 49200}, Case{20000, 9600},
                         Case{60000, 39200}, Case{30010, 19610}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(cuts.FileToSplicedPosition(c.file), c.spliced);
        if (c.file != 20000 && c.file != 60000)
            EXPECT_EQ(cuts.SplicedToFilePosition(c.spliced), c.file);
    }
    EXPECT_EQ(cuts.FindNextCut(5000), 0);
    EXPECT_EQ(cuts.FindNextCut(30000), 1);
    EXPECT_EQ(cuts.FindNextCut(70000), -1);

    ASSERT_EQ(cuts.FileToSplicedPosition(30000), 19600);
    ExcludeBlockArray &blocks = cuts.BlocksForChange();
    blocks.RemoveWithSamples(0);
    blocks.RecomputeTotals();
    EXPECT_EQ(cuts.FileToSplicedPosition(30000), 30000);
    EXPECT_EQ(cuts.FileToSplicedPosition(70000), 59600);
}

// A new cut keeps clear of the ends of the data, with a cross-fade of the chosen period that fits in
// the room left; a block with nothing left to cut is refused with a message.
TEST_F(CutListTest, CutRangeAndCrossFade) {
    struct Case {
        int period;
        int64_t blockStart, blockEnd;
        bool ok;
        int64_t start, end;
        int splice;
    };
    const Case cases[] = {
        {0, 30000, 40000, true, 30000, 40000, 880},
        {1, 30000, 40000, true, 30000, 40000, 4408},
        {2, 30000, 40000, true, 30000, 40000, 17640},
        {7, 30000, 40000, true, 30000, 40000, 17640},
        {2, 0, kDataEnd, true, kDataStart + 100, kDataEnd - 100, 92},
        {0, 100, 140, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " " << c.blockStart);
        cuts.SetCrossFadePeriod(c.period);
        int64_t start = 0, end = 0;
        int splice = 0;
        const size_t messages = prompter.texts.size();
        ASSERT_EQ(cuts.GetCutRange(c.blockStart, c.blockEnd, start, end, splice), c.ok);
        EXPECT_EQ(prompter.texts.size(), messages + (c.ok ? 0 : 1));
        if (!c.ok)
            continue;
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(splice, c.splice);
    }
    EXPECT_EQ(cuts.GetCrossFadePeriod(), 0);
}

// A new cut that reaches another (with either splice) takes it in.
TEST_F(CutListTest, NewCutTakesInTheCutsItTouches) {
    struct Case {
        int64_t start, end;
        int64_t mergedStart, mergedEnd;
        int first, last;
    };
    for (const Case c : {Case{15000, 25000, 10000, 25000, 0, 0}, Case{25000, 45000, 25000, 45000, -1, -1},
                         Case{15000, 55000, 10000, 60000, 0, 1}, Case{45000, 49300, 45000, 60000, 1, 1}}) {
        SCOPED_TRACE(c.start);
        int64_t start = c.start, end = c.end;
        cuts.MergeOverlappingCuts(start, end, 400);
        EXPECT_EQ(start, c.mergedStart);
        EXPECT_EQ(end, c.mergedEnd);
        EXPECT_EQ(cuts.GetFirstTouchedCut(), c.first);
        EXPECT_EQ(cuts.GetLastTouchedCut(), c.last);
    }
}

} // namespace
