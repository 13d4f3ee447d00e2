#pragma once
// Writes FLAC files through libFLAC: the tags as a Vorbis comment block, the cover as a PICTURE block,
// 2048 bytes of padding for later tag edits, and the audio verified as it is encoded.
#include "audio/codecs/AudioEncoder.h"
#include "platform/File.h"

#include <memory>

class CFlacEncoder;

class AudioEncoderFlac : public AudioEncoder {
public:
    // levelSetting: the list index of the compression dialog, 0 "Fast (0)", 1 "Optimum (5)",
    // 2 "Extra High (8)".
    AudioEncoderFlac(const Metadata *metadata, const Track *track, int trackNumber, int levelSetting);
    // An unfinished stream is finished; the output is deleted when an error is held.
    ~AudioEncoderFlac() override;

    [[nodiscard]] int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                           int bitsPerSample, int formatTag, int channels, int trackIndex) override;
    // Not supported: fails with "Operation not supported.".
    [[nodiscard]] int WriteChannels(const int *left, const int *right, int64_t frames) override;
    // 32-bit samples reach the stream divided by 256, as 24-bit audio.
    [[nodiscard]] int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) override;
    [[nodiscard]] int Finish(Progress *progress) override;

    // The libFLAC compression level of a level setting: 0, 5 or 8; 0 for any other value.
    static int GetCompressionLevel(int levelSetting);

private:
    int CloseOutput();
    int SetStateError();

    int levelSetting_;
    // The output; an existing file is replaced only when the new one is complete. Declared before the
    // stream encoder, which writes into it.
    File output_;
    std::unique_ptr<CFlacEncoder> streamEncoder_;
};
