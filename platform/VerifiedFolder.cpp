#include "platform/VerifiedFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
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
    return drive.empty() ? std::string(text) : text + ("@" + drive);
}

bool FolderIdentity::FromText(const std::string &whole, FolderIdentity &identity) {
    FolderIdentity read;
    const size_t at = whole.find('@');
    const std::string text = whole.substr(0, at);
    if (at != std::string::npos)
        read.drive = whole.substr(at + 1);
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

// Who besides the owner may write in a folder under its POSIX access list: with one, the group bits
// of the mode are only the list's mask, and named users and groups have rights of their own.
struct AccessList {
    bool present = false;
    // The list could not be read: what it grants is unknown.
    bool unreadable = false;
    // A named user other than this one may write.
    bool otherUserWrites = false;
    // The groups that may write: the owning group's entry and named groups.
    std::vector<uint32_t> writingGroups;
};

struct Facts {
    FolderIdentity identity;
    unsigned mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint64_t mount = 0;
    bool mountKnown = false;
    AccessList access;
};

// Reads the access list of what is open at fd (an O_PATH descriptor too) from its extended attribute
// "system.posix_acl_access": a version (2), then entries of tag, rights and id, little-endian.
AccessList AccessListOf(int fd, uint32_t gid) {
    AccessList list;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    unsigned char data[4 + 8 * 512];
    const ssize_t size = ::getxattr(self, "system.posix_acl_access", data, sizeof data);
    if (size < 0) {
        // No list, or a file system without lists: the mode says it all.
        list.unreadable = errno != ENODATA && errno != ENOTSUP;
        return list;
    }
    const auto read16 = [&](size_t at) { return static_cast<unsigned>(data[at] | data[at + 1] << 8); };
    const auto read32 = [&](size_t at) { return static_cast<uint32_t>(read16(at) | read16(at + 2) << 16); };
    if (size < 4 || (size - 4) % 8 != 0 || read32(0) != 2) {
        list.present = list.unreadable = true;
        return list;
    }
    enum : unsigned { kUserObj = 1, kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 0x10, kOther = 0x20 };
    constexpr unsigned kWrite = 2;
    list.present = true;
    unsigned mask = 7;
    for (size_t at = 4; at < static_cast<size_t>(size); at += 8)
        if (read16(at) == kMask)
            mask = read16(at + 2);
    for (size_t at = 4; at < static_cast<size_t>(size); at += 8) {
        const unsigned tag = read16(at), rights = read16(at + 2) & mask;
        const uint32_t id = read32(at + 4);
        if ((rights & kWrite) == 0)
            continue;
        if (tag == kUser && id != ::geteuid())
            list.otherUserWrites = true;
        else if (tag == kGroupObj || tag == kGroup)
            list.writingGroups.push_back(tag == kGroupObj ? gid : id);
        else if (tag != kUser && tag != kUserObj && tag != kMask && tag != kOther)
            list.unreadable = true; // an entry of a kind not known: taken as a right of someone else's
    }
    return list;
}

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
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_INO | STATX_BTIME | STATX_MNT_ID,
                &sx) != 0)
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
    facts.gid = sx.stx_gid;
    facts.mountKnown = (sx.stx_mask & STATX_MNT_ID) != 0;
    if (facts.mountKnown)
        facts.mount = sx.stx_mnt_id;
    else
        facts.mountKnown = MountFromProc(fd, facts.mount);
    // Without group write rights in the mode (the list's mask) no list entry may write.
    if (S_ISDIR(facts.mode) && (facts.mode & S_IWGRP) != 0)
        facts.access = AccessListOf(fd, facts.gid);
    return true;
}

// A folder of this user's, on the mount given (a mount id is only compared when both are known).
bool IsOursOnMount(const Facts &facts, const Facts &parent) {
    return S_ISDIR(facts.mode) && facts.uid == ::geteuid() && facts.mountKnown && parent.mountKnown &&
           facts.mount == parent.mount;
}

// Whether someone other than this user may write in the folder. A group that holds nobody else (a
// user private group, as users with umask 002 have) gives nobody else a right; a named user or group
// of its access list may.
bool OthersMayWrite(const Facts &facts) {
    if ((facts.mode & S_IWOTH) != 0)
        return true;
    if ((facts.mode & S_IWGRP) == 0)
        return false;
    if (!facts.access.present && !facts.access.unreadable)
        return !VerifiedFolder::IsPrivateGroup(facts.gid);
    if (facts.access.unreadable || facts.access.otherUserWrites)
        return true;
    return std::any_of(facts.access.writingGroups.begin(), facts.access.writingGroups.end(),
                       [](uint32_t gid) { return !VerifiedFolder::IsPrivateGroup(gid); });
}

