#pragma once
// The first prediction stage of APE file version 3.99, per channel: a first-order smoothing of the
// signal, then a fourth-order adaptive prediction from its own past ("A") and, for the two channels
// of a stereo pair, a fifth-order one from the other channel ("B"), with sign-sign weight updates.
// Arithmetic wraps at 32 bits, as the decoder's does.
#include <cstdint>

class ApePredictor {
public:
    // Back to the state every frame starts from.
    void Reset();

    // The residual of one value of a mono stream.
    int32_t CompressMono(int32_t value) { return Step(first_, value, 0, false); }
    // The residuals of one block of a stereo pair, in the decoder's order: the difference channel
    // (predicted from the other channel's previous value), then the mid channel (from this block's
    // difference).
    int32_t CompressY(int32_t y) { return Step(first_, y, second_.smoothed, true); }
    int32_t CompressX(int32_t x) { return Step(second_, x, first_.smoothed, true); }

private:
    struct Channel {
        // The smoothed-out value of the previous step and the value itself ("last" and "filter").
        int32_t last = 0;
        int32_t smoothed = 0;
        // The other channel's previous value.
        int32_t cross = 0;
        int32_t inA[4] = {};
        int32_t inB[5] = {};
        uint32_t weightsA[4] = {};
        uint32_t weightsB[5] = {};
    };

    static int32_t Step(Channel &c, int32_t value, int32_t other, bool stereo);

    Channel first_;
    Channel second_;
};
