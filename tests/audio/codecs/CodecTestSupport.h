#pragma once
// Helpers of the codec tests: a private temporary folder, the real command-line tools started with an
// argument vector, tone files written with the WAVE encoder, the audio bytes of a WAVE file, and an
// encoder that records what a decoder gives it.
#include "audio/codecs/AudioEncoder.h"
#include "audio/codecs/AudioEncoderWave.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace codec_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A private (0700) folder under the system temp folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-codecs-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
    std::string Str(const std::string &name) const { return (path_ / name).string(); }
    std::wstring Wide(const std::string &name) const { return (path_ / name).wstring(); }

private:
    std::filesystem::path path_;
};

// Runs a program found on PATH, its standard output and error discarded; the exit status, or -1.
inline int RunTool(const std::vector<std::string> &args, const std::string &stdoutPath = "/dev/null") {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveTool(const std::string &name) {
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
    std::string all = path;
    size_t start = 0;
    for (;;) {
        const size_t end = all.find(':', start);
        const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

#define CODEC_REQUIRE_TOOL(name)                                                                             \
    do {                                                                                                     \
        if (!codec_test::HaveTool(name))                                                                     \
            GTEST_SKIP() << name << " is not installed";                                                     \
    } while (0)

// The format and audio bytes of a WAVE file (plain "fmt " and "data" chunks).
struct WaveData {
    bool ok = false;
    int formatTag = 0;
    int channels = 0;
    uint32_t sampleRate = 0;
    int bitsPerSample = 0;
    Bytes audio;
};

inline WaveData ReadWave(const std::filesystem::path &path) {
    WaveData wave;
    const Bytes file = ReadBytes(path);
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return wave;
    auto le16 = [&](size_t at) { return static_cast<uint32_t>(file[at] | file[at + 1] << 8); };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    size_t pos = 12;
    bool haveFormat = false;
    while (pos + 8 <= file.size()) {
        const uint32_t size = le32(pos + 4);
        const size_t body = pos + 8;
        if (std::memcmp(file.data() + pos, "fmt ", 4) == 0 && body + 16 <= file.size()) {
            wave.formatTag = static_cast<int>(le16(body));
            wave.channels = static_cast<int>(le16(body + 2));
            wave.sampleRate = le32(body + 4);
            wave.bitsPerSample = static_cast<int>(le16(body + 14));
            haveFormat = true;
        } else if (std::memcmp(file.data() + pos, "data", 4) == 0) {
            const size_t end = std::min(file.size(), body + size);
            wave.audio.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                              file.begin() + static_cast<std::ptrdiff_t>(end));
            wave.ok = haveFormat;
        }
        pos = body + size + (size & 1);
    }
    return wave;
}

// A tone with a little deterministic noise, as interleaved little-endian samples.
inline Bytes MakeTone(uint32_t rate, int bits, int channels, int64_t frames, double amplitude = 0.4) {
    Bytes out;
    const int bytes = bits / 8;
    const double full = std::ldexp(1.0, bits - 1) - 1;
    uint32_t seed = 99;
    for (int64_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(static_cast<int>(seed >> 28) - 8);
            const auto v = static_cast<int32_t>(
                amplitude * full * std::sin(2 * M_PI * (440 + 220 * ch) * i / rate) + noise);
            for (int b = 0; b < bytes; ++b)
                out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
        }
    return out;
}

// Writes the samples as a WAVE file with the program's own WAVE encoder.
inline bool WriteToneWave(const std::filesystem::path &path, const Bytes &samples, uint32_t rate, int bits,
                          int channels, int formatTag = 1) {
    AudioEncoderWave encoder;
    const int64_t frames = static_cast<int64_t>(samples.size()) / (bits / 8 * channels);
    return encoder.Open(path.wstring(), frames, rate, bits, formatTag, channels, 0) &&
           encoder.WriteInterleaved(samples.data(), frames, channels) && encoder.Finish(nullptr);
}

// An encoder that keeps what it is given.
class RecordingEncoder : public AudioEncoder {
public:
    RecordingEncoder() : AudioEncoder(nullptr, nullptr, 1, L"raw", 1) {}

    int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate, int bitsPerSample,
             int formatTag, int channels, int trackIndex) override {
        BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
        SetOutputOwned(false);
        ++opens;
        openedFrames = totalFrames;
        openedRate = sampleRate;
        return 1;
    }
    int WriteChannels(const int *left, const int *right, int64_t frames) override {
        ++channelWrites;
        if (!right)
            ++writesWithoutRight;
        const uint8_t *p = PackChannelInts(left, right, frames);
        audio.insert(audio.end(), p, p + frames * channels_ * BytesPerSample());
        return 1;
    }
    int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) override {
        blockChannels.push_back(channels);
        blockFrames.push_back(frames);
        const uint8_t *p = MatchChannels(bytes, frames, channels);
        audio.insert(audio.end(), p, p + frames * channels_ * BytesPerSample());
        return 1;
    }
    int Finish(Progress *) override {
        ++finishes;
        return FinishOutput();
    }

    Bytes audio;
    std::vector<int> blockChannels;
    std::vector<int64_t> blockFrames;
    int64_t openedFrames = -1;
    uint32_t openedRate = 0;
    int opens = 0;
    int finishes = 0;
    int channelWrites = 0;
    int writesWithoutRight = 0;
};

} // namespace codec_test
