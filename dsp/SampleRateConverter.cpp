#include "dsp/SampleRateConverter.h"

#include "audio/RiffChunkData.h"
#include "audio/SampleBuffer.h"
#include "audio/WaveFile.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kBlockSamples = 2048;
// The RIFF header, the "fmt " chunk and the "data" header.
constexpr uint64_t kWaveHeaderBytes = 44;

void PutDouble(uint8_t *p, double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double GetDouble(const uint8_t *p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(p[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

// LargeAllocator whose elements are left as they are when a vector grows: the file bytes are always
// written before they are read, and clearing them first would be a pass over them for nothing.
template <typename T> struct UnclearedAllocator : resample::LargeAllocator<T> {
    template <typename U> struct rebind { using other = UnclearedAllocator<U>; };
    UnclearedAllocator() = default;
    template <typename U> UnclearedAllocator(const UnclearedAllocator<U> &) {}
    template <typename U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <typename U, typename... Args> void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using FileBytes = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;

// What a file's conversion reads and writes through besides the core: some megabytes, which a fresh
// file would otherwise take as fresh pages that the system first clears (on a short file about as much
// work as a third of the filtering). The last conversion's are kept for the next, as the core keeps
// its own; every one is written before it is read.
struct FileBuffers {
    SampleBuffer sourceSamples, sinkSamples;
    std::vector<int, resample::LargeAllocator<int>> sourceInts, sinkInts;
    FileBytes bytes, pendingBytes, writingBytes;
    resample::LargeVector pending, writing;
};

std::mutex gSpareMutex;
std::unique_ptr<FileBuffers> gSpare;

// Holds a conversion's buffers and hands them on when it ends.
class FileBuffersLease {
public:
    FileBuffersLease() {
        {
            std::lock_guard lock(gSpareMutex);
            buffers_ = std::move(gSpare);
        }
        if (!buffers_)
            buffers_ = std::make_unique<FileBuffers>();
    }
    ~FileBuffersLease() {
        std::lock_guard lock(gSpareMutex);
        if (!gSpare)
            gSpare = std::move(buffers_);
    }
    FileBuffersLease(const FileBuffersLease &) = delete;
    FileBuffersLease &operator=(const FileBuffersLease &) = delete;
    FileBuffers &operator*() const { return *buffers_; }

private:
    std::unique_ptr<FileBuffers> buffers_;
};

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

// Source samples at full scale +-1. Float samples come through the integer domain (value x 2^31,
// saturated), so +1.0 stays the largest positive value.
class ChunkSource : public ResampleSource {
public:
    ChunkSource(RiffChunkData &chunk, const WaveFormat &format, FileBuffers &buffers)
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

    int64_t Read(double *interleaved, int64_t frames) override {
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
    // 16-bit PCM, as its little-endian bytes are on a little-endian processor: the samples as they are.
    double Int16Scale() const override {
        return int16Scale_;
    }
    // The file's bytes go straight to the samples, in one read: there is nothing to convert on the way.
    // As many samples as the chunk has left, up to the frames asked; a partial frame at the end is read
    // and left out.
    int64_t ReadInt16(int16_t *interleaved, int64_t frames) override {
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
    // 24-bit PCM: the samples as 32-bit integers.
    double Int32Scale() const override {
        return int32Scale_;
    }
    int64_t ReadInt32(int32_t *interleaved, int64_t frames) override {
        if (int32Scale_ <= 0.0)
            return -1;
        return ReadPieces(frames, [&](int64_t at, int count) {
            Unpack24(buffer_.GetData(), count, interleaved + at * channels_);
        });
    }
    bool Failed() const {
        return failed_;
    }

private:
    // Reads up to frames frames a piece at a time, put(frame, count) taking each piece's count samples
    // (whole frames, from frame on) out of the buffer; the frames read, or -1 on failure.
    template <typename Put> int64_t ReadPieces(int64_t frames, const Put &put) {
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

    RiffChunkData &chunk_;
    int channels_;
    int bytesPerSample_;
    // 16- and 24-bit integers go from the bytes to the values in one pass.
    bool direct_;
    // What Int16Scale and Int32Scale give.
    double int16Scale_ = 0.0, int32Scale_ = 0.0;
    SampleBuffer &buffer_;
    std::vector<int, resample::LargeAllocator<int>> &ints_;
    bool failed_ = false;
};

// Destination samples: through the shaper into the destination's integer range, or, for the first of
// two passes, as 8-byte values with their largest magnitude kept. A block is encoded into the file's
// bytes and then written; the two steps may run on different threads (see WriteBehindSink).
class ChunkSink : public ResampleSink {
public:
    using Bytes = FileBytes;

    ChunkSink(RiffChunkData &chunk, const WaveFormat &format, Shaper &shaper, double scale, bool raw,
              FileBuffers &buffers)
        : chunk_(chunk), format_(format), shaper_(shaper), scale_(scale), raw_(raw),
          channels_(std::max<int>(format.channels, 1)), buffer_(buffers.sinkSamples), bytes_(buffers.bytes),
          ints_(buffers.sinkInts) {}

    bool Write(const double *interleaved, int64_t frames) override {
        bytes_.clear();
        Encode(interleaved, frames, bytes_);
        return WriteEncoded(bytes_);
    }

    // Appends the frames to bytes as the file's bytes; counts them and raises the peak.
    void Encode(const double *interleaved, int64_t frames, Bytes &bytes) {
        const int64_t n = frames * channels_;
        const int width = BytesPerSample();
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(n) * width);
        uint8_t *out = bytes.data() + at;
        if (raw_) {
            for (int64_t i = 0; i < n; ++i) {
                double v = interleaved[i] * scale_;
                peak = std::max(peak, std::fabs(v));
                PutDouble(out + i * 8, v);
            }
        } else if (width == 2 && format_.sampleMin >= -32768 && format_.sampleMax <= 32767) {
            // The shaper writes the bytes itself, without the ints between.
            shaper_.ProcessBlock16(interleaved, static_cast<int>(n), scale_, out, peak, channel_);
        } else if (width == 3 && format_.sampleMin >= -8388608 && format_.sampleMax <= 8388607) {
            shaper_.ProcessBlock24(interleaved, static_cast<int>(n), scale_, out, peak, channel_);
        } else {
            // In pieces whose integers stay in the first cache between the shaper and the packing.
            constexpr int64_t kPiece = 4096;
            ints_.resize(static_cast<size_t>(std::min(n, kPiece)));
            for (int64_t first = 0; first < n; first += kPiece) {
                const int m = static_cast<int>(std::min(kPiece, n - first));
                shaper_.ProcessBlock(interleaved + first, m, scale_, ints_.data(), peak, channel_);
                buffer_.SetFormat(format_, 0);
                buffer_.Attach(0, out + first * width, static_cast<uint64_t>(m) * width, false);
                buffer_.PutIntSamples(ints_.data(), m);
            }
        }
        samples += n;
    }
    bool WriteEncoded(const Bytes &bytes) {
        if (!chunk_.WriteBytes(bytes.data(), bytes.size())) {
            failed_ = true;
            return false;
        }
        return true;
    }
    int BytesPerSample() const { return raw_ ? 8 : std::max<int>(format_.bytesPerSample, 0); }
    // True when encoding costs about as little as copying the frames would: no shaping filter runs.
    bool EncodesCheaply() const { return raw_ || shaper_.GetType() <= 1; }
    bool Failed() const { return failed_; }

    double peak = 0;
    int64_t samples = 0;

private:
    RiffChunkData &chunk_;
    const WaveFormat &format_;
    Shaper &shaper_;
    double scale_;
    bool raw_;
    int channels_;
    int channel_ = 0;
    SampleBuffer &buffer_;
    Bytes &bytes_;
    std::vector<int, resample::LargeAllocator<int>> &ints_;
    bool failed_ = false;
};

// Hands converted frames to a thread of its own, which writes them while the core computes on: the
// file sees the same bytes in the same order, only later. Frames that encode cheaply are encoded here
// and gathered until about kBatchBytes are due, which go to the thread in one piece: a wake-up of the
// thread costs about as much as writing a block, and the bytes are a quarter of the frames' size or
// less, where a copy of the frames would be the whole. Frames that go through a shaping filter are
// handed on block by block as frames and encoded by the thread. A failure of the sink shows at a later
// Write or at Finish.
class WriteBehindSink : public ResampleSink {
public:
    static constexpr size_t kBatchBytes = size_t(1) << 20;

    WriteBehindSink(ChunkSink &target, int channels, FileBuffers &buffers)
        : target_(target), channels_(channels), encodeHere_(target.EncodesCheaply()),
          pending_(buffers.pending), writing_(buffers.writing), pendingBytes_(buffers.pendingBytes),
          writingBytes_(buffers.writingBytes) {
        pendingBytes_.clear();
        thread_ = std::thread([this] { Loop(); });
    }
    ~WriteBehindSink() override { Finish(); }
    WriteBehindSink(const WriteBehindSink &) = delete;
    WriteBehindSink &operator=(const WriteBehindSink &) = delete;

    bool Write(const double *interleaved, int64_t frames) override {
        if (encodeHere_) {
            if (failed_.load(std::memory_order_relaxed))
                return false;
            // The pending bytes are this thread's alone: the writer sees them only after the swap in
            // HandOver. Room for somewhat more than a batch and a block, so that a run's batches do not
            // have the system find fresh pages for each.
            const size_t n = static_cast<size_t>(frames * channels_) * target_.BytesPerSample();
            if (pendingBytes_.capacity() < pendingBytes_.size() + n)
                pendingBytes_.reserve(kBatchBytes + n + n / 4);
            target_.Encode(interleaved, frames, pendingBytes_);
            return pendingBytes_.size() < kBatchBytes || HandOver();
        }
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !busy_; });
        if (failed_)
            return false;
        // Both buffers get room for somewhat more than the largest block so far, so that the blocks
        // of a run, which differ by a few frames, do not have the system find fresh pages for each.
        // The writer is idle here, so its buffer may be grown too.
        const size_t n = static_cast<size_t>(frames * channels_);
        for (resample::LargeVector *v : {&pending_, &writing_})
            if (v->capacity() < n)
                v->reserve(n + n / 4);
        pending_.assign(interleaved, interleaved + n);
        frames_ = frames;
        busy_ = true;
        work_.notify_one();
        return true;
    }
    // Writes what is gathered, waits for the last write and ends the thread; false when any failed.
    bool Finish() {
        if (encodeHere_ && !pendingBytes_.empty())
            HandOver();
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !busy_; });
            quit_ = true;
            work_.notify_one();
        }
        if (thread_.joinable())
            thread_.join();
        return !failed_;
    }

private:
    // Gives the gathered bytes to the writer once it is idle; false when a write has failed.
    bool HandOver() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !busy_; });
        if (failed_)
            return false;
        writingBytes_.swap(pendingBytes_);
        pendingBytes_.clear();
        busy_ = true;
        work_.notify_one();
        return true;
    }

    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return busy_ || quit_; });
            if (!busy_)
                return;
            bool ok;
            if (encodeHere_) {
                lock.unlock();
                ok = target_.WriteEncoded(writingBytes_);
            } else {
                writing_.swap(pending_);
                const int64_t frames = frames_;
                lock.unlock();
                ok = target_.Write(writing_.data(), frames);
            }
            lock.lock();
            if (!ok)
                failed_ = true;
            busy_ = false;
            idle_.notify_one();
        }
    }

    ChunkSink &target_;
    const int channels_;
    const bool encodeHere_;
    std::mutex mutex_;
    std::condition_variable work_, idle_;
    resample::LargeVector &pending_, &writing_;
    ChunkSink::Bytes &pendingBytes_, &writingBytes_;
    int64_t frames_ = 0;
    bool busy_ = false, quit_ = false;
    // Set by the writer under the lock; read without it by Write before gathering more.
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

