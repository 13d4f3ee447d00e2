#pragma once
// Reads WAVE files: 16/24/32-bit PCM or float, one or two channels, at the supported rates; the tags
// come from the "INFO" list and the "ID3 " chunk.
#include "audio/WaveFile.h"
#include "audio/codecs/AudioDecoder.h"

class AudioDecoderWave : public AudioDecoder {
public:
    AudioDecoderWave() : AudioDecoder(AudioFileWave) {}
    ~AudioDecoderWave() override;

    int Open(const std::wstring &path, bool allowRepair) override;
    int ReadMetadata(Metadata &record) override;
    int Decode(const std::wstring &outputPath, AudioEncoder &encoder, Progress *progress,
               bool forceStereo) override;

    WaveFile &GetWaveFile() { return file_; }

private:
    WaveFile file_;
};
