#pragma once
// The parts of the working copy that hold audio (copied from the originals or written since), as
// disjoint half-open ranges of file offsets. Lets the reader fill exactly what is missing, so that
// audio once copied or corrected is never replaced by a second copy from the originals.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class FilledRanges {
public:
    void Clear() { ranges_.clear(); }
    // Marks [begin, end) as filled, merging with touching ranges.
    void Add(int64_t begin, int64_t end);
    // True when every offset of [begin, end) is filled.
    bool Covers(int64_t begin, int64_t end) const;
    // The unfilled parts of [begin, end), in order.
    std::vector<std::pair<int64_t, int64_t>> Gaps(int64_t begin, int64_t end) const;
    // The end of the filled range that starts at or before origin and reaches it; origin itself when
    // origin is not filled.
    int64_t FilledUpTo(int64_t origin) const;
    bool IsEmpty() const { return ranges_.empty(); }
    std::size_t GetRangeCount() const { return ranges_.size(); }

private:
    // begin -> end
    std::map<int64_t, int64_t> ranges_;
};
