#pragma once
// The folders the program keeps its own files in, and the system folders it offers to the user.
#include <filesystem>

namespace platform {

// The folder of the settings (registry.json) and of the protection key: $QUORVANE_CONFIG_DIR when set,
// else $XDG_CONFIG_HOME/Halcyra/Quorvane (~/.config when XDG_CONFIG_HOME is unset or not absolute).
// Not created here.
std::filesystem::path GetConfigFolder();

// Creates a folder and its missing parents, new ones private to the user (0700). True when the
// folder exists afterwards.
bool CreatePrivateFolder(const std::filesystem::path &folder);

// The system's temporary folder (TMPDIR, else /tmp); empty when there is none.
std::filesystem::path GetSystemTempFolder();

// A folder for working files inside the system's temporary folder that only this user can reach:
// <temp>/quorvane-<uid>, mode 0700, owned by us and no link. When that name is taken by someone else a
// fresh folder is made for this process instead. Empty when neither can be had.
std::filesystem::path GetPrivateTempFolder();

// The running program's own file; empty when it cannot be found.
std::filesystem::path GetProgramPath();

// The user's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents); not created.
std::filesystem::path GetDocumentsFolder();

// The user's home folder ($HOME, else the password database); empty when unknown.
std::filesystem::path GetHomeFolder();

} // namespace platform
