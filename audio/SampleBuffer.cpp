/*
 * Keeps interleaved samples as packed bytes and converts them to and from a common 32-bit integer
 * domain. The format supplies the width, type and limits that the later conversions depend on, so
 * it is set before storage is reserved or attached. Reserving gives capacity and resets the
 * counts; attaching, resizing or an explicit count then says how many samples are valid. Counts
 * and indexes run over single samples, not frames. Single-sample access serves as the general
 * path, while block reads, block writes and gain have faster loops for common widths that must
 * give the same results.
 */
#include "audio/SampleBuffer.h"

#include "audio/WaveFormat.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Compares in 64 bits before narrowing, so a value too large for T saturates instead of wrapping:
// 40000 with limits -32768 and 32767 gives 32767. The limits themselves must fit T.
template <class T> T Clamp64(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<T>(std::clamp(v, lo, hi));
}

// Building the word from bytes works at any alignment and on either byte order. The casts to
// unsigned come before the shifts so that a high top byte is not shifted into the sign bit of an
// int.
int32_t ReadLe32(const uint8_t *p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

// Copies the bytes because p need not be aligned for a float.
float ReadFloat(const uint8_t *p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Stores only the low bytes of v, so a negative value keeps its two's complement form: -2 in three
// bytes becomes FE FF FF.
void WriteLe(uint8_t *p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

int32_t FloatToSample32(float value) {
    if (std::isnan(value))
        return 0;
    // A double holds the scaled float exactly. Both limits are tested before the cast, since
    // converting an out-of-range double to an int is undefined. 0.5 gives 1073741824.
    double scaled = static_cast<double>(value) * 2147483648.0;
    if (scaled >= 2147483647.0)
        return INT_MAX;
    if (scaled <= -2147483648.0)
        return INT_MIN;
    return static_cast<int32_t>(scaled);
}

uint8_t *PackSample(uint8_t *destination, int value, int bitsPerSample, int formatTag) {
    switch (bitsPerSample) {
    case 16:
        WriteLe(destination, static_cast<uint32_t>(value), 2);
        return destination + 2;
    case 24:
        WriteLe(destination, static_cast<uint32_t>(value), 3);
        return destination + 3;
    case 32:
        // Format tag 3 stores a float, the inverse of FloatToSample32: 1073741824 is written as
        // 0.5. Other tags store the 32-bit integer itself.
        if (formatTag == 3) {
            float f = static_cast<float>(static_cast<double>(value) / 2147483648.0);
            std::memcpy(destination, &f, 4);
        } else {
            WriteLe(destination, static_cast<uint32_t>(value), 4);
        }
        return destination + 4;
    default:
        return destination;
    }
}

SampleBuffer::SampleBuffer(const WaveFormat &format) {
    SetFormat(format, 0);
}

SampleBuffer::SampleBuffer(const WaveFormat &format, int n) {
    SetFormat(format, 0);
    // Makes capacity only; the count stays 0 until samples are put in or a count is set. A
    // negative n is taken as 0.
    Reserve(0, uint64_t(std::max(n, 0)) * bytesPerSample_, true);
}

SampleBuffer::SampleBuffer(const WaveFormat &format, void *samples, int n) {
    SetFormat(format, 0);
    // Unlike the constructor with own storage, this one sets the count to n at once. The caller's
    // array has to outlive the reference.
    Attach(0, samples, uint64_t(std::max(n, 0)) * bytesPerSample_, false);
}

SampleBuffer::~SampleBuffer() = default;

void SampleBuffer::SetFormat(const WaveFormat &format, int n) {
    sampleType_ = format.formatTag;
    bytesPerSample_ = format.bitsPerSample / 8;
    channels_ = format.channels;
    minimum_ = format.sampleMin;
    maximum_ = format.sampleMax;
    // The larger magnitude of the two limits is full scale: -32768 and 32767 give 32768, so the
    // scale is 1/32768. Negating as a double avoids overflow when the minimum is INT_MIN.
    double top = std::max(static_cast<double>(maximum_), -static_cast<double>(minimum_));
    scale_ = top > 0 ? 1.0 / top : 0.0;
    if (n > 0)
        Reserve(origin_, uint64_t(n) * bytesPerSample_, ownsData_);
}

void SampleBuffer::CopyFormatFrom(const SampleBuffer &other, int n) {
    sampleType_ = other.sampleType_;
    bytesPerSample_ = other.bytesPerSample_;
    channels_ = other.channels_;
    minimum_ = other.minimum_;
    maximum_ = other.maximum_;
    scale_ = other.scale_;
    if (n > 0)
        Reserve(origin_, uint64_t(n) * bytesPerSample_, ownsData_);
}

void SampleBuffer::Reserve(uint64_t origin, uint64_t byteCount, bool ownStorage) {
    origin_ = origin;
    count_ = 0;
    fileCount_ = 0;
    // Dropping the block here also clears the capacity, so a switch to own storage cannot mistake
    // the size of foreign memory for room of its own.
    if (ownStorage != ownsData_) {
        ownBlock_.reset();
        data_ = nullptr;
        capacity_ = 0;
        ownsData_ = ownStorage;
    }
    // A large enough block is reused with its old bytes still in it. Otherwise the old block is
    // freed before the new one is allocated, and the fields are already empty should the
    // allocation throw. A referring buffer gets no memory here; Attach points it at some.
    if (ownStorage && capacity_ < byteCount) {
        ownBlock_.reset();
        data_ = nullptr;
        capacity_ = 0;
        ownBlock_ = std::make_unique<uint8_t[]>(static_cast<size_t>(byteCount));
        data_ = ownBlock_.get();
        capacity_ = byteCount;
    }
}

void SampleBuffer::Attach(uint64_t origin, const void *source, uint64_t byteCount, bool copy) {
    // This may free the current block, so a source to be copied must not lie inside this buffer's
    // own storage.
    Reserve(origin, byteCount, copy);
    if (copy) {
        if (byteCount)
            std::memcpy(data_, source, static_cast<size_t>(byteCount));
    } else {
        data_ = static_cast<uint8_t *>(const_cast<void *>(source));
        capacity_ = byteCount;
    }
    // A trailing partial sample is not counted: 7 bytes of 3-byte samples give 2. A width of 0,
    // before any format is set, gives a count of 0 instead of a division by zero.
    int n = bytesPerSample_ > 0 ? static_cast<int>(byteCount / bytesPerSample_) : 0;
    count_ = n;
    fileCount_ = n;
}

void SampleBuffer::AllocateZeroed(int n) {
    uint64_t bytes = uint64_t(std::max(n, 0)) * bytesPerSample_;
    Reserve(origin_, bytes, ownsData_);
    // Only own storage is cleared; a buffer that refers to the working copy keeps its samples.
    if (ownsData_ && data_ && bytes)
        std::memset(data_, 0, static_cast<size_t>(bytes));
}

void SampleBuffer::Resize(int n) {
    n = std::max(n, 0);
    // Shrinking changes only the count, so a referring buffer goes on referring and the bytes past
    // the new end remain.
    if (count_ < n) {
        uint64_t bytes = uint64_t(n) * bytesPerSample_;
        // A referring buffer always takes a copy: growing must never write zeros into memory it does
        // not own.
        if (!ownsData_ || capacity_ < bytes) {
            // The new block is filled before it replaces the old one, because data_ may point into
            // the block that the move frees.
            auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(bytes));
            if (data_ && count_ > 0)
                std::memcpy(block.get(), data_, size_t(count_) * bytesPerSample_);
            ownBlock_ = std::move(block);
            data_ = ownBlock_.get();
            capacity_ = bytes;
            ownsData_ = true;
        }
        // count_ still holds the old count here and must be updated afterwards. Growing from 2 to
        // 5 samples of 3 bytes clears 9 bytes from offset 6.
        std::memset(data_ + size_t(count_) * bytesPerSample_, 0, size_t(n - count_) * bytesPerSample_);
    }
    count_ = n;
}

void SampleBuffer::CopySamplesTo(SampleBuffer &destination, int first, int n, int destinationIndex) const {
    // Samples are moved as raw bytes, so the widths have to agree. A destination of the same width
    // keeps its own format.
    if (destination.bytesPerSample_ != bytesPerSample_)
        destination.CopyFormatFrom(*this, 0);
    if (first < 0 || destinationIndex < 0)
        return;
    // Trims the run to what exists: with 10 samples, first 8 and n 5, only 2 are copied.
    n = std::min(n, count_ - first);
    if (n <= 0)
        return;
    // Sets the destination's count to the end of the copied run, which also shortens a longer
    // destination. It has to precede the move because growing can replace data_; memmove allows
    // for two buffers that refer to the same memory.
    destination.Resize(destinationIndex + n);
    std::memmove(destination.data_ + size_t(destinationIndex) * bytesPerSample_,
                 data_ + size_t(first) * bytesPerSample_, size_t(n) * bytesPerSample_);
}

// The index is not checked; it must lie within the held data.
int SampleBuffer::GetSample(int index) const {
    const uint8_t *p = data_ + size_t(index) * bytesPerSample_;
    switch (bytesPerSample_) {
    case 1:
        return static_cast<int8_t>(p[0]);
    case 2:
        return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
    case 3: {
        int32_t v = p[0] | p[1] << 8 | p[2] << 16;
        // Extends the sign from bit 23: the bytes FF FF FF read as 16777215, less 16777216 gives
        // -1.
        return (v & 0x800000) ? v - 0x1000000 : v;
    }
    case 4:
        if (sampleType_ == 1)
            return ReadLe32(p);
        if (sampleType_ == 3)
            return FloatToSample32(ReadFloat(p));
        return 0;
    default:
        return 0;
    }
}

void SampleBuffer::SetSample(int index, int64_t value) {
    // The 64-bit parameter lets callers pass a result that exceeds 32 bits, such as the difference
    // in Subtract; it is saturated here before it is stored.
    int32_t v = Clamp64<int32_t>(value, minimum_, maximum_);
    uint8_t *p = data_ + size_t(index) * bytesPerSample_;
    switch (bytesPerSample_) {
    case 1:
    case 2:
    case 3:
        WriteLe(p, static_cast<uint32_t>(v), bytesPerSample_);
        break;
    case 4:
        if (sampleType_ == 1) {
            WriteLe(p, static_cast<uint32_t>(v), 4);
        } else if (sampleType_ == 3) {
            // The limits were applied in the integer domain, so the stored float is the clamped
            // value divided by 2^31.
            float f = static_cast<float>(static_cast<double>(v) / 2147483648.0);
            std::memcpy(p, &f, 4);
        }
        break;
    default:
        break;
    }
}

void SampleBuffer::GetIntSamples(int *values, int n) const {
    const int end = std::max(std::min(count_, n), 0);
    // Whole blocks go through here (the resampler's input): the width is looked at once, not per sample,
    // and the loops read whole words so that they run several samples per step.
    const uint8_t *p = data_;
    switch (bytesPerSample_) {
    case 2:
        if constexpr (std::endian::native == std::endian::little) {
            for (int i = 0; i < end; ++i) {
                int16_t v;
                std::memcpy(&v, p + size_t(i) * 2, 2);
                values[i] = v;
            }
        } else {
            for (int i = 0; i < end; ++i, p += 2)
                values[i] = static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
        }
        return;
    case 3: {
        int i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Four samples are three 32-bit words.
            for (; i + 4 <= end; i += 4, p += 12) {
                uint32_t w[3];
                std::memcpy(w, p, 12);
                // Each expression places a sample's 24 bits at the top of a word; the signed shift
                // right by 8 then brings them down and extends the sign.
                values[i] = static_cast<int32_t>(w[0] << 8) >> 8;
                // This sample straddles two words: its low byte is the top of w[0] and its upper
                // two bytes are the low half of w[1].
                values[i + 1] = static_cast<int32_t>(w[0] >> 24 << 8 | w[1] << 16) >> 8;
                values[i + 2] = static_cast<int32_t>(w[1] >> 16 << 8 | w[2] << 24) >> 8;
                values[i + 3] = static_cast<int32_t>(w[2]) >> 8;
            }
        }
        // Takes the one to three samples left after the groups of four, or all of them on a
        // big-endian machine. p has already moved past the groups.
        for (; i < end; ++i, p += 3)
            values[i] =
                static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return;
    }
    default:
        for (int i = 0; i < end; ++i)
            values[i] = GetSample(i);
    }
}

void SampleBuffer::PutIntSamples(const int *values, int n) {
    // Never writes past the current count, so the count must be set beforehand. A smaller n lowers
    // both counts to n.
    int end = std::max(std::min(count_, n), 0);
    count_ = end;
    fileCount_ = end;
    uint8_t *p = data_;
    const int lo = minimum_;
    const int hi = maximum_;
    switch (bytesPerSample_) {
    case 2:
        if constexpr (std::endian::native == std::endian::little) {
            for (int i = 0; i < end; ++i) {
                const auto v =
                    static_cast<int16_t>(static_cast<uint16_t>(std::clamp<int>(values[i], lo, hi)));
                std::memcpy(p + size_t(i) * 2, &v, 2);
            }
        } else {
            for (int i = 0; i < end; ++i, p += 2) {
                const uint32_t v = static_cast<uint32_t>(std::clamp<int>(values[i], lo, hi));
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
            }
        }
        return;
    case 3: {
        int i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Four samples make three 32-bit words.
            for (; i + 4 <= end; i += 4, p += 12) {
                const uint32_t a = static_cast<uint32_t>(std::clamp<int>(values[i], lo, hi));
                const uint32_t b = static_cast<uint32_t>(std::clamp<int>(values[i + 1], lo, hi));
                const uint32_t c = static_cast<uint32_t>(std::clamp<int>(values[i + 2], lo, hi));
                const uint32_t d = static_cast<uint32_t>(std::clamp<int>(values[i + 3], lo, hi));
                // The mask removes the sign bits of a negative a, which would otherwise overwrite
                // b's byte: a = -1 and b = 1 give 0x01FFFFFF.
                const uint32_t w0 = (a & 0xFFFFFFu) | b << 24;
                const uint32_t w1 = (b >> 8 & 0xFFFFu) | c << 16;
                const uint32_t w2 = (c >> 16 & 0xFFu) | d << 8;
                std::memcpy(p, &w0, 4);
                std::memcpy(p + 4, &w1, 4);
                std::memcpy(p + 8, &w2, 4);
            }
        }
        for (; i < end; ++i, p += 3) {
            const uint32_t v = static_cast<uint32_t>(std::clamp<int>(values[i], lo, hi));
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
        }
        return;
    }
    default:
        for (int i = 0; i < end; ++i)
            SetSample(i, values[i]);
    }
}

