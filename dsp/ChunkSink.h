#pragma once
// The writing stage of a file's conversion: the core's output into the destination data chunk.
#include "audio/WaveFormat.h"
#include "dsp/ResampleCore.h"
#include "dsp/ResampleFileBuffers.h"
#include "dsp/Shaper.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class RiffChunkData;
class SampleBuffer;

// Destination samples: through the shaper into the destination's integer range, or, for the first of
// two passes, as 8-byte values with their largest magnitude kept. A block is encoded into the file's
// bytes and then written; the two steps may run on different threads (see WriteBehindSink).
class ChunkSink : public ResampleSink {
public:
    using Bytes = FileBytes;

    ChunkSink(RiffChunkData &chunk, const WaveFormat &format, Shaper &shaper, double scale, bool raw,
              FileBuffers &buffers);

    bool Write(const double *interleaved, int64_t frames) override;

    // Appends the frames to bytes as the file's bytes; counts them and raises the peak.
    void Encode(const double *interleaved, int64_t frames, Bytes &bytes);
    bool WriteEncoded(const Bytes &bytes);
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
