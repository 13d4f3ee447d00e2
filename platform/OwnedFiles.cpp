#include "platform/OwnedFiles.h"

#include "foundation/PathHelpers.h"

#include "platform/SystemFolders.h"
#include "platform/VerifiedFolder.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace owned_files_detail {
void (*stepHook)(const char *step) = nullptr;
} // namespace owned_files_detail

namespace {

void Step(const char *step) {
    if (owned_files_detail::stepHook)
        owned_files_detail::stepHook(step);
}

// A folder this instance made and claimed whole: the folder it was made in stays open, so that its
// own removal never goes by a path someone may have pointed elsewhere meanwhile.
struct HeldFolder {
    int parentFd = -1;
    std::string name;
    FolderIdentity identity;
};

struct State {
    std::mutex mutex;
    std::filesystem::path folder;
    int fd = -1;
    pid_t pid = 0;
    std::string listPath;
    std::set<std::string> claimed;
    std::map<std::string, HeldFolder> folders;
};

// Never destroyed: files may still be released while static objects go away at exit.
State &GetState() {
    static State *state = new State;
    return *state;
}

std::filesystem::path FolderOf(const State &state) {
    if (!state.folder.empty())
        return state.folder;
    std::filesystem::path temp = GetPrivateTempFolder();
    return temp.empty() ? temp : temp / "owners";
}

std::string RandomPart() {
    std::random_device device;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(device()));
    return text;
}

std::string Absolute(const std::string &path) {
    if (path.empty() || path[0] == '/')
        return path;
    char *cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return path;
    std::string absolute = std::string(cwd) + "/" + path;
    std::free(cwd);
    return absolute;
}

// Our own list, made on first use and locked for as long as the process lives. A forked child does not
// write into its parent's list: it makes one of its own.
int OwnList(State &state) {
    if (state.fd >= 0 && state.pid == ::getpid())
        return state.fd;
    if (state.fd >= 0) {
        ::close(state.fd); // the parent's lock stays: it belongs to the parent's descriptor as well
        state.fd = -1;
        state.claimed.clear();
        for (auto &held : state.folders)
            ::close(held.second.parentFd);
        state.folders.clear();
    }
    const std::filesystem::path folder = FolderOf(state);
    if (folder.empty() || !CreatePrivateFolder(folder))
        return -1;
    // Made under its own name and locked. A kill before the lock leaves an empty list that the next
    // start removes like any other; a cleaner that took it in that moment has unlinked it, which the
    // link count shows, and another name is tried.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string name = std::to_string(::getpid()) + "-" + RandomPart() + ".list";
        const std::string listPath = (folder / name).string();
        const int fd =
            ::open(listPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        Step("list made");
        struct stat st;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        state.fd = fd;
        state.pid = ::getpid();
        state.listPath = listPath;
        return fd;
    }
    return -1;
}

// A list with nothing left in it goes when the process ends normally; one that still names files stays
// for the next start to clean up.
struct RemoveEmptyListAtExit {
    ~RemoveEmptyListAtExit() {
        State &state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.fd >= 0 && state.pid == ::getpid() && state.claimed.empty())
            ::unlink(state.listPath.c_str());
    }
} removeEmptyListAtExit;

void WriteRecord(int fd, char kind, const std::string &path) {
    std::string record(1, kind);
    record += path;
    record.push_back('\0');
    // O_APPEND and one write a record: a kill leaves at worst a last record cut short, which names
    // no file of ours.
    (void)!::write(fd, record.data(), record.size());
}

// "/a/b" -> "/a" and "b"; false for a path without a last name of its own.
bool Split(const std::string &path, std::string &parent, std::string &name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    parent = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    return !name.empty() && name != "." && name != "..";
}