int SampleBuffer::GetSamples16(int16_t *values, int first, int last) const {
    int e = first <= count_ ? count_ - first : count_;
    e = std::min(e, last);
    // 16-bit audio is stored as the values themselves (little-endian): a plain copy.
    const bool asStored = bytesPerSample_ == 2 && std::endian::native == std::endian::little;
    if (asStored && e > std::max(first, 0))
        std::memcpy(values + std::max(first, 0), data_ + size_t(std::max(first, 0)) * 2,
                    size_t(e - std::max(first, 0)) * 2);
    // After the plain copy the loop starts at e and so does nothing.
    for (int i = asStored ? e : std::max(first, 0); i < e; ++i) {
        const uint8_t *p = data_ + size_t(i) * bytesPerSample_;
        int16_t v = 0;
        switch (bytesPerSample_) {
        case 1:
            v = static_cast<int8_t>(p[0]);
            break;
        case 2:
            v = static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
            break;
        case 3:
            // Keeps the upper two of the three bytes, which rounds down: -1 stays -1.
            v = static_cast<int16_t>(uint16_t(p[1] | p[2] << 8));
            break;
        case 4:
            if (sampleType_ == 1) {
                // Division truncates toward zero, unlike the 24-bit case: -1 becomes 0.
                v = static_cast<int16_t>(ReadLe32(p) / 65536);
            } else if (sampleType_ == 3) {
                float f = ReadFloat(p);
                // Full scale is 32767 here, so 1.0 gives 32767. NaN becomes silence, as casting it
                // to an integer would be undefined.
                double s =
                    std::isnan(f) ? 0.0 : std::clamp(static_cast<double>(f) * 32767.0, -32768.0, 32767.0);
                v = static_cast<int16_t>(s);
            }
            break;
        default:
            break;
        }
        values[i] = v;
    }
    for (int i = std::max(e, 0); i < last; ++i)
        values[i] = 0;
    return e;
}

