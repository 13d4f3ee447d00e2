// Opening, scanning and splitting into tracks a 25-minute record side as one run, as a user does
// (the scan measures the levels and the bands and runs the track finder): the wall and processor time
// of each stage and of the whole, and the peak resident memory. The side is six whole electronic pieces
// (singularity-music) as a turntable gives it, its noise rising along it (tests/support/RecordSide.h);
// it is written once by `make`, so that runs of this program (or of an older build of it) time the
// same file and nothing else. Figures are printed, not asserted.
//
//   open-scan make SIDE.wav      writes the side
//   open-scan SIDE.wav [--finder] [--bands FILE]
//       opens, scans and finds; --finder also times the track finder alone, run again; --bands writes
//       the scan's band values (16-bit, native order) to FILE, to compare two builds' values.
//   open-scan                    both, in a folder of its own that it removes
#include "bench/BenchDocument.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "settings/ScanOptions.h"
#include "tests/support/RecordSide.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool MakeSide(const fs::path &path) {
    if (!test_support::HaveRecordMusic()) {
        std::fprintf(stderr, "the side needs the music packages, sox and ffmpeg of scripts/deps.sh\n");
        return false;
    }
    test_support::RecordSideSpec spec = test_support::LongRisingNoiseSide();
    spec.transfer = test_support::NeedleDrop();
    spec.transfer.noiseRiseDb = 3;
    const fs::path work = path.parent_path() / ("open-scan-decode-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const test_support::RecordSide side = test_support::BuildRecordSide(spec, work);
    std::error_code ec;
    fs::remove_all(work, ec);
    if (side.values.empty()) {
        std::fprintf(stderr, "a piece could not be decoded\n");
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    const std::string header =
        bench::WaveHeader16Stereo(test_support::kRecordRate, int64_t(side.values.size() / 2));
    out.write(header.data(), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char *>(side.values.data()), std::streamsize(2 * side.values.size()));
    std::printf("%s: %.1f minutes, %zu pieces\n", path.c_str(),
                double(side.values.size() / 2) / test_support::kRecordRate / 60, side.firstHeard.size());
    return bool(out);
}

int OpenScanFind(const fs::path &side, bool finder, const char *bandsFile) {
    const fs::path work =
        fs::temp_directory_path() / ("quorvane-open-scan-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    bench::BenchSettings settings;
    settings.global.TempMode = TempFolderMode::User;
    settings.global.TempPath = work.wstring();
    ScanOptions options;
    bool ok = true;
    int status = 1;
    {
        CPellar3Doc doc(settings);
        const double cpu0 = bench::CpuSeconds();
        const double open = bench::Seconds([&] { return doc.OpenAudioFile(side.wstring()); }, ok);
        const double cpu1 = bench::CpuSeconds();
        doc.SetGapless(options.Gapless);
        const double scan = ok ? bench::Seconds([&] { return doc.ScanFile(options, true, nullptr); }, ok) : 0;
        const double cpu2 = bench::CpuSeconds();
        if (!ok) {
            std::fprintf(stderr, "%s: open or scan failed\n", side.c_str());
        } else {
            CTrackArray &tracks = doc.GetTrackList().Tracks();
            std::printf(
                "open %.3f s (processor %.3f s), scan and find %.3f s (processor %.3f s), %d tracks\n", open,
                cpu1 - cpu0, scan, cpu2 - cpu1, tracks.GetCount() - 1);
            if (finder) {
                const double cpu3 = bench::CpuSeconds();
                const double find = bench::Seconds([&] { return tracks.FindTracks(0) != 0; }, ok);
                std::printf("track finder alone %.3f s (processor %.3f s)\n", find,
                            bench::CpuSeconds() - cpu3);
            }
            if (bandsFile) {
                const std::vector<uint16_t> &bands = doc.GetRecording().soundBands;
                std::ofstream out(bandsFile, std::ios::binary);
                out.write(reinterpret_cast<const char *>(bands.data()), std::streamsize(2 * bands.size()));
                ok = bool(out);
            }
            std::printf("processor %.3f s in all, peak resident memory %.1f MB\n", bench::CpuSeconds(),
                        bench::StatusKb("VmHWM") / 1024.0);
            status = ok ? 0 : 1;
        }
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0)
        return MakeSide(argv[2]) ? 0 : 1;
    if (argc > 1) {
        bool finder = false;
        const char *bands = nullptr;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--finder") == 0)
                finder = true;
            else if (std::strcmp(argv[i], "--bands") == 0 && i + 1 < argc)
                bands = argv[++i];
            else {
                std::fprintf(stderr, "usage: open-scan [make] SIDE.wav [--finder] [--bands FILE]\n");
                return 2;
            }
        }
        return OpenScanFind(argv[1], finder, bands);
    }
    const fs::path dir = fs::temp_directory_path() / ("quorvane-open-scan-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const int status = MakeSide(dir / "side.wav") ? OpenScanFind(dir / "side.wav", true, nullptr) : 1;
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
