/*
 * Exercises a list of cuts that maps positions on the spliced timeline back to the file. Each
 * cut's total is a running sum filled in by RecomputeTotals, which therefore has to run after cuts
 * are added or removed and before a position is looked up. The archive test stores two cuts and
 * reads them back.
 */
#include "records/ExcludeBlockArray.h"
#include "foundation/Exceptions.h"
#include "records/SessionFlags.h"
#include "tests/support/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

namespace {

ExcludeBlockArray TwoCuts() {
    ExcludeBlockArray blocks;
    blocks.emplace_back(100000, 150000, 880);
    blocks.emplace_back(300000, 300400, 4408);
    blocks.RecomputeTotals();
    return blocks;
}

} // namespace

TEST(ExcludeBlockArray, TotalsAndSplicedToFile) {
    ExcludeBlockArray blocks = TwoCuts();
    // A cut takes out end - start + splice: 50000 + 880 here, then 400 + 4408 on top.
    EXPECT_EQ(blocks[0].total, 50880);
    EXPECT_EQ(blocks[1].total, 50880 + 4808);
    struct Case {
        int64_t spliced, file;
    };
    // The second cut takes effect at 300000 - 50880 = 249120 spliced, where the shift grows from
    // 50880 to 55688.
    const Case cases[] = {
        {0, 0},
        // The join of the first cut lies before its start on both timelines.
        {100000 - 880, 100000 - 880},
        {99999, 99999},
        // Straight audio resumes after the cut.
        {100000, 100000 + 50880},
        {300000 - 4408 - 50880, 300000 - 4408},
        {300000 - 50880, 300000 + 4808},
        {1000000, 1000000 + 50880 + 4808},
    };
    for (const Case &c : cases)
        EXPECT_EQ(blocks.SplicedToFilePosition(c.spliced), c.file) << c.spliced;
    blocks.RemoveWithSamples(0);
    blocks.RecomputeTotals();
    // The former second cut is now at index 0, and its total no longer includes the first.
    EXPECT_EQ(blocks[0].total, 4808);
    EXPECT_THROW(blocks.RemoveWithSamples(1), InvalidArgException);
    blocks.FreeAll();
    EXPECT_EQ(blocks.SplicedToFilePosition(5), 5);
}

TEST(ExcludeBlockArray, ArchiveFormRoundTripsWithoutSamples) {
    ExcludeBlockArray blocks = TwoCuts();
    std::vector<uint8_t> bytes = test_support::StoreAfterHeader(blocks, SessionFlagsCurrent);
    ExcludeBlockArray read;
    EXPECT_EQ(test_support::LoadAfterHeader(read, bytes), 0u);
    ASSERT_EQ(read.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].start, blocks[i].start);
        EXPECT_EQ(read[i].end, blocks[i].end);
        EXPECT_EQ(read[i].splice, blocks[i].splice);
        EXPECT_EQ(read[i].total, blocks[i].total);
        EXPECT_EQ(read[i].GetSamples(), nullptr);
    }
    // A count larger than the data left is refused and the array stays as it was.
    bytes.resize(bytes.size() - 10);
    // Starting with two cuts makes it noticeable if the failed load empties the array.
    ExcludeBlockArray damaged = TwoCuts();
    EXPECT_THROW(test_support::LoadAfterHeader(damaged, bytes), ArchiveException);
    EXPECT_EQ(damaged.size(), 2u);
}