bool IsRateAccepted(int64_t rate) {
    return rate >= resample::kMinRate && rate <= resample::kMaxRate;
}

// Gives up a file that was not completed: a file created for it is removed, a file it was to replace
// stays as it was.
void Abandon(WaveFile &file) {
    if (file.IsOpen())
        file.GetFile().Discard();
}

} // namespace

double SampleRateConverter::GetNoiseAmplitude(DitherPdf pdf) {
    switch (pdf) {
    case DitherPdf::Triangular:
        return 0.9;
    case DitherPdf::Gaussian:
        return 0.18;
    default:
        return 0.7;
    }
}

DitherType SampleRateConverter::ChooseDither(int targetBits, int sourceBytesPerSample) {
    int out = targetBits == -1 ? sourceBytesPerSample : targetBits / 8;
    if (out >= sourceBytesPerSample)
        return DitherType::NoNoiseShaping;
    return out == 1 ? DitherType::LessDitherThanAth : DitherType::AthShaping;
}

double SampleRateConverter::GetSecondPassGain(double peak, double attenuation, bool normalise, int ditherType,
                                              double maximum, int headroom, double &peakFactor) {
    const double j = std::pow(10.0, -attenuation / 20.0);
    peakFactor = normalise || peak >= j ? std::pow(10.0, attenuation / 20.0) * peak : 1.0;
    // A silent signal has no peak to scale to; it keeps unity gain rather than dividing by zero.
    if (!(peakFactor > 0.0) || !std::isfinite(peakFactor))
        peakFactor = 1.0;
    double gain = maximum / peakFactor;
    if (ditherType != 0 && (normalise || peakFactor >= (maximum - headroom) / maximum))
        gain = (maximum - headroom) / peakFactor;
    return gain;
}

