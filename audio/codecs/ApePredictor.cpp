#include "audio/codecs/ApePredictor.h"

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

int32_t ApePredictor::Step(Channel &c, int32_t value, int32_t other, bool stereo) {
    // Inputs of A: the last smoothed-out value and its last three differences.
    c.inA[3] = c.inA[2];
    c.inA[2] = c.inA[1];
    c.inA[1] = static_cast<int32_t>(uint32_t(c.last) - uint32_t(c.inA[0]));
    c.inA[0] = c.last;
    uint32_t predictionA = 0;
    for (int k = 0; k < 4; ++k)
        predictionA += uint32_t(c.inA[k]) * c.weightsA[k];

    uint32_t predictionB = 0;
    if (stereo) {
        const int32_t b = static_cast<int32_t>(uint32_t(other) - uint32_t(Leak(c.cross)));
        c.inB[4] = c.inB[3];
        c.inB[3] = c.inB[2];
        c.inB[2] = c.inB[1];
        c.inB[1] = static_cast<int32_t>(uint32_t(b) - uint32_t(c.inB[0]));
        c.inB[0] = b;
        c.cross = other;
        for (int k = 0; k < 5; ++k)
            predictionB += uint32_t(c.inB[k]) * c.weightsB[k];
    }

    const int32_t prediction =
        static_cast<int32_t>(predictionA + uint32_t(static_cast<int32_t>(predictionB) >> 1)) >> 10;
    const int32_t last = static_cast<int32_t>(uint32_t(value) - uint32_t(Leak(c.smoothed)));
    const int32_t residual = static_cast<int32_t>(uint32_t(last) - uint32_t(prediction));

    const int sign = StepSign(residual);
    if (sign) {
        for (int k = 0; k < 4; ++k)
            c.weightsA[k] += uint32_t(StepSign(c.inA[k]) * sign);
        if (stereo)
            for (int k = 0; k < 5; ++k)
                c.weightsB[k] += uint32_t(StepSign(c.inB[k]) * sign);
    }
    c.last = last;
    c.smoothed = value;
    return residual;
}
