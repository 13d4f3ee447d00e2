/*
 * Adds the WAVE format and data chunks to the general RIFF file, both when creating a file and
 * when the base class builds chunks from one being opened. Both chunk objects work with the one
 * format_ member, and plain pointers remember them while the base's list owns them. The format has
 * to be known before the data chunk is made.
 */
#include "audio/WaveFile.h"

#include "audio/RiffChunkData.h"
#include "audio/RiffChunkFormat.h"

WaveFile::WaveFile() : RiffFile("WAVE") {}

WaveFile::~WaveFile() {
    // Runs here because the base destructor can no longer reach this class's override, and the
    // chunks hold pointers to format_, which must still exist when they are destroyed.
    DeleteChunks();
}

void WaveFile::DeleteChunks() {
    // The chunk list owns the chunks; forget them before it destroys them.
    formatChunk_ = nullptr;
    dataChunk_ = nullptr;
    RiffFile::DeleteChunks();
}

int WaveFile::Create(const std::wstring &path, int64_t frameCount, uint32_t sampleRate,
                     uint16_t bitsPerSample, uint16_t formatTag, uint16_t channels, ChunkList extraChunks,
                     File::Mode mode) {
    ClearError();
    format_.Set(sampleRate, bitsPerSample, channels, formatTag);
    DeleteChunks();
    // Uses the frame size that Set has just worked out: 1000 frames of 4 bytes give 4000. A
    // negative frame count gives an empty data chunk.
    uint64_t dataSize = frameCount > 0 ? uint64_t(frameCount) * uint64_t(format_.bytesPerFrame) : 0;
    auto fmt = std::make_unique<RiffChunkFormat>(this, &format_);
    auto data = std::make_unique<RiffChunkData>(this, &format_, dataSize);
    // The pointers are taken before the moves below, which leave fmt and data empty.
    formatChunk_ = fmt.get();
    dataChunk_ = data.get();
    AppendChunk(std::move(fmt));
    AppendChunk(std::move(data));
    return Save(path, std::move(extraChunks), mode);
}

int WaveFile::HandleOverlongChunk(RiffChunkHeader &header, uint64_t bytesLeft) {
    if (IsSameRiffChunkId(header.id, "fmt "))
        return FailOpen;
    if (!IsSameRiffChunkId(header.id, "data"))
        return RiffFile::HandleOverlongChunk(header, bytesLeft);
    // Without a frame size there is no way to cut the audio at a whole frame.
    if (!formatChunk_ || format_.bytesPerFrame <= 0)
        return FailOpen;
    // Keep the audio that is there, in whole frames.
    header.size = static_cast<uint32_t>(bytesLeft - bytesLeft % uint64_t(format_.bytesPerFrame));
    // The shortened size goes back through the header reference: 1003 bytes left with 4-byte
    // frames become 1000.
    return RetainChunk;
}

std::unique_ptr<RiffChunk> WaveFile::CreateChunk(const RiffChunkHeader &header, uint64_t dataOffset) {
    if (IsSameRiffChunkId(header.id, "fmt ")) {
        auto chunk = std::make_unique<RiffChunkFormat>(this, &format_, header.id, dataOffset, header.size);
        formatChunk_ = chunk.get();
        return chunk;
    }
    if (IsSameRiffChunkId(header.id, "data")) {
        // A data chunk that comes before the format chunk makes the open fail, since null signals
        // an error to the caller.
        if (!formatChunk_) {
            SetError(L"Missing format chunk.");
            return nullptr;
        }
        auto chunk = std::make_unique<RiffChunkData>(this, &format_, header.id, dataOffset, header.size);
        dataChunk_ = chunk.get();
        return chunk;
    }
    return RiffFile::CreateChunk(header, dataOffset);
}

int WaveFile::Validate() {
    if (!formatChunk_)
        return SetError(L"Format chunk is missing.");
    if (!dataChunk_)
        return SetError(L"Data chunk is missing.");
    return 1;
}
