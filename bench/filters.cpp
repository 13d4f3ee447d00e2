// The filter path over a generated 25-minute 44.1 kHz 16-bit stereo side: the noise profile captured
// from its lead-in, hiss reduction with the rumble filter and a record-curve equaliser applied over the
// whole side, then Remove Filtering. Prints the peak resident memory of each step (the peak is reset
// between steps) and its speed. Figures are printed, not asserted; the target is a peak under 100 MB
// at every step, whatever the length of the side.
#include "bench/BenchDocument.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "settings/FilterOptions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t(25) * 60 * kRate;
constexpr int64_t kLeadIn = 3 * kRate;

// Starts a new peak: the kernel's high-water mark of the resident set goes back to the present size.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMb() {
    return bench::StatusKb("VmHWM") / 1024.0;
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("filters-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "work");
    if (!bench::WriteTuneSide(dir / "side.wav", kRate, kFrames, 99, 0.011, kLeadIn)) {
        std::printf("could not write the side\n");
        return 1;
    }
    bench::BenchSettings settings;
    settings.global.TempMode = TempFolderMode::User;
    settings.global.TempPath = (dir / "work").wstring();
    FilterOptions &filters = settings.filter;
    filters.HissEnabled = true;
    filters.RumbleEnabled = true;
    filters.EqEnabled = true;
    filters.DeviceEq = EqualizerCurveId::RIAA;
    filters.RecordingEq = EqualizerCurveId::COLUMBIA;

    const double duration = double(kFrames) / kRate;
    double open = 0, profile = 0, apply = 0, remove = 0;
    double openSeconds = 0, profileSeconds = 0, applySeconds = 0, removeSeconds = 0;
    bool ok = false;
    {
        CPellar3Doc doc(settings);
        ResetPeak();
        openSeconds = bench::Seconds([&] { return doc.OpenAudioFile((dir / "side.wav").wstring()); }, ok);
        open = PeakMb();
        if (!ok) {
            std::printf("could not open the side\n");
            return 1;
        }
        ResetPeak();
        profileSeconds = bench::Seconds(
            [&] {
                // Two seconds of the lead-in's hiss, then the whole side again.
                doc.SetBlock(doc.GetRecording().start + 4 * kRate / 2,
                             doc.GetRecording().start + 4 * (kRate / 2 + 2 * kRate));
                doc.CaptureNoiseProfile(true, AuditionOriginal);
                doc.SetBlock(0, 0);
                return true;
            },
            ok);
        profile = PeakMb();
        ResetPeak();
        applySeconds = bench::Seconds([&] { return doc.ApplyFilters(0) == 1; }, ok);
        apply = PeakMb();
        if (!ok) {
            std::printf("applying the filters failed\n");
            return 1;
        }
        ResetPeak();
        removeSeconds = bench::Seconds([&] { return doc.OnRemoveFiltering(); }, ok);
        remove = PeakMb();
        if (!ok) {
            std::printf("Remove Filtering failed\n");
            return 1;
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::printf("Filter path, 25-minute 44.1 kHz 16-bit stereo side (working copy %.0f MB)\n",
                double(kFrames) * 4 / (1 << 20));
    std::printf("  %-40s %9s %11s\n", "step", "peak RSS", "speed");
    std::printf("  %-40s %6.1f MB %8.0fx rt\n", "open", open, duration / openSeconds);
    std::printf("  %-40s %6.1f MB %8.2f s\n", "profile capture (2 s of the lead-in)", profile,
                profileSeconds);
    std::printf("  %-40s %6.1f MB %8.0fx rt\n", "hiss + rumble + record curve, whole side", apply,
                duration / applySeconds);
    std::printf("  %-40s %6.1f MB %8.0fx rt\n", "Remove Filtering", remove, duration / removeSeconds);
    const double worst = std::max(std::max(open, profile), std::max(apply, remove));
    std::printf("  target (every step under 100 MB): %s\n", worst < 100.0 ? "met" : "MISSED");
    return 0;
}
