/*
 * Buffers two channels in vectors that only grow; count_ tells how many frames at the front are
 * valid. SetSkips belongs before the first Add, which uses up the start skip. Take ignores the end
 * skip, so its n should be what Add returned.
 */
#include "audio/codecs/DecodedSampleQueue.h"

#include <algorithm>
#include <cstring>

void DecodedSampleQueue::SetSkips(int64_t skipStart, int64_t skipEnd) {
    skipStart_ = std::max<int64_t>(skipStart, 0);
    skipEnd_ = std::max<int64_t>(skipEnd, 0);
}

int64_t DecodedSampleQueue::Add(const int32_t *left, const int32_t *right, int64_t n) {
    if (n < 0)
        return count_ - skipEnd_;
    // With a skip of 1681, a block of 1152 is dropped whole, leaving 529; the next 1152 then add
    // 623.
    if (skipStart_ >= n) {
        skipStart_ -= n;
        return count_ - skipEnd_;
    }
    const int64_t m = n - skipStart_;
    if (static_cast<int64_t>(left_.size()) < count_ + m) {
        left_.resize(static_cast<size_t>(count_ + m));
        right_.resize(static_cast<size_t>(count_ + m));
    }
    std::copy(left + skipStart_, left + n, left_.begin() + count_);
    std::copy(right + skipStart_, right + n, right_.begin() + count_);
    count_ += m;
    skipStart_ = 0;
    return count_ - skipEnd_;
}

int64_t DecodedSampleQueue::Take(int32_t *left, int32_t *right, int64_t n) {
    n = std::min<int64_t>({n, MaxTake, count_});
    if (n > 0) {
        std::copy(left_.begin(), left_.begin() + n, left);
        std::copy(right_.begin(), right_.begin() + n, right);
        std::copy(left_.begin() + n, left_.begin() + count_, left_.begin());
        std::copy(right_.begin() + n, right_.begin() + count_, right_.begin());
        count_ -= n;
    }
    return n;
}
