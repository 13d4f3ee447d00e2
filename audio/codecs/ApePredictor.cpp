#include "audio/codecs/ApePredictor.h"

#include <cstddef>
#include <initializer_list>

namespace {

// -1 for a positive value, 1 for a negative one, 0 for zero: the sign the weights step by.
inline int32_t StepSign(int32_t x) {
    return (x < 0) - (x > 0);
}

// (v * 31) >> 5: the leak of the first-order stages.
inline int32_t Leak(int32_t v) {
    return static_cast<int32_t>((int64_t(v) * 31) >> 5);
}

inline int32_t Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(uint32_t(a) - uint32_t(b));
}

// The predictions of one channel over a frame, the weights (the only state) in locals. At block t,
// A takes the channel's own smoothed value of block t - 1 and its differences at t - 1, t - 2 and
// t - 3; B (stereo) takes other[t] and the other channel's differences otherDifference[t .. t - 3],
// the caller having lined those up.
template <bool Stereo>
void Predict(const int32_t *smoothed, const int32_t *difference, const int32_t *smoothedSign,
             const int32_t *differenceSign, const int32_t *other, const int32_t *otherDifference,
             const int32_t *otherSign, const int32_t *otherDifferenceSign, int32_t *out, int64_t count) {
    uint32_t a0 = 360, a1 = 317, a2 = uint32_t(-109), a3 = 98;
    uint32_t b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    for (int64_t t = 0; t < count; ++t) {
        const uint32_t predictionA = uint32_t(smoothed[t - 1]) * a0 + uint32_t(difference[t - 1]) * a1 +
                                     uint32_t(difference[t - 2]) * a2 + uint32_t(difference[t - 3]) * a3;
        uint32_t predictionB = 0;
        if constexpr (Stereo)
            predictionB = uint32_t(other[t]) * b0 + uint32_t(otherDifference[t]) * b1 +
                          uint32_t(otherDifference[t - 1]) * b2 + uint32_t(otherDifference[t - 2]) * b3 +
                          uint32_t(otherDifference[t - 3]) * b4;
        const int32_t prediction =
            static_cast<int32_t>(predictionA + uint32_t(static_cast<int32_t>(predictionB) >> 1)) >> 10;
        const int32_t residual = Sub(smoothed[t], prediction);
        out[t] = residual;

        const int32_t sign = StepSign(residual);
        a0 += uint32_t(smoothedSign[t - 1] * sign);
        a1 += uint32_t(differenceSign[t - 1] * sign);
        a2 += uint32_t(differenceSign[t - 2] * sign);
        a3 += uint32_t(differenceSign[t - 3] * sign);
        if constexpr (Stereo) {
            b0 += uint32_t(otherSign[t] * sign);
            b1 += uint32_t(otherDifferenceSign[t] * sign);
            b2 += uint32_t(otherDifferenceSign[t - 1] * sign);
            b3 += uint32_t(otherDifferenceSign[t - 2] * sign);
            b4 += uint32_t(otherDifferenceSign[t - 3] * sign);
        }
    }
}

} // namespace

void ApePredictor::Inputs::Fill(const int32_t *values, int64_t count) {
    const size_t size = size_t(count + Lead);
    for (auto *v : {&smoothed, &difference, &smoothedSign, &differenceSign})
        v->assign(size, 0);
    int32_t *s = smoothed.data() + Lead;
    int32_t *d = difference.data() + Lead;
    int32_t *ss = smoothedSign.data() + Lead;
    int32_t *ds = differenceSign.data() + Lead;
    int32_t previousValue = 0;
    int32_t previousSmoothed = 0;
    for (int64_t t = 0; t < count; ++t) {
        s[t] = Sub(values[t], Leak(previousValue));
        d[t] = Sub(s[t], previousSmoothed);
        ss[t] = StepSign(s[t]);
        ds[t] = StepSign(d[t]);
        previousValue = values[t];
        previousSmoothed = s[t];
    }
}

void ApePredictor::CompressMono(int32_t *values, int64_t count) {
    first_.Fill(values, count);
    Predict<false>(first_.Smoothed(), first_.Difference(), first_.SmoothedSign(), first_.DifferenceSign(),
                   nullptr, nullptr, nullptr, nullptr, values, count);
}

void ApePredictor::CompressStereo(int32_t *y, int32_t *x, int64_t count) {
    first_.Fill(y, count);
    second_.Fill(x, count);
    // y's B looks at x one block back; x's B at y in the same block.
    Predict<true>(first_.Smoothed(), first_.Difference(), first_.SmoothedSign(), first_.DifferenceSign(),
                  second_.Smoothed() - 1, second_.Difference() - 1, second_.SmoothedSign() - 1,
                  second_.DifferenceSign() - 1, y, count);
    Predict<true>(second_.Smoothed(), second_.Difference(), second_.SmoothedSign(), second_.DifferenceSign(),
                  first_.Smoothed(), first_.Difference(), first_.SmoothedSign(), first_.DifferenceSign(), x,
                  count);
}
