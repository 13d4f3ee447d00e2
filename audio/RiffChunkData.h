#pragma once
// The "data" chunk of a WAVE file. Its bytes are streamed: written by the caller after the file was
// saved, and read in pieces (never loaded as a whole). Counts are samples (single channel values).
#include "audio/RiffChunk.h"

#include <memory>

class SampleBuffer;
class WaveFormat;

class RiffChunkData : public RiffChunk {
public:
    static constexpr int kFramesPerBlock = 1000;

    RiffChunkData(RiffFile *owner, WaveFormat *format, const RiffChunkId &id, uint64_t dataOffset,
                  uint64_t size);
    // A new chunk that will receive size bytes.
    RiffChunkData(RiffFile *owner, WaveFormat *format, uint64_t size);
    ~RiffChunkData() override;

    // Reads the next samples (at most n, no further than the chunk's end) into the buffer, which takes
    // this chunk's format.
    int ReadSamples(SampleBuffer &buffer, int n);
    int ReadSamplesAt(int64_t first, int n, SampleBuffer &buffer);
    // The next block of up to kFramesPerBlock frames; null and 0 when the read failed.
    const uint8_t *ReadBlock(uint64_t &byteCount);
    int WriteSamples(const SampleBuffer &buffer);
    // Writes samples [first, first + n) of the buffer.
    int WriteSampleRange(const SampleBuffer &buffer, int first, int n);

private:
    WaveFormat *format_;
    std::unique_ptr<uint8_t[]> block_;
    uint64_t blockSize_ = 0;
};
