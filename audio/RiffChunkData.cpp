/*
 * Moves sample data between the file and the caller's buffers in pieces. Sample reads, block reads
 * and writes share the one position kept by RiffChunk, so a call goes on where the last one
 * stopped unless ReadSamplesAt or Seek moves it. The format object is used but not owned, and must
 * outlive the chunk.
 */
#include "audio/RiffChunkData.h"

#include "audio/SampleBuffer.h"
#include "audio/WaveFormat.h"

#include <algorithm>

// The block size is fixed here from the format's bytesPerFrame, so the format must be filled in
// before. 4 bytes per frame give blocks of 4000 bytes; a negative value gives 0, which ReadBlock
// refuses.
RiffChunkData::RiffChunkData(RiffFile *owner, WaveFormat *format, const RiffChunkId &id, uint64_t dataOffset,
                             uint64_t size)
    : RiffChunk(owner, id, dataOffset, size), format_(format),
      blockSize_(uint64_t(kFramesPerBlock) * std::max(format->bytesPerFrame, 0)) {
    SetStreamed(true);
}

RiffChunkData::RiffChunkData(RiffFile *owner, WaveFormat *format, uint64_t size)
    : RiffChunk(owner, MakeRiffChunkId("data"), size), format_(format),
      blockSize_(uint64_t(kFramesPerBlock) * std::max(format->bytesPerFrame, 0)) {
    SetStreamed(true);
}

RiffChunkData::~RiffChunkData() = default;

int RiffChunkData::ReadSamples(SampleBuffer &buffer, int n) {
    buffer.SetFormat(*format_, n);
    int bytesPerSample = format_->bytesPerSample;
    if (bytesPerSample <= 0 || n <= 0) {
        buffer.SetCount(0);
        buffer.SetFileCount(0);
        return 1;
    }
    // Only whole samples count: 10 bytes left at 4 bytes per sample give 2. At the end of the
    // chunk the call succeeds with 0 samples.
    uint64_t left = GetPosition() < GetSize() ? (GetSize() - GetPosition()) / bytesPerSample : 0;
    int count = static_cast<int>(std::min<uint64_t>(left, uint64_t(n)));
    if (count > 0 && !ReadBytes(buffer.GetData(), uint64_t(count) * bytesPerSample))
        return 0;
    buffer.SetCount(count);
    buffer.SetFileCount(count);
    return 1;
}

int RiffChunkData::ReadSamplesAt(int64_t first, int n, SampleBuffer &buffer) {
    if (first < 0 || !Seek(uint64_t(first) * std::max(format_->bytesPerSample, 0)))
        return first < 0 ? SetError(L"Attempt to read beyond the end of the chunk.") : 0;
    return ReadSamples(buffer, n);
}

const uint8_t *RiffChunkData::ReadBlock(uint64_t &byteCount) {
    byteCount = 0;
    if (blockSize_ == 0) {
        SetError(L"Invalid bits per sample.");
        return nullptr;
    }
    uint64_t left = GetPosition() < GetSize() ? GetSize() - GetPosition() : 0;
    uint64_t n = std::min(blockSize_, left);
    if (!block_)
        block_ = std::make_unique<uint8_t[]>(static_cast<size_t>(blockSize_));
    if (!ReadBytes(block_.get(), n))
        return nullptr;
    byteCount = n;
    // The memory belongs to the chunk and the next call overwrites it.
    return block_.get();
}

// The bytes go out without conversion, so the buffer must already be in the format of the file.
int RiffChunkData::WriteSamples(const SampleBuffer &buffer) {
    return WriteBytes(buffer.GetData(),
                      uint64_t(std::max(buffer.GetCount(), 0)) * buffer.GetBytesPerSample());
}

int RiffChunkData::WriteSampleRange(const SampleBuffer &buffer, int first, int n) {
    if (first < 0 || first > buffer.GetCount())
        return SetError(L"Invalid start frame %d.", first);
    // Added in 64 bits, because first + n could overflow an int. With 100 samples in the buffer
    // and first 90, n may be at most 10.
    if (n < 0 || int64_t(first) + n > buffer.GetCount())
        return SetError(L"Invalid frame count %d.", n);
    return WriteBytes(buffer.GetData() + size_t(first) * buffer.GetBytesPerSample(),
                      uint64_t(n) * buffer.GetBytesPerSample());
}
