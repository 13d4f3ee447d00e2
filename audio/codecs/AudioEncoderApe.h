#pragma once
// Writes APE (Monkey's Audio) files with our own compressor at the four levels of the compression
// settings, and the tags as an APEv2 tag at the end. The file goes beside an existing one and
// replaces it only when complete.
#include "audio/codecs/AudioEncoder.h"
#include "platform/File.h"

#include <memory>
#include <vector>

class ApeCompressor;

class AudioEncoderApe : public AudioEncoder {
public:
    // levelSetting: the list index of the compression dialog, 0 "Fast", 1 "Normal", 2 "High",
    // 3 "Extra High".
    AudioEncoderApe(const Metadata *metadata, const Track *track, int trackNumber, int levelSetting);
    // An unfinished file is removed (its header is never written); an existing one stays.
    ~AudioEncoderApe() override;

    // Mono or stereo, 16 or 24 bits; 32-bit samples (integer or float) are written as 24 bits, as the
    // FLAC encoder does. Anything else fails with "Failed to start APE encoder. %s.".
    [[nodiscard]] int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                           int bitsPerSample, int formatTag, int channels, int trackIndex) override;
    // Not supported: fails with "Operation not supported.".
    [[nodiscard]] int WriteChannels(const int *left, const int *right, int64_t frames) override;
    [[nodiscard]] int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) override;
    [[nodiscard]] int Finish(Progress *progress) override;

    // The APE compression level of a level setting: 1000, 2000, 3000 or 4000; 1000 for any other value.
    static int GetCompressionLevel(int levelSetting);

private:
    void Release();

    int levelSetting_;
    File output_;
    std::unique_ptr<ApeCompressor> compressor_;
    // 32-bit input narrowed to 24 bits.
    std::vector<uint8_t> narrowed_;
};
