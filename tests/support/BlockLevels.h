#pragma once
// Block levels as the scan keeps them (one sum of |left| + |right| per 4096 positions, stored times
// 1024) of a side laid out as (mean level, seconds) stretches from the data start 44, recorded over
// surface noise of the given mean level that runs under the whole side, music included. A stretch's
// level is that of its own sound (0: only the noise); the two add as independent signals do, so no
// stretch ever lies below the noise, but for digital zero (a transfer's silence, a gap muted in an
// editor), where nothing is recorded at all.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace test_support {

// The level of a stretch of digital zero.
constexpr int DigitalZero = -1;

inline std::vector<int> BlockLevels(const std::vector<std::pair<int, double>> &stretches, int noise,
                                    int64_t bytesPerSecond, int64_t &end) {
    int64_t at = 44;
    std::vector<std::pair<int64_t, int>> marks;
    for (const auto &[level, seconds] : stretches) {
        marks.push_back(
            {at, level == DigitalZero ? 0 : int(std::lround(std::hypot(double(level), double(noise))))});
        at += static_cast<int64_t>(seconds * double(bytesPerSecond)) / 4 * 4;
    }
    end = at;
    std::vector<int> levels(size_t(end / 4096 + 1), 0);
    size_t m = 0;
    for (size_t k = 0; k < levels.size(); ++k) {
        while (m + 1 < marks.size() && int64_t(k) * 4096 >= marks[m + 1].first)
            ++m;
        levels[k] = marks[m].second * 1024;
    }
    return levels;
}

} // namespace test_support
