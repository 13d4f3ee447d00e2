#pragma once
// When the idle loop saves the session: every 300 seconds while AutoSave is on and the document is
// modified. An unmodified document leaves the clock alone, so the first change after the interval
// is saved at the next idle pass.
#include <cstdint>

class AutoSaveClock {
public:
    static constexpr int64_t kIntervalSeconds = 300;

    // The application's clock.
    static AutoSaveClock &Get();

    // The last save counts as made at this time (seconds).
    void SetLast(int64_t seconds) { last_ = seconds; }
    // Switching AutoSave on lets the first save follow about 3 seconds later.
    void SwitchedOn(int64_t now) { last_ = now - kIntervalSeconds + 2; }
    // True when a save is due now; the clock then counts from now.
    bool IsDue(bool autoSaveOn, bool modified, int64_t now);

private:
    int64_t last_ = 0;
};
