/*
 * Opens, reads, writes and closes files through POSIX calls, and keeps the system error of a
 * failure in errno_. Open decides where the bytes go: straight to the named path, or to a hidden
 * file beside it whose name is kept in tempPath_. While that name is set, Close syncs the file and
 * renames it over the path, whereas Discard and the destructor delete it. A caller must therefore
 * call Close, and check its result, for a replacement to take effect. Hidden files are claimed
 * with OwnedFiles when made and released after they are renamed or removed.
 */
#include "platform/File.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "platform/AtomicFile.h"
#include "platform/OwnedFiles.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kMaxChunk = 1u << 30; // keep single system calls well inside ssize_t

std::string RandomSuffix() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string suffix;
    // The array's size counts its terminating zero, hence the - 1: the index runs over the 62
    // letters and digits.
    for (int i = 0; i < 8; ++i)
        suffix += alphabet[device() % (sizeof(alphabet) - 1)];
    return suffix;
}

} // namespace

// A replacement that was not closed is dropped here, so an early return leaves the old file
// untouched. A file created in place is only closed and stays.
File::~File() {
    if (IsReplacing())
        Discard();
    else if (fd_ >= 0)
        ::close(fd_);
}

// Call this straight after the failing system call, before anything else can change errno. It
// returns false so that callers can return its result.
bool File::Fail() {
    errno_ = errno;
    return false;
}

