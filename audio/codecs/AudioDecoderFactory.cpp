/*
 * Turns the file type found for a path into a new decoder, which the caller owns and still has to
 * open; any type without a case here falls to the default.
 */
#include "audio/codecs/AudioDecoderFactory.h"

#include "audio/codecs/AudioDecoderApe.h"
#include "audio/codecs/AudioDecoderFlac.h"
#include "audio/codecs/AudioDecoderMp3.h"
#include "audio/codecs/AudioDecoderWave.h"

std::unique_ptr<AudioDecoder> CreateAudioDecoder(std::wstring_view path) {
    switch (GetFileTypeFromPath(path)) {
    case AudioFileApe:
        return std::make_unique<AudioDecoderApe>();
    case AudioFileFlac:
        return std::make_unique<AudioDecoderFlac>();
    case AudioFileMp3:
        return std::make_unique<AudioDecoderMp3>();
    default:
        return std::make_unique<AudioDecoderWave>();
    }
}
