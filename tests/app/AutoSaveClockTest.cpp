// When the idle loop auto-saves.
#include "app/AutoSaveClock.h"

#include <gtest/gtest.h>

namespace {

TEST(AutoSaveClockTest, SavesEveryIntervalWhileOnAndModified) {
    AutoSaveClock clock;
    clock.SetLast(1000);
    const struct {
        bool on, modified;
        int64_t now;
        bool due;
    } steps[] = {
        {true, true, 1300, false},  // the interval must be passed, not just reached
        {true, false, 1350, false}, // nothing to save leaves the clock as it was
        {false, true, 1350, false}, {true, true, 1351, true},
        {true, true, 1651, false},  {true, true, 1652, true},
    };
    for (const auto &s : steps)
        EXPECT_EQ(clock.IsDue(s.on, s.modified, s.now), s.due) << s.now;
    // Switched on: the first save follows three seconds later.
    clock.SwitchedOn(5000);
    EXPECT_FALSE(clock.IsDue(true, true, 5002));
    EXPECT_TRUE(clock.IsDue(true, true, 5003));
}

} // namespace
