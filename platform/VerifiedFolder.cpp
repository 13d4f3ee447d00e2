#include "platform/VerifiedFolder.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string FolderIdentity::ToText() const {
    char text[96];
    if (born)
        std::snprintf(text, sizeof text, "%" PRIu64 ":%" PRIu64 ":%" PRId64 ".%09" PRIu32, device, inode,
                      bornSeconds, bornNanoseconds);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 ":%" PRIu64 ":-", device, inode);
    return text;
}

bool FolderIdentity::FromText(const std::string &text, FolderIdentity &identity) {
    FolderIdentity read;
    int used = 0;
    if (std::sscanf(text.c_str(), "%" SCNu64 ":%" SCNu64 ":%n", &read.device, &read.inode, &used) != 2 ||
        used == 0)
        return false;
    const std::string born = text.substr(static_cast<size_t>(used));
    if (born != "-") {
        int end = 0;
        if (std::sscanf(born.c_str(), "%" SCNd64 ".%" SCNu32 "%n", &read.bornSeconds, &read.bornNanoseconds,
                        &end) != 2 ||
            static_cast<size_t>(end) != born.size())
            return false;
        read.born = true;
    }
    identity = read;
    return true;
}

bool FolderIdentity::Matches(const FolderIdentity &other) const {
    if (device != other.device || inode != other.inode)
        return false;
    return !born || !other.born ||
           (bornSeconds == other.bornSeconds && bornNanoseconds == other.bornNanoseconds);
}

namespace {

// Below a folder of ours, at most this deep: deeper parts stay (a program would not nest so).
constexpr int kMaxDepth = 32;

struct Facts {
    FolderIdentity identity;
    unsigned mode = 0;
    uint32_t uid = 0;
    uint64_t mount = 0;
    bool mountKnown = false;
};

// Kernels without the mount id in statx (before 5.8) tell it in the descriptor's information.
bool MountFromProc(int fd, uint64_t &mount) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", fd);
    FILE *file = std::fopen(name, "re");
    if (!file)
        return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file))
        found = std::sscanf(line, "mnt_id: %" SCNu64, &mount) == 1;
    std::fclose(file);
    return found;
}

bool FactsOf(int fd, Facts &facts) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_BTIME | STATX_MNT_ID, &sx) != 0)
        return false;
    facts.identity.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    facts.identity.inode = sx.stx_ino;
    facts.identity.born = (sx.stx_mask & STATX_BTIME) != 0;
    if (facts.identity.born) {
        facts.identity.bornSeconds = sx.stx_btime.tv_sec;
        facts.identity.bornNanoseconds = sx.stx_btime.tv_nsec;
    }
    facts.mode = sx.stx_mode;
    facts.uid = sx.stx_uid;
    facts.mountKnown = (sx.stx_mask & STATX_MNT_ID) != 0;
    if (facts.mountKnown)
        facts.mount = sx.stx_mnt_id;
    else
        facts.mountKnown = MountFromProc(fd, facts.mount);
    return true;
}

// A folder of this user's, on the mount given (a mount id is only compared when both are known).
bool IsOursOnMount(const Facts &facts, const Facts &parent) {
    return S_ISDIR(facts.mode) && facts.uid == ::geteuid() && facts.mountKnown && parent.mountKnown &&
           facts.mount == parent.mount;
}

bool ParentFacts(int parentFd, Facts &parent) {
    return FactsOf(parentFd, parent) && S_ISDIR(parent.mode) && parent.mountKnown;
}

bool IsEmpty(int fd) {
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    bool empty = true;
    while (const dirent *entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            empty = false;
    ::closedir(dir);
    return empty;
}

bool EmptyAt(int dirFd, const Facts &top, int depth, int &removed) {
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    const int fd = ::dirfd(dir);
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    bool complete = true;
    for (const std::string &name : names) {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        if (S_ISDIR(st.st_mode)) {
            const int sub = depth < kMaxDepth
                                ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                : -1;
            Facts facts;
            // Something mounted here shows another mount id, even from the same file system.
            if (sub < 0 || !FactsOf(sub, facts) || !facts.mountKnown || facts.mount != top.mount ||
                facts.identity.device != top.identity.device) {
                if (sub >= 0)
                    ::close(sub);
                complete = false;
                continue;
            }
            if (!EmptyAt(sub, top, depth + 1, removed))
                complete = false;
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0)
                ++removed;
            else
                complete = false;
        } else if (::unlinkat(fd, name.c_str(), 0) == 0) {
            ++removed;
        } else if (errno != ENOENT) {
            complete = false;
        }
    }
    ::closedir(dir);
    return complete;
}

} // namespace

int VerifiedFolder::OpenWithoutLinks(const std::string &path) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t at = 1; fd >= 0 && at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty())
            continue;
        if (part == "." || part == "..") {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))) {
            ::close(fd);
            fd = -1;
            errno = ENOTDIR;
        }
    }
    return fd;
}

std::string VerifiedFolder::PathWithoutLinks(const std::string &path, int fd) {
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string result = real;
    std::free(real);
    const int walked = OpenWithoutLinks(result);
    struct stat a, b;
    const bool same = walked >= 0 && ::fstat(walked, &a) == 0 && ::fstat(fd, &b) == 0 &&
                      a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (walked >= 0)
        ::close(walked);
    return same ? result : std::string();
}

bool VerifiedFolder::Make(int parentFd, const std::string &name, unsigned mode, FolderIdentity &identity) {
    Facts parent;
    if (!ParentFacts(parentFd, parent)) {
        errno = ENOTSUP;
        return false;
    }
    if (::mkdirat(parentFd, name.c_str(), static_cast<mode_t>(mode)) != 0)
        return false;
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Facts facts;
    const bool ours = fd >= 0 && FactsOf(fd, facts) && IsOursOnMount(facts, parent) && IsEmpty(fd);
    if (fd >= 0)
        ::close(fd);
    if (!ours) {
        errno = EEXIST;
        return false;
    }
    identity = facts.identity;
    return true;
}

int VerifiedFolder::OpenIfSame(int parentFd, const std::string &name, const FolderIdentity &identity) {
    Facts parent;
    if (!ParentFacts(parentFd, parent)) {
        errno = ENOTSUP;
        return -1;
    }
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    Facts facts;
    if (!FactsOf(fd, facts) || !IsOursOnMount(facts, parent) || (facts.mode & (S_IWGRP | S_IWOTH)) != 0 ||
        !identity.Matches(facts.identity)) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

bool VerifiedFolder::Empty(int fd, int &removed) {
    Facts top;
    if (!FactsOf(fd, top) || !top.mountKnown) {
        ::close(fd);
        return false;
    }
    return EmptyAt(fd, top, 0, removed);
}

bool VerifiedFolder::RemoveIfSame(int parentFd, const std::string &name, const FolderIdentity *identity) {
    Facts parent;
    if (!ParentFacts(parentFd, parent))
        return false;
    const int fd = ::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    Facts facts;
    const bool same = FactsOf(fd, facts) && IsOursOnMount(facts, parent) &&
                      (!identity || identity->Matches(facts.identity));
    ::close(fd);
    // rmdir takes only an empty folder, so what someone else put in it keeps it.
    return same && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace platform
