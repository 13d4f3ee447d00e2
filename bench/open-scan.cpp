// Opening, scanning and splitting into tracks a 25-minute record side as one run, as a user does
// (the scan measures the levels and the bands and runs the track finder): the wall and processor time
// of each stage and of the whole, and the peak resident memory. The side is the long one of six whole
// electronic pieces (singularity-music; 27.9 minutes as a turntable gives it), its noise rising along
// it (tests/support/RecordSide.h); it is written once by `make`, so that runs of this program (or of
// an older build of it) time the same file and nothing else. Figures are printed, not asserted.
//
//   open-scan make SIDE.wav      writes the side
//   open-scan SIDE.wav [--finder] [--bands FILE]
//       opens, scans and finds; --finder also times the track finder alone, run again; --bands writes
//       the scan's band values (16-bit, native order) to FILE, to compare two builds' values.
//   open-scan SIDE.wav --vs OTHER [RUNS]
//       runs `open-scan SIDE.wav` of this build and `OTHER SIDE.wav` (the same program of another
//       build) in turn, RUNS times each (9), and prints the medians of each one's processor and wall
//       time, and their ratio this / other.
//   open-scan                    both, in a folder of its own that it removes
#include "bench/BenchDocument.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "settings/ScanOptions.h"
#include "tests/support/RecordSide.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

// One run of program on the side as a process of its own, its output thrown away: its processor and
// wall seconds; false when it could not be run or failed.
bool TimeRun(const std::string &program, const fs::path &side, double &cpu, double &wall) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string path = side.string();
    char *args[] = {const_cast<char *>(program.c_str()), path.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (!spawned || ::wait4(child, &status, 0, &usage) != child)
        return false;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// This build against another, run in turn (a warm-up of each first), as medians and their ratio.
int Versus(const std::string &self, const std::string &other, const fs::path &side, int runs) {
    std::vector<double> cpu[2], wall[2];
    for (int run = -1; run < runs; ++run)
        for (int which = 0; which < 2; ++which) {
            double c = 0, w = 0;
            if (!TimeRun(which == 0 ? self : other, side, c, w)) {
                std::fprintf(stderr, "%s failed on %s\n", (which == 0 ? self : other).c_str(), side.c_str());
                return 1;
            }
            if (run >= 0) {
                cpu[which].push_back(c);
                wall[which].push_back(w);
            }
        }
    std::printf("medians of %d runs each: this build processor %.3f s, wall %.3f s; other processor %.3f s, "
                "wall %.3f s\nratio this / other: processor %.3f, wall %.3f\n",
                runs, Median(cpu[0]), Median(wall[0]), Median(cpu[1]), Median(wall[1]),
                Median(cpu[0]) / Median(cpu[1]), Median(wall[0]) / Median(wall[1]));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0)
        return MakeSide(argv[2]) ? 0 : 1;
    if (argc >= 4 && std::strcmp(argv[2], "--vs") == 0)
        return Versus(fs::canonical("/proc/self/exe").string(), argv[3], argv[1],
                      argc > 4 ? std::max(1, std::atoi(argv[4])) : 9);
    if (argc > 1) {
        bool finder = false;
        const char *bands = nullptr;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--finder") == 0)
                finder = true;
            else if (std::strcmp(argv[i], "--bands") == 0 && i + 1 < argc)
                bands = argv[++i];
            else {
                std::fprintf(stderr, "usage: open-scan [make] SIDE.wav [--finder] [--bands FILE] | SIDE.wav "
                                     "--vs OTHER [RUNS]\n");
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