// Removes the folder claimed whole at path with everything in it, when it is still the folder made:
// reached without a link from "/", with that identity, on its parent's mount. Everything happens
// through descriptors. Returns how many entries were removed; gone tells whether the folder went, and
// stays whether it is still the folder made and held nothing that is not ours to remove (something
// could not be removed this time: a later try may).
int RemoveWholeFolder(int parentFd, const std::string &name, const FolderIdentity &identity, bool &gone,
                      bool &stays) {
    gone = stays = false;
    const int fd = VerifiedFolder::OpenIfSame(parentFd, name, identity);
    if (fd < 0)
        return 0;
    int removed = 0;
    bool notEntered = false;
    const bool emptied = VerifiedFolder::Empty(fd, removed, &notEntered);
    Step("folder emptied");
    gone = emptied && VerifiedFolder::RemoveIfSame(parentFd, name, &identity);
    if (gone) {
        ++removed;
        Step("folder removed");
    } else if (!notEntered) {
        const int again = VerifiedFolder::OpenIfSame(parentFd, name, identity);
        stays = again >= 0;
        if (again >= 0)
            ::close(again);
    }
    return removed;
}

// The same, for a folder named by the path in a list: its parent is reached without following a link.
// Without an identity only an empty folder of ours goes.
int RemoveListedFolder(const std::string &path, const FolderIdentity *identity, bool &stays) {
    stays = false;
    std::string parent, name;
    if (!Split(path, parent, name))
        return 0;
    const int parentFd = VerifiedFolder::OpenWithoutLinks(parent);
    if (parentFd < 0)
        return 0;
    int removed = 0;
    bool gone = false;
    if (identity) {
        removed = RemoveWholeFolder(parentFd, name, *identity, gone, stays);
        // An instance killed as it removed the folder may have left it under the name it takes then.
        if (!gone && !stays)
            removed +=
                RemoveWholeFolder(parentFd, VerifiedFolder::RemovingName(name), *identity, gone, stays);
    } else if (VerifiedFolder::RemoveIfSame(parentFd, name, nullptr)) {
        removed = 1;
    }
    ::close(parentFd);
    return removed;
}

// Whether path lies inside one of the folders.
bool IsUnder(const std::string &path, const std::set<std::string> &folders) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (folders.count(path.substr(0, slash)) != 0)
            return true;
    return false;
}

// Removes what the list names. keep tells that a folder claimed whole is still there, ours, and could
// not be emptied this time: the list stays for the next start.
int RemoveListed(int fd, bool &keep) {
    keep = false;
    std::string text;
    char buffer[65536];
    ssize_t n;
    ::lseek(fd, 0, SEEK_SET);
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    // '+' claimed, '=' claimed whole (with the folder's identity), '-' released, '?' about to be
    // created: the instance ended before it knew whether the name became its file or was someone
    // else's. '*' is a folder claimed whole by an earlier version, which kept no identity.
    std::set<std::string> listed, creating, everWhole;
    std::map<std::string, std::optional<FolderIdentity>> whole;
    size_t at = 0;
    for (size_t end; (end = text.find('\0', at)) != std::string::npos; at = end + 1) {
        const std::string record = text.substr(at, end - at);
        const size_t slash = record.find('/');
        if (record.size() < 2 || slash == std::string::npos || (slash != 1 && record[0] != '='))
            continue;
        const std::string path = record.substr(slash);
        if (record[0] == '+') {
            listed.insert(path);
            creating.erase(path);
        } else if (record[0] == '*' || record[0] == '=') {
            FolderIdentity identity;
            if (record[0] == '=' && FolderIdentity::FromText(record.substr(1, slash - 1), identity))
                whole[path] = identity;
            else
                whole[path] = std::nullopt;
            everWhole.insert(path);
            creating.erase(path);
        } else if (record[0] == '-') {
            listed.erase(path);
            whole.erase(path);
            creating.erase(path);
        } else if (record[0] == '?' && listed.count(path) == 0 && whole.count(path) == 0) {
            creating.insert(path);
        }
    }
    // What lies in a folder claimed whole goes with the folder, through its descriptor once it has
    // proved to be the folder made; never by its path, which a link put in the folder's place or in
    // its parent's would lead elsewhere. Not even when the folder went earlier: whatever is at its
    // name now is not ours.
    int removed = 0;
    for (const std::string &path : listed) {
        struct stat st;
        if (!IsUnder(path, everWhole) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::unlink(path.c_str()) == 0)
            ++removed;
    }
    // Nothing is written into a file before its claim is recorded, so one of ours is still empty;
    // anything with content is someone else's. A folder of ours is empty as well, and rmdir takes
    // only an empty one.
    for (const std::string &path : creating) {
        struct stat st;
        if (IsUnder(path, everWhole) || ::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_size == 0 && ::unlink(path.c_str()) == 0)
            ++removed;
        else if (S_ISDIR(st.st_mode)) {
            bool stays = false;
            removed += RemoveListedFolder(path, nullptr, stays);
        }
    }
    // Deepest first. A folder an earlier version listed without its identity cannot be told from one
    // put at its name later: it goes only when empty.
    for (auto entry = whole.rbegin(); entry != whole.rend(); ++entry) {
        bool stays = false;
        removed += RemoveListedFolder(entry->first, entry->second ? &*entry->second : nullptr, stays);
        keep |= stays;
    }
    // Folders after the files they held, deepest first; rmdir takes only an empty one, so whatever
    // someone else put there keeps it.
    for (auto path = listed.rbegin(); path != listed.rend(); ++path) {
        struct stat st;
        if (!IsUnder(*path, everWhole) && ::lstat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            ::rmdir(path->c_str()) == 0)
            ++removed;
    }
    return removed;
}

