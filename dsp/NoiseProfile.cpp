/*
 * Turns a stretch of interleaved samples into averaged FFT magnitudes for two channels. The bin
 * count is both the length of the level arrays and the transform size, so it has to be set before
 * Measure, and setting it again discards the levels. Measure adds up in double and fills the
 * arrays only once all blocks are summed.
 */
#include "dsp/NoiseProfile.h"

#include "dsp/Transform.h"

#include <algorithm>

NoiseProfile::NoiseProfile(int binCount) {
    NoiseProfile::SetBinCount(binCount);
}

void NoiseProfile::SetBinCount(int count) {
    // A negative count would turn into a huge size_t in the assigns below.
    count = std::max(count, 0);
    ProfileWindow::SetBinCount(count);
    left_.assign(static_cast<size_t>(count), 0.0f);
    right_.assign(static_cast<size_t>(count), 0.0f);
}

void NoiseProfile::Clear() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
}

int NoiseProfile::Measure(const int32_t *samples, int64_t frames, int channels) {
    Clear();
    const int n = binCount_;
    // Only powers of two pass: 4096 & 4095 is 0. With frames >= n there is at least one block, so
    // the averages never divide by zero.
    if (n < 2 || (n & (n - 1)) != 0 || channels < 1 || channels > 2 || frames < n)
        return 0;
    CTransform transform(n);
    std::vector<double> sums[2] = {std::vector<double>(static_cast<size_t>(n / 2)),
                                   std::vector<double>(static_cast<size_t>(n / 2))};
    // A partial last block is dropped: 10000 frames at n = 4096 give 2 blocks and leave 1808
    // frames unused.
    const int64_t blocks = frames / n;
    for (int64_t block = 0; block < blocks; ++block) {
        const int32_t *first = samples + block * n * channels;
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < n; ++i)
                transform.buffer[static_cast<size_t>(i)] = first[static_cast<int64_t>(i) * channels + c];
            transform.ApplyWindow();
            transform.Transform(1);
            for (int k = 0; k < n / 2; ++k)
                sums[c][static_cast<size_t>(k)] += transform.GetMagnitude(2 * k);
        }
    }
    for (int k = 0; k < n / 2; ++k) {
        left_[static_cast<size_t>(k)] = static_cast<float>(sums[0][static_cast<size_t>(k)] / blocks);
        right_[static_cast<size_t>(k)] =
            static_cast<float>(sums[channels == 2 ? 1 : 0][static_cast<size_t>(k)] / blocks);
    }
    return static_cast<int>(std::min<int64_t>(blocks, INT32_MAX));
}
