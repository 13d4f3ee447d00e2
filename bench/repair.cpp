// Times the click repair engine applying the corrections of a whole record side: a generated 10-minute
// 44.1 kHz 16-bit stereo recording with 600 clicks a minute (mostly short, some long), repaired in the
// working copy in rank order. Prints the time and the factor over realtime.
//
// Usage: repair [minutes] [folder]   (default 10 minutes, in the system's temporary folder)
#include "audio/InputFileReader.h"
#include "bench/BenchWave.h"
#include "document/ClickInterpolator.h"
#include "records/CTrackArray.h"
#include "foundation/Random.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kRate = 44100;

bool WriteSide(const fs::path &path, int64_t frames) {
    std::ofstream out(path, std::ios::binary);
    const std::string header = bench::WaveHeader16Stereo(kRate, frames);
    out.write(header.data(), std::streamsize(header.size()));
    std::string block;
    for (int64_t f = 0; f < frames; ++f) {
        const double t = double(f) / kRate;
        for (int c = 0; c < 2; ++c) {
            const double v =
                7000 * std::sin(2 * M_PI * (220 + 30 * c) * t) + 2000 * std::sin(2 * M_PI * 660 * t);
            bench::PutLe(block, uint16_t(int16_t(std::lround(v))), 2);
        }
        if (block.size() >= 1 << 20) {
            out.write(block.data(), std::streamsize(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), std::streamsize(block.size()));
    return bool(out);
}

} // namespace

int main(int argc, char **argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const fs::path folder =
        fs::path(argc > 2 ? argv[2] : fs::temp_directory_path().string()) / "quorvane-bench-repair";
    fs::create_directories(folder);
    const int64_t frames = int64_t(minutes * 60 * kRate);
    const fs::path input = folder / "side.wav";
    if (!WriteSide(input, frames)) {
        std::fprintf(stderr, "cannot write %s\n", input.string().c_str());
        return 1;
    }
    CTrackArray tracks;
    InputFileReader reader(tracks);
    bool opened = reader.AddInputFile(input.wstring(), folder.wstring(), false);
    if (opened) {
        reader.ComputeTotals();
        opened = reader.CreateWorkFile((folder / "side.~.wav").wstring());
    }
    if (!opened) {
        std::fprintf(stderr, "cannot open: %ls\n", reader.GetErrorText().c_str());
        return 1;
    }
    ClickInterpolator engine(reader);
    engine.Setup(kRate);

    // 600 clicks a minute, one in ten long.
    std::vector<Click> clicks;
    const int64_t count = int64_t(minutes * 600);
    for (int64_t k = 0; k < count; ++k) {
        const int64_t frame = 10000 + (frames - 20000) * k / count;
        const int code = k % 10 == 0 ? 30 + int(k % 200) : int(k % 8);
        clicks.emplace_back(reader.GetDataStart() + 4 * frame, code, 40);
    }
    const auto begin = std::chrono::steady_clock::now();
    int failed = 0;
    for (const Click &click : clicks)
        failed += engine.Repair(click) ? 0 : 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("repair: %lld corrections over %.1f minutes in %.3f s (%d failed): %.0fx realtime\n",
                static_cast<long long>(count), minutes, seconds, failed, minutes * 60 / seconds);
    reader.Close(true);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
