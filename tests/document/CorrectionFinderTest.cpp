// Find Next / Find Previous over a small fixture of records, and the timed jump's arithmetic.
#include "document/CorrectionFinder.h"

#include "records/ClickArray.h"

#include <gtest/gtest.h>

namespace {

// head, then: 1 click 12, 2 click 35, 3 cue, 4 user, 5 boundary, 6 cut marker, 7 click 16, 8 hidden
// click, tail.
ClickArray Fixture() {
    ClickArray clicks;
    clicks.Add(Click());
    clicks.Add(Click(1000, 20, 12));
    clicks.Add(Click(2000, 20, 35));
    clicks.Add(Click(3000, 0, ClickTypeCue));
    clicks.Add(Click(4000, 20, ClickTypeUser));
    clicks.Add(Click(5000, -3, 0));
    clicks.Add(Click(6000, 4, ClickTypeExcludeBlock));
    clicks.Add(Click(7000, 20, 16));
    clicks.Add(Click(8000, 20, 40 - Click::HiddenTypeOffset));
    clicks.Add(Click());
    return clicks;
}

TEST(CorrectionFinderTest, FindsByClassInEitherDirection) {
    const ClickArray clicks = Fixture();
    struct Row {
        int current;
        int64_t cursor;
        int findClass;
        bool forward;
        int expected;
    };
    const Row rows[] = {
        {1, 0, 30, true, 2},      {2, 0, 30, true, 0},     {8, 0, 15, false, 7},     {7, 0, 15, false, 2},
        {1, 0, -1, true, 3},      {1, 0, -2, true, 4},     {1, 0, -8, true, 6},      {6, 0, -8, true, 0},
        {7, 0, 0, false, 2},      {-1, 2000, 30, true, 2}, {-1, 2000, 30, false, 0}, {-1, 2500, 10, false, 2},
        {-1, 9000, 10, false, 7}, {-1, 0, -1, true, 3},
    };
    for (const Row &r : rows)
        EXPECT_EQ(CorrectionFinder::Find(clicks, r.current, r.cursor, r.findClass, r.forward), r.expected)
            << r.current << " " << r.cursor << " " << r.findClass << " " << r.forward;
    ClickArray empty;
    empty.Add(Click());
    EXPECT_EQ(CorrectionFinder::Find(empty, 0, 0, 30, true), 0);
}

TEST(CorrectionFinderTest, TimedJumpStaysOnFramesInsideTheData) {
    // One revolution at 45 rpm at 44100 Hz: 1.333 s = 235141.2 units, on a frame of the data's phase.
    EXPECT_EQ(CorrectionFinder::TimedJump(44 + 400000, 1.333, 44100, true, 44, 10000044), 635184);
    EXPECT_EQ(CorrectionFinder::TimedJump(44 + 400000, 1.333, 44100, false, 44, 10000044), 164900);
    EXPECT_EQ(CorrectionFinder::TimedJump(1000, 10, 44100, false, 46, 2000000), 46);
    EXPECT_EQ(CorrectionFinder::TimedJump(1999000, 10, 44100, true, 46, 2000000), 1999998);
}

} // namespace
