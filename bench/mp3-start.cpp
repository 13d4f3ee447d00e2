// Times opening MP3 files whose stream start is hard to find: crafted free-format headers that never make
// a stream (the search's worst kind), junk dense with free-format headers, random bytes, and each kind in
// front of a real stream made by lame at run time. Prints the time of Open() per MB of the file.
// Target: well under a second per MB, whatever the file holds.
//
// Usage: mp3-start [megabytes...]   (default 1 4)
#include "audio/codecs/AudioDecoderMp3.h"
#include "foundation/CodePage.h"
#include "tests/support/CraftedMp3.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Write(const fs::path &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes RandomBytes(size_t size, uint32_t seed) {
    Bytes bytes(size);
    std::mt19937 random(seed);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Ten seconds of a tone as lame makes it; empty when lame or sox is missing.
Bytes RealStream(const fs::path &folder) {
    const std::string wave = (folder / "tone.wav").string();
    const std::string mp3 = (folder / "tone.mp3").string();
    const std::string command = "sox -R -n -r 44100 -b 16 -c 2 '" + wave +
                                "' synth 10 sine 440 2>/dev/null && " + "lame --quiet -b 128 '" + wave +
                                "' '" + mp3 + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return Read(mp3);
}

} // namespace

int main(int argc, char **argv) {
    std::vector<size_t> sizes;
    for (int a = 1; a < argc; ++a)
        if (const int mb = std::atoi(argv[a]); mb > 0)
            sizes.push_back(static_cast<size_t>(mb));
    if (sizes.empty())
        sizes = {1, 4};
    const fs::path folder = fs::temp_directory_path() / ("quorvane-mp3-start-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const Bytes stream = RealStream(folder);
    if (stream.empty())
        std::printf("(sox or lame missing: no files with a stream behind the junk)\n");

    struct Kind {
        const char *name;
        Bytes (*make)(size_t, uint32_t);
    };
    const Kind kinds[] = {
        {"free-format headers that never chain", test_support::ChainlessFreeFormatHeaders},
        {"free-format headers in broken runs", test_support::BrokenFreeFormatRuns},
        {"junk dense with free-format headers",
         [](size_t size, uint32_t seed) { return test_support::DenseFreeFormatJunk(size, seed, -1); }},
        {"junk dense with 48 kHz free-format headers",
         [](size_t size, uint32_t seed) { return test_support::DenseFreeFormatJunk(size, seed, 2); }},
        {"random bytes", RandomBytes},
    };
    std::printf("%-44s %5s %-9s %10s %12s %9s\n", "junk", "MB", "stream", "open (s)", "s per MB", "opened");
    for (const Kind &kind : kinds) {
        for (size_t mb : sizes) {
            for (bool withStream : {false, true}) {
                if (withStream && stream.empty())
                    continue;
                Bytes file = kind.make(mb << 20, 1);
                if (withStream)
                    file.insert(file.end(), stream.begin(), stream.end());
                const fs::path path = folder / "crafted.mp3";
                Write(path, file);
                using Clock = std::chrono::steady_clock;
                const auto start = Clock::now();
                AudioDecoderMp3 decoder;
                const int opened = decoder.Open(codepage::FromUtf8(path.string()), false);
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                const double megabytes = static_cast<double>(file.size()) / (1 << 20);
                std::printf("%-44s %5zu %-9s %10.4f %12.4f %9s\n", kind.name, mb,
                            withStream ? "behind" : "none", seconds, seconds / megabytes,
                            opened ? (std::to_string(decoder.GetFormat().sampleRate) + " Hz").c_str()
                                   : "refused");
            }
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
