// Times opening crafted ID3v2 tags (the kinds that made an older tag library allocate gigabytes or
// loop) the way files carry them: parsed alone, and in the "ID3 " chunk of a WAVE file that is opened
// and read for its tags. Prints the time per open and the peak resident memory of this process.
// Targets: each open well under a second, peak memory under 100 MB.
//
// Usage: tags [repetitions]   (default 1000)
#include "audio/codecs/AudioDecoderWave.h"
#include "audio/metadata/Id3Tag.h"
#include "audio/metadata/Metadata.h"
#include "records/CTrackArray.h"
#include "tests/support/HostileId3Tags.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void PutLe32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Chunk(std::vector<uint8_t> &out, const char *id, const std::vector<uint8_t> &body) {
    out.insert(out.end(), id, id + 4);
    PutLe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

// A short 16-bit stereo WAVE file whose tag chunk holds the given bytes.
std::vector<uint8_t> WaveWithTag(const std::vector<uint8_t> &tag) {
    std::vector<uint8_t> chunks = {'W', 'A', 'V', 'E'};
    Chunk(chunks, "fmt ", {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0});
    Chunk(chunks, "data", std::vector<uint8_t>(4000, 0));
    Chunk(chunks, "ID3 ", tag);
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    PutLe32(file, static_cast<uint32_t>(chunks.size()));
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const fs::path path = fs::temp_directory_path() / ("quorvane-tags-" + std::to_string(getpid()) + ".wav");
    std::printf("%-48s %14s %14s %8s\n", "tag", "parse (us)", "open wav (us)", "items");
    double slowestUs = 0;
    for (const auto &hostile : test_support::HostileId3Tags()) {
        using Clock = std::chrono::steady_clock;
        size_t items = 0;
        auto start = Clock::now();
        for (int i = 0; i < repetitions; ++i) {
            MetadataItemArray parsed;
            ParseId3Tag(Id3TagBuffer(hostile.bytes.data(), hostile.bytes.size()), parsed);
            items = parsed.size();
        }
        const double parseUs =
            std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repetitions;

        const std::vector<uint8_t> file = WaveWithTag(hostile.bytes);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
        start = Clock::now();
        for (int i = 0; i < repetitions; ++i) {
            AudioDecoderWave decoder;
            CTrackArray owner;
            Metadata record(owner);
            if (!decoder.Open(path.wstring(), false) || !decoder.ReadMetadata(record)) {
                std::printf("%s: the file did not open\n", hostile.name);
                return 1;
            }
        }
        const double openUs =
            std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repetitions;
        std::printf("%-48s %14.1f %14.1f %8zu\n", hostile.name, parseUs, openUs, items);
        slowestUs = std::max({slowestUs, parseUs, openUs});
    }
    fs::remove(path);
    std::printf("slowest open: %.3f ms (target under 1000 ms); peak memory: %ld MB (target under 100 MB)\n",
                slowestUs / 1000.0, PeakMegabytes());
    return 0;
}
