#pragma once
// Reads MPEG audio files (".mp3", ".mp2", ".mp1") as 16-bit audio through LAME's decoder; the tags
// come from the last ID3v2 tag before the first frame.
#include "audio/codecs/AudioDecoder.h"
#include "audio/codecs/Mp3FileReader.h"

#include <memory>

class AudioDecoderMp3 : public AudioDecoder {
public:
    AudioDecoderMp3();
    ~AudioDecoderMp3() override;

    // Total frames are -1 when neither a Xing/LAME header nor the file length gives them.
    int Open(const std::wstring &path, bool allowRepair) override;
    int ReadMetadata(Metadata &record) override;
    // The encoder is opened with the file's own channels (force stereo is not used) and an unknown
    // length, and finished at the end.
    int Decode(const std::wstring &outputPath, AudioEncoder &encoder, Progress *progress,
               bool forceStereo) override;

    const Mp3FileReader &GetReader() const { return *reader_; }

private:
    std::unique_ptr<Mp3FileReader> reader_;
    int32_t left_[Mp3FileReader::MaxFrames] = {};
    int32_t right_[Mp3FileReader::MaxFrames] = {};
};
