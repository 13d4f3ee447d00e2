#include "dsp/FirState.h"

#include "dsp/FirFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

FirState::FirState(const FirFilter &filter) : filter_(filter) {
    Reset();
}

void FirState::Reset() {
    count_ = filter_.GetTapCount();
    history_.assign(2 * static_cast<size_t>(count_), 0.0);
    write_ = 0;
}

int32_t FirState::Process(int32_t sample) {
    if (filter_.GetTapCount() != count_)
        Reset(); // the filter was redesigned under us: start over rather than read past its taps
    if (count_ == 0)
        return 0;
    history_[static_cast<size_t>(write_)] = sample;
    history_[static_cast<size_t>(write_ + count_)] = sample;
    if (++write_ == count_)
        write_ = 0;
    // history_[write_ .. write_ + N - 1]: oldest to newest
    const double *h = history_.data() + write_;
    const double *taps = filter_.GetTaps();
    double sum = 0;
    for (int k = 0; k < count_; ++k)
        sum += taps[k] * h[k];
    const double v = filter_.GetGain() * sum;
    // A treble lift on 32-bit or float material can exceed the int32 range: limit it here, where the
    // conversion would otherwise be undefined.
    if (std::isnan(v))
        return 0;
    const double limited = std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                      static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(limited);
}
