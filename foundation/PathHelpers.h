#pragma once
// Paths held as wide text: splitting, roots, and the file tests and operations the working folders,
// the input reader, the output naming and the document use.
//
// "/" is the only separator. The Parts' names stay although they speak of backslashes:
// FindLastBackslash finds the last "/". A root is "" or "/"; Windows-only forms (drive roots, UNC
// paths, the "\\?\" long-path prefix) have no counterpart here. Wide paths reach the system as UTF-8.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Splitting.

// Appends one "/" unless the path already ends with one, then the part. An empty path takes the part
// alone, so that a relative name never turns into one under the file system's root.
std::wstring &AppendPathPart(std::wstring &path, std::wstring_view part);
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);
// Cuts the path before its last "." (anywhere in the path, a folder's included) and, when the path is
// still not empty and the extension is given and not empty, appends "." and the extension (no second
// "." when the extension starts with one). Changes the path and returns a copy of it.
std::wstring ReplaceExtension(std::wstring &path, const wchar_t *extension);

// Index of the last "/"; -1 when there is none.
int FindLastBackslash(std::wstring_view path);
// The text before the last "/"; the whole path when there is none.
std::wstring GetPathFolder(std::wstring_view path);
// The text after the last "/"; the whole path when there is none.
std::wstring GetPathFileName(std::wstring_view path);
std::wstring GetPathFileNameCString(const wchar_t *path);
// The file name without its extension (the text from its last "."; a name that starts with its only
// "." keeps it).
std::wstring GetPathTitle(std::wstring_view path);
// Where an output that replaces its own input is written first: the path with "~~~" appended.
std::wstring MakeTildePath(std::wstring_view path);
// "" or "/".
bool IsRootPath(std::wstring_view path);
// Removes one trailing "/", then keeps the text up to and including the last "/"; a path without a
// "/" is left as it is.
void RemoveLastPathComponent(std::wstring &path);
// Strips components until a root remains: "/music/a.wav" gives "/"; a relative path stops at its first
// component ("abc" stays "abc").
std::wstring GetPathRoot(std::wstring_view path);
// No UNC paths on Linux: always false.
bool IsUncPath(std::wstring_view path);
// No long-path prefix on Linux: the path unchanged.
std::wstring ToLongPath(std::wstring_view path);

// The bytes the system gets for a wide path (UTF-8), and the std::filesystem path of it.
std::string ToNativePath(std::wstring_view path);
// The one way from wide text to a std::filesystem::path: constructing one from a std::wstring converts
// through the C++ locale and throws under the C locale on any character beyond ASCII.
std::filesystem::path ToFileSystemPath(std::wstring_view path);
// The wide text of a path the system gave; its bytes are read as UTF-8 (never path::wstring()).
std::wstring FromFileSystemPath(const std::filesystem::path &path);

// Tests. Links are followed.
// An existing entry that is not a folder.
bool FileExists(std::wstring_view path);
// An existing regular file that we may write and that is not hidden: the counterparts of the read-only,
// system and hidden attributes are "no write permission" (for us, and for everybody: root would be
// allowed to write a 0444 file that everybody else sees as read-only), "not a regular file" and "a
// name that starts with '.'".
bool IsWritableFile(std::wstring_view path);
bool IsDirectory(std::wstring_view path);

// Creates the folder and its missing parents; true when it exists afterwards. A relative path without
// any "/" has no parent that could be created, so it gives false unless it already exists.
bool CreateFolderPath(std::wstring_view path);
// Whether the file system that holds the path (that of its nearest existing ancestor) has at least
// bytes free for unprivileged use. When the free space cannot be asked for at all the answer is true:
// the writing itself then reports the real error.
bool HasEnoughDiskSpace(std::wstring_view path, std::uint64_t bytes);
// Deletes a file (not a folder); true on success.
bool RemoveFile(std::wstring_view path);
// Moves a file or folder; refuses an existing target, as the Windows call does. A file moves to another
// file system by copy and delete; a folder does not.
bool RenameFile(std::wstring_view from, std::wstring_view to);
// The size of an open stream's file; -1 when it cannot be asked for.
std::int64_t GetOpenFileSize(std::FILE *stream);

namespace path_helpers_detail {
// RenameFile's way on file systems without RENAME_NOREPLACE (link and unlink); open for the tests.
bool RenameWithoutNoReplaceFlag(const std::string &source, const std::string &target);
} // namespace path_helpers_detail
