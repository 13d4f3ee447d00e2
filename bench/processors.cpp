// Times the block processors on one 25-minute record side (44.1 kHz, 16-bit stereo working copy) as
// x realtime (seconds of audio per second of wall time): hiss reduction (the noise reduction at its
// default strength, FFT size 4096) and treble (+6 dB, the 15-tap filter), beside FFmpeg's afftdn
// noise reduction on the same file in the same run. The target: hiss reduction at least twice as fast
// as afftdn.
//
// Ours run the way the document runs them: over the whole range of a working copy opened through the
// input reader and already filled. afftdn reads the same WAVE file and writes nowhere; it is timed as
// FFmpeg runs it by default and with one filter thread (ours use one).
//
// Usage: processors [minutes]   (default 25)
#include "audio/InputFileReader.h"
#include "bench/BenchWave.h"
#include "document/records/CTrackArray.h"
#include "dsp/AudioProcessorFir.h"
#include "dsp/AudioProcessorNoiseReduction.h"
#include "dsp/FirFilter.h"
#include "dsp/NoiseProfile.h"
#include "foundation/settings/FilterOptions.h"
#include "platform/Process.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kFftSize = 4096;
// The side starts with a stretch of groove noise alone, from which the noise profile is measured.
constexpr int64_t kLeadInFrames = 3 * kRate;

// Groove hiss at about -50 dBFS throughout; after the lead-in, notes of a few partials that change
// every quarter second over a slow sweep.
bool WriteSide(const fs::path &path, int64_t frames) {
    std::ofstream out(path, std::ios::binary);
    const std::string header = bench::WaveHeader16Stereo(kRate, frames);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));

    uint32_t noise = 12345;
    double phase[3] = {0, 0, 0};
    double sweep = 0;
    double freq[3] = {220, 330, 440};
    const int64_t noteLength = kRate / 4;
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
            phase[k] += 2 * M_PI * freq[k] / kRate;
            value += std::sin(phase[k]) * (0.25 / (k + 1));
        }
        sweep += 2 * M_PI * (200.0 + 150.0 * std::sin(double(f) / kRate * 0.05)) / kRate;
        const bool music = f >= kLeadInFrames;
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            // Uniform noise of this width is about -50 dBFS RMS.
            const double hiss = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.011;
            const double v = (music ? envelope * value + 0.1 * std::sin(sweep + c) : 0.0) + hiss;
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

double Seconds(const std::function<bool()> &run, bool &ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 25.0;
    const int64_t frames = static_cast<int64_t>(minutes * 60 * kRate);
    const double audioSeconds = double(frames) / kRate;
    if (frames <= kLeadInFrames + kFftSize) {
        std::fprintf(stderr, "too short\n");
        return 1;
    }

    std::string pattern = (fs::temp_directory_path() / "quorvane-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path side = dir / "side.wav";
    std::printf("Writing a %.1f-minute side (44.1 kHz, 16-bit stereo)...\n", minutes);
    std::fflush(stdout);
    int status = 0;
    {
        if (!WriteSide(side, frames)) {
            std::fprintf(stderr, "cannot write %s\n", side.c_str());
            return 1;
        }
        CTrackArray tracks;
        InputFileReader reader(tracks);
        if (!reader.AddInputFile(side.wstring(), dir.wstring(), false) ||
            !reader.CreateWorkFile((dir / "side.~.wav").wstring()) || !reader.FlushWorkFile()) {
            std::fprintf(stderr, "cannot open the side: %ls\n", reader.GetErrorText().c_str());
            return 1;
        }

        // The noise profile from the lead-in, as the document measures it.
        NoiseProfile noise(kFftSize);
        {
            SampleBuffer buffer;
            reader.ReadWorkFrames(0, kLeadInFrames, kLeadInFrames, buffer, true);
            std::vector<int32_t> samples(static_cast<size_t>(buffer.GetCount()));
            for (int i = 0; i < buffer.GetCount(); ++i)
                samples[static_cast<size_t>(i)] = buffer.GetSample(i);
            noise.Measure(samples.data(), kLeadInFrames, 2);
        }

        FilterOptions hiss(nullptr);
        hiss.HissEnabled = true;
        FirFilterTreble treble(kRate, 3);
        const std::wstring in = side.wstring();

        struct Row {
            const char *name;
            std::function<bool()> run;
        };
        std::vector<Row> rows = {
            {"afftdn (FFmpeg threads)",
             [&] {
                 return Process::Run({L"ffmpeg", L"-hide_banner", L"-nostats", L"-loglevel", L"error", L"-i",
                                      in, L"-af", L"afftdn", L"-f", L"null", L"-"})
                     .Succeeded();
             }},
            {"afftdn (1 filter thread)",
             [&] {
                 return Process::Run({L"ffmpeg", L"-hide_banner", L"-nostats", L"-loglevel", L"error",
                                      L"-filter_threads", L"1", L"-i", in, L"-af", L"afftdn", L"-f", L"null",
                                      L"-"})
                     .Succeeded();
             }},
            {"hiss reduction (ours)",
             [&] {
                 AudioProcessorNoiseReduction processor(kFftSize, hiss, &noise, nullptr, kRate);
                 PositionRange range{0, 0};
                 const bool ok = processor.Process(reader, range, nullptr) == 1;
                 if (!ok)
                     std::fprintf(stderr, "  error: %ls\n", processor.GetErrorText().c_str());
                 return ok;
             }},
            {"treble +6 dB (ours)",
             [&] {
                 AudioProcessorFir processor(treble);
                 PositionRange range{0, 0};
                 const bool ok = processor.Process(reader, range, nullptr) == 1;
                 if (!ok)
                     std::fprintf(stderr, "  error: %ls\n", processor.GetErrorText().c_str());
                 return ok;
             }},
        };

        std::printf("%-26s %10s %10s\n", "", "seconds", "x realtime");
        std::vector<double> speed;
        for (const Row &row : rows) {
            bool ok = false;
            const double seconds = Seconds(row.run, ok);
            speed.push_back(audioSeconds / seconds);
            std::printf("%-26s %10.2f %10.1f%s\n", row.name, seconds, audioSeconds / seconds,
                        ok ? "" : "  (FAILED)");
            std::fflush(stdout);
            if (!ok)
                status = 1;
        }
        std::printf("hiss reduction / afftdn: %.1f (FFmpeg threads), %.1f (1 filter thread); target >= 2\n",
                    speed[2] / speed[0], speed[2] / speed[1]);
        reader.Close(true);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
