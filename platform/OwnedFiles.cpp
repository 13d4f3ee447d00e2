#include "platform/OwnedFiles.h"

#include "foundation/PathHelpers.h"

#include "platform/FileLock.h"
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
void (*madeHook)(const std::string &path) = nullptr;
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
    // The folder our list is in, and the list's name there.
    int ownersFd = -1;
    std::string listName;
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

// The folder of the lists, opened for reading and made where it is missing: a real folder of ours
// that nobody else may write in, reached through the private temp folder's descriptor (or, when set,
// the folder given). Whoever could put a list of theirs in it could have us remove any file of the
// user's. -1 when there is none.
int OpenOwnersFolder(const std::filesystem::path &set) {
    int parentFd = -1;
    std::string name = "owners";
    if (!set.empty()) {
        if (!CreatePrivateFolder(set))
            return -1;
        parentFd = ::open(set.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        name = set.filename().string();
    } else {
        parentFd = OpenPrivateTempFolder();
        if (parentFd >= 0)
            (void)::mkdirat(parentFd, name.c_str(), 0700);
    }
    if (parentFd < 0)
        return -1;
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parentFd);
    if (fd >= 0 && !VerifiedFolder::IsOursAlone(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void CloseOwnList(State &state) {
    if (state.fd >= 0)
        ::close(state.fd);
    if (state.ownersFd >= 0)
        ::close(state.ownersFd);
    state.fd = state.ownersFd = -1;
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
        CloseOwnList(state); // the parent's lock stays: it belongs to the parent's descriptor as well
        state.claimed.clear();
        for (auto &held : state.folders)
            ::close(held.second.parentFd);
        state.folders.clear();
    }
    const int ownersFd = OpenOwnersFolder(state.folder);
    if (ownersFd < 0)
        return -1;
    // Made under its own name and locked. A kill before the lock leaves an empty list that the next
    // start removes like any other; a cleaner that took it in that moment has unlinked it, which the
    // link count shows, and another name is tried.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string name = std::to_string(::getpid()) + "-" + RandomPart() + ".list";
        const int fd = ::openat(ownersFd, name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        Step("list made");
        struct stat st;
        if (TryLock(fd, LOCK_EX) != LockResult::Taken || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        state.fd = fd;
        state.pid = ::getpid();
        state.ownersFd = ownersFd;
        state.listName = name;
        return fd;
    }
    ::close(ownersFd);
    return -1;
}

// A list with nothing left in it goes when the process ends normally; one that still names files stays
// for the next start to clean up.
struct RemoveEmptyListAtExit {
    ~RemoveEmptyListAtExit() {
        State &state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.fd >= 0 && state.pid == ::getpid() && state.claimed.empty())
            ::unlinkat(state.ownersFd, state.listName.c_str(), 0);
    }
} removeEmptyListAtExit;

// A record: its kind, the identity where one is given, the path, a NUL.
std::string Record(char kind, const std::string &path, const FolderIdentity *identity = nullptr) {
    std::string record(1, kind);
    if (identity)
        record += identity->ToText();
    record += path;
    record.push_back('\0');
    return record;
}

void WriteRecord(int fd, char kind, const std::string &path, const FolderIdentity *identity = nullptr) {
    // Named while its drive is surely the one mounted: a later start may find the drive back under
    // another device number.
    FolderIdentity named;
    if (identity) {
        named = *identity;
        named.drive = VerifiedFolder::DriveName(named.device);
        identity = &named;
    }
    const std::string record = Record(kind, path, identity);
    // O_APPEND and one write a record: a kill leaves at worst a last record cut short, which names
    // no file of ours.
    (void)!::write(fd, record.data(), record.size());
}

bool WriteAll(int fd, const std::string &data) {
    for (size_t at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.data() + at, data.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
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

// An entry that could not be reached because its drive is out: no file system of its device is
// mounted, and the nearest folder above it that is there lies on another device. (Files of some file
// systems show devices that no mount shows; the folder above them is still on that device.)
bool IsOnAbsentDrive(const std::string &path, const FolderIdentity &identity) {
    // Something at the name is no sign of a drive that is out: it is just not ours.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 || VerifiedFolder::IsDriveMounted(identity.device))
        return false;
    for (std::filesystem::path up = std::filesystem::path(path).parent_path();; up = up.parent_path()) {
        if (::stat(up.c_str(), &st) == 0)
            return st.st_dev != identity.device;
        if (up == up.parent_path())
            return true;
    }
}

// Whether what stands nearest to path lies on the drive the entry names (any drive, for an entry that
// names none). A drive that came back under another device number is known by its name: the entry's
// identity takes the number it has now. Another drive at its place, be it under the same device number
// (a stick formatted anew, whose files take the same inode numbers again), or one whose name cannot be
// told, is not the entry's: nothing on it is taken for the entry's file.
bool FollowDrive(const std::string &path, FolderIdentity &identity) {
    if (identity.drive.empty())
        return true;
    struct stat st;
    for (std::filesystem::path at = path;; at = at.parent_path()) {
        if (::lstat(at.c_str(), &st) == 0)
            break;
        if (at == at.parent_path())
            return false;
    }
    if (VerifiedFolder::DriveName(st.st_dev) != identity.drive)
        return false;
    identity.device = st.st_dev;
    return true;
}

// What a start did with a listed file.
enum class Outcome {
    Removed,
    // Nothing of the entry's is at its name: it is gone, or what is there now is not its file.
    Gone,
    // Its file is there but could not go this time (somebody holds it, the drive refuses the lock or
    // the removal): the entry stays for the next start.
    Stays,
};

// Removes the regular file at path when ours(the file's identity, its size) says it is ours, and we
// hold it exclusively: an instance holds each file it makes locked while it has it open
// (OwnedFiles::CreateClaimed), and the file is removed under our own lock, so that an instance that
// has just made it finds it gone and makes it again. A file somebody holds stays, and so does one
// whose lock cannot be had for any other reason (a drive that takes no locks, NFS, which refuses an
// exclusive lock on a file open for reading): nothing tells that nobody holds it. A file that cannot
// be opened to look goes only when byIdentity and its identity cannot recur (it has a birth time).
template <typename Ours> Outcome RemoveUnlessHeld(const std::string &path, bool byIdentity, Ours ours) {
    std::string parent, name;
    if (!Split(path, parent, name))
        return Outcome::Gone;
    const int parentFd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Outcome::Gone : Outcome::Stays;
    FolderIdentity found;
    unsigned mode = 0;
    Outcome outcome = Outcome::Gone;
    const int fd =
        ::openat(parentFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0) {
        const LockResult lock = TryLock(fd, LOCK_EX);
        // Whatever the descriptor holds, it must be the file at the name when it goes.
        FolderIdentity held;
        const bool itsFile = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                             VerifiedFolder::IdentityAt(fd, "", held) && ours(held, st.st_size) &&
                             VerifiedFolder::IdentityAt(parentFd, name, found, &mode) && S_ISREG(mode) &&
                             found.device == held.device && found.inode == held.inode;
        if (itsFile)
            outcome = lock == LockResult::Taken && ::unlinkat(parentFd, name.c_str(), 0) == 0
                          ? Outcome::Removed
                          : Outcome::Stays;
        ::close(fd);
    } else if (VerifiedFolder::IdentityAt(parentFd, name, found, &mode) && S_ISREG(mode) &&
               ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && ours(found, st.st_size)) {
        outcome = byIdentity && found.born && ::unlinkat(parentFd, name.c_str(), 0) == 0 ? Outcome::Removed
                                                                                         : Outcome::Stays;
    }
    ::close(parentFd);
    return outcome;
}

// Removes the file at path when it is still the very file made (that identity, a regular file, not a
// link) and nobody holds it.
Outcome RemoveListedFile(const std::string &path, const FolderIdentity &identity) {
    return RemoveUnlessHeld(path, true,
                            [&](const FolderIdentity &found, off_t) { return found.Matches(identity); });
}

// Whether path lies inside one of the folders.
bool IsUnder(const std::string &path, const std::set<std::string> &folders) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (folders.count(path.substr(0, slash)) != 0)
            return true;
    return false;
}

// Removes what the list names. What still stands is given back as the records of a list for the next
// start: a file recorded with its identity that is still that file and could not go this time
// (somebody holds it), a folder claimed whole that is still there, ours, and could not be emptied, and
// what could not be reached because its drive is out or another is at its place. Nothing else: what
// the list named and is gone now, another instance may have made again under the same name (a working
// copy's name is fixed), and an entry without an identity cannot tell such a file from its own.
// changed tells whether that differs from what the list held.
int RemoveListed(int fd, std::string &standing, bool &changed) {
    standing.clear();
    std::string text;
    char buffer[65536];
    ssize_t n;
    ::lseek(fd, 0, SEEK_SET);
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    // '+' claimed (with the file's identity where it was known), '=' claimed whole (with the folder's
    // identity), '-' released, '?' about to be created: the instance ended before it knew whether the
    // name became its file or was someone else's. '*' is a folder claimed whole by an earlier version,
    // which kept no identity.
    std::set<std::string> creating, everWhole;
    std::map<std::string, std::optional<FolderIdentity>> listed, whole;
    size_t at = 0;
    for (size_t end; (end = text.find('\0', at)) != std::string::npos; at = end + 1) {
        const std::string record = text.substr(at, end - at);
        const size_t slash = record.find('/');
        if (record.size() < 2 || slash == std::string::npos ||
            (slash != 1 && record[0] != '=' && record[0] != '+'))
            continue;
        const std::string path = record.substr(slash);
        std::optional<FolderIdentity> identity;
        if (slash != 1) {
            FolderIdentity read;
            if (!FolderIdentity::FromText(record.substr(1, slash - 1), read))
                continue;
            identity = read;
        }
        if (record[0] == '+') {
            listed[path] = identity;
            creating.erase(path);
        } else if (record[0] == '*' || record[0] == '=') {
            whole[path] = record[0] == '=' ? identity : std::nullopt;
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
    for (const auto &[path, identity] : listed) {
        if (IsUnder(path, everWhole))
            continue;
        if (identity) {
            FolderIdentity here = *identity;
            const Outcome outcome = FollowDrive(path, here) ? RemoveListedFile(path, here) : Outcome::Stays;
            if (outcome == Outcome::Removed)
                ++removed;
            else if (outcome == Outcome::Stays || IsOnAbsentDrive(path, here))
                standing += Record('+', path, &here);
        } else if (RemoveUnlessHeld(path, false, [](const FolderIdentity &, off_t) { return true; }) ==
                   Outcome::Removed) {
            // Listed by an earlier version, or claimed before it was made.
            ++removed;
        }
    }
    // Nothing is written into a file before its claim is recorded, so one of ours is still empty;
    // anything with content is someone else's. A folder of ours is empty as well, and rmdir takes
    // only an empty one.
    for (const std::string &path : creating) {
        struct stat st;
        if (IsUnder(path, everWhole) || ::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode) && RemoveUnlessHeld(path, false, [](const FolderIdentity &, off_t size) {
                                       return size == 0;
                                   }) == Outcome::Removed)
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
        std::optional<FolderIdentity> here = entry->second;
        if (here && !FollowDrive(entry->first, *here)) {
            standing += Record('=', entry->first, &*here);
            continue;
        }
        const FolderIdentity *identity = here ? &*here : nullptr;
        removed += RemoveListedFolder(entry->first, identity, stays);
        if (identity && (stays || IsOnAbsentDrive(entry->first, *identity)))
            standing += Record('=', entry->first, identity);
    }
    // Folders after the files they held, deepest first; rmdir takes only an empty one, so whatever
    // someone else put there keeps it.
    for (auto path = listed.rbegin(); path != listed.rend(); ++path) {
        struct stat st;
        if (!path->second && !IsUnder(path->first, everWhole) && ::lstat(path->first.c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode) && ::rmdir(path->first.c_str()) == 0)
            ++removed;
    }
    changed = standing != text;
    return removed;
}

// Makes the list at name hold only the records given. The new list is written under a name of its
// own, locked, and renamed over the old one: a kill in between leaves the old list as it was (and
// the new one, which the next start removes as an unfinished list of an ended instance).
void KeepOnly(int dirFd, const std::string &name, int fd, const std::string &records) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string temp = ".new-" + std::to_string(::getpid()) + "-" + RandomPart();
        const int made =
            ::openat(dirFd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        const bool written = TryLock(made, LOCK_EX) == LockResult::Taken && WriteAll(made, records) &&
                             ::fsync(made) == 0 && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0;
        if (!written)
            ::unlinkat(dirFd, temp.c_str(), 0);
        ::close(made);
        if (written)
            return;
        break;
    }
    // Where no new file can be made, the list itself is cut back (still locked by us).
    if (::ftruncate(fd, 0) == 0)
        (void)WriteAll(fd, records);
}

// A list not yet in place, ".new-<pid>-<random>": earlier versions made every list so, and a list
// that is cut back to what still stands is written so; an instance killed before the rename left it.
bool IsUnfinishedList(const std::string &name) {
    return name.compare(0, 5, ".new-") == 0 && name.size() > 5 &&
           std::isdigit(static_cast<unsigned char>(name[5]));
}

// Removed once its instance has ended: nobody holds it locked and no process has its number. Nothing
// in it is needed: a list being rewritten stays as it was until the new one has taken its place.
void RemoveUnfinishedList(int dirFd, const std::string &name) {
    const long pid = std::strtol(name.c_str() + 5, nullptr, 10);
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
        return;
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (TryLock(fd, LOCK_EX) == LockResult::Taken)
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
    // A file that is already there is recorded with its identity: nothing made at its name later is
    // taken for it.
    FolderIdentity identity;
    unsigned mode = 0;
    const bool known = VerifiedFolder::IdentityAt(AT_FDCWD, absolute, identity, &mode) && S_ISREG(mode);
    WriteRecord(fd, '+', absolute, known ? &identity : nullptr);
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
            // The file made has an identity that no file made at its name later shares.
            FolderIdentity identity;
            const bool known = VerifiedFolder::IdentityAt(result, "", identity);
            WriteRecord(list, kind, absolute, known ? &identity : nullptr);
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
        for (int attempt = 0;; ++attempt) {
            const int fd =
                ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, static_cast<mode_t>(mode));
            if (fd < 0)
                return fd;
            if (owned_files_detail::madeHook)
                owned_files_detail::madeHook(path);
            // Held for as long as it is open: a start that finds an ended instance's entry that matches
            // it (an inode number reused on a drive without birth times) leaves it alone. Never waited
            // for: whoever can open the file (in a folder for everyone) may lock it first and hold it
            // as long as they like. It is ours all the same (O_EXCL made it), only not held; such a
            // start leaves it while they hold it too.
            const LockResult lock = TryLock(fd, LOCK_SH);
            struct stat st;
            // A start may have removed it in the moment before the lock: made again.
            if (lock == LockResult::Failed || attempt == 9 || (::fstat(fd, &st) == 0 && st.st_nlink > 0))
                return fd;
            ::close(fd);
        }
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
        WriteRecord(list, '=', folder, &identity);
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
        errno = kNoPrivateFolderError;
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

void OwnedFiles::Renew(const std::string &path) {
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::string absolute = Absolute(path);
    FolderIdentity identity;
    unsigned mode = 0;
    if (state.fd < 0 || state.pid != ::getpid() || state.claimed.count(absolute) == 0 ||
        !VerifiedFolder::IdentityAt(AT_FDCWD, absolute, identity, &mode) || !S_ISREG(mode))
        return;
    WriteRecord(state.fd, '+', absolute, &identity);
}

namespace {

// Removes what the lists in the folder open at dirFd (the descriptor is taken) name for instances that
// have ended; how many entries went.
int RemoveOrphansIn(int dirFd) {
    DIR *dir = dirFd < 0 ? nullptr : ::fdopendir(dirFd);
    if (!dir) {
        if (dirFd >= 0)
            ::close(dirFd);
        return 0;
    }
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
        if (TryLock(fd, LOCK_EX) == LockResult::Taken) {
            std::string standing;
            bool changed = false;
            removed += RemoveListed(fd, standing, changed);
            if (standing.empty())
                ::unlinkat(dirFd, name.c_str(), 0);
            else if (changed)
                KeepOnly(dirFd, name, fd, standing);
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

} // namespace

int OwnedFiles::RemoveOrphans() {
    std::filesystem::path set;
    {
        State &state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        set = state.folder;
    }
    int removed = RemoveOrphansIn(OpenOwnersFolder(set));
    // Earlier instances that found another user holding our name each made a folder of their own.
    if (set.empty())
        VisitEarlierPrivateTempFolders([&removed](int fd) {
            const int owners = ::openat(fd, "owners", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (owners >= 0 && !VerifiedFolder::IsOursAlone(owners)) {
                ::close(owners);
                return;
            }
            removed += RemoveOrphansIn(owners);
            (void)::unlinkat(fd, "owners", AT_REMOVEDIR);
        });
    return removed;
}

void OwnedFiles::SetFolder(const std::filesystem::path &folder) {
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    CloseOwnList(state);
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