// Earlier versions made a list as ".new-<pid>-<random>" and renamed it into place once locked; an
// instance killed in between left it behind.
bool IsUnfinishedList(const std::string &name) {
    return name.compare(0, 5, ".new-") == 0 && name.size() > 5 &&
           std::isdigit(static_cast<unsigned char>(name[5]));
}

// Removed once its instance has ended: nobody holds it locked and no process has its number.
void RemoveUnfinishedList(int dirFd, const std::string &name) {
    const long pid = std::strtol(name.c_str() + 5, nullptr, 10);
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
        return;
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // It was renamed only once locked, so nothing was ever recorded in it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlinkat(dirFd, name.c_str(), 0);
    ::close(fd);
}

} // namespace

void OwnedFiles::Claim(const std::string &path) {
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const int fd = OwnList(state);
    const std::string absolute = Absolute(path);
    if (fd < 0 || absolute.empty() || !state.claimed.insert(absolute).second)
        return;
    WriteRecord(fd, '+', absolute);
}

namespace {

// Records the intent ('?'), makes the entry, then records what became of it: claimed as kind when it
// was made, released when it was not (someone else's). Returns what make returned, with its errno.
template <typename Make> int MakeClaimed(const std::string &path, char kind, Make make) {
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const int list = OwnList(state);
    const std::string absolute = Absolute(path);
    const bool record = list >= 0 && !absolute.empty() && state.claimed.count(absolute) == 0;
    if (record)
        WriteRecord(list, '?', absolute);
    Step("creating");
    const int result = make();
    const int err = errno;
    if (record) {
        if (result >= 0) {
            Step("created");
            state.claimed.insert(absolute);
            WriteRecord(list, kind, absolute);
        } else {
            WriteRecord(list, '-', absolute);
        }
    }
    errno = err;
    return result;
}

} // namespace

int OwnedFiles::CreateClaimed(const std::string &path, int flags, unsigned mode) {
    return MakeClaimed(path, '+', [&] {
        return ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, static_cast<mode_t>(mode));
    });
}

std::string OwnedFiles::CreateClaimedFolder(const std::string &path, unsigned mode) {
    std::string parent, name;
    if (!Split(Absolute(path), parent, name)) {
        errno = EINVAL;
        return {};
    }
    // The folder asked for, links and all: the user's path. It stays open from here on.
    const int parentFd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return {};
    // Recorded by a path without links, the only kind the next start follows.
    std::string linkFree = VerifiedFolder::PathWithoutLinks(parent, parentFd);
    if (linkFree.empty())
        linkFree = parent; // then only this instance's own clean-up can reach it
    const std::string folder = (linkFree == "/" ? "" : linkFree) + "/" + name;

    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const int list = OwnList(state);
    const bool record = list >= 0 && state.claimed.count(folder) == 0;
    if (record)
        WriteRecord(list, '?', folder);
    Step("creating folder");
    FolderIdentity identity;
    if (!VerifiedFolder::Make(parentFd, name, mode, identity)) {
        const int err = errno;
        if (record)
            WriteRecord(list, '-', folder);
        ::close(parentFd);
        errno = err;
        return {};
    }
    Step("folder made");
    if (record) {
        state.claimed.insert(folder);
        WriteRecord(list, '=', identity.ToText() + folder);
    }
    HeldFolder &held = state.folders[folder];
    if (held.parentFd >= 0)
        ::close(held.parentFd);
    held = HeldFolder{parentFd, name, identity};
    return folder;
}

