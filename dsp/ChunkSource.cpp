#include "dsp/ChunkSource.h"

#include "audio/RiffChunkData.h"
#include "audio/SampleBuffer.h"
#include "audio/WaveFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// out[i] = ints[i] scale, two at a time where the processor converts pairs (the compiler leaves a loop
// of unknown length as it is).
void ScaleInts(const int *ints, int count, double scale, double *out) {
    int i = 0;
#if defined(__SSE2__)
    const __m128d factor = _mm_set1_pd(scale);
    for (; i + 2 <= count; i += 2) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(ints + i));
        _mm_storeu_pd(out + i, _mm_mul_pd(_mm_cvtepi32_pd(v), factor));
    }
#endif
    for (; i < count; ++i)
        out[i] = ints[i] * scale;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QV_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define QV_CLONES
#endif

// Stores the values of d at out: past the caches when stream, for out 16-byte aligned. A block the
// core's threads read next goes straight to memory that way, where an ordinary store would first
// have to fetch each line and take it back from the threads that read it last.
template <typename V> inline void PutValues(double *out, const V &d, bool stream) {
#if defined(__SSE2__)
    if (stream) {
        for (size_t k = 0; k < sizeof(V) / sizeof(double); k += 2)
            _mm_stream_pd(out + k, _mm_set_pd(d[k + 1], d[k]));
        return;
    }
#endif
    std::memcpy(out, &d, sizeof d);
}

// Samples before out + i is 16-byte aligned, where stream asks for that.
inline int AlignedStart(const double *out, int count, bool stream) {
    if (!stream)
        return 0;
    return std::min(count, static_cast<int>((reinterpret_cast<uintptr_t>(out) / sizeof(double)) & 1));
}

// out[i] = the i-th little-endian 16-bit sample of bytes, times scale: GetIntSamples and ScaleInts in
// one pass (the same exact conversion and the same product).
QV_CLONES void Scale16(const uint8_t *bytes, int count, double scale, double *out, bool stream) {
    int i = 0;
    auto one = [&](int k) {
        out[k] = static_cast<int16_t>(uint16_t(bytes[2 * k] | bytes[2 * k + 1] << 8)) * scale;
    };
#if defined(__GNUC__)
    if constexpr (std::endian::native == std::endian::little) {
        for (const int start = AlignedStart(out, count, stream); i < start; ++i)
            one(i);
        // Widened to 32 bits first: a direct conversion from 16 bits is left to scalar code.
        typedef int16_t S8 __attribute__((vector_size(16)));
        typedef int I8 __attribute__((vector_size(32)));
        typedef double D8 __attribute__((vector_size(64)));
        for (; i + 8 <= count; i += 8) {
            S8 v;
            std::memcpy(&v, bytes + size_t(i) * 2, sizeof v);
            const D8 d = __builtin_convertvector(__builtin_convertvector(v, I8), D8) * scale;
            PutValues(out + i, d, stream);
        }
    }
#endif
    for (; i < count; ++i)
        one(i);
}

#if defined(__GNUC__)
typedef int Words4 __attribute__((vector_size(16)));
// Four packed 24-bit samples at p as 32-bit integers, from a load of 16 bytes (the last 4 unused): their
// 12 bytes moved into the top three bytes of four words, which a shift brings down with their signs.
[[gnu::always_inline]] inline Words4 Unpack4(const uint8_t *p) {
    typedef uint8_t B16 __attribute__((vector_size(16)));
    B16 b;
    std::memcpy(&b, p, sizeof b);
    const B16 t = __builtin_shufflevector(b, b, 0, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11);
    Words4 v;
    std::memcpy(&v, &t, sizeof v);
    return v >> 8;
}
#endif

// The same for packed 24-bit samples (four at a time while 16 bytes can be loaded).
QV_CLONES void Scale24(const uint8_t *bytes, int count, double scale, double *out, bool stream) {
    int i = 0;
    auto one = [&](int k) {
        const uint8_t *p = bytes + size_t(k) * 3;
        out[k] =
            (static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) *
            scale;
    };
#if defined(__GNUC__)
    if constexpr (std::endian::native == std::endian::little) {
        for (const int start = AlignedStart(out, count, stream); i < start; ++i)
            one(i);
        typedef double D4 __attribute__((vector_size(32)));
        for (; 3 * i + 16 <= 3 * count; i += 4) {
            const D4 d = __builtin_convertvector(Unpack4(bytes + size_t(i) * 3), D4) * scale;
            PutValues(out + i, d, stream);
        }
    }
#endif
    for (; i < count; ++i)
        one(i);
}

