// Level changes on a generated 25-minute 44.1 kHz 16-bit stereo side with seeded clicks, scanned and
// repaired: Amplify, then Normalise, first on the repaired side and then once more with the hiss and
// rumble filters applied. Prints each change's speed as a multiple of real time (wall clock and CPU
// time), the filters' own speed beside it, and whether a session written afterwards restores to the
// working copy sample for sample. Figures are printed, not asserted; the targets are 300x realtime
// without filters and, with them, no slower than applying the filters once.
#include "bench/BenchDocument.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "settings/FilterOptions.h"
#include "settings/ScanOptions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t(25) * 60 * kRate;
constexpr int64_t kLeadIn = 3 * kRate;
constexpr int kClickCount = 2000;

// Short damped pulses written over the music of the side, in one or both channels.
bool SeedClicks(const fs::path &path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::mt19937 random(4321);
    std::uniform_int_distribution<int64_t> where(kLeadIn + kRate, kFrames - kRate);
    std::uniform_int_distribution<int> span(1, 30), amplitude(4000, 16000), channels(0, 2);
    constexpr int64_t kHeader = 44;
    for (int i = 0; i < kClickCount && file; ++i) {
        const int64_t at = where(random);
        const int frames = span(random), peak = amplitude(random), which = channels(random);
        for (int k = 0; k < frames; ++k) {
            const double v = peak * std::exp(-4.0 * k / frames) * (k % 2 ? -1.0 : 1.0);
            for (int c = 0; c < 2; ++c) {
                if ((c == 0 && which == 1) || (c == 1 && which == 0))
                    continue;
                const std::streamoff offset = kHeader + ((at + k) * 2 + c) * 2;
                int16_t sample = 0;
                file.seekg(offset);
                file.read(reinterpret_cast<char *>(&sample), 2);
                sample = static_cast<int16_t>(std::clamp(sample + v, -32768.0, 32767.0));
                file.seekp(offset);
                file.write(reinterpret_cast<const char *>(&sample), 2);
            }
        }
    }
    return bool(file);
}

// Whether the two working copies hold the same samples, compared a chunk at a time.
bool SameWorkingCopy(CPellar3Doc &a, CPellar3Doc &b) {
    InputFileReader &ra = a.GetReader(), &rb = b.GetReader();
    if (ra.GetDataEnd() - ra.GetDataStart() != rb.GetDataEnd() - rb.GetDataStart())
        return false;
    constexpr int64_t kChunk = 1 << 22;
    SampleBuffer x, y;
    for (int64_t at = 0; at < ra.GetDataEnd() - ra.GetDataStart(); at += kChunk) {
        const int64_t bytes = std::min(kChunk, ra.GetDataEnd() - ra.GetDataStart() - at);
        if (!ra.ReadWorkSamples(ra.GetDataStart() + at, bytes, x, true) ||
            !rb.ReadWorkSamples(rb.GetDataStart() + at, bytes, y, true) || x.GetCount() != y.GetCount())
            return false;
        for (int i = 0; i < x.GetCount(); ++i)
            if (x.GetSample(i) != y.GetSample(i))
                return false;
    }
    return true;
}

struct Timing {
    double wall = 0, cpu = 0;
    bool ok = false;
};

Timing Time(const std::function<bool()> &run) {
    Timing t;
    const double cpu = bench::CpuSeconds();
    t.wall = bench::Seconds(run, t.ok);
    t.cpu = bench::CpuSeconds() - cpu;
    return t;
}

std::string Restores(CPellar3Doc &doc, const fs::path &dir, const GlobalOptions &global) {
    const fs::path session = dir / "side.ses";
    if (!doc.GetSessionStore().WriteFile(session.wstring()))
        return "session not written";
    // Settings of its own: a restore takes the session's filter settings into them.
    bench::BenchSettings settings;
    settings.global = global;
    CPellar3Doc restored(settings);
    if (!restored.OnOpenDocument(session.wstring()))
        return "session not restored";
    return SameWorkingCopy(doc, restored) ? "byte-identical" : "DIFFERS";
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("level-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "work");
    if (!bench::WriteTuneSide(dir / "side.wav", kRate, kFrames, 77, 0.011, kLeadIn) ||
        !SeedClicks(dir / "side.wav")) {
        std::printf("could not write the side\n");
        return 1;
    }
    bench::BenchSettings settings;
    settings.global.TempMode = TempFolderMode::User;
    settings.global.TempPath = (dir / "work").wstring();
    settings.filter.HissEnabled = true;
    settings.filter.RumbleEnabled = true;
    ScanOptions options;
    options.ZoDidok.Sensitivity = 4;

    const double duration = double(kFrames) / kRate;
    Timing amplify, normalise, filters, amplifyFiltered, normaliseFiltered;
    std::string restoredPlain, restoredFiltered;
    int corrections = 0;
    {
        CPellar3Doc doc(settings);
        if (!doc.OpenAudioFile((dir / "side.wav").wstring()) || !doc.ScanFile(options, true, nullptr) ||
            !doc.ApplyCorrections(doc.GetRecords().Clicks(), nullptr)) {
            std::printf("could not open, scan and repair the side\n");
            return 1;
        }
        corrections = doc.GetRecords().Clicks().GetCount() - 2 * doc.GetTrackList().Tracks().GetCount();
        amplify = Time([&] { return doc.Amplify(1.25, nullptr) == 1; });
        normalise = Time([&] { return doc.NormaliseTo(-1.0, nullptr) == 1; });
        restoredPlain = Restores(doc, dir, settings.global);

        doc.SetBlock(doc.GetRecording().start + 4 * kRate / 2,
                     doc.GetRecording().start + 4 * (kRate / 2 + 2 * kRate));
        doc.CaptureNoiseProfile(true, AuditionOriginal);
        doc.SetBlock(0, 0);
        filters = Time([&] { return doc.ApplyFilters(0) == 1; });
        amplifyFiltered = Time([&] { return doc.Amplify(0.8, nullptr) == 1; });
        normaliseFiltered = Time([&] { return doc.NormaliseTo(-0.5, nullptr) == 1; });
        restoredFiltered = Restores(doc, dir, settings.global);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::printf("Level changes, 25-minute 44.1 kHz 16-bit stereo side, %d corrections applied\n",
                corrections);
    std::printf("  %-36s %12s %12s\n", "step", "wall", "CPU");
    const auto line = [&](const char *name, const Timing &t) {
        std::printf("  %-36s %9.0fx rt %9.0fx rt%s\n", name, duration / t.wall, duration / t.cpu,
                    t.ok ? "" : "  (FAILED)");
    };
    line("Amplify 125%", amplify);
    line("Normalise to -1.0 dB", normalise);
    std::printf("  restored session: %s\n", restoredPlain.c_str());
    line("hiss + rumble filters, once", filters);
    line("Amplify 80%, filtered", amplifyFiltered);
    line("Normalise to -0.5 dB, filtered", normaliseFiltered);
    std::printf("  restored session: %s\n", restoredFiltered.c_str());
    const double slowest = std::max(amplify.wall, normalise.wall);
    const double slowestFiltered = std::max(amplifyFiltered.wall, normaliseFiltered.wall);
    std::printf("  target (300x realtime without filters): %s\n",
                duration / slowest >= 300 ? "met" : "MISSED");
    std::printf("  target (filtered no slower than the filters once): %s\n",
                slowestFiltered <= filters.wall ? "met" : "MISSED");
    return 0;
}
