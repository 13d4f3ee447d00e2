#pragma once
// One adaptive FIR stage of the higher APE levels ("NN filter"): it predicts each value from the last
// `order` values (clipped to 16 bits) with 16-bit weights that move by sign-sign steps, scaled by how
// large each value was against the running mean. Compressing turns the values the decoder's stage
// puts out into the residuals it takes in; the state follows the decoder's step for step.
#include <cstdint>
#include <vector>

class ApeNNFilter {
public:
    // order: 16, 32, 64 or 256.
    ApeNNFilter(int order, int fractionBits);

    // Back to the state every frame starts from.
    void Reset();
    // In place: values in, residuals out.
    void Compress(int32_t *values, int64_t count);
    // Two filters of the same kind over the two channels of a pair at once, which is quicker.
    static void CompressPair(ApeNNFilter &first, ApeNNFilter &second, int32_t *firstValues,
                             int32_t *secondValues, int64_t count);

private:
    template <int Order> class Run;
    template <int Order> static void CompressWith(ApeNNFilter &filter, int32_t *values, int64_t count);
    template <int Order>
    static void CompressPairWith(ApeNNFilter &first, ApeNNFilter &second, int32_t *firstValues,
                                 int32_t *secondValues, int64_t count);

    // Values between history shifts.
    static constexpr int Window = 512;

    int order_;
    int fractionBits_;
    std::vector<int16_t> weights_;
    // The clipped past values and their adaption steps, oldest first, the newest at position - 1.
    std::vector<int16_t> history_;
    std::vector<int16_t> steps_;
    int position_ = 0;
    uint32_t mean_ = 0;
};
