/*
 * Checks how a set of half-open ranges merges what is added, reports the unfilled parts of a
 * query, and tells how far the fill runs unbroken from an origin. Each test starts from its own
 * empty set.
 */
#include "audio/FilledRanges.h"

#include <gtest/gtest.h>

namespace {

using Gaps = std::vector<std::pair<int64_t, int64_t>>;

TEST(FilledRangesTest, AddMergesTouchingAndOverlappingRanges) {
    FilledRanges ranges;
    ranges.Add(100, 200);
    ranges.Add(300, 400);
    ranges.Add(500, 600);
    ranges.Add(50, 50); // empty: nothing
    EXPECT_EQ(ranges.GetRangeCount(), 3u);
    // Bridges 100..200 and 300..400 into 100..400, which leaves 500..600 as the second range.
    ranges.Add(200, 300); // touches both neighbours
    EXPECT_EQ(ranges.GetRangeCount(), 2u);
    EXPECT_TRUE(ranges.Covers(100, 400));
    ranges.Add(150, 550); // swallows into the last one
    EXPECT_EQ(ranges.GetRangeCount(), 1u);
    EXPECT_TRUE(ranges.Covers(100, 600));
    EXPECT_FALSE(ranges.Covers(99, 600));
    EXPECT_FALSE(ranges.Covers(100, 601));
    // An empty query counts as covered even where nothing was filled.
    EXPECT_TRUE(ranges.Covers(700, 700));
}

TEST(FilledRangesTest, GapsAreTheUnfilledParts) {
    FilledRanges ranges;
    ranges.Add(100, 200);
    ranges.Add(300, 400);
    struct Case {
        int64_t begin, end;
        Gaps gaps;
    };
    const Case cases[] = {
        {0, 50, {{0, 50}}},
        {0, 500, {{0, 100}, {200, 300}, {400, 500}}},
        {150, 350, {{200, 300}}},
        {100, 200, {}},
        {120, 180, {}},
        {200, 300, {{200, 300}}},
        {199, 301, {{200, 300}}},
        {350, 450, {{400, 450}}},
        {10, 10, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ranges.Gaps(c.begin, c.end), c.gaps) << c.begin << ".." << c.end;
}

TEST(FilledRangesTest, FilledUpToFollowsTheRangeFromTheOrigin) {
    FilledRanges ranges;
    EXPECT_EQ(ranges.FilledUpTo(44), 44);
    ranges.Add(1000, 2000);
    // A range that starts past the origin does not count, so the origin itself comes back.
    EXPECT_EQ(ranges.FilledUpTo(44), 44);
    ranges.Add(44, 500);
    EXPECT_EQ(ranges.FilledUpTo(44), 500);
    // Closes the hole between 44..500 and 1000..2000, so the answer jumps to 2000.
    ranges.Add(500, 1000);
    EXPECT_EQ(ranges.FilledUpTo(44), 2000);
    ranges.Clear();
    EXPECT_TRUE(ranges.IsEmpty());
}

} // namespace
