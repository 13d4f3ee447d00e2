#pragma once
// The first prediction stage of APE file version 3.99, per channel: a first-order smoothing of the
// signal, then a fourth-order adaptive prediction from its own past ("A") and, for the two channels
// of a stereo pair, a fifth-order one from the other channel ("B"), with sign-sign weight updates.
// Arithmetic wraps at 32 bits, as the decoder's does.
#include <cstdint>
#include <vector>

class ApePredictor {
public:
    // In place, values in, residuals out, from the state every frame starts from: a mono stream.
    void CompressMono(int32_t *values, int64_t count);
    // The same for a stereo pair, block by block in the decoder's order: the difference channel y
    // (predicted also from the other channel's previous block), then the mid channel x (also from
    // this block's difference).
    void CompressStereo(int32_t *y, int32_t *x, int64_t count);

private:
    // The inputs of the predictions depend on the signal alone, not on the weights: per channel the
    // smoothed-out signal, its first difference and the step signs of both, with zeros before the
    // first value.
    struct Inputs {
        static constexpr int64_t Lead = 5;
        void Fill(const int32_t *values, int64_t count);
        // Index 0 is the first value; indexes down to -Lead hold zeros.
        const int32_t *Smoothed() const { return smoothed.data() + Lead; }
        const int32_t *Difference() const { return difference.data() + Lead; }
        const int32_t *SmoothedSign() const { return smoothedSign.data() + Lead; }
        const int32_t *DifferenceSign() const { return differenceSign.data() + Lead; }

        std::vector<int32_t> smoothed, difference, smoothedSign, differenceSign;
    };

    Inputs first_;
    Inputs second_;
};
