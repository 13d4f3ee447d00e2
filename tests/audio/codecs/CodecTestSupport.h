#pragma once
// Helpers of the codec tests: tone files written with the WAVE encoder, the audio bytes of a WAVE
// file, and an encoder that records what a decoder gives it. The temporary folder, whole-file reads
// and writes and the tool runner come from tests/support.
#include "audio/codecs/AudioEncoder.h"
#include "audio/codecs/AudioEncoderWave.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace codec_test {

using test_support::Bytes;

using test_support::HaveTool;
using test_support::ReadBytes;
using test_support::RunTool;
using test_support::TempFolder;
using test_support::WriteBytes;

// The format and audio bytes of a WAVE file (plain "fmt " and "data" chunks).
struct WaveData {
    bool ok = false;
    int formatTag = 0;
    int channels = 0;
    uint32_t sampleRate = 0;
    int bitsPerSample = 0;
    Bytes audio;
};

inline WaveData ReadWave(const std::filesystem::path &path) {
    WaveData wave;
    const Bytes file = ReadBytes(path);
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return wave;
    auto le16 = [&](size_t at) { return test_support::Le16(file, at); };
    auto le32 = [&](size_t at) { return test_support::Le32(file, at); };
    size_t pos = 12;
    bool haveFormat = false;
    while (pos + 8 <= file.size()) {
        const uint32_t size = le32(pos + 4);
        const size_t body = pos + 8;
        if (std::memcmp(file.data() + pos, "fmt ", 4) == 0 && body + 16 <= file.size()) {
            wave.formatTag = static_cast<int>(le16(body));
            wave.channels = static_cast<int>(le16(body + 2));
            wave.sampleRate = le32(body + 4);
            wave.bitsPerSample = static_cast<int>(le16(body + 14));
            haveFormat = true;
        } else if (std::memcmp(file.data() + pos, "data", 4) == 0) {
            const size_t end = std::min(file.size(), body + size);
            wave.audio.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                              file.begin() + static_cast<std::ptrdiff_t>(end));
            wave.ok = haveFormat;
        }
        pos = body + size + (size & 1);
    }
    return wave;
}

// A tone with a little deterministic noise, as interleaved little-endian samples.
inline Bytes MakeTone(uint32_t rate, int bits, int channels, int64_t frames, double amplitude = 0.4) {
    Bytes out;
    const int bytes = bits / 8;
    const double full = std::ldexp(1.0, bits - 1) - 1;
    uint32_t seed = 99;
    for (int64_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(static_cast<int>(seed >> 28) - 8);
            const auto v = static_cast<int32_t>(
                amplitude * full * std::sin(2 * M_PI * (440 + 220 * ch) * i / rate) + noise);
            for (int b = 0; b < bytes; ++b)
                out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
        }
    return out;
}

// Writes the samples as a WAVE file with the program's own WAVE encoder.
inline bool WriteToneWave(const std::filesystem::path &path, const Bytes &samples, uint32_t rate, int bits,
                          int channels, int formatTag = 1) {
    AudioEncoderWave encoder;
    const int64_t frames = static_cast<int64_t>(samples.size()) / (bits / 8 * channels);
    return encoder.Open(path.wstring(), frames, rate, bits, formatTag, channels, 0) &&
           encoder.WriteInterleaved(samples.data(), frames, channels) && encoder.Finish(nullptr);
}

// The samples of a FLAC file as the real flac tool decodes them: the reference to compare with.
inline Bytes FlacDecoded(const std::string &flac) {
    const std::string raw = flac + ".raw";
    EXPECT_EQ(RunTool({"flac", "-s", "-d", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                       "-o", raw, flac}),
              0);
    return ReadBytes(raw);
}

// An encoder that keeps what it is given.
class RecordingEncoder : public AudioEncoder {
public:
    RecordingEncoder() : AudioEncoder(nullptr, nullptr, 1, L"raw", 1) {}

    int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate, int bitsPerSample,
             int formatTag, int channels, int trackIndex) override {
        BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
        SetOutputOwned(false);
        ++opens;
        openedFrames = totalFrames;
        openedRate = sampleRate;
        return 1;
    }
    int WriteChannels(const int *left, const int *right, int64_t frames) override {
        ++channelWrites;
        if (!right)
            ++writesWithoutRight;
        const uint8_t *p = PackChannelInts(left, right, frames);
        audio.insert(audio.end(), p, p + frames * channels_ * BytesPerSample());
        return 1;
    }
    int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) override {
        blockChannels.push_back(channels);
        blockFrames.push_back(frames);
        const uint8_t *p = MatchChannels(bytes, frames, channels);
        audio.insert(audio.end(), p, p + frames * channels_ * BytesPerSample());
        return 1;
    }
    int Finish(Progress *) override {
        ++finishes;
        return FinishOutput();
    }

    Bytes audio;
    std::vector<int> blockChannels;
    std::vector<int64_t> blockFrames;
    int64_t openedFrames = -1;
    uint32_t openedRate = 0;
    int opens = 0;
    int finishes = 0;
    int channelWrites = 0;
    int writesWithoutRight = 0;
};

} // namespace codec_test