bool SampleRateConverter::ReportProgress(int64_t framesRead) {
    return progress_ && progress_->SetPosition(framesRead);
}

int SampleRateConverter::ConvertFile(const std::wstring &sourcePath, int targetRate, int targetBits,
                                     DitherType dither, DitherPdf pdf, double attenuation, bool normalise,
                                     bool twoPass, Progress *progress) {
    ClearError();
    progress_ = progress;
    int type = static_cast<int>(dither);
    // Both come from settings that may hold anything; the shaper's tables know only these.
    if (type < -1 || type > 4)
        return SetError(L"Unknown dither type %d.", type);
    if (static_cast<int>(pdf) < 0 || static_cast<int>(pdf) > 2)
        return SetError(L"Unknown dither distribution %d.", static_cast<int>(pdf));
    const double amplitude = GetNoiseAmplitude(pdf);

    WaveFile source;
    if (!source.Open(sourcePath, false) || !source.Validate())
        return SetErrorFrom(source);
    const WaveFormat &in = source.GetFormat();
    RiffChunkData &sourceData = *source.GetDataChunk();
    if (in.bytesPerFrame <= 0)
        return SetError(L"Invalid bits per sample.");

    if (targetBits == -1)
        targetBits = in.bitsPerSample;
    if (type == -1)
        type = static_cast<int>(ChooseDither(targetBits, in.bytesPerSample));
    const int64_t frames = static_cast<int64_t>(sourceData.GetSize() / in.bytesPerFrame);
    if (targetRate == -1)
        targetRate = static_cast<int>(in.sampleRate);

    const int64_t s = in.sampleRate, d = targetRate;
    if (!IsRateAccepted(s))
        return SetError(L"Unsupported sample rate %d Hz.", s);
    if (!IsRateAccepted(d))
        return SetError(L"Unsupported sample rate %d Hz.", d);
    if (targetBits != 16 && targetBits != 24 && targetBits != 32)
        return SetError(L"Unsupported sample width of %d bits.", targetBits);
    if (s != d) {
        ResampleDesign design;
        if (!DesignResampler(static_cast<int>(s), static_cast<int>(d), design)) {
            const int64_t g = resample::Gcd(s, d);
            const int64_t m = s < d ? s / g : d / g;
            if (resample::OversamplingFactor(m) != 0)
                return SetError(L"Resampling from %dHz to %dHz is not supported.\n", s, d);
            std::wstring text = Format(L"Resampling from %dHz to %dHz is not supported.\n", s, d);
            if (s < d)
                text += Format(L"%d/gcd(%d,%d)=%d must be divided by 2 or 3.\n", s, s, d, m);
            else
                text += Format(L"%d/gcd(%d,%d)=%d must be divided by 2 or 3.\n", d, s, d, m);
            ShowMessageBox(text, MB_OK);
            return 0;
        }
    }

    // Integer samples carry the PCM tag whatever the source was; only 32-bit output of a float source
    // stays float.
    const uint16_t tag = in.formatTag == WaveFormat::FormatFloat && targetBits == 32 ? WaveFormat::FormatFloat
                                                                                     : WaveFormat::FormatPcm;
    const WaveFormat out(static_cast<uint32_t>(d), static_cast<uint16_t>(targetBits), in.channels, tag);
    const int64_t outFrames = s == d ? frames : frames * d / s + 2;
    if (kWaveHeaderBytes + static_cast<uint64_t>(outFrames) * out.bytesPerFrame >= kRiffMaxFileSize)
        return SetError(L"The converted file would be larger than the 4 GB a WAVE file can hold.");
    if (twoPass && kWaveHeaderBytes + static_cast<uint64_t>(outFrames) * in.channels * 8 >= kRiffMaxFileSize)
        return SetError(L"This file is too long for a two-pass conversion: its intermediate file would be "
                        L"larger than the 4 GB a WAVE file can hold. Convert it in a single pass.");

    const std::wstring destinationPath = GetDestinationPath(sourcePath);
    WaveFile destination;
    if (!destination.Create(destinationPath, 0, out.sampleRate, out.bitsPerSample, out.formatTag,
                            out.channels)) {
        SetErrorFrom(destination);
        Abandon(destination);
        return 0;
    }
    const std::wstring intermediatePath = GetIntermediatePath(sourcePath);
    WaveFile intermediate;
    if (twoPass && !intermediate.Create(intermediatePath, outFrames, out.sampleRate, 64,
                                        WaveFormat::FormatFloat, out.channels)) {
        SetErrorFrom(intermediate);
        Abandon(intermediate);
        Abandon(destination);
        return 0;
    }
    auto fail = [&](bool cancelled) {
        if (cancelled)
            SetError(L"User cancelled operation.");
        Abandon(intermediate);
        Abandon(destination);
        return 0;
    };

    const int headroom = shaper_.Init(out.sampleRate, out.channels, out.sampleMin, out.sampleMax, type,
                                      static_cast<int>(pdf), amplitude);
    if (progress_)
        progress_->SetRange(0, twoPass ? 2 * frames : frames);
    const double j = std::pow(10.0, -attenuation / 20.0);

    if (!twoPass) {
        Result r = Convert(sourceData, in, *destination.GetDataChunk(), out, j, false);
        if (r.outcome != Done)
            return fail(r.outcome == Stopped);
        source.Close();
        if (!destination.Close()) {
            SetErrorFrom(destination);
            return fail(false);
        }
        return 1;
    }

    Result first = Convert(sourceData, in, *intermediate.GetDataChunk(), intermediate.GetFormat(),
                           normalise ? 1.0 : j, true);
    if (first.outcome != Done)
        return fail(first.outcome == Stopped);
    double peakFactor = 1.0;
    const double gain =
        GetSecondPassGain(first.peak, attenuation, normalise, type, out.sampleMax, headroom, peakFactor);
    int second = SecondPass(*intermediate.GetDataChunk(), first.samples, *destination.GetDataChunk(), out,
                            gain, peakFactor);
    if (second != 1)
        return fail(second == 2);
    intermediate.Close();
    if (!RemoveFile(intermediatePath)) {
        SetError(L"Failed to remove %s\n", intermediatePath);
        return fail(false);
    }
    source.Close();
    if (!destination.Close()) {
        SetErrorFrom(destination);
        return fail(false);
    }
    return 1;
}

