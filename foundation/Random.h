#pragma once
// The program's random numbers wherever a C library rand() would be used: a small seedable
// generator whose draws lie in 0 .. 32767 on every platform (glibc's rand() reaches 2^31 - 1, which
// would make everything scaled by 1/32767 far too large).
#include <cstdint>

class RandomGenerator {
public:
    static constexpr int kMax = 32767;

    explicit RandomGenerator(uint64_t seed = 1) { Seed(seed); }

    void Seed(uint64_t seed);
    // The next draw, 0 .. kMax.
    int Next();

private:
    uint64_t state_ = 0;
    uint64_t increment_ = 0;
};

// The process-wide generator (UI thread only), used like rand() and srand().
RandomGenerator &GetRandomGenerator();
inline int Rand() {
    return GetRandomGenerator().Next();
}
inline void SeedRand(uint64_t seed) {
    GetRandomGenerator().Seed(seed);
}
