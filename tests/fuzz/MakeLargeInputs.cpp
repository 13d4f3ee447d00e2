// Writes the inputs that are too large to keep in the repository into <folder>/<Harness>/: crafted files
// of some megabytes, made from a seed, which the replay of the normal build reads with the reproducers.
#include "tests/support/CraftedMp3.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool Put(const std::filesystem::path &folder, const std::string &name, const std::vector<uint8_t> &bytes) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // Headers that cost the search for a stream's start seconds per megabyte when each one's possible
    // frame lengths were tried byte by byte, and headers whose runs are all followed far.
    const std::filesystem::path mp3 = root / "Mp3Decoder";
    const bool written =
        Put(mp3, "free-format-decoys-4mb.mp3", test_support::ChainlessFreeFormatHeaders(4 << 20, 1)) &&
        Put(mp3, "free-format-broken-runs-4mb.mp3", test_support::BrokenFreeFormatRuns(4 << 20, 1));
    return written ? 0 : 1;
}
