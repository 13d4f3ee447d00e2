#pragma once
// Writes MP3 files with LAME: an ID3v2 tag first, then LAME's frames, and at the end LAME's
// informational frame (length, seek table, encoder delay and padding for gapless playback) written
// over the placeholder frame that follows the tag. One LAME stream can run on over the tracks of a
// gapless set: open the same encoder again with the next track index after each Finish.
#include "audio/WaveFormat.h"
#include "audio/codecs/AudioEncoder.h"
#include "platform/File.h"

#include <lame/lame.h>
#include <memory>
#include <vector>

class Mp3Options;

class AudioEncoderMp3 : public AudioEncoder {
public:
    AudioEncoderMp3(const Metadata *metadata, const Track *track, int trackNumber, const Mp3Options &options,
                    int setSize);
    // An unfinished file is closed (and removed when an error is held); the LAME context is released.
    ~AudioEncoderMp3() override;

    [[nodiscard]] int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                           int bitsPerSample, int formatTag, int channels, int trackIndex) override;
    // Not supported: fails with "Operation not supported.".
    [[nodiscard]] int WriteChannels(const int *left, const int *right, int64_t frames) override;
    [[nodiscard]] int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) override;
    [[nodiscard]] int Finish(Progress *progress) override;

    // Bytes of the ID3v2 tag at the start of the file.
    int64_t GetTagSize() const { return tagSize_; }
    size_t GetOutputBufferSize() const { return outputBuffer_.size(); }
    lame_t GetLame() const { return lame_.get(); }

    // LAME's worst case for a block: 1.25 x frames + 7200 bytes.
    static size_t RequiredBufferSize(int64_t frames);

private:
    struct LameCloser {
        void operator()(lame_t lame) const { lame_close(lame); }
    };

    int CloseOutput();
    // Writes what LAME produced; result is LAME's byte count or its negative error.
    int WriteLameOutput(int result);
    void EnsureOutputBuffer(size_t size);

    std::vector<unsigned char> outputBuffer_;
    WaveFormat format_;
    std::unique_ptr<lame_global_flags, LameCloser> lame_;
    File file_;
    int64_t tagSize_ = 0;
    bool initialised_ = false;
    std::vector<double> samples_;
};