// The one test a folder of ours must pass, when it is made and whenever it is found again: it is
// this user's, on its parent's mount, and nobody else may write in it. A drive that keeps no Unix
// owners or modes (every folder 0777, or every file of one fixed owner) fails it for every folder.
bool OursAlone(const Facts &facts, const Facts &parent) {
    return IsOursOnMount(facts, parent) && !OthersMayWrite(facts);
}

// Asks the account databases whether group gid holds this user alone.
bool LooksUpPrivateGroup(uint32_t gid) {
    std::vector<char> buffer(1 << 16);
    struct passwd pw, *user = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &user) != 0 || !user || !user->pw_name)
        return false;
    const std::string name = user->pw_name;
    // Every entry with that number counts: a second group may share it (groupadd -o) with members of
    // its own. Each must be named like the user and hold nobody else.
    bool alone = true, found = false;
    std::vector<char> groupBuffer(1 << 16);
    struct group gr, *group = nullptr;
    ::setgrent();
    int read = 0;
    while (alone && (read = ::getgrent_r(&gr, groupBuffer.data(), groupBuffer.size(), &group)) == 0 &&
           group) {
        if (group->gr_gid != gid)
            continue;
        found = true;
        alone = group->gr_name && name == group->gr_name;
        for (char **member = group->gr_mem; alone && member && *member; ++member)
            alone = name == *member;
    }
    ::endgrent();
    // A database not read to its end may hold another entry.
    if (!alone || !found || (read != 0 && read != ENOENT))
        return false;
    // Nobody else may have it as the group of their own.
    ::setpwent();
    struct passwd other, *account = nullptr;
    std::vector<char> otherBuffer(1 << 16);
    while (alone && ::getpwent_r(&other, otherBuffer.data(), otherBuffer.size(), &account) == 0 && account)
        alone = account->pw_gid != gid || account->pw_uid == ::geteuid();
    ::endpwent();
    return alone;
}

// Gives this user back the right to read, enter and change a folder of ours that a program made
// read-only (or took every right away from): the folder at fd, opened with O_PATH or for reading,
// that the caller has proved to be ours. Through the descriptor, never by a name.
bool MakeWritable(int fd, unsigned mode) {
    if ((mode & S_IRWXU) == S_IRWXU)
        return true;
    const mode_t wanted = static_cast<mode_t>((mode & 07777) | S_IRWXU);
    if (::fchmod(fd, wanted) == 0)
        return true;
    // A descriptor opened with O_PATH takes no fchmod; its /proc entry stands for that very folder.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::chmod(self, wanted) == 0;
}

