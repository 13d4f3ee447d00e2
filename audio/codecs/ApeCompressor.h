#pragma once
// Writes an APE file (file version 3.99) into an open file: a descriptor and header, a seek table
// sized for the most audio announced at the start, the frames, and terminating data (the tag) after
// them. The header and seek table are written last, once the frames are known. Results are 0 or the
// APE error code of the failure.
#include "audio/codecs/ApeFrameWriter.h"

#include <cstdint>
#include <memory>
#include <vector>

class File;

class ApeCompressor {
public:
    static constexpr int ErrorIoWrite = 1001;
    static constexpr int ErrorInputTooLarge = 1004;
    static constexpr int ErrorUnsupportedBitDepth = 1005;
    static constexpr int ErrorUnsupportedSampleRate = 1006;
    static constexpr int ErrorUnsupportedChannelCount = 1007;
    static constexpr int ErrorInputTooSmall = 1008;
    static constexpr int ErrorBadParameter = 5000;
    static constexpr int ErrorTooMuchData = 6000;

    static constexpr uint16_t FileVersion = 3990;

    ApeCompressor();
    ~ApeCompressor();
    ApeCompressor(const ApeCompressor &) = delete;
    ApeCompressor &operator=(const ApeCompressor &) = delete;

    // The checks of Start alone (16 or 24 bits, one or two channels, a sample rate).
    static int CheckFormat(uint32_t sampleRate, int bitsPerSample, int channels);

    // maxAudioBytes sizes the seek table (0 or less: 2 GB of audio); level 1000 to 4000. The file
    // must stay open until Finish.
    int Start(File &file, uint32_t sampleRate, int bitsPerSample, int channels, int64_t maxAudioBytes,
              int level);
    // Interleaved little-endian sample bytes, in any pieces.
    int AddData(const uint8_t *data, size_t bytes);
    // Compresses what is left, appends the terminating data and writes header and seek table; no audio
    // at all fails with ErrorInputTooSmall.
    int Finish(const uint8_t *terminatingData, size_t bytes);

    int64_t GetTotalBlocks() const { return totalBlocks_; }
    // Blocks (sample frames) per APE frame at a level.
    static uint32_t BlocksPerFrame(int level);

private:
    int CompressFrame(const uint8_t *samples, int64_t blocks);
    int Write(const void *data, size_t bytes);

    File *file_ = nullptr;
    std::unique_ptr<ApeFrameWriter> writer_;
    uint32_t sampleRate_ = 0;
    int bitsPerSample_ = 0;
    int channels_ = 0;
    int level_ = 0;
    uint32_t blocksPerFrame_ = 0;
    size_t blockBytes_ = 0;
    uint32_t maxFrames_ = 0;
    std::vector<uint32_t> seekTable_;
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> frame_;
    uint64_t position_ = 0;
    uint64_t audioBytes_ = 0;
    int64_t totalBlocks_ = 0;
    uint32_t lastFrameBlocks_ = 0;
    struct Md5;
    std::unique_ptr<Md5> md5_;
};