int SampleRateConverter::SecondPass(RiffChunkData &intermediate, int64_t samples, RiffChunkData &destination,
                                    const WaveFormat &destinationFormat, double gain, double peakFactor) {
    if (progress_)
        progress_->SetRange(0, samples);
    if (!intermediate.Seek(0))
        return SetErrorFrom(intermediate);
    const int channels = std::max<int>(destinationFormat.channels, 1);
    std::vector<uint8_t> bytes(kBlockSamples * 8);
    SampleBuffer buffer(destinationFormat, kBlockSamples);
    double peak = peakFactor;
    int channel = 0;
    for (int64_t done = 0;;) {
        if (progress_ && progress_->SetPosition(done))
            return 2;
        const int n = static_cast<int>(std::min<int64_t>(kBlockSamples, samples - done));
        if (n <= 0)
            break;
        if (!intermediate.ReadBytes(bytes.data(), static_cast<uint64_t>(n) * 8))
            return SetErrorFrom(intermediate);
        buffer.SetCount(n);
        for (int i = 0; i < n; ++i) {
            buffer.SetSample(i, shaper_.Process(GetDouble(bytes.data() + i * 8) * gain, peak, channel));
            if (++channel == channels)
                channel = 0;
        }
        if (!destination.WriteSamples(buffer))
            return SetErrorFrom(destination);
        done += n;
    }
    return 1;
}

