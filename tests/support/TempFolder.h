#pragma once
// A private (0700) folder under the system temp folder for the life of a test, removed afterwards with
// everything in it.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace test_support {

class TempFolder {
public:
    // The folder is named prefix-XXXXXX, so that one left behind by a crash says which tests made it.
    explicit TempFolder(const std::string &prefix = "quorvane-test",
                        const std::filesystem::path &parent = std::filesystem::temp_directory_path()) {
        std::string pattern = (parent / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed in " + parent.string());
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // A test may have taken its own rights away from the folder.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &Path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
    // A name in the folder (the folder itself for an empty name), narrow or wide.
    std::string Narrow(const std::string &name = {}) const { return Named(name).string(); }
    std::wstring Wide(const std::string &name = {}) const { return Named(name).wstring(); }

private:
    std::filesystem::path Named(const std::string &name) const { return name.empty() ? path_ : path_ / name; }

    std::filesystem::path path_;
};

} // namespace test_support
