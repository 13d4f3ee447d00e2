#pragma once
// What the benchmarks share: the 16-bit stereo WAVE sides they generate, and timing.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace bench {

inline void PutLe(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

inline std::string WaveHeader16Stereo(int rate, int64_t frames) {
    const uint32_t dataBytes = static_cast<uint32_t>(frames * 4);
    std::string header = "RIFF";
    PutLe(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    PutLe(header, 16, 4);
    PutLe(header, 1, 2);
    PutLe(header, 2, 2);
    PutLe(header, static_cast<uint32_t>(rate), 4);
    PutLe(header, static_cast<uint32_t>(rate) * 4, 4);
    PutLe(header, 4, 2);
    PutLe(header, 16, 2);
    header += "data";
    PutLe(header, dataBytes, 4);
    return header;
}

// Tune-like audio: notes of a few partials that change every quarter second, a slow sweep and uniform
// noise of the given width (0.011 is about -50 dBFS RMS). The first silentFrames hold the noise alone.
// Written a block at a time, so the process never holds the side.
inline bool WriteTuneSide(const std::filesystem::path &path, int rate, int64_t frames, uint32_t seed,
                          double noiseWidth, int64_t silentFrames = 0) {
    std::ofstream out(path, std::ios::binary);
    const std::string header = WaveHeader16Stereo(rate, frames);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));

    uint32_t noise = seed;
    double phase[3] = {0, 0, 0};
    double freq[3] = {220, 330, 440};
    double sweep = 0;
    const int64_t noteLength = rate / 4;
    std::vector<char> block;
    for (int64_t f = 0; f < frames; ++f) {
        if (f % noteLength == 0) {
            noise = noise * 1664525u + 1013904223u;
            const double base = 110.0 * std::pow(2.0, double(noise >> 24) / 64.0);
            freq[0] = base;
            freq[1] = base * 1.5;
            freq[2] = base * 2.01;
        }
        const double envelope = std::exp(-3.0 * double(f % noteLength) / noteLength);
        double value = 0;
        for (int k = 0; k < 3; ++k) {
            phase[k] += 2 * M_PI * freq[k] / rate;
            value += std::sin(phase[k]) * (0.25 / (k + 1));
        }
        sweep += 2 * M_PI * (200.0 + 150.0 * std::sin(double(f) / rate * 0.05)) / rate;
        const bool music = f >= silentFrames;
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double n = (double(noise >> 8) / double(1u << 24) - 0.5) * noiseWidth;
            const double v = (music ? envelope * value + 0.1 * std::sin(sweep + c) : 0.0) + n;
            const int s = static_cast<int>(std::lround(v * 30000));
            block.push_back(static_cast<char>(s & 0xFF));
            block.push_back(static_cast<char>((s >> 8) & 0xFF));
        }
        if (block.size() >= (1 << 20)) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return static_cast<bool>(out);
}

// Wall-clock seconds of one run; ok receives its result.
inline double Seconds(const std::function<bool()> &run, bool &ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of the process so far, every thread counted: what a run takes on one core, a fairer
// figure than the wall clock on a shared machine.
inline double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

} // namespace bench
