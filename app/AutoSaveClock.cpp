/*
 * Keeps one time stamp that IsDue both tests and moves on, so a true answer starts a new interval.
 */
#include "app/AutoSaveClock.h"

AutoSaveClock &AutoSaveClock::Get() {
    static AutoSaveClock clock;
    return clock;
}

bool AutoSaveClock::IsDue(bool autoSaveOn, bool modified, int64_t now) {
    // With last_ at 1000, a call at 1300 is still too early and one at 1301 is due.
    if (!autoSaveOn || !modified || last_ + kIntervalSeconds >= now)
        return false;
    last_ = now;
    return true;
}
