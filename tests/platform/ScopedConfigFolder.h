#pragma once
// A fresh temporary folder used as the config folder (QUORVANE_CONFIG_DIR) for the life of a test,
// so that tests never touch the user's own settings. Removed afterwards, with the variable restored.
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class ScopedConfigFolder {
public:
    ScopedConfigFolder() {
        if (const char *old = std::getenv("QUORVANE_CONFIG_DIR"))
            previous_ = old;
        ::setenv("QUORVANE_CONFIG_DIR", GetFolder().c_str(), 1);
    }
    ScopedConfigFolder(const ScopedConfigFolder &) = delete;
    ScopedConfigFolder &operator=(const ScopedConfigFolder &) = delete;
    ~ScopedConfigFolder() {
        if (previous_)
            ::setenv("QUORVANE_CONFIG_DIR", previous_->c_str(), 1);
        else
            ::unsetenv("QUORVANE_CONFIG_DIR");
    }

    // The config folder: a not yet existing sub-folder, so that its creation is exercised too.
    std::filesystem::path GetFolder() const { return root_ / "config"; }
    // A scratch folder beside it.
    const std::filesystem::path &GetRoot() const { return root_.Path(); }

private:
    test_support::TempFolder root_;
    std::optional<std::string> previous_;
};
