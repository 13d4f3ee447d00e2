/*
 * Range-codes signed residuals into a byte vector the caller owns, settling carries before bytes
 * are written. Start binds the vector and resets the coder, EncodeValues codes one or two
 * channels, and Finish flushes; each stream needs them in that order. A value is split by an
 * adaptive divisor into an overflow symbol, coded from a fixed table, and a remainder.
 */
#include "audio/codecs/ApeRangeEncoder.h"

namespace {

// Cumulative counts and widths of the overflow symbols 0..20 (out of 65536); 21..62 take width 1
// each above them, and 63 announces a 32-bit overflow.
constexpr uint32_t Counts[21] = {0,     19578, 36160, 48417, 56323, 60899, 63265, 64435, 64971, 65232, 65351,
                                 65416, 65447, 65466, 65476, 65482, 65485, 65488, 65490, 65491, 65492};
constexpr uint32_t Widths[21] = {19578, 16582, 12257, 7906, 4576, 2366, 1170, 536, 261, 119, 65,
                                 31,    19,    10,    6,    3,    3,    2,    1,   1,   1};
constexpr uint32_t EscapeSymbol = 63;

} // namespace

// Bytes are appended, so words already in out stay ahead of them; out must live until Finish, as
// only its address is kept.
void ApeRangeEncoder::Start(std::vector<uint8_t> &out) {
    out_ = &out;
    low_ = 0;
    range_ = TopValue;
    cache_ = 0;
    pending_ = 0;
    cacheBytes_ = 1;
}

// A top byte of 0xFF without a carry could still change, so it is only counted: a later carry
// raises cache_ by one and turns the counted bytes into 0x00.
[[gnu::always_inline]] inline void ApeRangeEncoder::ShiftLow() {
    // The window is 31 bits; bit 31 is a carry into the bytes not yet written.
    if (low_ < (0xFFull << 23) || low_ >= TopValue) {
        const uint8_t carry = static_cast<uint8_t>(low_ >> 31);
        if (cacheBytes_) {
            out_->push_back(static_cast<uint8_t>(cache_ + carry));
            cacheBytes_ = 0;
        }
        for (; pending_; --pending_)
            out_->push_back(static_cast<uint8_t>(0xFF + carry));
        cache_ = static_cast<uint8_t>(low_ >> 23);
        cacheBytes_ = 1;
    } else {
        ++pending_;
    }
    low_ = (low_ & (BottomValue - 1)) << 8;
}

[[gnu::always_inline]] inline void ApeRangeEncoder::Normalize() {
    while (range_ <= BottomValue) {
        ShiftLow();
        range_ <<= 8;
    }
}

[[gnu::always_inline]] inline void ApeRangeEncoder::EncodeShift16(uint32_t lt, uint32_t size) {
    Normalize();
    const uint32_t r = range_ >> 16;
    low_ += uint64_t(r) * lt;
    range_ = r * size;
}

[[gnu::always_inline]] inline void ApeRangeEncoder::EncodeFreq(uint32_t lt, uint32_t total) {
    Normalize();
    const uint32_t r = range_ / total;
    low_ += uint64_t(r) * lt;
    range_ = r;
}

[[gnu::always_inline]] inline void ApeRangeEncoder::EncodeValue(int32_t value, Model &model) {
    // Positive values to odd codes, the others to even ones.
    const uint32_t x = value > 0 ? (uint32_t(value) << 1) - 1 : uint32_t(0) - (uint32_t(value) << 1);
    // With a sum of 16384 the pivot is 512: x = 1300 gives overflow 2 and base 276, and the sum
    // ends at 16384 + 650 - 512 = 16522.
    const uint32_t pivot = model.sum >> 5 ? model.sum >> 5 : 1;
    const uint32_t overflow = x / pivot;
    const uint32_t base = x - overflow * pivot;

    if (overflow < 21) {
        EncodeShift16(Counts[overflow], Widths[overflow]);
    } else if (overflow < EscapeSymbol) {
        // Overflow 21 lands on 65493, just past the table, and 62 on 65534.
        EncodeShift16(65535 - EscapeSymbol + overflow, 1);
    } else {
        EncodeShift16(65535, 1);
        EncodeShift16(overflow >> 16, 1);
        EncodeShift16(overflow & 0xFFFF, 1);
    }

    if (pivot < 0x10000) {
        EncodeFreq(base, pivot);
    } else {
        int bits = 0;
        while ((pivot >> bits) & ~0xFFFFu)
            ++bits;
        // The + 1 is needed because base >> bits can equal pivot >> bits: 98304 and 98305 both
        // give 49152 at one bit.
        EncodeFreq(base >> bits, (pivot >> bits) + 1);
        EncodeFreq(base & ((1u << bits) - 1), 1u << bits);
    }

    model.sum += (x + 1) / 2 - ((model.sum + 16) >> 5);
}

// A null x means one channel; otherwise y and x alternate, each adapting its own model.
void ApeRangeEncoder::EncodeValues(const int32_t *y, const int32_t *x, int64_t count) {
    Model modelY, modelX;
    if (!x) {
        for (int64_t i = 0; i < count; ++i)
            EncodeValue(y[i], modelY);
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        EncodeValue(y[i], modelY);
        EncodeValue(x[i], modelX);
    }
}

void ApeRangeEncoder::Finish() {
    // The decoder holds four bytes of code beyond what the encoder has shifted out.
    for (int i = 0; i < 5; ++i)
        ShiftLow();
}
