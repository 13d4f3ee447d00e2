#pragma once
// Writes WAVE files: "fmt ", the audio in "data", then an "ID3 " chunk and a "LIST"/"INFO" chunk with
// the tags, each only when the metadata record gives items for it.
#include "audio/WaveFile.h"
#include "audio/codecs/AudioEncoder.h"

class AudioEncoderWave : public AudioEncoder {
public:
    AudioEncoderWave(const Metadata *metadata, const Track *track, int trackNumber);
    // Bound to the process-wide default record, no track, track number 1 (temporary decoded files).
    AudioEncoderWave();
    // An unfinished file is completed and closed; it is deleted when an error is held.
    ~AudioEncoderWave() override;

    [[nodiscard]] int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                           int bitsPerSample, int formatTag, int channels, int trackIndex) override;
    [[nodiscard]] int WriteChannels(const int *left, const int *right, int64_t frames) override;
    [[nodiscard]] int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) override;
    [[nodiscard]] int Finish(Progress *progress) override;

    WaveFile &GetWaveFile() { return file_; }
    // How Open creates the file: by default beside the path, renamed into place when complete;
    // working files that must be new take File::Mode::CreateNew.
    void SetFileMode(File::Mode mode) { fileMode_ = mode; }
    // The file ends where the audio written ends, even before the frames announced to Open (a source
    // found cut off while it is decoded); otherwise the announced length stays, the rest silent.
    void SetEndAtWrittenAudio(bool end) { endAtWrittenAudio_ = end; }

private:
    int CloseOutput();
    int WriteData(const uint8_t *bytes, int64_t frames);

    WaveFile file_;
    File::Mode fileMode_ = File::Mode::WriteBeside;
    bool endAtWrittenAudio_ = false;
};

// The empty record that encoders without one of their own take their tags from.
Metadata &GetDefaultMetadata();
