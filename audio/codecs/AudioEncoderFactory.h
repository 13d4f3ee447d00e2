#pragma once
// The encoder for an output: the external encoder when the output settings enable it, else the
// built-in writer of the file type.
#include "audio/codecs/AudioEncoder.h"

#include <memory>
#include <string>

class Metadata;
class OutputOptions;
class Track;

// Null when the type has no writer in this build; error then holds why.
// setSize: the tracks of a gapless MP3 set (1 otherwise).
std::unique_ptr<AudioEncoder> CreateAudioEncoder(int fileType, bool external, const OutputOptions &output,
                                                 const Metadata *metadata, const Track *track,
                                                 int trackNumber, int setSize, std::wstring &error);