SampleRateConverter::Result SampleRateConverter::Convert(RiffChunkData &source,
                                                         const WaveFormat &sourceFormat,
                                                         RiffChunkData &destination,
                                                         const WaveFormat &destinationFormat, double gain,
                                                         bool twoPass) {
    const int s = static_cast<int>(sourceFormat.sampleRate),
              d = static_cast<int>(destinationFormat.sampleRate);
    if (s == d)
        return ConvertSameRate(source, sourceFormat, destination, destinationFormat, gain, twoPass);
    ResampleDesign design;
    if (!DesignResampler(s, d, design)) {
        SetError(L"Resampling from %dHz to %dHz is not supported.\n", s, d);
        return {Failed, 0, 0};
    }
    const int64_t frames = static_cast<int64_t>(source.GetSize() / std::max(sourceFormat.bytesPerFrame, 1));
    return ConvertRate(design, source, sourceFormat, destination, destinationFormat, gain, twoPass, frames);
}

SampleRateConverter::Result SampleRateConverter::ConvertRate(const ResampleDesign &design,
                                                             RiffChunkData &source,
                                                             const WaveFormat &sourceFormat,
                                                             RiffChunkData &destination,
                                                             const WaveFormat &destinationFormat, double gain,
                                                             bool twoPass, int64_t frames) {
    FileBuffersLease buffers;
    ChunkSource input(source, sourceFormat, *buffers);
    // The first pass keeps the converter's own output; the gain is applied in the second.
    ChunkSink output(destination, destinationFormat, shaper_,
                     twoPass ? 1.0 : destinationFormat.sampleMax * gain, twoPass, *buffers);
    ResampleCore::Result result;
    try {
        ResampleCore core(design, sourceFormat.channels);
        auto stop = [this](int64_t read) { return ReportProgress(read); };
        std::unique_ptr<WriteBehindSink> behind;
        try {
            behind =
                std::make_unique<WriteBehindSink>(output, std::max<int>(sourceFormat.channels, 1), *buffers);
        } catch (const std::system_error &) {
            // No thread to be had: the blocks are written in turn.
        }
        if (behind) {
            result = core.Run(input, *behind, frames, stop);
            if (!behind->Finish() && result != ResampleCore::Stopped)
                result = ResampleCore::Failed;
        } else {
            result = core.Run(input, output, frames, stop);
        }
    } catch (const std::bad_alloc &) {
        SetError(L"Out of memory.");
        return {Failed, 0, 0};
    }
    if (result == ResampleCore::Failed) {
        if (input.Failed())
            SetErrorFrom(source);
        else
            SetErrorFrom(destination);
        return {Failed, 0, 0};
    }
    return {result == ResampleCore::Stopped ? Stopped : Done, output.peak, output.samples};
}

