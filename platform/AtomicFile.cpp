#include "platform/AtomicFile.h"

#include "foundation/CodePage.h"
#include "foundation/Progress.h"
#include "platform/OwnedFiles.h"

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

// A fresh file beside path, created with O_EXCL|O_NOFOLLOW; its name starts with "." and keeps at most
// 200 bytes of the target's name, so it fits in a component whatever the target's length.
int CreateBeside(const std::filesystem::path &path, const char *kind, std::filesystem::path &temp,
                 mode_t mode, std::wstring *error) {
    std::filesystem::path folder = path.parent_path();
    std::string name = path.filename().native();
    if (name.size() > 200)
        name.resize(200);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.%s", static_cast<unsigned>(random()), kind);
        temp = folder / ("." + name + suffix);
        // O_EXCL: a name someone else placed there (a link included) is never followed or reused.
        // Claimed as it is made, so that a kill at any moment leaves nothing a later start keeps.
        const int fd = OwnedFiles::CreateClaimed(temp.native(), O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            SetError(error, "Cannot create", temp, errno);
            return -1;
        }
    }
    SetError(error, "Cannot create", temp, EEXIST);
    return -1;
}

void RemoveTemp(const std::filesystem::path &temp) {
    ::unlink(temp.c_str());
    OwnedFiles::Release(temp.native());
}

void Step(const char *step) {
    if (atomic_file_detail::stepHook)
        atomic_file_detail::stepHook(step);
}

// Makes the backup a complete copy of path, replacing an older backup in one step.
bool MakeBackup(const std::filesystem::path &path, const std::filesystem::path &backup, std::wstring *error) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT; // nothing to keep yet
    std::filesystem::path second;
    std::random_device random;
    bool linked = false;
    for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.bak", static_cast<unsigned>(random()));
        std::string name = backup.filename().native();
        if (name.size() > 200)
            name.resize(200);
        second = backup.parent_path() / ("." + name + suffix);
        // Claimed before it exists, so that a kill right after the link leaves nothing that a later
        // start would not remove.
        OwnedFiles::Claim(second.native());
        if (::link(path.c_str(), second.c_str()) == 0) {
            linked = true;
            break;
        }
        const int err = errno;
        OwnedFiles::Release(second.native());
        if (err == EEXIST)
            continue;
        // A file system without hard links: a copy of the bytes.
        std::string old;
        if (!ReadWholeFile(path, old, error))
            return false;
        return WriteFileAtomically(backup, old, st.st_mode & 07777, error);
    }
    if (!linked) {
        SetError(error, "Cannot create", second, EEXIST);
        return false;
    }
    Step("backup linked");
    if (::rename(second.c_str(), backup.c_str()) != 0) {
        const int err = errno;
        RemoveTemp(second);
        SetError(error, "Cannot replace", backup, err);
        return false;
    }
    OwnedFiles::Release(second.native());
    return true;
}

} // namespace

namespace atomic_file_detail {
void (*stepHook)(const char *step) = nullptr;
} // namespace atomic_file_detail

bool WriteFileAtomically(const std::filesystem::path &path, std::string_view data, mode_t mode,
                         std::wstring *error, const std::filesystem::path &backup, bool *backupFailed) {
    if (backupFailed)
        *backupFailed = false;
    std::filesystem::path temp;
    const int fd = CreateBeside(path, "tmp", temp, mode, error);
    if (fd < 0)
        return false;
    FileDescriptor file(fd);
    if (!WriteAll(fd, data) || ::fsync(fd) != 0) {
        int err = errno;
        file.Close();
        RemoveTemp(temp);
        SetError(error, err == ENOSPC ? "The disk is full: cannot write" : "Cannot write", temp, err);
        return false;
    }
    if (file.Close() != 0) {
        int err = errno;
        RemoveTemp(temp);
        SetError(error, "Cannot write", temp, err);
        return false;
    }
    Step("written");
    if (!backup.empty() && !MakeBackup(path, backup, error)) {
        if (backupFailed)
            *backupFailed = true;
        RemoveTemp(temp);
        return false;
    }
    Step("backup made");
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        RemoveTemp(temp);
        SetError(error, "Cannot replace", path, err);
        return false;
    }
    OwnedFiles::Release(temp.native());
    SyncFolderOf(path);
    return true;
}

