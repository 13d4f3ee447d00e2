#pragma once
// Replacing a file so that readers see either the old or the new content, never a part: the data go
// into a new file beside the target, are flushed to disk, and the new file is renamed over the target.
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

class Progress;

namespace platform {

// Writes data to path atomically. The new file is created with mode (less the umask). Returns false
// with a text in error (when given) on failure; the old file then stays as it was.
// The new file is made with O_EXCL|O_NOFOLLOW under a fresh name (nothing planted there is followed)
// and synced before the rename. With a backup path, an existing file at path becomes the backup first
// by a second name (a hard link, else a copy) renamed over the backup: at every moment a complete file
// stays at path.
bool WriteFileAtomically(const std::filesystem::path &path, std::string_view data, mode_t mode,
                         std::wstring *error = nullptr, const std::filesystem::path &backup = {},
                         bool *backupFailed = nullptr);

// Flushes a file's data to disk (it is opened for that; a link is not followed). False when it cannot.
bool SyncFile(const std::filesystem::path &path);
// Flushes the folder that holds path, so that a rename or a new name in it survives a power cut.
void SyncFolderOf(const std::filesystem::path &path);
// Renames a complete file into place durably: its data are flushed before the rename and its folder
// after it. False with errno set when the file cannot be flushed or renamed.
bool RenameDurably(const std::filesystem::path &from, const std::filesystem::path &to);
// The same for the file `name` in the folder open at folder (a link at name is not followed).
bool RenameDurablyAt(int folder, const std::string &name, const std::filesystem::path &to);
// The same, and across file systems as well: there the file is copied into a new file beside `to`,
// flushed and renamed into place, so that only a complete file ever bears the name `to`. The copy
// shows its bytes on progress (its range is set here) and stops when the user asks; it takes the
// permission bits of the file it replaces where the drive allows (never set-id or sticky bits), else
// the mode a new file gets. False with errno set (ECANCELED: stopped);
// `to` is then as it was.
bool MoveDurablyAt(int folder, const std::string &name, const std::filesystem::path &to,
                   Progress *progress = nullptr);

// Gives the new file open at fd the permission bits of the regular file at `replaced`, where there is
// one and the drive lets us set them: a file written to take another's place keeps who may read and
// write it, never its set-user-id, set-group-id or sticky bits (what we write is no program).
void TakeOverPermissions(int fd, const std::filesystem::path &replaced);

namespace atomic_file_detail {
// Called between the steps ("written", "backup linked", "backup made") so tests can end the process
// there.
extern void (*stepHook)(const char *step);
} // namespace atomic_file_detail

// Reads a whole file. Returns false with a text in error when it cannot be opened or read; missing is
// set when the file does not exist.
bool ReadWholeFile(const std::filesystem::path &path, std::string &data, std::wstring *error = nullptr,
                   bool *missing = nullptr);

} // namespace platform
