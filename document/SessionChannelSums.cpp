#include "document/SessionChannelSums.h"

#include <cmath>

namespace session_channel_sums {

bool IsLayoutMark(const Quick &entry) {
    return entry.leftMin == LayoutMark.leftMin && entry.leftMax == LayoutMark.leftMax &&
           entry.rightMin == LayoutMark.rightMin && entry.rightMax == LayoutMark.rightMax;
}

Sums FromUnmarked(double first, double second, const std::vector<Quick> &overview) {
    const Sums asWritten{first, second};
    const Sums fromChannels{first + second, second - first};
    // Channel sums are never negative, and a sum is never below the difference.
    if (second < 0.0)
        return asWritten;
    if (first < second)
        return fromChannels;
    if (first == 0.0)
        return asWritten;
    // Both fit: read as channel sums, the left channel has at least half of the level; as sum and
    // difference, at most half. The reading nearer to the left channel's share of the overview's
    // swings wins; a side too quiet for the overview counts as even.
    double left = 0, right = 0;
    for (const Quick &q : overview) {
        left += q.leftMax - q.leftMin;
        right += q.rightMax - q.rightMin;
    }
    const double shown = (left + 1.0) / (left + right + 2.0);
    const double channels = std::abs(first / (first + second) - shown);
    const double sumAndDifference = std::abs((first - second) / (2.0 * first) - shown);
    return channels < sumAndDifference ? fromChannels : asWritten;
}

} // namespace session_channel_sums