// The same into 32-bit integers, as they are.
QV_CLONES void Unpack24(const uint8_t *bytes, int count, int32_t *out) {
    int i = 0;
#if defined(__GNUC__)
    if constexpr (std::endian::native == std::endian::little) {
        for (; 3 * i + 16 <= 3 * count; i += 4) {
            const Words4 v = Unpack4(bytes + size_t(i) * 3);
            std::memcpy(out + i, &v, sizeof v);
        }
    }
#endif
    for (; i < count; ++i) {
        const uint8_t *p = bytes + size_t(i) * 3;
        out[i] = static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    }
}

// Reads of at least this many values are stored past the caches: more than the second cache holds, so
// they would not stay there for the core anyway. (A same-rate block is far smaller and read back at
// once by this thread.)
constexpr int64_t kStreamValues = 64 * 1024;

// The file is read, and converted, in pieces of about this many bytes: each piece's bytes (and the
// integers of the widths without a direct conversion) stay in the first caches between the copy out of
// the system and the conversion, where a whole block's would go round main memory.
constexpr int kPieceBytes = 64 * 1024;

} // namespace

ChunkSource::ChunkSource(RiffChunkData &chunk, const WaveFormat &format, FileBuffers &buffers)
    : chunk_(chunk), channels_(std::max<int>(format.channels, 1)), bytesPerSample_(format.bytesPerSample),
      direct_(format.formatTag == WaveFormat::FormatPcm &&
              (format.bytesPerSample == 2 || format.bytesPerSample == 3)),
      buffer_(buffers.sourceSamples), ints_(buffers.sourceInts) {
    // The buffer's scale for this format is the one each read gives it.
    buffer_.SetFormat(format, 0);
    int exponent = 0;
    if (direct_ && std::frexp(buffer_.GetScale(), &exponent) == 0.5) {
        if (bytesPerSample_ == 2 && std::endian::native == std::endian::little)
            int16Scale_ = buffer_.GetScale();
        else if (bytesPerSample_ == 3)
            int32Scale_ = buffer_.GetScale();
    }
}

template <typename Put> int64_t ChunkSource::ReadPieces(int64_t frames, const Put &put) {
    const int64_t perPiece = std::max<int64_t>(kPieceBytes / std::max(bytesPerSample_ * channels_, 1), 1);
    int64_t done = 0;
    while (done < frames) {
        const int want = static_cast<int>(std::min(perPiece, frames - done) * channels_);
        if (!chunk_.ReadSamples(buffer_, want)) {
            failed_ = true;
            return -1;
        }
        // A partial frame at the end of the chunk is left out.
        const int count = buffer_.GetCount() / channels_ * channels_;
        put(done, count);
        done += count / channels_;
        if (buffer_.GetCount() < want)
            break;
    }
    return done;
}

int64_t ChunkSource::Read(double *interleaved, int64_t frames) {
    const bool stream = frames * channels_ >= kStreamValues;
    const int64_t done = ReadPieces(frames, [&](int64_t at, int count) {
        double *out = interleaved + at * channels_;
        const double scale = buffer_.GetScale();
        if (direct_ && bytesPerSample_ == 2) {
            Scale16(buffer_.GetData(), count, scale, out, stream);
        } else if (direct_) {
            Scale24(buffer_.GetData(), count, scale, out, stream);
        } else {
            ints_.resize(static_cast<size_t>(count));
            buffer_.GetIntSamples(ints_.data(), count);
            ScaleInts(ints_.data(), count, scale, out);
        }
    });
#if defined(__SSE2__)
    // The streamed values are in memory before the core's threads are told to read them.
    if (stream)
        _mm_sfence();
#endif
    return done;
}

int64_t ChunkSource::ReadInt16(int16_t *interleaved, int64_t frames) {
    if (int16Scale_ <= 0.0 || frames <= 0)
        return int16Scale_ <= 0.0 ? -1 : 0;
    const uint64_t position = chunk_.GetPosition(), size = chunk_.GetSize();
    const uint64_t left = position < size ? (size - position) / 2 : 0;
    const uint64_t count = std::min(left, static_cast<uint64_t>(frames) * channels_);
    if (count > 0 && !chunk_.ReadBytes(interleaved, count * 2)) {
        failed_ = true;
        return -1;
    }
    return static_cast<int64_t>(count / channels_);
}

int64_t ChunkSource::ReadInt32(int32_t *interleaved, int64_t frames) {
    if (int32Scale_ <= 0.0)
        return -1;
    return ReadPieces(frames, [&](int64_t at, int count) {
        Unpack24(buffer_.GetData(), count, interleaved + at * channels_);
    });
}
