/*
 * Keeps filled ranges as a map from begin to end in which no two overlap or touch. Add upholds
 * that by folding neighbours together, and the queries rely on it: Covers, for one, needs to look
 * at just the last range starting at or before begin.
 */
#include "audio/FilledRanges.h"

#include <algorithm>

void FilledRanges::Add(int64_t begin, int64_t end) {
    if (begin >= end)
        return;
    // The first range that could touch [begin, end): the last one starting at or before begin.
    auto it = ranges_.upper_bound(begin);
    if (it != ranges_.begin() && std::prev(it)->second >= begin)
        --it;
    // Adding [10, 20) to 0-10 and 20-30 absorbs both and leaves 0-30. The old entries go first
    // because emplace would not replace an equal key.
    while (it != ranges_.end() && it->first <= end) {
        begin = std::min(begin, it->first);
        end = std::max(end, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(begin, end);
}

bool FilledRanges::Covers(int64_t begin, int64_t end) const {
    if (begin >= end)
        return true;
    auto it = ranges_.upper_bound(begin);
    if (it == ranges_.begin())
        return false;
    --it;
    return it->first <= begin && it->second >= end;
}

std::vector<std::pair<int64_t, int64_t>> FilledRanges::Gaps(int64_t begin, int64_t end) const {
    std::vector<std::pair<int64_t, int64_t>> gaps;
    if (begin >= end)
        return gaps;
    auto it = ranges_.upper_bound(begin);
    // A range that ends exactly at begin fills nothing here, hence the strict test.
    if (it != ranges_.begin() && std::prev(it)->second > begin)
        --it;
    int64_t at = begin;
    for (; it != ranges_.end() && it->first < end; ++it) {
        if (it->first > at)
            gaps.emplace_back(at, it->first);
        // With 0-10 and 20-30 filled, asking for [5, 40) moves at from 5 to 10 to 30 and gives
        // [10, 20) and [30, 40).
        at = std::max(at, it->second);
        if (at >= end)
            break;
    }
    if (at < end)
        gaps.emplace_back(at, end);
    return gaps;
}

int64_t FilledRanges::FilledUpTo(int64_t origin) const {
    auto it = ranges_.upper_bound(origin);
    if (it == ranges_.begin())
        return origin;
    --it;
    return it->second >= origin ? std::max(origin, it->second) : origin;
}
