#pragma once
// Decompresses an APE stream from an open file through libavformat and libavcodec: the stream's
// information and its audio as interleaved little-endian samples. Results are 0 for success or the
// APE error code of the failure (1000 read error, 1002 invalid input file, 1010 decompressing frame,
// 2000 insufficient memory).
#include <cstdint>
#include <memory>

class File;

class ApeDecompressor {
public:
    static constexpr int ErrorIoRead = 1000;
    static constexpr int ErrorInvalidInputFile = 1002;
    static constexpr int ErrorDecompressingFrame = 1010;
    static constexpr int ErrorInsufficientMemory = 2000;

    ApeDecompressor();
    ~ApeDecompressor();
    ApeDecompressor(const ApeDecompressor &) = delete;
    ApeDecompressor &operator=(const ApeDecompressor &) = delete;

    // Reads the header of the file, which must stay open while this object lives. A header whose
    // sizes cannot belong to a file of this length is refused before anything is allocated for it.
    int Create(File &file);

    // The stream's information by the numbers the APE format's own decoder gives its fields.
    enum Info {
        InfoSampleRate = 1003,
        InfoBitsPerSample = 1004,
        InfoChannels = 1006,
        // Bytes of the decompressed audio.
        InfoAudioBytes = 1013,
    };
    // The field's value; -1 for a number not listed above.
    int64_t GetInfo(int id) const;
    // Frames of audio (blocks, in APE words).
    int64_t GetTotalBlocks() const { return totalBlocks_; }

    // Up to frames frames into the buffer (frames x channels x bytes per sample bytes); got is the
    // number delivered, fewer only at the end of the stream.
    int GetData(uint8_t *buffer, int64_t frames, int64_t &got);

    // The checks of Create on a header alone: 0 when its sizes fit a file of fileLength bytes.
    static int CheckHeader(const uint8_t *header, size_t size, uint64_t fileLength);

private:
    struct Context;
    // Where the header says the seek table and the first frame lie, counted from the "MAC " magic.
    struct Layout {
        uint64_t seekTableAt = 0;
        uint64_t firstFrame = 0;
        uint64_t totalFrames = 0;
        uint64_t wavTailBytes = 0;
        uint64_t finalFrameBlocks = 0;
    };
    static int ReadLayout(const uint8_t *header, size_t size, uint64_t fileLength, Layout &layout);
    // The sizes the library would reserve from the seek table and from a trailing APEv2 tag, held to
    // the file's length: 0 when they fit.
    static int CheckFrames(File &file, uint64_t start, uint64_t length, const Layout &layout);
    static int CheckTagItems(File &file, uint64_t length);
    int ReceiveFrame();

    std::unique_ptr<Context> context_;
    uint32_t sampleRate_ = 0;
    int bitsPerSample_ = 0;
    int channels_ = 0;
    int64_t totalBlocks_ = 0;
};
