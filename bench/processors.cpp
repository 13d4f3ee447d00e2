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
#include "records/CTrackArray.h"
#include "dsp/AudioProcessorFir.h"
#include "dsp/AudioProcessorNoiseReduction.h"
#include "dsp/FirFilter.h"
#include "dsp/NoiseProfile.h"
#include "settings/FilterOptions.h"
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

bool WriteSide(const fs::path &path, int64_t frames) {
    return bench::WriteTuneSide(path, kRate, frames, 12345, 0.011, kLeadInFrames);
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
            const double seconds = bench::Seconds(row.run, ok);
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
