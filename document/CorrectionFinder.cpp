/*
 * Steps through the click records one index at a time and works out where a timed jump lands. Both
 * functions keep no state and only return a result.
 */
#include "document/CorrectionFinder.h"

#include "records/ClickArray.h"

#include <algorithm>
#include <cmath>

namespace CorrectionFinder {

int Find(const ClickArray &clicks, int currentIndex, int64_t cursorPosition, int findClass, bool forward) {
    // The first and last records are never returned, so 0 is free to mean nothing found; fewer
    // than three records give 0 at once.
    const int last = clicks.GetCount() - 2;
    if (last < 1)
        return 0;
    int i = 0;
    if (currentIndex == -1) {
        i = clicks.FindPosition(cursorPosition);
        if (!forward)
            --i;
    } else {
        i = currentIndex + (forward ? 1 : -1);
    }
    const auto matches = [findClass](const Click &click) {
        return findClass < 0 ? click.type == findClass : click.type >= findClass && click.width >= 0;
    };
    for (; i >= 1 && i <= last; i += forward ? 1 : -1)
        if (matches(clicks[i]))
            return i;
    return 0;
}

int64_t TimedJump(int64_t from, double seconds, int rate, bool forward, int64_t dataStart, int64_t dataEnd) {
    // 1000 / 250 gives the 4 positions per frame: 0.5 s at 44100 is 88200.
    const int64_t step = static_cast<int64_t>(std::llround(seconds * 1000.0 * rate / 250.0));
    int64_t to = std::clamp(forward ? from + step : from - step, dataStart, std::max(dataStart, dataEnd));
    const int64_t phase = dataStart % 4;
    to = ((to - phase) / 4) * 4 + phase;
    return std::max(to, dataStart);
}

} // namespace CorrectionFinder
