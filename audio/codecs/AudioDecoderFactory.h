#pragma once
// The decoder for a path, chosen by its extension.
#include "audio/codecs/AudioDecoder.h"

#include <memory>
#include <string_view>

// APE, FLAC and MP3 files get their own decoders; every other path the WAVE decoder, whose Open then
// says what is wrong with the file.
std::unique_ptr<AudioDecoder> CreateAudioDecoder(std::wstring_view path);
