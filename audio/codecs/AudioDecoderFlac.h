#pragma once
// Reads FLAC files through libFLAC: the stream's format and length arrive with the decoding, the tags
// come from the Vorbis comment block and the cover from the first PICTURE block. A stream that gives no
// length (one written into a pipe) is read to its end, and streams joined one after another in a file
// are read one after the other.
#include "audio/codecs/AudioDecoder.h"

#include <memory>
#include <string>

class CFlacDecoder;

class AudioDecoderFlac : public AudioDecoder {
public:
    AudioDecoderFlac();
    ~AudioDecoderFlac() override;

    // Remembers the path; the file is first read by Decode or ReadMetadata.
    int Open(const std::wstring &path, bool allowRepair) override;
    int ReadMetadata(Metadata &record) override;
    // Opens the encoder at the first frame with the stream's format (two channels when forced).
    int Decode(const std::wstring &outputPath, AudioEncoder &encoder, Progress *progress,
               bool forceStereo) override;

private:
    // The path as libFLAC opens it.
    std::string narrowPath_;
    std::unique_ptr<CFlacDecoder> streamDecoder_;
};
