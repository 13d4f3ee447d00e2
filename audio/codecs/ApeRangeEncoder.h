#pragma once
// The entropy stage of an APE frame: a carry-propagating range coder whose byte stream the APE range
// decoder reads (31-bit code window, one leading byte it skips), and the adaptive value model of
// file version 3.99: each residual split into an overflow symbol of a fixed table and a remainder
// below a pivot that follows the running mean of recent values.
#include <cstdint>
#include <vector>

class ApeRangeEncoder {
public:
    // Starts a stream appended to out (which must outlive the stream).
    void Start(std::vector<uint8_t> &out);
    // The residuals of a frame, each channel with a model of its own from the frame's start; for a
    // stereo pair (x not null) y[i] then x[i], block by block.
    void EncodeValues(const int32_t *y, const int32_t *x, int64_t count);
    // Writes the bytes the decoder still reads after the last value.
    void Finish();

private:
    // The running mean the pivot follows, 32 times over.
    struct Model {
        uint32_t sum = (1u << 10) * 16;
    };

    void EncodeValue(int32_t value, Model &model);
    void Normalize();
    void ShiftLow();
    // A symbol of lt..lt+size out of 1 << 16.
    void EncodeShift16(uint32_t lt, uint32_t size);
    // A symbol of width 1 at lt out of total.
    void EncodeFreq(uint32_t lt, uint32_t total);

    static constexpr uint32_t TopValue = 1u << 31;
    static constexpr uint32_t BottomValue = TopValue >> 8;

    std::vector<uint8_t> *out_ = nullptr;
    uint64_t low_ = 0;
    uint32_t range_ = TopValue;
    uint8_t cache_ = 0;
    // Bytes of 0xFF held back until a carry is known.
    uint64_t pending_ = 0;
    // The first byte out is the one the decoder skips.
    uint64_t cacheBytes_ = 1;
};
