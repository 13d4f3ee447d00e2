// The main of a fuzz harness in the normal build: replays every file of the folders (or files) named on
// the command line through the harness, so the seed corpus and the crash reproducers stay green in
// ctest without a fuzzer. The first folder (the corpus) must hold at least one file; the others may be
// missing or empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::filesystem::path> FilesOf(const std::filesystem::path &where) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (std::filesystem::is_regular_file(where, ec)) {
        files.push_back(where);
        return files;
    }
    for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().filename().string()[0] != '.')
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-folder [reproducer-folder...]\n", argv[0]);
        return 2;
    }
    for (int a = 1; a < argc; ++a) {
        const std::vector<std::filesystem::path> files = FilesOf(argv[a]);
        if (a == 1 && files.empty()) {
            std::fprintf(stderr, "%s: no inputs in %s\n", argv[0], argv[a]);
            return 1;
        }
        for (const std::filesystem::path &file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            std::printf("%s\n", file.c_str());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        }
        std::printf("%zu inputs from %s\n", files.size(), argv[a]);
    }
    return 0;
}
