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

// One filter's state in locals while a run of values goes through it. The weights are a local copy:
// the history written cannot be them, so they can stay in registers from one value to the next.
template <int Order> class ApeNNFilter::Run {
public:
    explicit Run(ApeNNFilter &filter)
        : filter_(filter), round_(int64_t(1) << (filter.fractionBits_ - 1)),
          fractionBits_(filter.fractionBits_), history_(filter.history_.data() + filter.position_),
          steps_(filter.steps_.data() + filter.position_),
          historyEnd_(filter.history_.data() + Order + Window), mean_(filter.mean_) {
        std::copy(filter.weights_.begin(), filter.weights_.end(), weights_);
    }
    ~Run() {
        filter_.position_ = static_cast<int>(history_ - filter_.history_.data());
        filter_.mean_ = mean_;
        std::copy(weights_, weights_ + Order, filter_.weights_.begin());
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    [[gnu::always_inline]] int32_t Step(int32_t x) {
        const int32_t dot = Dot<Order>(weights_, history_ - Order);
        const int32_t prediction = static_cast<int32_t>((int64_t(dot) + round_) >> fractionBits_);
        const int32_t residual = static_cast<int32_t>(uint32_t(x) - uint32_t(prediction));
        Adapt<Order>(weights_, steps_ - Order, StepSign(residual));

        *history_ = static_cast<int16_t>(std::clamp(x, -32768, 32767));
        const uint32_t magnitude = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
        if (magnitude) {
            const int shift = (magnitude > uint64_t(mean_) * 3) + (magnitude > mean_ + mean_ / 3);
            *steps_ = static_cast<int16_t>(StepSign(x) * (8 << shift));
        } else {
            *steps_ = 0;
        }
        mean_ += static_cast<uint32_t>(static_cast<int32_t>(magnitude - mean_) / 16);
        // Older steps weigh less: halved after one value, two and eight.
        steps_[-1] >>= 1;
        steps_[-2] >>= 1;
        steps_[-8] >>= 1;

        ++history_;
        ++steps_;
        if (history_ == historyEnd_) {
            int16_t *history = filter_.history_.data();
            int16_t *steps = filter_.steps_.data();
            std::memmove(history, history + Window, size_t(Order) * sizeof(int16_t));
            std::memmove(steps, steps + Window, size_t(Order) * sizeof(int16_t));
            history_ = history + Order;
            steps_ = steps + Order;
        }
        return residual;
    }

private:
    ApeNNFilter &filter_;
    const int64_t round_;
    const int fractionBits_;
    int16_t *history_;
    int16_t *steps_;
    int16_t *const historyEnd_;
    uint32_t mean_;
    alignas(16) int16_t weights_[Order];
};

template <int Order> void ApeNNFilter::CompressWith(ApeNNFilter &filter, int32_t *values, int64_t count) {
    Run<Order> run(filter);
    for (int64_t i = 0; i < count; ++i)
        values[i] = run.Step(values[i]);
}

template <int Order>
void ApeNNFilter::CompressPairWith(ApeNNFilter &first, ApeNNFilter &second, int32_t *firstValues,
                                   int32_t *secondValues, int64_t count) {
    // Two independent chains side by side: the processor overlaps them.
    Run<Order> a(first);
    Run<Order> b(second);
    for (int64_t i = 0; i < count; ++i) {
        firstValues[i] = a.Step(firstValues[i]);
        secondValues[i] = b.Step(secondValues[i]);
    }
}

void ApeNNFilter::Compress(int32_t *values, int64_t count) {
    switch (order_) {
    case 16:
        return CompressWith<16>(*this, values, count);
    case 32:
        return CompressWith<32>(*this, values, count);
    case 64:
        return CompressWith<64>(*this, values, count);
    case 256:
        return CompressWith<256>(*this, values, count);
    default:
        // Not an order of any level: a fault of the caller.
        std::abort();
    }
}

void ApeNNFilter::CompressPair(ApeNNFilter &first, ApeNNFilter &second, int32_t *firstValues,
                               int32_t *secondValues, int64_t count) {
    if (first.order_ != second.order_ || first.fractionBits_ != second.fractionBits_) {
        first.Compress(firstValues, count);
        second.Compress(secondValues, count);
        return;
    }
    switch (first.order_) {
    case 16:
        return CompressPairWith<16>(first, second, firstValues, secondValues, count);
    case 32:
        return CompressPairWith<32>(first, second, firstValues, secondValues, count);
    case 64:
        return CompressPairWith<64>(first, second, firstValues, secondValues, count);
    case 256:
        return CompressPairWith<256>(first, second, firstValues, secondValues, count);
    default:
        // Not an order of any level: a fault of the caller.
        std::abort();
    }
}
