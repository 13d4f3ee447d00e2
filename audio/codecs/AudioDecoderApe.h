#pragma once
// Reads APE files: the audio through libavcodec's APE decoder, the tags with our own APEv2 reader so
// that item names and bytes arrive exactly as stored.
#include "audio/codecs/AudioDecoder.h"
#include "platform/File.h"

#include <memory>

class ApeDecompressor;

class AudioDecoderApe : public AudioDecoder {
public:
    // Frames moved to the encoder per call.
    static constexpr int64_t BlockFrames = 2048;

    AudioDecoderApe();
    ~AudioDecoderApe() override;

    int Open(const std::wstring &path, bool allowRepair) override;
    int ReadMetadata(Metadata &record) override;
    int Decode(const std::wstring &outputPath, AudioEncoder &encoder, Progress *progress,
               bool forceStereo) override;

private:
    // Held open for the decoder's life.
    File file_;
    // Declared after the file it reads from.
    std::unique_ptr<ApeDecompressor> decompressor_;
    bool decoded_ = false;
};
