/*
 * Gathers packed audio in memory: both write methods run the base's conversion first, so bytes
 * holds samples in the output's format and channel count. Open or Begin has to come before any
 * conversion.
 */
#pragma once
// An encoder that keeps what it is given, so decoder tests can compare it with the source, and that
// lets tests reach the base's conversions.
#include "audio/codecs/AudioEncoder.h"

#include <cstring>
#include <vector>

class CaptureEncoder : public AudioEncoder {
public:
    CaptureEncoder() : AudioEncoder(nullptr, nullptr, 1, L"raw", 1) {}

    int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate, int bitsPerSample,
             int formatTag, int channels, int trackIndex) override {
        BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
        // This class writes no file at path, so the output is marked as not owned.
        SetOutputOwned(false);
        openedFrames = totalFrames;
        openedRate = sampleRate;
        ++opens;
        return 1;
    }
    int WriteChannels(const int *left, const int *right, int64_t frames) override {
        const uint8_t *p = PackChannelInts(left, right, frames);
        // Sized by the output's channel count: 10 stereo frames of 16 bits add 40 bytes.
        bytes.insert(bytes.end(), p, p + frames * channels_ * BytesPerSample());
        return 1;
    }
    int WriteInterleaved(const uint8_t *data, int64_t frames, int channels) override {
        // Records the count as it arrived, before MatchChannels adapts the block.
        blockChannels.push_back(channels);
        const uint8_t *p = MatchChannels(data, frames, channels);
        bytes.insert(bytes.end(), p, p + frames * channels_ * BytesPerSample());
        return 1;
    }
    int Finish(Progress *) override {
        ++finishes;
        return FinishOutput();
    }

    // The base's conversions, for direct tests.
    void Begin(int bits, int tag, int channels) { BeginOutput(L"", bits, tag, channels, 0); }
    // Returns a copy of the converted samples, frames times the output's channels, whatever
    // channelsIn is.
    std::vector<int> Ints(const std::vector<uint8_t> &in, int64_t frames, int channelsIn, bool full) {
        const int *p = ToInts(in.data(), frames, channelsIn, full);
        return std::vector<int>(p, p + frames * channels_);
    }

    std::vector<uint8_t> bytes;
    std::vector<int> blockChannels;
    // Stays -1 until Open, which tells an unopened encoder from one opened with 0 frames.
    int64_t openedFrames = -1;
    uint32_t openedRate = 0;
    int opens = 0;
    int finishes = 0;
};
