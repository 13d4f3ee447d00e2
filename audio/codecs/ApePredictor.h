#pragma once
// The first prediction stage of APE file version 3.99, per channel: a first-order smoothing of the
// signal, then a fourth-order adaptive prediction from its own past ("A") and, for the two channels
// of a stereo pair, a fifth-order one from the other channel ("B"), with sign-sign weight updates.
// Arithmetic wraps at 32 bits, as the decoder's does.
#include <cstdint>
#include <vector>

class ApePredictor {
public:
    // Back to the state every frame starts from.
    void Reset();

    // In place, values in, residuals out: a mono stream.
    void CompressMono(int32_t *values, int64_t count);
    // In place: a stereo pair, block by block in the decoder's order: the difference channel y
    // (predicted also from the other channel's previous value), then the mid channel x (also from
    // this block's difference).
    void CompressStereo(int32_t *y, int32_t *x, int64_t count);

private:
    struct Channel {
        // The smoothed-out value of the previous step and the value itself ("last" and "filter").
        int32_t last = 0;
        int32_t smoothed = 0;
        // The other channel's previous value.
        int32_t cross = 0;
        // The inputs of the two predictions, newest first, and their step signs.
        int32_t inA[4] = {};
        int32_t inB[5] = {};
        int32_t signA[4] = {};
        int32_t signB[5] = {};
        uint32_t weightsA[4] = {};
        uint32_t weightsB[5] = {};
    };

    template <bool Stereo> static int32_t Step(Channel &c, int32_t value, int32_t other);

    Channel first_;
    Channel second_;
    // The mid channel's input while the stereo pass overwrites it.
    std::vector<int32_t> x_;
};
