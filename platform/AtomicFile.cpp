#include "platform/AtomicFile.h"

#include "foundation/CodePage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void SetError(std::wstring *error, const char *what, const std::filesystem::path &path, int err) {
    if (error)
        *error = codepage::FromUtf8(std::string(what) + " " + path.string() + ": " + std::strerror(err));
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { Close(); }
    int Get() const { return fd_; }
    int Close() {
        int result = 0;
        if (fd_ >= 0)
            result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path &path, std::string_view data, mode_t mode,
                         std::wstring *error) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    std::random_device random;
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        temp = path;
        temp += suffix;
        // O_EXCL: a name someone else placed there (a link included) is never followed or reused.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            SetError(error, "Cannot create", temp, errno);
            return false;
        }
    }
    if (fd < 0) {
        SetError(error, "Cannot create", temp, EEXIST);
        return false;
    }
    FileDescriptor file(fd);
    if (!WriteAll(fd, data) || ::fsync(fd) != 0) {
        int err = errno;
        file.Close();
        ::unlink(temp.c_str());
        SetError(error, "Cannot write", temp, err);
        return false;
    }
    if (file.Close() != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        SetError(error, "Cannot replace", path, err);
        return false;
    }
    // The rename itself is only durable once the folder is on disk.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool ReadWholeFile(const std::filesystem::path &path, std::string &data, std::wstring *error, bool *missing) {
    if (missing)
        *missing = false;
    data.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT || errno == ENOTDIR;
        SetError(error, "Cannot open", path, errno);
        return false;
    }
    FileDescriptor file(fd);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetError(error, "Cannot read", path, errno);
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

} // namespace platform
