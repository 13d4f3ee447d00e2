// Times opening a 25-minute record side (44.1 kHz, 16-bit stereo, FLAC) the way the document opens a
// recording (AddInputFile, which decodes it into a temporary WAVE file, then CreateWorkFile), beside
// `flac -d` decoding the same file into a WAVE file in the same folder, and reports the peak resident
// memory of this process. Targets: ours / flac at most 1.2, peak memory under 64 MB (the audio
// streams through; nothing holds the whole side in memory).
//
// Usage: open [minutes] [folder]   (default 25 minutes, in the system's temporary folder)
#include "audio/InputFileReader.h"
#include "bench/BenchWave.h"
#include "records/CTrackArray.h"
#include "platform/Process.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kRuns = 5;

bool WriteSide(const fs::path &path, int64_t frames) {
    return bench::WriteTuneSide(path, kRate, frames, 4711, 0.03);
}

// A line of /proc/self/status in kB ("VmHWM", "RssAnon", ...); -1 when missing.
long StatusKb(const char *key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User and system processor time of this process or of its ended children, in seconds.
double CpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char **argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 25.0;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const int64_t frames = static_cast<int64_t>(minutes * 60 * kRate);

    std::string pattern = (base / "quorvane-bench-open-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path temp = dir / "tmp";
    fs::create_directory(temp);
    fs::permissions(temp, fs::perms::owner_all);

    std::printf("Making a %.1f-minute side (44.1 kHz, 16-bit stereo FLAC) in %s...\n", minutes, dir.c_str());
    std::fflush(stdout);
    const fs::path wave = dir / "side.wav";
    const fs::path flac = dir / "side.flac";
    if (!WriteSide(wave, frames) ||
        !Process::Run({L"flac", L"-s", L"-f", L"-5", L"-o", flac.wstring(), wave.wstring()}).Succeeded()) {
        std::fprintf(stderr, "cannot make the side (is flac installed?)\n");
        fs::remove_all(dir);
        return 1;
    }
    fs::remove(wave);
    {
        // Both sides of the comparison start with the FLAC file in the page cache.
        std::ifstream in(flac, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        }
    }
    const long baseline = StatusKb("VmHWM");

    std::vector<double> toolTimes;
    std::vector<double> ourTimes;
    std::vector<double> toolCpu;
    std::vector<double> ourCpu;
    bool ok = true;
    CTrackArray tracks;
    InputFileReader reader(tracks);
    for (int run = 0; run < kRuns && ok; ++run) {
        const fs::path reference = dir / "flac-d.wav";
        double cpu = CpuSeconds(RUSAGE_CHILDREN);
        auto start = std::chrono::steady_clock::now();
        ok = Process::Run({L"flac", L"-d", L"-s", L"-f", L"-o", reference.wstring(), flac.wstring()})
                 .Succeeded();
        toolTimes.push_back(Since(start));
        toolCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpu);
        fs::remove(reference);

        cpu = CpuSeconds(RUSAGE_SELF);
        start = std::chrono::steady_clock::now();
        ok = ok && reader.AddInputFile(flac.wstring(), temp.wstring(), false, nullptr) == 1 &&
             reader.CreateWorkFile((temp / "side.~.wav").wstring()) == 1;
        ourTimes.push_back(Since(start));
        ourCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpu);
        if (!ok)
            std::fprintf(stderr, "open failed: %ls\n", reader.GetErrorText().c_str());
        if (run + 1 < kRuns)
            reader.Close(true);
    }
    const long peak = StatusKb("VmHWM");
    if (!ok) {
        reader.Close(true);
        fs::remove_all(dir);
        return 1;
    }

    const double tool = Median(toolTimes);
    const double ours = Median(ourTimes);
    const double ratio = ours / tool;
    std::printf("flac -d into a WAVE file:      %7.2f s (median of %d; processor %.2f s)\n", tool, kRuns,
                Median(toolCpu));
    std::printf("open (decode + working copy):  %7.2f s (median of %d; processor %.2f s)\n", ours, kRuns,
                Median(ourCpu));
    std::printf("ratio ours / flac -d:          %7.2f   (target <= 1.2: %s; processor time ratio %.2f)\n",
                ratio, ratio <= 1.2 ? "met" : "MISSED", Median(ourCpu) / Median(toolCpu));
    std::printf("peak resident memory:          %7.1f MB (target < 64 MB: %s; %.1f MB before opening)\n",
                peak / 1024.0, peak < 64 * 1024 ? "met" : "MISSED", baseline / 1024.0);
    std::fflush(stdout);

    // For information: filling the whole working copy from the decoded file (the document's first
    // scan does this). Its pages are the mapped working copy's, counted as file-backed memory.
    auto start = std::chrono::steady_clock::now();
    const bool filled = reader.FlushWorkFile() == 1;
    const double fill = Since(start);
    std::printf(
        "fill the working copy:         %7.2f s%s; resident now %.1f MB anonymous, %.1f MB file-backed\n",
        fill, filled ? "" : " (FAILED)", StatusKb("RssAnon") / 1024.0, StatusKb("RssFile") / 1024.0);
    reader.Close(true);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ratio <= 1.2 && peak < 64 * 1024 && filled ? 0 : 2;
}