// Opens folder name in dirFd for reading without following a link. A folder that shuts its owner out
// (a program's "chmod 0"), found to be a folder of this user's on the mount given (and, when given,
// with that identity), is given its owner's rights back first. -1 with errno set otherwise.
int OpenForReading(int dirFd, const char *name, uint64_t mount, bool mountKnown,
                   const FolderIdentity *identity = nullptr) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES || ::geteuid() == 0)
        return fd;
    const int path = ::openat(dirFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Facts facts;
    const bool ours = path >= 0 && FactsOf(path, facts) && S_ISDIR(facts.mode) && facts.uid == ::geteuid() &&
                      facts.mountKnown && mountKnown && facts.mount == mount &&
                      (!identity || identity->Matches(facts.identity)) && MakeWritable(path, facts.mode);
    if (path >= 0)
        ::close(path);
    if (!ours) {
        errno = EACCES;
        return -1;
    }
    return ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

bool EmptyAt(int dirFd, const Facts &top, int depth, int &removed, bool &notEntered) {
    // A program may have left a folder of its own read-only: its entries could not be removed.
    Facts here;
    if (::geteuid() != 0 && FactsOf(dirFd, here) && here.uid == ::geteuid())
        (void)MakeWritable(dirFd, here.mode);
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
            const int sub =
                depth < kMaxDepth ? OpenForReading(fd, name.c_str(), top.mount, top.mountKnown) : -1;
            Facts facts;
            // Something mounted here shows another mount id, even from the same file system.
            if (sub < 0 || !FactsOf(sub, facts) || !facts.mountKnown || facts.mount != top.mount ||
                facts.identity.device != top.identity.device) {
                if (sub >= 0)
                    ::close(sub);
                complete = false;
                notEntered = true;
                continue;
            }
            if (!EmptyAt(sub, top, depth + 1, removed, notEntered))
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

int VerifiedFolder::OpenWithoutLinks(const std::string &path, bool (*each)(int fd)) {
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
        if (each && !each(fd)) {
            ::close(fd);
            errno = EPERM;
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
    if (fd >= 0 && each && !each(fd)) {
        ::close(fd);
        errno = EPERM;
        return -1;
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

bool VerifiedFolder::IsPrivateGroup(uint32_t gid) {
    // The account databases are read once per user and group: the answer is asked for every folder.
    static std::mutex mutex;
    static std::map<std::pair<uint32_t, uint32_t>, bool> known;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(static_cast<uint32_t>(::geteuid()), gid);
    const auto found = known.find(key);
    if (found != known.end())
        return found->second;
    return known[key] = LooksUpPrivateGroup(gid);
}

bool VerifiedFolder::NoOneElseMayRenameIn(int fd) {
    Facts facts;
    return FactsOf(fd, facts) && S_ISDIR(facts.mode) && (facts.uid == 0 || facts.uid == ::geteuid()) &&
           ((facts.mode & S_ISVTX) != 0 || !OthersMayWrite(facts));
}

bool VerifiedFolder::IdentityAt(int dirFd, const std::string &name, FolderIdentity &identity,
                                unsigned *mode) {
    Facts facts;
    bool found;
    if (name.empty()) {
        found = FactsOf(dirFd, facts);
    } else {
        struct statx sx {};
        found =
            ::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) == 0;
        if (found) {
            facts.identity.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
            facts.identity.inode = sx.stx_ino;
            facts.identity.born = (sx.stx_mask & STATX_BTIME) != 0;
            facts.identity.bornSeconds = sx.stx_btime.tv_sec;
            facts.identity.bornNanoseconds = facts.identity.born ? sx.stx_btime.tv_nsec : 0;
            if (!facts.identity.born)
                facts.identity.bornSeconds = 0;
            facts.mode = sx.stx_mode;
        }
    }
    if (!found)
        return false;
    identity = facts.identity;
    if (mode)
        *mode = facts.mode;
    return true;
}

bool VerifiedFolder::IsDriveMounted(uint64_t device) {
    FILE *file = std::fopen("/proc/self/mountinfo", "re");
    if (!file)
        return true; // cannot tell: taken as there
    char line[4096];
    bool mounted = false;
    unsigned major = 0, minor = 0;
    while (!mounted && std::fgets(line, sizeof line, file))
        mounted = std::sscanf(line, "%*u %*u %u:%u", &major, &minor) == 2 && makedev(major, minor) == device;
    std::fclose(file);
    return mounted;
}

namespace {

// The mount point of a line of /proc/self/mountinfo, its octal escapes ("\040") undone.
std::string Unescaped(const std::string &text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            plain.push_back(static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8)));
            i += 3;
        } else {
            plain.push_back(text[i]);
        }
    }
    return plain;
}

// The UUID that /dev/disk/by-uuid gives the block device at source; empty when none does.
std::string UuidOf(const std::string &source) {
    struct stat device;
    if (source.compare(0, 5, "/dev/") != 0 || ::stat(source.c_str(), &device) != 0 ||
        !S_ISBLK(device.st_mode))
        return {};
    DIR *dir = ::opendir("/dev/disk/by-uuid");
    if (!dir)
        return {};
    std::string uuid;
    while (const dirent *entry = ::readdir(dir)) {
        struct stat st;
        const std::string link = std::string("/dev/disk/by-uuid/") + entry->d_name;
        if (entry->d_name[0] != '.' && ::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
            st.st_rdev == device.st_rdev) {
            uuid = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return uuid;
}

} // namespace

std::string VerifiedFolder::DriveName(uint64_t device) {
    FILE *file = std::fopen("/proc/self/mountinfo", "re");
    if (!file)
        return {};
    // "<id> <parent> <major>:<minor> <root> <mount point> <options> [fields] - <type> <source> ..."
    char line[4096];
    std::string mountPoint, type, source;
    while (std::fgets(line, sizeof line, file)) {
        unsigned major = 0, minor = 0;
        char point[4096];
        if (std::sscanf(line, "%*u %*u %u:%u %*s %4095s", &major, &minor, point) != 3 ||
            makedev(major, minor) != device)
            continue;
        const char *rest = std::strstr(line, " - ");
        char kind[256], from[4096];
        if (rest && std::sscanf(rest, " - %255s %4095s", kind, from) == 2) {
            mountPoint = Unescaped(point);
            type = kind;
            source = Unescaped(from);
            break;
        }
    }
    std::fclose(file);
    if (mountPoint.empty())
        return {};
    std::string name;
    if (const std::string uuid = UuidOf(source); !uuid.empty()) {
        name = "uuid-" + uuid;
    } else if (type == "ext2" || type == "ext3" || type == "ext4" || type == "xfs" || type == "btrfs") {
        struct statfs fs;
        unsigned words[2];
        if (::statfs(mountPoint.c_str(), &fs) == 0 && sizeof fs.f_fsid == sizeof words) {
            std::memcpy(words, &fs.f_fsid, sizeof words);
            char text[32];
            std::snprintf(text, sizeof text, "fsid-%08x%08x", words[0], words[1]);
            if (words[0] != 0 || words[1] != 0)
                name = text;
        }
    }
    // Nothing in it may end a record's identity.
    name.erase(
        std::remove_if(name.begin(), name.end(),
                       [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-'; }),
        name.end());
    return name;
}

bool VerifiedFolder::IsOursAlone(int fd) {
    Facts facts;
    return FactsOf(fd, facts) && facts.mountKnown && OursAlone(facts, facts);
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
    const bool found = fd >= 0 && FactsOf(fd, facts);
    // The same test as every later look at it: a folder that would not be found again as ours is no
    // use, whatever the reason.
    const bool ours = found && OursAlone(facts, parent) && IsEmpty(fd);
    if (fd >= 0)
        ::close(fd);
    if (ours) {
        identity = facts.identity;
        return true;
    }
    // Where nobody else may write in the parent, what lies at the name is the folder just made, on a
    // drive that keeps no owners or modes of its own: it goes again. Elsewhere it may be someone
    // else's, put there the moment ours was made, and stays.
    if (found && OursAlone(parent, parent) && S_ISDIR(facts.mode) && facts.mountKnown &&
        facts.mount == parent.mount)
        (void)::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    // Not EEXIST: another name would fare no better.
    errno = ENOTSUP;
    return false;
}

int VerifiedFolder::OpenIfSame(int parentFd, const std::string &name, const FolderIdentity &identity) {
    Facts parent;
    if (!ParentFacts(parentFd, parent)) {
        errno = ENOTSUP;
        return -1;
    }
    const int fd = OpenForReading(parentFd, name.c_str(), parent.mount, parent.mountKnown, &identity);
    if (fd < 0)
        return -1;
    Facts facts;
    if (!FactsOf(fd, facts) || !OursAlone(facts, parent) || !identity.Matches(facts.identity)) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    // The program run in it may have made it read-only: what it wrote must still be moved out.
    if (::geteuid() != 0)
        (void)MakeWritable(fd, facts.mode);
    return fd;
}

bool VerifiedFolder::Empty(int fd, int &removed, bool *notEntered) {
    Facts top;
    bool skipped = false;
    if (!FactsOf(fd, top) || !top.mountKnown) {
        ::close(fd);
        skipped = true;
    }
    const bool complete = !skipped && EmptyAt(fd, top, 0, removed, skipped);
    if (notEntered)
        *notEntered = skipped;
    return complete;
}

bool VerifiedFolder::RemoveIfSame(int parentFd, const std::string &name, const FolderIdentity *identity) {
    Facts parent;
    if (!ParentFacts(parentFd, parent))
        return false;
    const auto isSame = [&](const std::string &at) {
        const int fd = ::openat(parentFd, at.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        Facts facts;
        const bool same = fd >= 0 && FactsOf(fd, facts) && IsOursOnMount(facts, parent) &&
                          (!identity || identity->Matches(facts.identity));
        if (fd >= 0)
            ::close(fd);
        return same;
    };
    if (!isSame(name))
        return false;
    // rmdir goes by name. Where nobody else may write in the parent, nobody else can put anything at
    // the name between the look above and the rmdir either.
    const std::string removing = RemovingName(name);
    if (OursAlone(parent, parent) || name == removing)
        return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
    // Elsewhere someone could put a folder of the user's at the name in that moment. So the folder
    // first takes a name of its own and is looked at again there before it goes: what was put at its
    // name in between comes back. A start after a kill at this point finds it by that name. Someone who
    // may rename entries in the parent (one they may write in, without the sticky bit) could still swap
    // the new name too in the moment before the rmdir: no call removes a folder through its
    // descriptor, so that cannot be closed, and our own folders are made only where nobody else may
    // write (OwnedFiles::CreateClaimedScratchFolder).
    if (::renameat2(parentFd, name.c_str(), parentFd, removing.c_str(), RENAME_NOREPLACE) != 0)
        return false;
    // rmdir takes only an empty folder, so what someone else put in it keeps it.
    if (isSame(removing) && ::unlinkat(parentFd, removing.c_str(), AT_REMOVEDIR) == 0)
        return true;
    const int err = errno;
    (void)::renameat2(parentFd, removing.c_str(), parentFd, name.c_str(), RENAME_NOREPLACE);
    errno = err;
    return false;
}

std::string VerifiedFolder::RemovingName(const std::string &name) {
    static const std::string suffix = ".removing";
    return name.size() > suffix.size() &&
                   name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0
               ? name
               : name + suffix;
}

} // namespace platform
