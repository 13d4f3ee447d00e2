/*
 * Takes apart and builds "/"-separated wide paths as plain text, and runs file operations on them
 * through POSIX calls and std::filesystem. The text functions do not touch the disk; the others
 * convert the path to UTF-8 with ToNativePath just before the system call. Failure comes back as
 * false or -1, with errno deciding the next step where there is a fallback. RenameFile has the
 * most of these: it tries renameat2 first, then a hard link, a copy or a plain rename, depending
 * on the error.
 */
#include "foundation/PathHelpers.h"

#include "foundation/CodePage.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr wchar_t kSeparator = L'/';

// stat follows symbolic links, so a link counts as its target and a dangling link as missing.
bool Stat(std::wstring_view path, struct stat &st) {
    return ::stat(ToNativePath(path).c_str(), &st) == 0;
}

bool IsHiddenName(std::wstring_view path) {
    std::wstring name = GetPathFileName(path);
    return !name.empty() && name[0] == L'.' && name != L"." && name != L"..";
}

// The path itself when it exists, else the nearest ancestor that does ("." for a relative path none of
// whose ancestors exists).
std::wstring NearestExistingAncestor(std::wstring_view path) {
    std::wstring current(path);
    struct stat st;
    // Climbs one level at a time: "/a/b/c", "/a/b/", "/a/", "/". A path that stops changing has no
    // ancestor left to try.
    while (!Stat(current, st)) {
        std::wstring before = current;
        RemoveLastPathComponent(current);
        if (current == before || current.empty())
            return L".";
    }
    return current;
}

bool MoveAcrossFileSystems(const std::string &from, const std::string &to) {
    struct stat st;
    // lstat does not follow links, so a symbolic link is refused here instead of being copied as
    // the file it points to.
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::error_code ec;
    // Without overwrite, copy_file refuses an existing target (and creates its own exclusively).
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec)) {
        // If the target already existed it is someone else's file and must stay; after other
        // errors a partial copy may be left and is deleted.
        if (ec != std::errc::file_exists)
            ::unlink(to.c_str());
        return false;
    }
    // When the source cannot be deleted the copy is taken back, so that the file does not stay in
    // both places.
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

} // namespace

// Changes path in place and returns it. An empty path gets no separator, so the result stays
// relative; a "/" at the start of part is kept, not merged.
std::wstring &AppendPathPart(std::wstring &path, std::wstring_view part) {
    if (!path.empty() && path.back() != kSeparator)
        path += kSeparator;
    path += part;
    return path;
}

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name) {
    std::wstring path(folder);
    return AppendPathPart(path, name);
}

std::wstring ReplaceExtension(std::wstring &path, const wchar_t *extension) {
    auto dot = path.rfind(L'.');
    if (dot != std::wstring::npos)
        path.resize(dot);
    // With a null or empty extension the old one is just removed. "bak" and ".bak" have the same
    // effect: "a.txt" becomes "a.bak".
    if (!path.empty() && extension && *extension) {
        if (path.back() != L'.' && extension[0] != L'.')
            path += L'.';
        path += extension;
    }
    return path;
}

// Searches for "/", the separator used here, and gives -1 when there is none.
int FindLastBackslash(std::wstring_view path) {
    auto at = path.rfind(kSeparator);
    return at == std::wstring_view::npos ? -1 : static_cast<int>(at);
}

// The separator is left off: "/a/b" gives "/a" and "/a" gives an empty string. A path without a
// separator comes back whole, which CreateFolderPath tests for.
std::wstring GetPathFolder(std::wstring_view path) {
    int at = FindLastBackslash(path);
    return std::wstring(at < 0 ? path : path.substr(0, static_cast<size_t>(at)));
}

std::wstring GetPathFileName(std::wstring_view path) {
    int at = FindLastBackslash(path);
    return std::wstring(at < 0 ? path : path.substr(static_cast<size_t>(at) + 1));
}

std::wstring GetPathFileNameCString(const wchar_t *path) {
    return path ? GetPathFileName(path) : std::wstring();
}

