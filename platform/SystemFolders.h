#pragma once
// The folders the program keeps its own files in, and the system folders it offers to the user.
#include <filesystem>
#include <functional>
#include <string>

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

// The folder of the program's cache: $XDG_CACHE_HOME/Halcyra/Quorvane (~/.cache when XDG_CACHE_HOME is
// unset or not absolute); empty without a home folder. Not created here.
std::filesystem::path GetCacheFolder();

// A folder for working files that only this user can reach and nobody else can replace: mode 0700,
// owned by us, no link, and nobody but us and root may rename anything in the folders above it.
// <temp>/quorvane-<uid> as a rule. When another user holds that name (a sticky temp folder), an
// earlier folder "quorvane-<uid>-XXXXXX" of ours beside it, else a fresh one. When others may rename
// entries of the temp folder (it lacks the sticky bit), <cache folder>/temp, made only where nobody
// else can replace it (nothing is made in a cache folder that is refused). Empty when none can be had.
// The folder is held (a shared lock) while it is the one chosen.
std::filesystem::path GetPrivateTempFolder();
// The same folder opened for reading (O_DIRECTORY), while it is still the very folder chosen: what lies
// in it is reached through this descriptor. -1 when there is none. The caller closes it.
int OpenPrivateTempFolder();
// Calls visit with each other folder "quorvane-<uid>-XXXXXX" of ours in the system's temporary folder
// (instances made them when another user held our name), opened for reading, where nobody else can
// replace them and no running instance holds them (the folder is locked meanwhile); then removes
// each that is empty afterwards.
void VisitEarlierPrivateTempFolders(const std::function<void(int fd)> &visit);

// The errno of work that needs the private temp folder when there is none.
constexpr int kNoPrivateFolderError = 0x10000 + 1;
// What an error number says, in words: the system's text, or for kNoPrivateFolderError why no
// folder could be had.
std::string DescribeFolderError(int err);

// The running program's own file; empty when it cannot be found.
std::filesystem::path GetProgramPath();

// The user's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents); not created.
std::filesystem::path GetDocumentsFolder();

// The user's home folder ($HOME, else the password database); empty when unknown.
std::filesystem::path GetHomeFolder();

} // namespace platform
