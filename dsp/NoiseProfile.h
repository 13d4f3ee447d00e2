#pragma once
// The average spectrum of a stretch of record that holds only surface noise: one level per frequency
// bin and channel, the average magnitude of that bin of a windowed, unscaled real FFT of bin-count
// frames over the blocks of the source. Bin k of the transform is entry k, for k below half the bin
// count; the entries above stay 0.
//
// Levels are floats: magnitudes of 24-bit, 32-bit and float material (handled as value x 2^31) do not
// fit a 32-bit integer.
#include "dsp/ProfileWindow.h"

#include <cstdint>
#include <vector>

class NoiseProfile : public ProfileWindow {
public:
    // The measurer's verdict on the source block.
    // The measurer's verdict on the source block; not checked yet after a session restore.
    enum Verdict : int { NotChecked = 0, OnlyNoise = 1, MayHoldMusic = 2 };

    NoiseProfile() = default;
    explicit NoiseProfile(int binCount);

    // Stores the count and replaces both level arrays by zeros.
    void SetBinCount(int count) override;
    // Both level arrays to 0.
    virtual void Clear();

    // Measures the levels from interleaved samples (1 or 2 channels; a mono source gives both channels
    // the same levels) over the whole blocks of bin-count frames they hold. Returns the number of
    // blocks measured; with none the levels are left at 0.
    int Measure(const int32_t *samples, int64_t frames, int channels);

    float *GetLevels(int channel) { return channel == 0 ? left_.data() : right_.data(); }
    const float *GetLevels(int channel) const { return channel == 0 ? left_.data() : right_.data(); }

    int verdict = OnlyNoise;
    // Document positions of the block the levels were measured from; 0 = none.
    int64_t sourceStart = 0;
    int64_t sourceEnd = 0;

protected:
    std::vector<float> left_;
    std::vector<float> right_;
};