SampleRateConverter::Result SampleRateConverter::ConvertSameRate(RiffChunkData &source,
                                                                 const WaveFormat &sourceFormat,
                                                                 RiffChunkData &destination,
                                                                 const WaveFormat &destinationFormat,
                                                                 double gain, bool twoPass) {
    FileBuffersLease buffers;
    ChunkSource input(source, sourceFormat, *buffers);
    ChunkSink output(destination, destinationFormat, shaper_,
                     twoPass ? gain : destinationFormat.sampleMax * gain, twoPass, *buffers);
    const int channels = std::max<int>(sourceFormat.channels, 1);
    const int64_t framesPerBlock = kBlockSamples / channels;
    std::vector<double> block(kBlockSamples);
    int64_t read = 0;
    for (int blocks = 1;; ++blocks) {
        int64_t n = input.Read(block.data(), framesPerBlock);
        if (n < 0) {
            SetErrorFrom(source);
            return {Failed, 0, 0};
        }
        if (n == 0)
            break;
        if (!output.Write(block.data(), n)) {
            SetErrorFrom(destination);
            return {Failed, 0, 0};
        }
        read += n;
        // Only the width changes here, but a long file still shows its progress and can be stopped.
        if (blocks % 256 == 0 && ReportProgress(read))
            return {Stopped, output.peak, output.samples};
    }
    return {Done, output.peak, output.samples};
}
