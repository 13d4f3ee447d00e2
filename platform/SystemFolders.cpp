#include "platform/SystemFolders.h"

#include "platform/FileLock.h"
#include "platform/VerifiedFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string GetEnv(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Whether nobody but this user (and root) can rename or replace what lies in the folder at path, or
// that folder or any folder above it: each is root's or ours, and nobody else may write in it unless it has
// the sticky bit. Someone who could would be able to put a folder of their own, or a link, in place of ours.
bool NoOneElseCanReplace(const std::filesystem::path &path) {
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return false;
    const int fd = VerifiedFolder::OpenWithoutLinks(real, VerifiedFolder::NoOneElseMayRenameIn);
    std::free(real);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Opens name in the folder at parentFd when it is a real folder of ours (no link) that nobody else
// may enter: its rights are narrowed to ours through the descriptor. -1 otherwise.
int OpenPrivateFolderAt(int parentFd, const std::string &name) {
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Why a folder for working files could not be had at path (made where missing): the first folder on
// its way, itself included, in which someone else could rename or replace what lies there. That is a
// folder open to other users, or one of another user's, however closed: its owner may do anything in
// it. what names the folder ("the cache folder").
std::string WhyRefused(const std::filesystem::path &path, const std::string &what) {
    const std::string named = what + " " + path.string();
    std::filesystem::path there = path;
    char *real = nullptr;
    while (!(real = ::realpath(there.c_str(), nullptr)) && there.has_relative_path())
        there = there.parent_path();
    if (!real)
        return named + " cannot be used";
    const std::filesystem::path walked = real;
    std::free(real);
    std::filesystem::path at;
    for (const std::filesystem::path &part : walked) {
        at /= part;
        const int fd = ::open(at.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            break;
        struct stat st;
        const bool refused = !VerifiedFolder::NoOneElseMayRenameIn(fd) && ::fstat(fd, &st) == 0;
        ::close(fd);
        if (!refused)
            continue;
        const bool theirs = st.st_uid != 0 && st.st_uid != ::geteuid();
        if (there == path && at == walked)
            return named + (theirs ? " is another user's" : " is open to other users");
        return named + " lies in " + at.string() +
               (theirs ? ", a folder of another user's" : ", a folder open to other users");
    }
    return named + (there == path ? " cannot be used" : " cannot be made");
}

// The folder chosen for this process, with its identity as found when it was chosen. It is held
// open with a shared lock for as long as it is the one chosen: a start that would remove an earlier
// folder of ours (VisitEarlierPrivateTempFolders) leaves one that a running instance holds. When there
// is none, why not.
struct PrivateTemp {
    std::mutex mutex;
    std::filesystem::path temp, folder;
    FolderIdentity identity;
    int held = -1;
    std::string refusal;
};

PrivateTemp &GetPrivateTemp() {
    static PrivateTemp *chosen = new PrivateTemp;
    return *chosen;
}

// Makes the folder and its missing parents, new ones private to the user (0700), each only inside a
// folder where nobody but this user and root can replace anything: nothing is made in a folder that
// is refused. True when the folder is there and passes that test itself.
bool MakeWhereNoOneElseCanReplace(const std::filesystem::path &folder) {
    std::error_code ec;
    if (folder.empty() || !folder.is_absolute())
        return false;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) {
        const std::filesystem::path parent = folder.parent_path();
        if (parent == folder || !MakeWhereNoOneElseCanReplace(parent))
            return false;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return NoOneElseCanReplace(folder);
}

// The folders of ours that instances made when another user held our name ("<prefix>XXXXXX"), by
// name.
std::vector<std::string> EarlierPrivateFolders(int tempFd, const std::string &prefix) {
    std::vector<std::string> names;
    const int copy = ::openat(tempFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int fd = OpenPrivateFolderAt(tempFd, name);
        if (fd >= 0) {
            names.push_back(name);
            ::close(fd);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The first of them, so that every instance takes the same one and finds the lists the others left.
std::string EarlierPrivateFolder(int tempFd, const std::string &prefix) {
    const std::vector<std::string> names = EarlierPrivateFolders(tempFd, prefix);
    return names.empty() ? std::string() : names.front();
}

std::string PrivateFolderName() {
    return "quorvane-" + std::to_string(::geteuid());
}

// Chooses the folder: <temp>/quorvane-<uid> where nobody else can replace it. When another user holds
// that name in a sticky temp folder, an earlier folder of ours beside it or else a fresh one. Where
// others may rename what lies in the temp folder (no sticky bit), nothing there can stay ours: a
// folder in the user's cache folder instead. Empty, with the reason in refusal, when neither will do.
std::filesystem::path ChoosePrivateTempFolder(const std::filesystem::path &temp, FolderIdentity &identity,
                                              std::string &refusal) {
    const std::string name = PrivateFolderName();
    const int tempFd = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::filesystem::path chosen;
    const bool tempUsable = tempFd >= 0 && NoOneElseCanReplace(temp);
    if (tempUsable) {
        (void)::mkdirat(tempFd, name.c_str(), 0700);
        int fd = OpenPrivateFolderAt(tempFd, name);
        std::string taken = name;
        if (fd < 0) {
            taken = EarlierPrivateFolder(tempFd, name + "-");
            if (taken.empty()) {
                std::string pattern = (temp / (name + "-XXXXXX")).string();
                if (::mkdtemp(pattern.data()))
                    taken = std::filesystem::path(pattern).filename().string();
            }
            fd = taken.empty() ? -1 : OpenPrivateFolderAt(tempFd, taken);
        }
        if (fd >= 0 && VerifiedFolder::IdentityAt(fd, "", identity))
            chosen = temp / taken;
        if (fd >= 0)
            ::close(fd);
    }
    if (tempFd >= 0)
        ::close(tempFd);
    if (!chosen.empty())
        return chosen;
    const std::string notTemp =
        tempUsable ? "no folder of yours can be made in the temporary folder " + temp.string()
                   : WhyRefused(temp, "the temporary folder");
    const std::filesystem::path cache = GetCacheFolder();
    if (cache.empty()) {
        refusal = notTemp + ", and there is no cache folder (no home folder is known)";
        return {};
    }
    if (!MakeWhereNoOneElseCanReplace(cache / "temp")) {
        refusal = notTemp + ", and " + WhyRefused(cache / "temp", "the cache folder");
        return {};
    }
    const int cacheFd = ::open(cache.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd = cacheFd < 0 ? -1 : OpenPrivateFolderAt(cacheFd, "temp");
    if (fd >= 0 && VerifiedFolder::IdentityAt(fd, "", identity))
        chosen = cache / "temp";
    else
        refusal = notTemp + ", and the cache folder " + (cache / "temp").string() + " cannot be used";
    if (fd >= 0)
        ::close(fd);
    if (cacheFd >= 0)
        ::close(cacheFd);
    return chosen;
}

// The chosen folder opened again, when it is still the one chosen and nobody else can replace it.
int OpenChosen(const PrivateTemp &chosen) {
    if (chosen.folder.empty() || !NoOneElseCanReplace(chosen.folder.parent_path()))
        return -1;
    const int parentFd = ::open(chosen.folder.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd = parentFd < 0 ? -1 : OpenPrivateFolderAt(parentFd, chosen.folder.filename().string());
    if (parentFd >= 0)
        ::close(parentFd);
    FolderIdentity identity;
    if (fd >= 0 && VerifiedFolder::IdentityAt(fd, "", identity) && identity.Matches(chosen.identity))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Takes the shared lock on the folder just chosen (open at fd). A start removing it as an empty
// earlier folder holds it exclusively meanwhile: the lock waits for that, and the folder counts only
// when it is still there afterwards.
bool Hold(PrivateTemp &chosen, int fd) {
    if (chosen.held >= 0)
        ::close(chosen.held);
    chosen.held = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    // A file system without locks: there is nothing to wait for, and nobody else's lock to respect.
    const bool locked = chosen.held >= 0 && (::flock(chosen.held, LOCK_SH) == 0 || errno != EINTR);
    if (locked && ::fstat(chosen.held, &st) == 0 && st.st_nlink > 0)
        return true;
    if (chosen.held >= 0)
        ::close(chosen.held);
    chosen.held = -1;
    return false;
}

// The folder for this process, chosen anew when the temp folder changed or the one chosen is gone.
int OpenPrivateTemp(std::filesystem::path *path) {
    PrivateTemp &chosen = GetPrivateTemp();
    const std::lock_guard<std::mutex> lock(chosen.mutex);
    const std::filesystem::path temp = GetSystemTempFolder();
    if (temp.empty()) {
        chosen.refusal = "there is no temporary folder";
        return -1;
    }
    int fd = chosen.temp == temp && chosen.held >= 0 ? OpenChosen(chosen) : -1;
    for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
        chosen.temp = temp;
        chosen.refusal.clear();
        chosen.folder = ChoosePrivateTempFolder(temp, chosen.identity, chosen.refusal);
        fd = OpenChosen(chosen);
        if (fd >= 0 && !Hold(chosen, fd)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        chosen.folder.clear();
        if (chosen.held >= 0)
            ::close(chosen.held);
        chosen.held = -1;
    }
    if (path)
        *path = fd >= 0 ? chosen.folder : std::filesystem::path();
    return fd;
}

} // namespace

std::filesystem::path GetHomeFolder() {
    std::string home = GetEnv("HOME");
    if (!home.empty())
        return home;
    struct passwd pw;
    struct passwd *result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

std::filesystem::path GetConfigFolder() {
    std::string moved = GetEnv("QUORVANE_CONFIG_DIR");
    if (!moved.empty())
        return moved;
    std::filesystem::path base = GetEnv("XDG_CONFIG_HOME");
    // A relative XDG value is to be ignored.
    if (base.empty() || !base.is_absolute())
        base = GetHomeFolder() / ".config";
    return base / "Halcyra" / "Quorvane";
}

bool CreatePrivateFolder(const std::filesystem::path &folder) {
    if (folder.empty())
        return false;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return true;
    std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !CreatePrivateFolder(parent))
        return false;
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return std::filesystem::is_directory(folder, ec);
    return false;
}

std::filesystem::path GetSystemTempFolder() {
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    temp = temp.lexically_normal();
    if (!temp.has_filename() && temp.has_parent_path() && temp != temp.root_path())
        temp = temp.parent_path();
    return temp;
}

std::filesystem::path GetCacheFolder() {
    std::filesystem::path base = GetEnv("XDG_CACHE_HOME");
    if (base.empty() || !base.is_absolute()) {
        const std::filesystem::path home = GetHomeFolder();
        if (home.empty() || !home.is_absolute())
            return {};
        base = home / ".cache";
    }
    return base / "Halcyra" / "Quorvane";
}

std::filesystem::path GetPrivateTempFolder() {
    std::filesystem::path folder;
    const int fd = OpenPrivateTemp(&folder);
    if (fd >= 0)
        ::close(fd);
    return folder;
}

int OpenPrivateTempFolder() {
    return OpenPrivateTemp(nullptr);
}

void VisitEarlierPrivateTempFolders(const std::function<void(int fd)> &visit) {
    const std::filesystem::path temp = GetSystemTempFolder();
    const std::filesystem::path chosen = GetPrivateTempFolder();
    const int tempFd = temp.empty() ? -1 : ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Where others may rename what lies in it, none of its folders can be taken for ours by a name.
    if (tempFd >= 0 && NoOneElseCanReplace(temp)) {
        for (const std::string &name : EarlierPrivateFolders(tempFd, PrivateFolderName() + "-")) {
            if (temp / name == chosen)
                continue;
            const int fd = OpenPrivateFolderAt(tempFd, name);
            if (fd < 0)
                continue;
            // A running instance that chose it holds it (and may be about to make its list there): it
            // stays as it is. The lock is held until it has gone.
            // A lock that cannot be had for another reason (NFS refuses an exclusive lock on a folder)
            // tells nothing either.
            if (TryLock(fd, LOCK_EX) == LockResult::Taken) {
                visit(fd);
                // Only an empty folder goes; in a sticky folder nobody else can have put another at the
                // name.
                (void)::unlinkat(tempFd, name.c_str(), AT_REMOVEDIR);
            }
            ::close(fd);
        }
    }
    if (tempFd >= 0)
        ::close(tempFd);
}

std::filesystem::path GetProgramPath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
}

std::filesystem::path GetDocumentsFolder() {
    std::filesystem::path home = GetHomeFolder();
    std::filesystem::path config = GetEnv("XDG_CONFIG_HOME");
    if (config.empty() || !config.is_absolute())
        config = home / ".config";
    // user-dirs.dirs holds lines such as XDG_DOCUMENTS_DIR="$HOME/Documents".
    std::ifstream dirs(config / "user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(dirs, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        auto quote = value.find('"');
        if (quote == std::string::npos)
            break;
        value.resize(quote);
        if (value.compare(0, 5, "$HOME") == 0)
            return home.string() + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return value;
        break;
    }
    return home.empty() ? std::filesystem::path() : home / "Documents";
}

std::string DescribeFolderError(int err) {
    if (err != kNoPrivateFolderError)
        return std::strerror(err);
    PrivateTemp &chosen = GetPrivateTemp();
    const std::lock_guard<std::mutex> lock(chosen.mutex);
    const std::string why =
        chosen.refusal.empty() ? "no folder of yours can be kept in the temporary folder" : chosen.refusal;
    return "There is no folder for working files that only you can write in: " + why + ".";
}

} // namespace platform
