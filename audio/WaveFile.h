#pragma once
// A RIFF file of form "WAVE": the "fmt " chunk with the sample format and the "data" chunk with the
// samples, plus whatever else the file holds (tags in "LIST"/"INFO" and "ID3 " chunks).
#include "audio/RiffChunkData.h"
#include "audio/RiffChunkFormat.h"
#include "audio/RiffFile.h"
#include "audio/WaveFormat.h"

class WaveFile : public RiffFile {
public:
    WaveFile();
    ~WaveFile() override;

    // Writes the header, the "fmt " chunk and the "data" header of a file for frameCount frames. The
    // file is left open: the caller writes exactly frameCount frames through the "data" chunk (or maps
    // the file) and calls Close, which writes the extra chunks after the audio. mode as for Save.
    int Create(const std::wstring &path, int64_t frameCount, uint32_t sampleRate, uint16_t bitsPerSample,
               uint16_t formatTag, uint16_t channels, ChunkList extraChunks = {},
               File::Mode mode = File::Mode::Replace);

    int HandleOverlongChunk(RiffChunkHeader &header, uint64_t bytesLeft) override;
    std::unique_ptr<RiffChunk> CreateChunk(const RiffChunkHeader &header, uint64_t dataOffset) override;
    int Validate() override;
    void DeleteChunks() override;

    WaveFormat &GetFormat() { return format_; }
    const WaveFormat &GetFormat() const { return format_; }
    RiffChunkFormat *GetFormatChunk() const { return formatChunk_; }
    RiffChunkData *GetDataChunk() const { return dataChunk_; }

private:
    RiffChunkFormat *formatChunk_ = nullptr;
    WaveFormat format_;
    RiffChunkData *dataChunk_ = nullptr;
};
