#pragma once
// What the document benchmarks share: settings with every default, the process's memory figures, a
// generated side in a folder of the benchmark's own, and a side split into tracks.
#include "bench/BenchSettings.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace bench {

using ::BenchSettings;

// A /proc/self/status figure in kB (VmHWM, RssAnon, ...), -1 when missing.
inline long StatusKb(const char *key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size() + 1);
    return -1;
}

// A fresh folder named after the benchmark and this process, with "work" (where the settings keep the
// working copies) and "out" in it, and a generated side of tunes as side.wav; false when the side
// could not be written.
inline bool MakeTuneSide(const std::string &name, int rate, int64_t frames, std::filesystem::path &dir,
                         std::filesystem::path &side, BenchSettings &settings) {
    dir = std::filesystem::temp_directory_path() /
          ("quorvane-" + name + "-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "work");
    std::filesystem::create_directories(dir / "out");
    side = dir / "side.wav";
    settings.global.TempMode = TempFolderMode::User;
    settings.global.TempPath = (dir / "work").wstring();
    return WriteTuneSide(side, rate, frames, 4321, 0.03);
}

// The recording split into `count` tracks of equal length, titled "Track n".
inline void SplitIntoTracks(CPellar3Doc &doc, int count) {
    CTrackArray &tracks = doc.GetTrackList().Tracks();
    tracks.Truncate(1);
    const int64_t start = doc.GetRecording().start, end = doc.GetRecording().end;
    const int64_t step = (end - start) / count / 4 * 4;
    for (int i = 0; i < count; ++i) {
        Track t;
        t.start = start + i * step;
        t.end = i + 1 == count ? end : start + (i + 1) * step;
        t.title = L"Track " + std::to_wstring(i + 1);
        tracks.Add(t);
    }
}

} // namespace bench