void SampleBuffer::ApplyGain(float leftGain, float rightGain) {
    if (leftGain == 1.0f && rightGain == 1.0f)
        return;
    if (bytesPerSample_ == 2 && channels_ <= 2 && std::endian::native == std::endian::little) {
        ApplyGain16(leftGain, rightGain);
        return;
    }
    // Rounds halves away from zero after clamping to the format's limits; ApplyGain16 has to match
    // this result.
    auto apply = [this](int i, float gain) {
        float p = static_cast<float>(GetSample(i)) * gain;
        double d =
            std::isnan(p) ? 0.0 : std::clamp(static_cast<double>(p), double(minimum_), double(maximum_));
        SetSample(i, static_cast<int64_t>(std::round(d)));
    };
    // Mono advances by one and scales each sample here. In stereo this pass takes the even
    // indexes, the left channel, and the second pass takes the odd ones.
    int step = std::max(channels_, 1);
    for (int i = 0; i < count_; i += step)
        apply(i, leftGain);
    if (channels_ == 2 && count_ >= 2)
        for (int i = 1; i < count_; i += 2)
            apply(i, rightGain);
}

void SampleBuffer::ApplyGain16(float leftGain, float rightGain) {
    // The same product, clamp and rounding as a sample at a time, on the stored values themselves:
    // whole working copies go through here when the level changes or a session is restored. The
    // product of a 16-bit value and a float is a float, so adding a half in double is exact and
    // truncating it rounds half away from zero as std::round does.
    const double low = minimum_, high = maximum_;
    // Mono gets the left gain in both slots, so picking by the index's low bit works without a
    // test for the channel count.
    const float gains[2] = {leftGain, channels_ == 2 ? rightGain : leftGain};
    uint8_t *p = data_;
    for (int i = 0; i < count_; ++i, p += 2) {
        int16_t value;
        std::memcpy(&value, p, 2);
        const float product = static_cast<float>(value) * gains[i & 1];
        const double d = std::isnan(product) ? 0.0 : std::clamp(static_cast<double>(product), low, high);
        // 3 at gain 0.5 is 1.5, plus 0.5 truncates to 2; -3 gives -2. Clamping came first, and a
        // clamped 32767 plus a half still truncates to 32767.
        value = static_cast<int16_t>(static_cast<int>(d + (d < 0.0 ? -0.5 : 0.5)));
        std::memcpy(p, &value, 2);
    }
}

