#include "audio/codecs/ApeNNFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// -1 for a positive value, 1 for a negative one, 0 for zero: the sign the weights step by.
inline int StepSign(int32_t x) {
    return (x < 0) - (x > 0);
}

// The orders are multiples of 16, known when compiled: eight 16-bit lanes at a time where the
// processor has them, in two chains so that the additions overlap.
#if defined(__SSE2__)

template <int Order> inline int32_t Dot(const int16_t *weights, const int16_t *history) {
    // Lane sums wrap at 32 bits, as the decoder's do.
    __m128i even = _mm_setzero_si128();
    __m128i odd = _mm_setzero_si128();
    for (int j = 0; j < Order; j += 16) {
        even = _mm_add_epi32(even,
                             _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + j)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(history + j))));
        odd = _mm_add_epi32(
            odd, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + j + 8)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(history + j + 8))));
    }
    __m128i sum = _mm_add_epi32(even, odd);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

// weights += sign * steps, without a branch on the sign (which is as good as random).
template <int Order> inline void Adapt(int16_t *weights, const int16_t *steps, int sign) {
    const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(sign));
    for (int j = 0; j < Order; j += 8) {
        auto *w = reinterpret_cast<__m128i *>(weights + j);
        const __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i *>(steps + j));
        _mm_storeu_si128(w, _mm_add_epi16(_mm_loadu_si128(w), _mm_mullo_epi16(step, factor)));
    }
}

#else

template <int Order> inline int32_t Dot(const int16_t *weights, const int16_t *history) {
    // Wraps as the decoder's 32-bit sums do.
    uint32_t sum = 0;
    for (int j = 0; j < Order; ++j)
        sum += uint32_t(int32_t(weights[j]) * int32_t(history[j]));
    return static_cast<int32_t>(sum);
}

template <int Order> inline void Adapt(int16_t *weights, const int16_t *steps, int sign) {
    for (int j = 0; j < Order; ++j)
        weights[j] = static_cast<int16_t>(weights[j] + sign * steps[j]);
}

#endif

} // namespace

ApeNNFilter::ApeNNFilter(int order, int fractionBits)
    : order_(order), fractionBits_(fractionBits), weights_(size_t(order)), history_(size_t(order + Window)),
      steps_(size_t(order + Window)) {
    Reset();
}

void ApeNNFilter::Reset() {
    std::fill(weights_.begin(), weights_.end(), int16_t(0));
    std::fill(history_.begin(), history_.end(), int16_t(0));
    std::fill(steps_.begin(), steps_.end(), int16_t(0));
    position_ = order_;
    mean_ = 0;
}

template <int Order> void ApeNNFilter::CompressWith(int32_t *values, int64_t count) {
    // Locals, which the compiler can keep in registers while values are written.
    constexpr int order = Order;
    const int fractionBits = fractionBits_;
    const int64_t round = int64_t(1) << (fractionBits - 1);
    // A local copy of the weights: the history written below cannot be them, so they can stay in
    // registers from one value to the next.
    alignas(16) int16_t weights[Order];
    std::copy(weights_.begin(), weights_.end(), weights);
    int16_t *history = history_.data() + position_;
    int16_t *steps = steps_.data() + position_;
    int16_t *const historyEnd = history_.data() + order + Window;
    uint32_t mean = mean_;
    for (int64_t i = 0; i < count; ++i) {
        const int32_t x = values[i];
        const int32_t dot = Dot<Order>(weights, history - order);
        const int32_t prediction = static_cast<int32_t>((int64_t(dot) + round) >> fractionBits);
        const int32_t residual = static_cast<int32_t>(uint32_t(x) - uint32_t(prediction));
        Adapt<Order>(weights, steps - order, StepSign(residual));
        values[i] = residual;

        *history = static_cast<int16_t>(std::clamp(x, -32768, 32767));
        const uint32_t magnitude = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
        if (magnitude) {
            const int shift = (magnitude > uint64_t(mean) * 3) + (magnitude > mean + mean / 3);
            *steps = static_cast<int16_t>(StepSign(x) * (8 << shift));
        } else {
            *steps = 0;
        }
        mean += static_cast<uint32_t>(static_cast<int32_t>(magnitude - mean) / 16);
        // Older steps weigh less: halved after one value, two and eight.
        steps[-1] >>= 1;
        steps[-2] >>= 1;
        steps[-8] >>= 1;

        ++history;
        ++steps;
        if (history == historyEnd) {
            std::memmove(history_.data(), history_.data() + Window, size_t(order) * sizeof(int16_t));
            std::memmove(steps_.data(), steps_.data() + Window, size_t(order) * sizeof(int16_t));
            history = history_.data() + order;
            steps = steps_.data() + order;
        }
    }
    position_ = static_cast<int>(history - history_.data());
    mean_ = mean;
    std::copy(weights, weights + Order, weights_.begin());
}

void ApeNNFilter::Compress(int32_t *values, int64_t count) {
    switch (order_) {
    case 16:
        return CompressWith<16>(values, count);
    case 32:
        return CompressWith<32>(values, count);
    case 64:
        return CompressWith<64>(values, count);
    case 256:
        return CompressWith<256>(values, count);
    default:
        // Not an order of any level: a fault of the caller.
        std::abort();
    }
}
