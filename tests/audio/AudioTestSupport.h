#pragma once
// Shared by the audio tests: a private temporary folder, whole-file reads and writes, a builder for
// hand-made RIFF files, and a runner for the real command-line tools (sox, ffprobe, ffmpeg, flac).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace audiotest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-audio-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()))
            path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const fs::path &path() const { return path_; }
    std::string Narrow(const std::string &name) const { return (path_ / name).string(); }
    std::wstring Wide(const std::string &name) const { return (path_ / name).wstring(); }

private:
    fs::path path_;
};

inline std::vector<uint8_t> ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
    // A fresh file rather than a truncated one: some file systems flush a truncated file on close.
    std::error_code ec;
    fs::remove(path, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline void PutLe16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void PutLe32(std::vector<uint8_t> &b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A RIFF file put together chunk by chunk, with the sizes given explicitly where a test needs them
// wrong.
class RiffBuilder {
public:
    explicit RiffBuilder(const char *form = "WAVE") { form_.assign(form, form + 4); }

    // A chunk with its real size; padded to even unless told not to.
    RiffBuilder &Chunk(const char *id, const std::vector<uint8_t> &body, bool pad = true) {
        return ChunkWithSize(id, static_cast<uint32_t>(body.size()), body, pad);
    }
    RiffBuilder &ChunkWithSize(const char *id, uint32_t size, const std::vector<uint8_t> &body,
                               bool pad = true) {
        chunks_.insert(chunks_.end(), id, id + 4);
        PutLe32(chunks_, size);
        chunks_.insert(chunks_.end(), body.begin(), body.end());
        if (pad && (body.size() & 1))
            chunks_.push_back(0);
        return *this;
    }
    RiffBuilder &Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        std::vector<uint8_t> b;
        uint16_t align = uint16_t(bits * channels / 8);
        PutLe16(b, tag);
        PutLe16(b, channels);
        PutLe32(b, rate);
        PutLe32(b, rate * align);
        PutLe16(b, align);
        PutLe16(b, bits);
        return Chunk("fmt ", b);
    }
    RiffBuilder &Raw(const std::vector<uint8_t> &bytes) {
        chunks_.insert(chunks_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The file; the RIFF size is the real one unless given.
    std::vector<uint8_t> Build(int64_t riffSize = -1) const {
        std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
        PutLe32(out, riffSize >= 0 ? uint32_t(riffSize) : uint32_t(4 + chunks_.size()));
        out.insert(out.end(), form_.begin(), form_.end());
        out.insert(out.end(), chunks_.begin(), chunks_.end());
        return out;
    }

private:
    std::vector<uint8_t> form_;
    std::vector<uint8_t> chunks_;
};

// 16-bit samples as little-endian bytes.
inline std::vector<uint8_t> Pcm16(const std::vector<int16_t> &samples) {
    std::vector<uint8_t> b;
    for (int16_t s : samples)
        PutLe16(b, uint16_t(s));
    return b;
}

inline bool HaveTool(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Runs a tool with an argument vector (no shell); returns its exit status (-1 when it could not run)
// and its standard output and error together.
inline int RunTool(const std::vector<std::string> &args, std::string *output = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    ::close(fds[0]);
    if (output)
        *output = text;
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of "key=" in key=value lines (ffprobe's default writer, sox --i's "Key : value").
inline std::string FindValue(const std::string &text, const std::string &key) {
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') {
            size_t end = text.find('\n', at);
            return text.substr(at + key.size(),
                               end == std::string::npos ? std::string::npos : end - at - key.size());
        }
        ++at;
    }
    return {};
}

} // namespace audiotest

#define QUORVANE_REQUIRE_TOOL(name)                                                                          \
    do {                                                                                                     \
        if (!audiotest::HaveTool(name))                                                                      \
            GTEST_SKIP() << name << " is not installed";                                                     \
    } while (0)
