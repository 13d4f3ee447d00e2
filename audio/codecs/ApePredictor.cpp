#include "audio/codecs/ApePredictor.h"

#include <cstddef>
#include <initializer_list>

namespace {

constexpr uint32_t InitialWeightsA[4] = {360, 317, uint32_t(-109), 98};

inline int32_t StepSign(int32_t x) {
    return (x < 0) - (x > 0);
}

// (v * 31) >> 5: the leak of the first-order stages.
inline int32_t Leak(int32_t v) {
    return static_cast<int32_t>((int64_t(v) * 31) >> 5);
}

} // namespace

void ApePredictor::Reset() {
    for (Channel *c : {&first_, &second_}) {
        *c = Channel();
        for (int k = 0; k < 4; ++k)
            c->weightsA[k] = InitialWeightsA[k];
    }
}

// Written out element by element: this runs for every value of every channel.
template <bool Stereo>
[[gnu::always_inline]] inline int32_t ApePredictor::Step(Channel &c, int32_t value, int32_t other) {
    // Inputs of A: the last smoothed-out value and its last three differences.
    const int32_t a0 = c.last;
    const int32_t a1 = static_cast<int32_t>(uint32_t(a0) - uint32_t(c.inA[0]));
    c.inA[3] = c.inA[2];
    c.inA[2] = c.inA[1];
    c.inA[1] = a1;
    c.inA[0] = a0;
    c.signA[3] = c.signA[2];
    c.signA[2] = c.signA[1];
    c.signA[1] = StepSign(a1);
    c.signA[0] = StepSign(a0);
    uint32_t *wA = c.weightsA;
    const uint32_t predictionA =
        uint32_t(a0) * wA[0] + uint32_t(a1) * wA[1] + uint32_t(c.inA[2]) * wA[2] + uint32_t(c.inA[3]) * wA[3];

    // Inputs of B: the other channel, less a leak of its previous value, and its last four differences.
    uint32_t predictionB = 0;
    if constexpr (Stereo) {
        const int32_t b0 = static_cast<int32_t>(uint32_t(other) - uint32_t(Leak(c.cross)));
        const int32_t b1 = static_cast<int32_t>(uint32_t(b0) - uint32_t(c.inB[0]));
        c.cross = other;
        c.inB[4] = c.inB[3];
        c.inB[3] = c.inB[2];
        c.inB[2] = c.inB[1];
        c.inB[1] = b1;
        c.inB[0] = b0;
        c.signB[4] = c.signB[3];
        c.signB[3] = c.signB[2];
        c.signB[2] = c.signB[1];
        c.signB[1] = StepSign(b1);
        c.signB[0] = StepSign(b0);
        uint32_t *wB = c.weightsB;
        predictionB = uint32_t(b0) * wB[0] + uint32_t(b1) * wB[1] + uint32_t(c.inB[2]) * wB[2] +
                      uint32_t(c.inB[3]) * wB[3] + uint32_t(c.inB[4]) * wB[4];
    }

    const int32_t prediction =
        static_cast<int32_t>(predictionA + uint32_t(static_cast<int32_t>(predictionB) >> 1)) >> 10;
    const int32_t last = static_cast<int32_t>(uint32_t(value) - uint32_t(Leak(c.smoothed)));
    const int32_t residual = static_cast<int32_t>(uint32_t(last) - uint32_t(prediction));

    const int32_t sign = StepSign(residual);
    wA[0] += uint32_t(c.signA[0] * sign);
    wA[1] += uint32_t(c.signA[1] * sign);
    wA[2] += uint32_t(c.signA[2] * sign);
    wA[3] += uint32_t(c.signA[3] * sign);
    if constexpr (Stereo) {
        uint32_t *wB = c.weightsB;
        wB[0] += uint32_t(c.signB[0] * sign);
        wB[1] += uint32_t(c.signB[1] * sign);
        wB[2] += uint32_t(c.signB[2] * sign);
        wB[3] += uint32_t(c.signB[3] * sign);
        wB[4] += uint32_t(c.signB[4] * sign);
    }
    c.last = last;
    c.smoothed = value;
    return residual;
}

// The loops work on copies of the state, which the compiler can keep in registers: the values
// written could otherwise be the members.
void ApePredictor::CompressMono(int32_t *values, int64_t count) {
    Channel first = first_;
    for (int64_t i = 0; i < count; ++i)
        values[i] = Step<false>(first, values[i], 0);
    first_ = first;
}

void ApePredictor::CompressStereo(int32_t *y, int32_t *x, int64_t count) {
    if (count <= 0)
        return;
    // What each channel takes from the other is the other's input (its smoothed-out value), so the
    // channels can go one at a time, each with half the state: x with this block's y, then y with
    // the previous block's x (kept before x is overwritten).
    x_.assign(x, x + count);
    const int32_t previousX = second_.smoothed;
    Channel second = second_;
    for (int64_t i = 0; i < count; ++i)
        x[i] = Step<true>(second, x[i], y[i]);
    second_ = second;
    Channel first = first_;
    y[0] = Step<true>(first, y[0], previousX);
    for (int64_t i = 1; i < count; ++i)
        y[i] = Step<true>(first, y[i], x_[size_t(i - 1)]);
    first_ = first;
}
