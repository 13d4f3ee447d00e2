#pragma once
// Helpers of the metadata tests: tiny pictures built in memory, a private temporary folder, and
// running the real command-line tools with an argument vector.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

extern char **environ;

namespace test_support {

using Bytes = std::vector<uint8_t>;

inline void PutBe32(Bytes &out, uint32_t v) {
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<uint8_t>(v >> shift));
}
inline void PutLe16(Bytes &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLe32(Bytes &out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

inline void PngChunk(Bytes &out, const char *type, const Bytes &data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A complete, decodable PNG of black pixels.
inline Bytes MakePng(uint32_t width, uint32_t height, uint8_t colourType = 2, uint8_t bitDepth = 8) {
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    if (colourType == 3)
        PngChunk(out, "PLTE", Bytes(3, 0));
    size_t rowBytes = (static_cast<size_t>(width) * channels[colourType] * bitDepth + 7) / 8;
    Bytes raw((rowBytes + 1) * height, 0);
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

// The markers a JPEG header walk meets before the frame header, then the frame header itself.
inline Bytes MakeJpegHeader(uint32_t width, uint32_t height, uint8_t components = 3, uint8_t marker = 0xC0) {
    Bytes out = {0xFF, 0xD8};
    // APP0 "JFIF" segment.
    out.insert(out.end(), {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    // A comment, with fill bytes before its marker.
    out.insert(out.end(), {0xFF, 0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'});
    Bytes sof = {0xFF,
                 marker,
                 0x00,
                 static_cast<uint8_t>(8 + 3 * components),
                 8,
                 static_cast<uint8_t>(height >> 8),
                 static_cast<uint8_t>(height),
                 static_cast<uint8_t>(width >> 8),
                 static_cast<uint8_t>(width),
                 components};
    for (uint8_t c = 1; c <= components; ++c)
        sof.insert(sof.end(), {c, 0x11, 0});
    out.insert(out.end(), sof.begin(), sof.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

inline Bytes MakeGif(uint32_t width, uint32_t height) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(out, width);
    PutLe16(out, height);
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // two-colour global table
    out.insert(out.end(), {0x2C, 0, 0, 0, 0});
    PutLe16(out, width);
    PutLe16(out, height);
    out.insert(out.end(), {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
    return out;
}

// headerSize 40 (Windows) or 12 (OS/2); a negative height stores the rows top-down.
inline Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t headerSize = 40) {
    uint32_t rowBytes = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    uint32_t pixels = rowBytes * static_cast<uint32_t>(std::abs(height));
    uint32_t palette = bits <= 8 ? (4u << bits) : 0;
    Bytes out = {'B', 'M'};
    PutLe32(out, 14 + headerSize + palette + pixels);
    PutLe32(out, 0);
    PutLe32(out, 14 + headerSize + palette);
    PutLe32(out, headerSize);
    if (headerSize == 12) {
        PutLe16(out, static_cast<uint32_t>(width));
        PutLe16(out, static_cast<uint32_t>(height));
        PutLe16(out, 1);
        PutLe16(out, bits);
    } else {
        PutLe32(out, static_cast<uint32_t>(width));
        PutLe32(out, static_cast<uint32_t>(height));
        PutLe16(out, 1);
        PutLe16(out, bits);
        for (int i = 0; i < 6; ++i)
            PutLe32(out, 0);
    }
    out.resize(out.size() + palette + pixels, 0);
    return out;
}

inline Bytes ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A private folder under the system temp folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-meta-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path &Path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
    std::wstring Wide(const std::string &name = {}) const {
        return (name.empty() ? path_ : path_ / name).wstring();
    }

private:
    std::filesystem::path path_;
};

// Runs a program found on PATH with its standard output in a file (or discarded). The exit status,
// or -1 when the program could not be started.
inline int RunTool(const std::vector<std::string> &args, const std::string &stdoutPath = "/dev/null") {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when the program can be found on PATH.
inline bool HaveTool(const std::string &name) {
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Half a second of a 440 Hz tone, 44.1 kHz 16-bit stereo PCM.
inline Bytes MakeToneWave() {
    const uint32_t rate = 44100, frames = rate / 2;
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLe32(out, 36 + frames * 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe32(out, 16);
    PutLe16(out, 1);
    PutLe16(out, 2);
    PutLe32(out, rate);
    PutLe32(out, rate * 4);
    PutLe16(out, 4);
    PutLe16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe32(out, frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        PutLe16(out, static_cast<uint16_t>(s));
        PutLe16(out, static_cast<uint16_t>(s));
    }
    return out;
}

} // namespace test_support