bool SyncFile(const std::filesystem::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

void SyncFolderOf(const std::filesystem::path &path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    // A rename is only durable once its folder is on disk.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool RenameDurably(const std::filesystem::path &from, const std::filesystem::path &to) {
    return RenameDurablyAt(AT_FDCWD, from.native(), to);
}

void TakeOverPermissions(int fd, const std::filesystem::path &replaced) {
    struct stat st;
    if (::stat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        (void)::fchmod(fd, st.st_mode & 0777);
}

bool RenameDurablyAt(int folder, const std::string &name, const std::filesystem::path &to) {
    // The data reach the disk before the name does, so a power cut never leaves an empty or partial
    // file at the final name.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!synced) {
        errno = err;
        return false;
    }
    if (::renameat(folder, name.c_str(), AT_FDCWD, to.c_str()) != 0)
        return false;
    SyncFolderOf(to);
    OwnedFiles::Renew(to.native());
    return true;
}

namespace {

// Copies the file open at from into a new file beside to, flushed, and renames it over to: a partial
// copy never bears the final name. The copy has the mode of the file it replaces (its permission bits,
// where the drive lets us set them), else the mode a new file gets: the file copied was made private to
// us. False with errno set (ECANCELED when the user
// stopped it); the new file is then gone again.
bool CopyIntoPlace(int from, const std::filesystem::path &to, Progress *progress) {
    struct stat st;
    if (::fstat(from, &st) != 0)
        return false;
    std::filesystem::path temp;
    const int fd = CreateBeside(to, "tmp", temp, 0666, nullptr);
    if (fd < 0)
        return false;
    FileDescriptor file(fd);
    // The mode of the file replaced is a courtesy: a drive may refuse it (one whose files all show
    // another owner), and the copy is the save.
    TakeOverPermissions(fd, to);
    bool ok = true;
    bool cancelled = progress && progress->SetRange(0, st.st_size);
    char buffer[1 << 16];
    int64_t copied = 0;
    while (ok && !cancelled) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(fd, std::string_view(buffer, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
        copied += n;
        cancelled = progress && progress->SetPosition(copied);
    }
    if (cancelled) {
        ok = false;
        errno = ECANCELED;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ok && file.Close() == 0;
    ok = ok && ::rename(temp.c_str(), to.c_str()) == 0;
    if (!ok) {
        const int err = errno;
        RemoveTemp(temp);
        errno = err;
        return false;
    }
    OwnedFiles::Release(temp.native());
    SyncFolderOf(to);
    OwnedFiles::Renew(to.native());
    return true;
}

} // namespace

bool MoveDurablyAt(int folder, const std::string &name, const std::filesystem::path &to, Progress *progress) {
    // A file bound for another file system is not flushed where it stands only to be copied.
    struct stat source, target;
    const bool across = ::fstatat(folder, name.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 &&
                        ::stat(to.parent_path().empty() ? "." : to.parent_path().c_str(), &target) == 0 &&
                        source.st_dev != target.st_dev;
    if (!across && RenameDurablyAt(folder, name, to))
        return true;
    if (!across && errno != EXDEV)
        return false;
    // Another file system: copied beside the final name, then the original goes.
    const int from = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return false;
    const bool copied = CopyIntoPlace(from, to, progress);
    const int err = errno;
    ::close(from);
    if (!copied) {
        errno = err;
        return false;
    }
    // The copy is in place; what stays of the original goes with the folder it was made in.
    (void)::unlinkat(folder, name.c_str(), 0);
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