void SampleBuffer::Subtract(const SampleBuffer &other) {
    for (int i = 0; i < count_; ++i) {
        // Samples past the other buffer's end count as silence. The subtraction runs in 64 bits
        // because two 32-bit samples can differ by more than an int holds.
        int64_t theirs = i < other.count_ ? other.GetSample(i) : 0;
        SetSample(i, int64_t(GetSample(i)) - theirs);
    }
}

int SampleBuffer::DetectUpsampled16() const {
    if (bytesPerSample_ <= 2)
        return 0;
    if (count_ == 0)
        return 2;
    // Padding 16-bit audio leaves the lowest byte zero in 24-bit samples and the lowest two in
    // 32-bit ones. 0x123400 passes at 24 bits, while 0x123401 settles the answer as 0 at once.
    uint32_t lowMask = bytesPerSample_ == 3 ? 0xFFu : 0xFFFFu;
    bool anyNonZero = false;
    for (int i = 0; i < count_; ++i) {
        int v = GetSample(i);
        // A zero sample fits either case, so it does not count as evidence; if nothing else turns
        // up, the result is 2.
        if (v == 0)
            continue;
        if (static_cast<uint32_t>(v) & lowMask)
            return 0;
        anyNonZero = true;
    }
    return anyNonZero ? 1 : 2;
}