std::string OwnedFiles::CreateClaimedUniqueFolder(const std::string &prefix, const std::string &suffix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder = CreateClaimedFolder(prefix + RandomPart() + suffix, 0700);
        if (!folder.empty())
            return folder;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

std::string OwnedFiles::CreateClaimedScratchFolder(const std::string &folder, const std::string &prefix,
                                                   const std::string &suffix) {
    // The user's own path, links and all, as CreateClaimedFolder takes it.
    const int fd = ::open(Absolute(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool oursAlone = fd >= 0 && VerifiedFolder::IsOursAlone(fd);
    if (fd >= 0)
        ::close(fd);
    if (oursAlone) {
        const std::string made = CreateClaimedUniqueFolder(Absolute(folder) + "/" + prefix, suffix);
        if (!made.empty() || errno != ENOTSUP)
            return made;
    }
    // A folder others may write in, or a drive that keeps no owners or modes: the work goes where the
    // checks hold.
    const std::filesystem::path temp = GetPrivateTempFolder();
    if (temp.empty()) {
        errno = ENOENT;
        return {};
    }
    return CreateClaimedUniqueFolder((temp / prefix).native(), suffix);
}

bool OwnedFiles::RemoveClaimedFolder(const std::string &path) {
    State &state = GetState();
    HeldFolder held;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto found = state.folders.find(Absolute(path));
        if (found == state.folders.end())
            return false;
        held = found->second;
        state.folders.erase(found);
    }
    bool gone = false, stays = false;
    RemoveWholeFolder(held.parentFd, held.name, held.identity, gone, stays);
    ::close(held.parentFd);
    // Whatever stayed (the folder at the name is another, or something mounted in it) stays claimed:
    // the next start looks again.
    if (gone)
        Release(Absolute(path));
    return gone;
}

int OwnedFiles::OpenClaimedFolder(const std::string &path) {
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto found = state.folders.find(Absolute(path));
    if (found == state.folders.end()) {
        errno = ENOENT;
        return -1;
    }
    return VerifiedFolder::OpenIfSame(found->second.parentFd, found->second.name, found->second.identity);
}

void OwnedFiles::Release(const std::string &path) {
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::string absolute = Absolute(path);
    if (const auto held = state.folders.find(absolute); held != state.folders.end()) {
        ::close(held->second.parentFd);
        state.folders.erase(held);
    }
    if (state.fd < 0 || state.pid != ::getpid())
        return;
    if (state.claimed.erase(absolute) == 0)
        return;
    WriteRecord(state.fd, '-', absolute);
}

int OwnedFiles::RemoveOrphans() {
    std::filesystem::path folder;
    {
        State &state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        folder = FolderOf(state);
    }
    if (folder.empty())
        return 0;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsUnfinishedList(name)) {
            RemoveUnfinishedList(dirFd, name);
            continue;
        }
        if (name.size() <= 5 || name[0] == '.' || name.compare(name.size() - 5, 5, ".list") != 0)
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A running instance holds its list locked; the lock goes with the process, however it ended.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            bool keep = false;
            removed += RemoveListed(fd, keep);
            // A folder of ours that is still there stays listed until it has gone.
            if (!keep)
                ::unlinkat(dirFd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

void OwnedFiles::SetFolder(const std::filesystem::path &folder) {
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.fd >= 0)
        ::close(state.fd);
    state.fd = -1;
    state.claimed.clear();
    state.folder = folder;
}

std::filesystem::path OwnedFiles::GetFolder() {
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return FolderOf(state);
}

std::wstring ReserveTildePath(const std::wstring &path) {
    for (int n = 1; n < 100; ++n) {
        const std::wstring candidate = MakeTildePath(path) + (n == 1 ? std::wstring() : std::to_wstring(n));
        const std::string native = ToNativePath(candidate);
        // Until it has replaced the input it is a working file of ours, removed after a crash.
        const int fd = OwnedFiles::CreateClaimed(native, O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace platform
