#pragma once
// The reading stage of a file's conversion: the source data chunk's samples, for the core.
#include "dsp/ResampleCore.h"
#include "dsp/ResampleFileBuffers.h"

#include <cstdint>
#include <vector>

class RiffChunkData;
class SampleBuffer;
class WaveFormat;

// Source samples at full scale +-1. Float samples come through the integer domain (value x 2^31,
// saturated), so +1.0 stays the largest positive value.
class ChunkSource : public ResampleSource {
public:
    ChunkSource(RiffChunkData &chunk, const WaveFormat &format, FileBuffers &buffers);

    int64_t Read(double *interleaved, int64_t frames) override;
    // 16-bit PCM, as its little-endian bytes are on a little-endian processor: the samples as they are.
    double Int16Scale() const override { return int16Scale_; }
    // The file's bytes go straight to the samples, in one read: there is nothing to convert on the way.
    // As many samples as the chunk has left, up to the frames asked; a partial frame at the end is read
    // and left out.
    int64_t ReadInt16(int16_t *interleaved, int64_t frames) override;
    // 24-bit PCM: the samples as 32-bit integers.
    double Int32Scale() const override { return int32Scale_; }
    int64_t ReadInt32(int32_t *interleaved, int64_t frames) override;
    bool Failed() const { return failed_; }

private:
    // Reads up to frames frames a piece at a time, put(frame, count) taking each piece's count samples
    // (whole frames, from frame on) out of the buffer; the frames read, or -1 on failure.
    template <typename Put> int64_t ReadPieces(int64_t frames, const Put &put);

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
