#pragma once
// Shared by the fuzz harnesses: the input as a file for the readers that open a path, and an encoder
// that takes decoded audio and drops it.
#include "audio/codecs/AudioEncoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_support {

// Writes the input to a file of this process (in /dev/shm when there is one, so that the fuzzer does
// not wear the disk) with the given extension, and returns its path. The file is replaced by the next
// call and removed when the process ends.
std::wstring WriteInputFile(const uint8_t *data, size_t size, const char *extension);

// Opens, counts and forgets.
class NullEncoder : public AudioEncoder {
public:
    NullEncoder() : AudioEncoder(nullptr, nullptr, 1, L"raw", 1) {}

    int Open(const std::wstring &path, int64_t, uint32_t, int bitsPerSample, int formatTag, int channels,
             int trackIndex) override {
        BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
        SetOutputOwned(false);
        return 1;
    }
    int WriteChannels(const int *left, const int *right, int64_t frames) override {
        // Packed as a real encoder would, so that the conversions run on what the decoder gave.
        PackChannelInts(left, right, frames);
        framesWritten += frames;
        return 1;
    }
    int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) override {
        MatchChannels(bytes, frames, channels);
        framesWritten += frames;
        return 1;
    }
    int Finish(Progress *) override { return FinishOutput(); }

    int64_t framesWritten = 0;
};

// Opens the file with the decoder its extension picks, reads its tags and decodes it whole, as opening
// an input does; with and without the repair of damaged headers.
void DecodeWholeFile(const uint8_t *data, size_t size, const char *extension);

// "Load Settings..." of the input as a settings file of the given extension (".json", ".config"), into
// a JSON store standing in for the registry.
void LoadSettingsFile(const uint8_t *data, size_t size, const char *extension);

} // namespace fuzz_support