std::wstring GetPathTitle(std::wstring_view path) {
    std::wstring name = GetPathFileName(path);
    // A dot in first place is part of the name, so ".profile" stays whole; "a.tar.gz" gives
    // "a.tar".
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::wstring MakeTildePath(std::wstring_view path) {
    return std::wstring(path) + L"~~~";
}

// The empty path counts as a root because GetPathFolder("/a") gives it, and this is where
// CreateFolderPath ends its climb.
bool IsRootPath(std::wstring_view path) {
    return path.empty() || path == L"/";
}

// Keeps the separator before the removed part: "/a/b/" gives "/a/". A lone name is not removed, so
// loops over this function must stop when the path no longer changes.
void RemoveLastPathComponent(std::wstring &path) {
    if (!path.empty() && path.back() == kSeparator)
        path.pop_back();
    int at = FindLastBackslash(path);
    if (at >= 0)
        path.resize(static_cast<size_t>(at) + 1);
}

// "/a/b" ends at "/", while the relative "a/b" ends at its first part, "a".
std::wstring GetPathRoot(std::wstring_view path) {
    std::wstring root(path);
    while (!IsRootPath(root)) {
        std::wstring before = root;
        RemoveLastPathComponent(root);
        if (root == before)
            break;
    }
    return root;
}

bool IsUncPath(std::wstring_view) {
    return false;
}

std::wstring ToLongPath(std::wstring_view path) {
    return std::wstring(path);
}

std::string ToNativePath(std::wstring_view path) {
    return codepage::ToUtf8(path);
}

std::filesystem::path ToFileSystemPath(std::wstring_view path) {
    return std::filesystem::path(ToNativePath(path));
}

// Bytes that are not valid UTF-8 become U+FFFD, so such a name does not convert back to the same
// file.
std::wstring FromFileSystemPath(const std::filesystem::path &path) {
    return codepage::FromUtf8(path.native());
}

bool FileExists(std::wstring_view path) {
    struct stat st;
    // Anything but a folder counts, devices and pipes included.
    return Stat(ToLongPath(path), st) && !S_ISDIR(st.st_mode);
}

bool IsWritableFile(std::wstring_view path) {
    std::string native = ToNativePath(ToLongPath(path));
    struct stat st;
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The superuser passes the access check below even without write bits, so the bits are tested
    // on their own to respect a read-only mark.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    // AT_EACCESS asks for the effective user, the one that opening the file would use.
    if (::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    return !IsHiddenName(path);
}

bool IsDirectory(std::wstring_view path) {
    struct stat st;
    return Stat(ToLongPath(path), st) && S_ISDIR(st.st_mode);
}

// Makes the missing parents first: for "/a/b" it goes up to the empty path, then creates "/a" and
// "/a/b".
bool CreateFolderPath(std::wstring_view path) {
    if (IsDirectory(path) || IsRootPath(path))
        return true;
    std::wstring parent = GetPathFolder(path);
    // A path without a separator is its own parent; without this test the recursion would not end.
    if (parent == path)
        return false;
    if (!CreateFolderPath(parent))
        return false;
    // A folder that appeared meanwhile (or the same folder named with a trailing "/") counts as made.
    return ::mkdir(ToNativePath(path).c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(path));
}

bool HasEnoughDiskSpace(std::wstring_view path, std::uint64_t bytes) {
    struct statvfs vfs;
    // When the free space cannot be found out the answer is true, so that a failed query does not
    // block the caller. The path itself need not exist yet.
    if (::statvfs(ToNativePath(NearestExistingAncestor(path)).c_str(), &vfs) != 0)
        return true;
    // f_bavail is counted in f_frsize units; f_bsize stands in when that is 0.
    std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    std::uint64_t blocks = vfs.f_bavail;
    // The product would wrap around 64 bits; that much space satisfies any request.
    if (unit != 0 && blocks > UINT64_MAX / unit)
        return true;
    return blocks * unit >= bytes;
}

// Removes a symbolic link itself, not its target.
bool RemoveFile(std::wstring_view path) {
    return ::unlink(ToNativePath(path).c_str()) == 0;
}

namespace path_helpers_detail {

bool RenameWithoutNoReplaceFlag(const std::string &source, const std::string &target) {
    // A hard link cannot replace anything; the source name then goes. Folders cannot be linked: check
    // and rename, the best such a file system allows.
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(source.c_str(), target.c_str()) != 0)
            return errno == EXDEV && MoveAcrossFileSystems(source, target);
        // If the old name cannot be removed the new one is, which leaves the file under its old
        // name alone.
        if (::unlink(source.c_str()) != 0) {
            ::unlink(target.c_str());
            return false;
        }
        return true;
    }
    // Only ENOENT shows that the target is free; after another error its state is unknown. The
    // check matters because rename would replace an empty folder.
    if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(source.c_str(), target.c_str()) == 0;
}

} // namespace path_helpers_detail

bool RenameFile(std::wstring_view from, std::wstring_view to) {
    std::string source = ToNativePath(from), target = ToNativePath(to);
    // The kernel checks the target and renames in one step; an existing target ends in the default
    // case below.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    switch (errno) {
    case EXDEV:
        return MoveAcrossFileSystems(source, target);
    case EINVAL: // the file system lacks RENAME_NOREPLACE (or a folder into itself, which fails there too)
    case ENOSYS: // the kernel lacks renameat2
    case ENOTSUP:
        return path_helpers_detail::RenameWithoutNoReplaceFlag(source, target);
    default:
        return false;
    }
}

std::int64_t GetOpenFileSize(std::FILE *stream) {
    struct stat st;
    // The size is that of the file itself, so bytes still in the stream's buffer are not counted
    // until it is flushed.
    if (!stream || ::fstat(::fileno(stream), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}
