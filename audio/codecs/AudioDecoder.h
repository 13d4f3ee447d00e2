#pragma once
// The one abstract reader of audio files: opens a file, reports its sample format and length, pours
// its tags into a Metadata record and decodes the whole file into any AudioEncoder.
#include "audio/WaveFormat.h"
#include "audio/codecs/AudioFileType.h"
#include "foundation/ErrorObject.h"

#include <cstdint>
#include <string>

class AudioEncoder;
class Metadata;
class Progress;

class AudioDecoder : public ErrorObject {
public:
    AudioDecoder() : AudioDecoder(AudioFileWave) {}
    explicit AudioDecoder(AudioFileType fileType) : fileType_(fileType) {}
    virtual ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // Opens the file; the format and total frames are known afterwards (except where a kind says
    // they come with Decode).
    virtual int Open(const std::wstring &path, bool allowRepair) = 0;
    // Adds the file's tags and picture to the record.
    virtual int ReadMetadata(Metadata &record) = 0;
    // Writes the whole file into the encoder, which it opens and finishes.
    virtual int Decode(const std::wstring &outputPath, AudioEncoder &encoder, Progress *progress,
                       bool forceStereo) = 0;

    // Sets "User cancelled operation."; returns 0.
    int SetUserCancelled();

    const std::wstring &GetPath() const { return path_; }
    AudioFileType GetFileType() const { return fileType_; }
    int64_t GetTotalFrames() const { return totalFrames_; }
    const WaveFormat &GetFormat() const { return format_; }

protected:
    std::wstring path_;
    AudioFileType fileType_;
    int64_t totalFrames_ = 0;
    WaveFormat format_;
};
