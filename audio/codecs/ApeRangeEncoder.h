#pragma once
// The entropy stage of an APE frame: a carry-propagating range coder whose byte stream the APE range
// decoder reads (31-bit code window, one leading byte it skips), and the adaptive value model of
// file version 3.99: each residual split into an overflow symbol of a fixed table and a remainder
// below a pivot that follows the running mean of recent values.
#include <cstdint>
#include <vector>

class ApeRangeEncoder {
public:
    // The model state of one channel; a frame starts every channel from Initial.
    struct Model {
        static constexpr uint32_t Initial = (1u << 10) * 16;
        uint32_t sum = Initial;
    };

    // Starts a stream appended to out (which must outlive the stream).
    void Start(std::vector<uint8_t> &out);
    void EncodeValue(int32_t value, Model &model);
    // Writes the bytes the decoder still reads after the last value.
    void Finish();

private:
    void Normalize() {
        while (range_ <= BottomValue) {
            ShiftLow();
            range_ <<= 8;
        }
    }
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
