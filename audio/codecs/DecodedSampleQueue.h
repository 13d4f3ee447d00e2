#pragma once
// The decoded samples of an MPEG audio stream on their way out: the decoder's delay at the start is
// dropped as it arrives, and the padding at the end is held back and never handed out.
#include <cstdint>
#include <vector>

class DecodedSampleQueue {
public:
    static constexpr int MaxTake = 1152;

    // Negative values count as 0.
    void SetSkips(int64_t skipStart, int64_t skipEnd);
    int64_t GetSkipStart() const { return skipStart_; }
    int64_t GetSkipEnd() const { return skipEnd_; }
    int64_t GetCount() const { return count_; }

    // Appends n frames (n below 0: nothing), first dropping what remains of the start skip; returns the
    // frames that may be taken (the count less the end skip, possibly negative).
    int64_t Add(const int32_t *left, const int32_t *right, int64_t n);
    // Moves min(n, 1152) frames from the front into the arrays; returns that number (n itself when it
    // is 0 or less).
    int64_t Take(int32_t *left, int32_t *right, int64_t n);

private:
    std::vector<int32_t> left_;
    std::vector<int32_t> right_;
    int64_t count_ = 0;
    int64_t skipStart_ = 0;
    int64_t skipEnd_ = 0;
};