bool File::Open(const std::wstring &path, Mode mode) {
    // Opening again closes the earlier file in full: a pending replacement is renamed into place,
    // not dropped.
    if (fd_ >= 0)
        Close();
    path_ = path;
    nativePath_ = codepage::ToUtf8(path);
    tempPath_.clear();
    createdInPlace_ = false;
    errno_ = 0;
    // With a zero character inside, c_str() would end early and name a different file.
    if (nativePath_.empty() || nativePath_.find('\0') != std::string::npos) {
        errno_ = ENOENT;
        return false;
    }

    switch (mode) {
    case Mode::Read:
        fd_ = ::open(nativePath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return Fail();
        {
            // A folder opens read-only on Linux; refuse it as the platform would.
            struct stat st;
            if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
                ::close(fd_);
                fd_ = -1;
                errno_ = EISDIR;
                return false;
            }
        }
        return true;
    case Mode::CreateNew:
        // A working or temporary file: claimed as it is made, so that no kill leaves it for good.
        fd_ = platform::OwnedFiles::CreateClaimed(nativePath_, O_RDWR | O_CLOEXEC, 0666);
        if (fd_ < 0)
            return Fail();
        createdInPlace_ = true;
        return true;
    case Mode::Replace: {
        struct stat st;
        // lstat looks at a link itself, even a dangling one. A link thus counts as an existing
        // file, and the rename in Close replaces the link instead of writing through it.
        if (::lstat(nativePath_.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return Fail();
            fd_ = ::open(nativePath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                createdInPlace_ = true;
                return true;
            }
            if (errno != EEXIST)
                return Fail();
            // Someone created it meanwhile: replace it like any existing file.
        } else if (S_ISDIR(st.st_mode)) {
            errno_ = EISDIR;
            return false;
        }
        return OpenReplacement(nativePath_);
    }
    case Mode::WriteBeside: {
        struct stat st;
        // stat follows links, so a link to a folder is refused as well. A failing stat is no error
        // here, because the output need not exist yet.
        if (::stat(nativePath_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            errno_ = EISDIR;
            return false;
        }
        return OpenReplacement(nativePath_);
    }
    }
    errno_ = EINVAL;
    return false;
}

// Makes the hidden file in the target's own folder, since rename cannot cross file systems:
// "/a/b.wav" gives "/a/.b.wav." plus eight random characters. A target without a slash gets a
// hidden name relative to the current folder.
bool File::OpenReplacement(const std::string &target) {
    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The longest hidden name is then 1 + 200 + 1 + 8 = 210 bytes.
    if (name.size() > 200)
        name.resize(200); // the hidden name must stay within a component's 255 bytes
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "." + name + "." + RandomSuffix();
        // Claimed as it is made: a kill at any moment leaves no hidden file that a later start keeps.
        const int fd = platform::OwnedFiles::CreateClaimed(candidate, O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            platform::TakeOverPermissions(fd, target);
            fd_ = fd;
            tempPath_ = candidate;
            return true;
        }
        // Only a name that is already taken is worth another try; other errors would just repeat.
        if (errno != EEXIST)
            return Fail();
    }
    errno_ = EEXIST;
    return false;
}

int64_t File::Read(void *destination, uint64_t count) {
    if (fd_ < 0) {
        errno_ = EBADF;
        return -1;
    }
    auto *out = static_cast<uint8_t *>(destination);
    uint64_t done = 0;
    // A single read may return less than asked, so the loop goes on until count is reached or the
    // file ends. A count of 2.5 GiB takes at least three calls: 1, 1 and 0.5 GiB.
    while (done < count) {
        uint64_t want = count - done < kMaxChunk ? count - done : kMaxChunk;
        ssize_t got = ::read(fd_, out + done, static_cast<size_t>(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // The result is -1 even when earlier rounds delivered bytes; the file position has
            // moved past those.
            Fail();
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool File::Write(const void *data, uint64_t count) {
    if (fd_ < 0) {
        errno_ = EBADF;
        return false;
    }
    auto *in = static_cast<const uint8_t *>(data);
    uint64_t done = 0;
    while (done < count) {
        uint64_t want = count - done < kMaxChunk ? count - done : kMaxChunk;
        ssize_t put = ::write(fd_, in + done, static_cast<size_t>(want));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        // No progress is reported as a full disk, as otherwise the loop could spin for ever.
        if (put == 0) {
            errno_ = ENOSPC;
            return false;
        }
        done += static_cast<uint64_t>(put);
    }
    return true;
}

bool File::CopyRangeFrom(const File &source, uint64_t sourceOffset, uint64_t offset, uint64_t count) {
    if (fd_ < 0 || source.fd_ < 0) {
        errno_ = EBADF;
        return false;
    }
    // The system call advances these local offsets itself, so each round continues where the last
    // one stopped and the descriptors' own positions stay put.
    auto from = static_cast<off_t>(sourceOffset), to = static_cast<off_t>(offset);
    uint64_t done = 0;
    while (done < count) {
        const uint64_t want = count - done < kMaxChunk ? count - done : kMaxChunk;
        const ssize_t put = ::copy_file_range(source.fd_, &from, fd_, &to, static_cast<size_t>(want), 0);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        // Zero means the source ended before count bytes were copied. What was copied by then
        // remains in this file.
        if (put == 0) {
            errno_ = EIO;
            return false;
        }
        done += static_cast<uint64_t>(put);
    }
    return true;
}

bool File::Seek(uint64_t offset) {
    if (fd_ < 0) {
        errno_ = EBADF;
        return false;
    }
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (offset > static_cast<uint64_t>(LLONG_MAX)) {
        errno_ = EINVAL;
        return false;
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        return Fail();
    return true;
}

uint64_t File::GetPosition() const {
    if (fd_ < 0)
        return 0;
    // A failed query, as on a pipe, also gives 0, and errno_ is not updated.
    off_t at = ::lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

bool File::GetLength(uint64_t &length) {
    struct stat st;
    if (fd_ < 0) {
        errno_ = EBADF;
        return false;
    }
    if (::fstat(fd_, &st) != 0)
        return Fail();
    length = static_cast<uint64_t>(st.st_size);
    return true;
}

bool File::SetLength(uint64_t length) {
    if (fd_ < 0) {
        errno_ = EBADF;
        return false;
    }
    if (length > static_cast<uint64_t>(LLONG_MAX)) {
        errno_ = EFBIG;
        return false;
    }
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR)
            return Fail();
    }
    return true;
}

bool File::Close() {
    if (fd_ < 0)
        return true;
    // A replacement's data reach the disk before its name does, so a power cut never leaves an empty
    // or partial file at the final name.
    bool ok = tempPath_.empty() || ::fsync(fd_) == 0;
    if (!ok)
        Fail();
    // After a failed sync the close error is ignored, so errno_ keeps the first cause. The
    // descriptor is given up either way, since Linux frees it even when close reports an error.
    if (::close(fd_) != 0 && ok)
        ok = Fail();
    fd_ = -1;
    if (!tempPath_.empty()) {
        // Clearing the member ends the replacing state whatever the outcome, so neither Discard
        // nor the destructor later acts on the hidden name.
        std::string temp = std::move(tempPath_);
        tempPath_.clear();
        if (ok && ::rename(temp.c_str(), nativePath_.c_str()) != 0)
            ok = Fail();
        if (ok) {
            // The folder is synced after the rename, because the new name is what has to survive.
            platform::SyncFolderOf(nativePath_);
            platform::OwnedFiles::Renew(nativePath_);
        } else {
            ::unlink(temp.c_str());
        }
        // The claim is given up last, once the hidden name has been renamed away or unlinked.
        platform::OwnedFiles::Release(temp);
    }
    return ok;
}

// This also works after Close: createdInPlace_ is still set then, so a closed file that was
// created in place is removed too. After a successful replacement neither condition holds and the
// finished file stays.
void File::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        platform::OwnedFiles::Release(tempPath_);
        tempPath_.clear();
    } else if (createdInPlace_) {
        ::unlink(nativePath_.c_str());
        platform::OwnedFiles::Release(nativePath_);
    }
    createdInPlace_ = false;
}

FileException File::GetException() const {
    return FileException(errno_, path_);
}

std::wstring File::GetErrorText() const {
    return GetException().GetErrorMessage();
}

bool File::Remove(const std::wstring &path) {
    std::string native = codepage::ToUtf8(path);
    if (native.empty() || ::unlink(native.c_str()) != 0)
        return false;
    // The claim is released only when the file is really gone; a failed unlink leaves it in force.
    platform::OwnedFiles::Release(native);
    return true;
}

bool File::Exists(const std::wstring &path) {
    std::string native = codepage::ToUtf8(path);
    struct stat st;
    // stat follows links, so a dangling link counts as not existing.
    return !native.empty() && ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
