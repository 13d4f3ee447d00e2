#pragma once
// Shared by the MP3, Ogg and external encoder tests: a test signal, a metadata record with a track,
// a reader for the 16-bit WAVE files the real decoders write, and the lag at which two signals line up.
#include "audio/metadata/Metadata.h"
#include "records/CTrackArray.h"

#include "tests/support/FileBytes.h"
#include "tests/support/Interleaved.h"
#include "tests/support/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace encodertest {

// Interleaved samples of a tune-like signal: a few partials and a sweep (so that no shift of it looks
// like another) with a slow tremolo and a little deterministic noise, well inside full scale. Channel c is a
// little different from the others.
inline std::vector<int32_t> MakeSignal(int64_t frames, int channels, int rate, int bits, uint32_t seed = 1) {
    std::vector<int32_t> out(static_cast<size_t>(frames * channels));
    const double full = std::ldexp(1.0, bits - 1) - 1;
    uint32_t noise = seed;
    for (int64_t f = 0; f < frames; ++f) {
        double t = double(f) / rate;
        double envelope = 0.6 + 0.4 * std::sin(2 * M_PI * 0.7 * t);
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            double n = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.02;
            double v = envelope * (0.30 * std::sin(2 * M_PI * (220.0 + 30 * c) * t) +
                                   0.15 * std::sin(2 * M_PI * 660.5 * t + c) +
                                   0.08 * std::sin(2 * M_PI * 1871.0 * t) +
                                   0.10 * std::sin(2 * M_PI * (150.0 + 400.0 * t) * t)) +
                       n;
            out[static_cast<size_t>(f * channels + c)] = static_cast<int32_t>(std::lround(v * full));
        }
    }
    return out;
}

// Little-endian sample bytes of the given width (16, 24 or 32 bits).
inline std::vector<uint8_t> ToBytes(const std::vector<int32_t> &samples, int bits) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * size_t(bits / 8));
    for (int32_t s : samples)
        test_support::PutLe(out, uint32_t(s), bits / 8);
    return out;
}

struct WaveData {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> samples;
    int64_t Frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
};

// The format and 16-bit samples of a WAVE file; channels 0 when it cannot be read.
inline WaveData ReadWave16(const std::filesystem::path &path) {
    WaveData w;
    std::vector<uint8_t> b = test_support::ReadBytes(path);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0)
        return w;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        uint32_t size = test_support::Le32(b, at + 4);
        const uint8_t *body = b.data() + at + 8;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
            w.channels = body[2] | body[3] << 8;
            w.rate = int(test_support::Le32(b, at + 12));
            w.bits = body[14] | body[15] << 8;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            size_t n = std::min<size_t>(size, b.size() - at - 8) / 2;
            w.samples.resize(n);
            for (size_t i = 0; i < n; ++i)
                w.samples[i] = int16_t(body[2 * i] | body[2 * i + 1] << 8);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

// The lag (decoded frame d lines up with source frame d - lag) within +-maxLag that correlates one
// channel of the two signals best, over a stretch in the middle.
inline int BestLag(const std::vector<double> &source, const std::vector<double> &decoded, int maxLag) {
    int best = 0;
    double bestScore = -1e300;
    const int64_t n = int64_t(std::min(source.size(), decoded.size()));
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double score = 0;
        for (int64_t i = n / 4; i < 3 * n / 4; ++i) {
            int64_t j = i + lag;
            if (j >= 0 && j < int64_t(decoded.size()))
                score += source[size_t(i)] * decoded[size_t(j)];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

using test_support::Channel;

// A metadata record (with its owning track list) and one track with its texts.
struct TaggedRecord {
    TaggedRecord() {
        record.albumTitle = L"Album \u00e9t\u00e9";
        record.albumArtist = L"The Band";
        record.year = L"1967";
        track.title = L"First Song";
        track.artist = L"Singer";
        track.genre = L"Jazz";
    }
    CTrackArray owner;
    Metadata record{owner};
    Track track;
};

} // namespace encodertest
