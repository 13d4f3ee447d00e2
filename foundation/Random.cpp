#include "foundation/Random.h"

// A permuted congruential generator: good statistics from 64 bits of state; the top 15 bits of each
// 32-bit output are the draw.
void RandomGenerator::Seed(uint64_t seed) {
    state_ = 0;
    increment_ = (seed << 1) | 1u;
    Next();
    state_ += seed;
    Next();
}

int RandomGenerator::Next() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + increment_;
    uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rotation = static_cast<uint32_t>(old >> 59u);
    uint32_t output = (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
    return static_cast<int>(output >> 17);
}

RandomGenerator &GetRandomGenerator() {
    static RandomGenerator generator;
    return generator;
}
