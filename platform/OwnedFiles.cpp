#include "platform/OwnedFiles.h"

#include "foundation/PathHelpers.h"

#include "platform/SystemFolders.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct State {
    std::mutex mutex;
    std::filesystem::path folder;
    int fd = -1;
    pid_t pid = 0;
    std::string listPath;
    std::set<std::string> claimed;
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
    }
    const std::filesystem::path folder = FolderOf(state);
    if (folder.empty() || !CreatePrivateFolder(folder))
        return -1;
    const std::string name = std::to_string(::getpid()) + "-" + RandomPart();
    // Made under a name no cleaner looks at, locked, then put in place: nobody can take it for an
    // ended instance's list in between.
    const std::string hidden = (folder / (".new-" + name)).string();
    const int fd =
        ::open(hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(hidden.c_str(), (folder / (name + ".list")).c_str()) != 0) {
        ::close(fd);
        ::unlink(hidden.c_str());
        return -1;
    }
    state.fd = fd;
    state.pid = ::getpid();
    state.listPath = (folder / (name + ".list")).string();
    return fd;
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

int RemoveListed(int fd) {
    std::string text;
    char buffer[65536];
    ssize_t n;
    ::lseek(fd, 0, SEEK_SET);
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    std::set<std::string> listed;
    size_t at = 0;
    for (size_t end; (end = text.find('\0', at)) != std::string::npos; at = end + 1) {
        const std::string record = text.substr(at, end - at);
        if (record.size() < 2 || record[1] != '/')
            continue;
        if (record[0] == '+')
            listed.insert(record.substr(1));
        else if (record[0] == '-')
            listed.erase(record.substr(1));
    }
    int removed = 0;
    for (const std::string &path : listed) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    // Folders after the files they held, deepest first; rmdir takes only an empty one, so whatever
    // someone else put there keeps it.
    for (auto path = listed.rbegin(); path != listed.rend(); ++path) {
        struct stat st;
        if (::lstat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::rmdir(path->c_str()) == 0)
            ++removed;
    }
    return removed;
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

void OwnedFiles::Release(const std::string &path) {
    State &state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.fd < 0 || state.pid != ::getpid())
        return;
    const std::string absolute = Absolute(path);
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
        if (name.size() <= 5 || name[0] == '.' || name.compare(name.size() - 5, 5, ".list") != 0)
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A running instance holds its list locked; the lock goes with the process, however it ended.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            removed += RemoveListed(fd);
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
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            // Until it has replaced the input it is a working file of ours, removed after a crash.
            OwnedFiles::Claim(native);
            return candidate;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace platform
