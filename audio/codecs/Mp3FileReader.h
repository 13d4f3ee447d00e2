#pragma once
// The reading state of an MPEG audio file (layers I to III): finds the first frame behind ID3v2 tags
// and an album-id block, keeps the last ID3v2 tag, estimates the length when no Xing/LAME header gives
// it, and hands out 16-bit samples in blocks of at most 1152 frames with the encoder delay and the
// padding removed. LAME's decoder (hip) does the decoding; a LAME context holds the stream's values.
#include "audio/codecs/DecodedSampleQueue.h"
#include "audio/metadata/Id3Tag.h"
#include "foundation/ErrorObject.h"

#include <cstdint>
#include <cstdio>
#include <lame/lame.h>
#include <memory>
#include <string>

class Mp3FileReader : public ErrorObject {
public:
    static constexpr int MaxFrames = 1152;
    // The total of a stream whose length is not known.
    static constexpr unsigned long UnknownTotal = 0xFFFFFFFFul;
    // Largest ID3v2 tag kept; a larger size is taken for damage.
    static constexpr uint32_t MaxTagSize = 64u << 20;

    Mp3FileReader();
    ~Mp3FileReader();
    Mp3FileReader(const Mp3FileReader &) = delete;
    Mp3FileReader &operator=(const Mp3FileReader &) = delete;

    // Opens the file and reads up to the first frame; 1, or 0 when the file cannot be opened, holds
    // no frame or has more than two channels (no error text: the decoder gives its own).
    int Open(const std::wstring &path);
    // Frames delivered into the arrays (1152 each); 0 or less at the end, negative when the stream
    // changed its channels or sample rate.
    int ReadBlock(int32_t *left, int32_t *right);

    int GetChannels() const { return channels_; }
    int GetSampleRate() const { return sampleRate_; }
    int GetBitsPerSample() const { return bitsPerSample_; }
    // 1, 2, 3, or 4 while no frame was found.
    int GetLayer() const { return layer_; }
    // The context's total sample count, less the skips; UnknownTotal when unknown.
    unsigned long GetTotalSamples() const;
    // After decoding: true when the stream has frames of another sample rate or channel count than its
    // first, which the decoder passes over, so that what it gave is only part of the file.
    bool FindFormatChange();
    const DecodedSampleQueue &GetQueue() const { return queue_; }
    const Id3TagBuffer *GetId3Tag() const { return id3Tag_.get(); }

    // The frame header test; it accepts only the layer already found (any while that is 4) and
    // records the layer of a header it accepts.
    static bool IsFrameHeader(const uint8_t *b, int &layer);

private:
    struct LameDeleter {
        void operator()(lame_global_flags *flags) const { lame_close(flags); }
    };
    struct HipDeleter {
        void operator()(hip_global_flags *hip) const { hip_decode_exit(hip); }
    };
    struct FileCloser {
        void operator()(FILE *file) const { std::fclose(file); }
    };

    int ReadHeaders(int &delay, int &padding);
    bool ReadExact(uint8_t *destination, size_t count);
    void NewDecoder();
    int DecodeFrame(short *left, short *right);
    int ReadFrameSet(int32_t *left, int32_t *right);

    std::unique_ptr<lame_global_flags, LameDeleter> context_;
    int channels_ = 2;
    int sampleRate_ = 44100;
    int bitsPerSample_ = 16;
    std::unique_ptr<Id3TagBuffer> id3Tag_;
    // File offset of the first frame header.
    int64_t audioStart_ = 0;
    std::unique_ptr<FILE, FileCloser> input_;
    int64_t fileLength_ = -1;
    int layer_ = 4;
    mp3data_struct streamData_{};
    std::unique_ptr<hip_global_flags, HipDeleter> decoder_;
    DecodedSampleQueue queue_;
    int32_t frameLeft_[MaxFrames] = {};
    int32_t frameRight_[MaxFrames] = {};
};
