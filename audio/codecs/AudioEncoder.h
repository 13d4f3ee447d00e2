#pragma once
// The one abstract writer of audio files. An encoder is opened with a path and a sample format,
// receives audio as interleaved sample bytes or as one integer array per channel, and is finished; it
// writes the tags of its Metadata record in its format's form. A new encoder holds the error
// "Encoder not initialized." until it is opened, and an encoder that finishes or is destroyed while
// it holds an error deletes the output it made.
#include "foundation/ErrorObject.h"

#include <cstdint>
#include <string>
#include <vector>

class Metadata;
class Progress;
class Track;

class AudioEncoder : public ErrorObject {
public:
    // extension without the dot ("wav"); setSize: tracks in a gapless set (MP3 only, else 1).
    AudioEncoder(const Metadata *metadata, const Track *track, int trackNumber, const std::wstring &extension,
                 int setSize);
    virtual ~AudioEncoder();
    AudioEncoder(const AudioEncoder &) = delete;
    AudioEncoder &operator=(const AudioEncoder &) = delete;

    [[nodiscard]] virtual int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                                   int bitsPerSample, int formatTag, int channels, int trackIndex) = 0;
    // Values at the scale of the opened bits per sample; right may be null (left goes to both).
    [[nodiscard]] virtual int WriteChannels(const int *left, const int *right, int64_t frames) = 0;
    // Interleaved little-endian samples of the opened format, with channels per frame (which may
    // differ from the output's).
    [[nodiscard]] virtual int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) = 0;
    [[nodiscard]] virtual int Finish(Progress *progress);
    // Encodes an existing WAVE file (opening, filling and finishing this encoder).
    [[nodiscard]] virtual int EncodeWaveFile(const std::wstring &wavePath, const std::wstring &outputPath,
                                             Progress *progress, bool forceStereo);

    // Sets "User cancelled operation."; returns 0. Deleting the encoder then removes the output.
    int SetUserCancelled();

    int GetChannels() const { return channels_; }
    int GetBitsPerSample() const { return bitsPerSample_; }
    int GetFormatTag() const { return formatTag_; }
    const std::wstring &GetOutputPath() const { return outputPath_; }
    const std::wstring &GetDefaultExtension() const { return defaultExtension_; }
    bool IsFinished() const { return finished_; }

protected:
    void BeginOutput(const std::wstring &path, int bitsPerSample, int formatTag, int channels,
                     int trackIndex);
    // Deletes the output when an error is held (and the output is this encoder's own); 1 when no
    // error is held.
    int FinishOutput();
    // Whether FinishOutput may delete the output path: true after BeginOutput. A kind that writes
    // beside an existing file and renames at the end clears it, so a failure keeps the old file.
    void SetOutputOwned(bool owned) { outputOwned_ = owned; }

    uint8_t *GetByteBuffer(int64_t frames);
    int *GetIntBuffer(int64_t frames);
    // The bytes in the output's channel count: the input itself, or a conversion in the byte buffer.
    const uint8_t *MatchChannels(const uint8_t *bytes, int64_t frames, int channelsIn);
    // Interleaved samples of the output's format from per-channel integers.
    const uint8_t *PackChannelInts(const int *left, const int *right, int64_t frames);
    // frames x output channels integers; 32-bit audio comes in the 24-bit range unless full is set.
    const int *ToInts(const uint8_t *bytes, int64_t frames, int channelsIn, bool full);

    int BytesPerSample() const { return bitsPerSample_ / 8; }

    const Metadata *metadata_;
    const Track *track_;
    int trackNumber_;
    int setSize_;
    int trackIndex_ = 0;
    int channels_ = 2;
    int bitsPerSample_ = 0;
    int formatTag_ = 1;
    std::wstring outputPath_;
    std::wstring defaultExtension_;
    bool finished_ = false;

private:
    std::vector<uint8_t> byteBuffer_;
    std::vector<int> intBuffer_;
    bool outputOwned_ = false;
};
