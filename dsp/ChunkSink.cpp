/*
 * Turns blocks of double samples into a data chunk's bytes and writes them. Write runs both steps
 * over the shared byte buffer, while a caller that splits them can give Encode a buffer of its own
 * and pass it to WriteEncoded, block by block in the same order. Encode alone changes the shaper,
 * the peak and the sample count; WriteEncoded alone changes the chunk and the failure flag.
 */
#include "dsp/ChunkSink.h"

#include "audio/RiffChunkData.h"
#include "audio/SampleBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Low byte first whatever the processor's order: 1.0 is stored as six zero bytes, then F0 and 3F.
void PutDouble(uint8_t *p, double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

} // namespace

ChunkSink::ChunkSink(RiffChunkData &chunk, const WaveFormat &format, Shaper &shaper, double scale, bool raw,
                     FileBuffers &buffers)
    : chunk_(chunk), format_(format), shaper_(shaper), scale_(scale), raw_(raw),
      channels_(std::max<int>(format.channels, 1)), buffer_(buffers.sinkSamples), bytes_(buffers.bytes),
      ints_(buffers.sinkInts) {}

bool ChunkSink::Write(const double *interleaved, int64_t frames) {
    bytes_.clear();
    Encode(interleaved, frames, bytes_);
    return WriteEncoded(bytes_);
}

void ChunkSink::Encode(const double *interleaved, int64_t frames, Bytes &bytes) {
    const int64_t n = frames * channels_;
    const int width = BytesPerSample();
    // Bytes already there stay in front; out is taken after the resize, which may move the
    // storage.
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
        // 10000 samples go as 4096, 4096 and 1808. A piece can end inside a frame: with 3
        // channels, 4096 samples are 1365 frames and one sample.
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

bool ChunkSink::WriteEncoded(const Bytes &bytes) {
    if (!chunk_.WriteBytes(bytes.data(), bytes.size())) {
        // Stays set even when a later write succeeds.
        failed_ = true;
        return false;
    }
    return true;
}
