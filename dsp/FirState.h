#pragma once
// The running state of one FIR filter over one channel's sample stream. The filter is not owned and
// must outlive the state; it is only read.
#include <cstdint>
#include <vector>

class FirFilter;

class FirState {
public:
    explicit FirState(const FirFilter &filter);

    // The filtered sample: gain * sum, limited to the int32 range and truncated toward zero. Taps meet
    // the last N samples in time order (tap 0 the oldest), so the output lags by (N - 1) / 2 frames.
    int32_t Process(int32_t sample);
    void Reset();

private:
    const FirFilter &filter_;
    int count_ = 0;
    // Every sample is stored twice, N apart, so the last N always lie side by side.
    std::vector<double> history_;
    int write_ = 0;
};
