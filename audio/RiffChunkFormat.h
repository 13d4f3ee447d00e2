#pragma once
// The "fmt " chunk of a WAVE file: its 16-byte body is the file's WaveFormat.
#include "audio/RiffChunk.h"

class WaveFormat;

class RiffChunkFormat : public RiffChunk {
public:
    RiffChunkFormat(RiffFile *owner, WaveFormat *format, const RiffChunkId &id, uint64_t dataOffset,
                    uint64_t size);
    // A new chunk of 16 bytes.
    RiffChunkFormat(RiffFile *owner, WaveFormat *format);
    ~RiffChunkFormat() override;

    int ParseData() override;
    int BuildData() override;

private:
    WaveFormat *format_;
};
