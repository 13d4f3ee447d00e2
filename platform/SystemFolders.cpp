#include "platform/SystemFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string GetEnv(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A private folder of ours: a real folder (no link), owned by us, reachable by nobody else.
bool IsPrivateFolder(const std::filesystem::path &folder) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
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

std::filesystem::path GetPrivateTempFolder() {
    // Kept for the process: a fallback folder must not be replaced by another one half-way through.
    static std::filesystem::path chosen;
    std::filesystem::path temp = GetSystemTempFolder();
    if (temp.empty())
        return {};
    if (!chosen.empty() && chosen.parent_path() == temp && IsPrivateFolder(chosen))
        return chosen;
    std::filesystem::path folder = temp / ("quorvane-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        if (IsPrivateFolder(folder))
            return chosen = folder;
    }
    // The name is taken by another user or is a link: a fresh folder that nobody else can have made.
    std::string pattern = (temp / ("quorvane-" + std::to_string(::geteuid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()))
        return chosen = pattern;
    return {};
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

} // namespace platform
