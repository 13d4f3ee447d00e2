/*
 * Checks the path helpers in two groups. The first works on text alone, through tables of paths
 * and expected results: joining, splitting, extensions, titles and roots. The second touches real
 * files inside a TempTree, which each test makes for itself, and covers file tests, folder
 * creation, free space, removal, renaming and file size. Paths are wide strings and become UTF-8
 * where a system call needs them. Tests that need a second file system or an ordinary user skip
 * themselves where that is not at hand.
 */
#include "foundation/PathHelpers.h"

#include "foundation/CodePage.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using test_support::Wide;

void WriteText(const std::wstring &path, const std::string &text) {
    test_support::WriteText(ToFileSystemPath(path), text);
}

std::string ReadText(const std::wstring &path) {
    return test_support::ReadText(ToFileSystemPath(path));
}

// A private folder in the given parent, or none where the parent does not take one (the tests that
// use another file system skip then).
class TempTree {
public:
    explicit TempTree(const std::string &parent = fs::temp_directory_path().string()) {
        try {
            folder_.emplace("quorvane-paths", parent);
        } catch (const std::exception &) {
        }
    }
    // Must be asked before Path, which dereferences folder_ unchecked; on an empty optional that
    // is undefined behaviour.
    bool ok() const { return folder_.has_value(); }
    std::wstring Path(const std::string &relative = {}) const { return Wide(folder_->Narrow(relative)); }

private:
    std::optional<test_support::TempFolder> folder_;
};

// Returns 0 when the query fails, which callers cannot tell from a full disk.
std::uint64_t FreeBytes(const std::string &path) {
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0)
        return 0;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // give 4096000 bytes. The cast comes first so that the product is formed in 64 bits.
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

} // namespace

TEST(PathHelpers, AppendAndJoin) {
    struct Case {
        std::wstring path, part, want;
    } cases[] = {
        {L"/dir/", L"f", L"/dir/f"}, {L"/dir", L"f", L"/dir/f"},
        {L"/", L"f", L"/f"},         {L"", L"f", L"f"}, // an empty folder does not make the name absolute
        {L"a", L"", L"a/"},          {L"/a/b", L"c/d.wav", L"/a/b/c/d.wav"},
    };
    for (const auto &c : cases) {
        std::wstring path = c.path;
        // The helper edits its argument and returns a reference to that same string, so the
        // addresses must match, not just the texts.
        EXPECT_EQ(&AppendPathPart(path, c.part), &path);
        EXPECT_EQ(path, c.want);
        EXPECT_EQ(JoinPath(c.path, c.part), c.want);
        EXPECT_EQ(JoinPath(c.path.c_str(), c.part.c_str()), c.want);
    }
}

TEST(PathHelpers, ReplaceExtension) {
    // The extension may come with or without its dot, and a null or empty one strips the old
    // extension. "/m/song.tar.gz" is cut at its last dot and gets ".zip", so ".tar" stays.
    struct Case {
        std::wstring path;
        const wchar_t *extension;
        std::wstring want;
    } cases[] = {
        {L"/a.b/file", L"wav", L"/a.wav"}, // the last "." anywhere counts, a folder's too
        {L"x.", L".mp3", L"x.mp3"},
        {L"name.flac", L"", L"name"},
        {L"name.flac", nullptr, L"name"},
        {L".wav", L"flac", L""}, // only an extension: empty, and it stays empty
        {L"/m/song.wav", L"flac", L"/m/song.flac"},
        {L"/m/song.wav", L".flac", L"/m/song.flac"},
        {L"/m/song.tar.gz", L"zip", L"/m/song.tar.zip"},
        {L"noext", L"wav", L"noext.wav"},
        {L"", L"wav", L""},
        {L"/m/song.wav", L"wav.rsmp", L"/m/song.wav.rsmp"},
    };
    for (const auto &c : cases) {
        std::wstring path = c.path;
        // The path is edited in place and the result is returned as well; both must agree.
        std::wstring got = ReplaceExtension(path, c.extension);
        EXPECT_EQ(got, c.want) << testing::PrintToString(c.path);
        EXPECT_EQ(path, c.want);
    }
}

TEST(PathHelpers, Splitting) {
    struct Case {
        std::wstring path;
        // Index of the last "/", or -1 where there is none. For "/a/b.wav" it is 2: the folder is
        // the two characters before it and the name starts at 3. With -1, folder and name are both
        // the whole path.
        int last;
        std::wstring folder, name;
    } cases[] = {
        {L"", -1, L"", L""},
        {L"name.wav", -1, L"name.wav", L"name.wav"},
        {L"/a/b.wav", 2, L"/a", L"b.wav"},
        {L"/a/", 2, L"/a", L""},
        {L"/x", 0, L"", L"x"},
        {L"/", 0, L"", L""},
        {L"a\\b", -1, L"a\\b", L"a\\b"}, // a backslash is an ordinary character of a name
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FindLastBackslash(c.path), c.last) << testing::PrintToString(c.path);
        EXPECT_EQ(GetPathFolder(c.path), c.folder) << testing::PrintToString(c.path);
        EXPECT_EQ(GetPathFileName(c.path), c.name) << testing::PrintToString(c.path);
        EXPECT_EQ(GetPathFileNameCString(c.path.c_str()), c.name);
    }
}

TEST(PathHelpers, TitleAndTildePath) {
    // A title is the file name without its last extension, so "side.a.wav" keeps "side.a". A dot
    // that starts the name begins no extension.
    const std::pair<std::wstring, std::wstring> titles[] = {
        {L"/music/Side A.flac", L"Side A"},
        {L"/music/side.a.wav", L"side.a"},
        {L"/music.d/side", L"side"}, // a folder's "." is not the name's
        {L"/music/.hidden", L".hidden"},
        {L"Caf\u00e9.wav", L"Caf\u00e9"},
        {L"", L""},
    };
    for (const auto &[path, title] : titles)
        EXPECT_EQ(GetPathTitle(path), title) << testing::PrintToString(path);
    // The suffix goes after the whole path, and the extension stays.
    EXPECT_EQ(MakeTildePath(L"/music/a.wav"), L"/music/a.wav~~~");
}

TEST(PathHelpers, RootsAndComponents) {
    // Removing a component keeps the "/" before it, and a trailing "/" belongs to the component
    // removed. Repeating the step leads to the root column: "a/b/c" becomes "a/b/", then "a/",
    // then "a", which no longer changes.
    struct RootCase {
        std::wstring path;
        bool isRoot;
        std::wstring removed, root;
    } cases[] = {
        {L"", true, L"", L""},
        {L"/", true, L"", L"/"},
        {L"/a", false, L"/", L"/"},
        {L"/a/b", false, L"/a/", L"/"},
        {L"/a/b/", false, L"/a/", L"/"},
        {L"/music/side a.wav", false, L"/music/", L"/"},
        {L"abc", false, L"abc", L"abc"}, // no "/": unchanged, and GetPathRoot does not loop
        {L"a/", false, L"a", L"a"},
        {L"a/b/c", false, L"a/b/", L"a"},
        {L"//srv/share", false, L"//srv/", L"/"}, // no UNC paths: an ordinary absolute path
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsRootPath(c.path), c.isRoot) << testing::PrintToString(c.path);
        // Works on a copy, since the removal edits its argument and c.path is still needed below.
        std::wstring removed = c.path;
        RemoveLastPathComponent(removed);
        EXPECT_EQ(removed, c.removed) << testing::PrintToString(c.path);
        EXPECT_EQ(GetPathRoot(c.path), c.root) << testing::PrintToString(c.path);
        EXPECT_FALSE(IsUncPath(c.path));
        EXPECT_EQ(ToLongPath(c.path), c.path);
    }
}

TEST(PathHelpers, FileTests) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    WriteText(tree.Path("file.wav"), "data");
    WriteText(tree.Path(".hidden.wav"), "data");
    WriteText(tree.Path("readonly.wav"), "data");
    WriteText(tree.Path("caf\xC3\xA9 \xE2\x99\xAA.wav"), "data");
    // This test also runs as root, whom mode bits do not stop from writing, so the expected false
    // has to come from the mode itself.
    ASSERT_EQ(::chmod(codepage::ToUtf8(tree.Path("readonly.wav")).c_str(), 0444), 0);
    ASSERT_TRUE(fs::create_directory(ToFileSystemPath(tree.Path("dir"))));
    ASSERT_TRUE(fs::create_directory(ToFileSystemPath(tree.Path(".hiddendir"))));
    fs::create_symlink(ToFileSystemPath(tree.Path("file.wav")), ToFileSystemPath(tree.Path("link.wav")));
    // The link itself exists but its target does not; existence is judged by the target, so the
    // table expects false.
    fs::create_symlink(ToFileSystemPath(tree.Path("missing")), ToFileSystemPath(tree.Path("dangling")));

    // A folder does not count as an existing file: the exists and directory columns are never both
    // true.
    struct Case {
        std::wstring path;
        bool exists, writable, directory;
    } cases[] = {
        {tree.Path("file.wav"), true, true, false},
        {tree.Path("caf\xC3\xA9 \xE2\x99\xAA.wav"), true, true,
         false},                                         // wide names reach the system as UTF-8
        {tree.Path(".hidden.wav"), true, false, false},  // hidden: not writable
        {tree.Path("readonly.wav"), true, false, false}, // no write permission: read-only
        {tree.Path("link.wav"), true, true, false},
        {tree.Path("dangling"), false, false, false},
        {tree.Path("missing.wav"), false, false, false},
        {tree.Path("dir"), false, false, true},
        {tree.Path("dir/"), false, false, true},
        {tree.Path(".hiddendir"), false, false, true},
        {tree.Path("file.wav/x"), false, false, false},
        {L"/dev/null", true, false, false}, // not a regular file: the counterpart of "system"
        {L"/", false, false, true},
    };
    for (const auto &c : cases) {
        errno = ENOENT; // a stale error value must not matter
        EXPECT_EQ(FileExists(c.path), c.exists) << testing::PrintToString(c.path);
        // The second query starts from a cleared errno, the first from a stale one, so neither
        // state may influence an answer.
        errno = 0;
        EXPECT_EQ(IsWritableFile(c.path), c.writable) << testing::PrintToString(c.path);
        EXPECT_EQ(IsDirectory(c.path), c.directory) << testing::PrintToString(c.path);
    }
}

TEST(PathHelpers, CreateFolderPath) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    // The later steps build on this folder, so a failure here ends the test.
    ASSERT_TRUE(CreateFolderPath(tree.Path("a")));
    EXPECT_TRUE(IsDirectory(tree.Path("a")));
    // Only a exists: b, then c are made.
    EXPECT_TRUE(CreateFolderPath(tree.Path("a/b/c")));
    EXPECT_TRUE(IsDirectory(tree.Path("a/b")));
    EXPECT_TRUE(IsDirectory(tree.Path("a/b/c")));
    EXPECT_TRUE(CreateFolderPath(tree.Path("a/b/c"))); // already there
    EXPECT_TRUE(CreateFolderPath(tree.Path("x/y/")));  // a trailing "/" still succeeds
    EXPECT_TRUE(IsDirectory(tree.Path("x/y")));
    // Both paths count as roots in RootsAndComponents; with nothing left to make, the call
    // succeeds.
    EXPECT_TRUE(CreateFolderPath(L"/"));
    EXPECT_TRUE(CreateFolderPath(L""));
    // A plain file in the way is neither accepted as the folder nor replaced by one.
    WriteText(tree.Path("file"), "x");
    EXPECT_FALSE(CreateFolderPath(tree.Path("file")));
    EXPECT_FALSE(CreateFolderPath(tree.Path("file/sub")));
    // A missing name without any "/" has no parent: nothing is made.
    std::wstring relative = L"quorvane-no-such-folder-" + std::to_wstring(::getpid());
    // The process id in the name keeps test processes running side by side from meeting the same
    // folder.
    EXPECT_FALSE(CreateFolderPath(relative));
    EXPECT_FALSE(IsDirectory(relative));
}

TEST(PathHelpers, CreateFolderPathFailsUnderAFolderWeMayNotWrite) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(CreateFolderPath(tree.Path("locked")));
    // Mode 0555 leaves the folder readable and searchable, so looking inside works and only
    // creating an entry is refused.
    ASSERT_EQ(::chmod(codepage::ToUtf8(tree.Path("locked")).c_str(), 0555), 0);
    // Making "a" fails first, and that failure has to come back through the request for "b".
    EXPECT_FALSE(CreateFolderPath(tree.Path("locked/a/b")));
    EXPECT_FALSE(IsDirectory(tree.Path("locked/a")));
}

TEST(PathHelpers, HasEnoughDiskSpaceAsksTheFileSystemOfThePath) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    std::string native = codepage::ToUtf8(tree.Path());
    std::uint64_t free = FreeBytes(native);
    // With 0 free bytes, free / 2 would be 0 too and the check with it would show nothing.
    ASSERT_GT(free, 0u);
    // A path that does not exist yet is judged by its nearest existing ancestor.
    std::wstring missing = tree.Path("not/yet/there.wav");
    EXPECT_TRUE(HasEnoughDiskSpace(missing, 0));
    EXPECT_TRUE(HasEnoughDiskSpace(missing, free / 2));
    // The wide margin absorbs space that other processes free meanwhile: with 10 GiB free this
    // asks for 21 GiB.
    EXPECT_FALSE(HasEnoughDiskSpace(missing, free * 2 + (1ull << 30)));
    // The largest count would wrap to a small one if anything were added to it before the
    // comparison.
    EXPECT_FALSE(HasEnoughDiskSpace(missing, UINT64_MAX));
    EXPECT_TRUE(HasEnoughDiskSpace(L"relative/missing", 0));

    // Where two file systems with clearly different free space are at hand (the temp folder's and the
    // shared-memory one), a count between them is judged by the one that holds the path, not by "/".
    struct stat a, b;
    // Equal device numbers mean one file system, which leaves nothing to tell apart.
    if (::stat("/dev/shm", &a) != 0 || ::stat(native.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    TempTree shm("/dev/shm");
    if (!shm.ok())
        GTEST_SKIP() << "/dev/shm is not writable";
    std::uint64_t shmFree = FreeBytes("/dev/shm");
    std::uint64_t low = std::min(free, shmFree), high = std::max(free, shmFree);
    // A gap of at least 1 GiB leaves 512 MiB on each side of the midpoint for changes during the
    // test.
    if (high - low < (1ull << 30))
        GTEST_SKIP() << "free space too alike";
    std::uint64_t between = low + (high - low) / 2;
    // With 10 GiB free in the temp folder and 4 GiB in shared memory, between is 7 GiB: this call
    // must say no and the next yes. Asking one fixed file system would answer both alike.
    EXPECT_EQ(HasEnoughDiskSpace(shm.Path("x/y.wav"), between), shmFree >= between);
    EXPECT_EQ(HasEnoughDiskSpace(tree.Path("x/y.wav"), between), free >= between);
}

TEST(PathHelpers, RemoveFile) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    WriteText(tree.Path("f"), "x");
    EXPECT_TRUE(RemoveFile(tree.Path("f")));
    EXPECT_FALSE(FileExists(tree.Path("f")));
    // Removing a file that is already gone is a failure, not a silent success.
    EXPECT_FALSE(RemoveFile(tree.Path("f")));
    ASSERT_TRUE(CreateFolderPath(tree.Path("d")));
    EXPECT_FALSE(RemoveFile(tree.Path("d"))); // folders are not removed
    EXPECT_TRUE(IsDirectory(tree.Path("d")));
}

namespace {

// The rules RenameFile keeps, whichever way it takes.
void CheckRenameRules(const TempTree &tree, bool (*rename)(const std::wstring &, const std::wstring &)) {
    // Needs a fresh tree, since a leftover "b" would make the first rename fail as an existing
    // target.
    WriteText(tree.Path("a"), "A");
    WriteText(tree.Path("c"), "C");
    EXPECT_TRUE(rename(tree.Path("a"), tree.Path("b")));
    EXPECT_FALSE(FileExists(tree.Path("a")));
    EXPECT_EQ(ReadText(tree.Path("b")), "A");
    // An existing target is refused and both files stay as they were.
    EXPECT_FALSE(rename(tree.Path("b"), tree.Path("c")));
    EXPECT_EQ(ReadText(tree.Path("b")), "A");
    EXPECT_EQ(ReadText(tree.Path("c")), "C");
    EXPECT_FALSE(rename(tree.Path("missing"), tree.Path("d")));
    EXPECT_FALSE(FileExists(tree.Path("d")));
    // Folders move too, but not onto an existing one.
    ASSERT_TRUE(CreateFolderPath(tree.Path("dir1")));
    ASSERT_TRUE(CreateFolderPath(tree.Path("dir3")));
    EXPECT_TRUE(rename(tree.Path("dir1"), tree.Path("dir2")));
    EXPECT_TRUE(IsDirectory(tree.Path("dir2")));
    EXPECT_FALSE(IsDirectory(tree.Path("dir1")));
    // POSIX rename replaces an empty folder such as dir3 without complaint, so this refusal has to
    // come from the helper's own rule.
    EXPECT_FALSE(rename(tree.Path("dir2"), tree.Path("dir3")));
    EXPECT_TRUE(IsDirectory(tree.Path("dir2")));
    // The target does not exist here, so the rule about existing targets does not cover this case:
    // a folder cannot move into itself.
    EXPECT_FALSE(rename(tree.Path("dir2"), tree.Path("dir2/inside")));
    EXPECT_FALSE(rename(tree.Path("b"), tree.Path("dir3"))); // nor a file onto a folder
    EXPECT_EQ(ReadText(tree.Path("b")), "A");
}

} // namespace

TEST(PathHelpers, RenameFileRefusesAnExistingTarget) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    // A lambda without captures converts to the plain function pointer that CheckRenameRules
    // takes.
    CheckRenameRules(tree,
                     [](const std::wstring &from, const std::wstring &to) { return RenameFile(from, to); });
}

TEST(PathHelpers, RenameWithoutNoReplaceFlagKeepsTheSameRules) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    // This route takes UTF-8 paths, so the lambda converts them. Running the same checks on both
    // routes keeps their rules from drifting apart.
    CheckRenameRules(tree, [](const std::wstring &from, const std::wstring &to) {
        return path_helpers_detail::RenameWithoutNoReplaceFlag(codepage::ToUtf8(from), codepage::ToUtf8(to));
    });
}

TEST(PathHelpers, RenameFileMovesAFileToAnotherFileSystem) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    struct stat a, b;
    // The system's rename does not work across devices, so a move between them has to carry the
    // content over and then drop the source.
    if (::stat("/dev/shm", &a) != 0 || ::stat(codepage::ToUtf8(tree.Path()).c_str(), &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    TempTree shm("/dev/shm");
    if (!shm.ok())
        GTEST_SKIP() << "/dev/shm is not writable";
    WriteText(shm.Path("a"), "A");
    WriteText(tree.Path("c"), "C");
    // The refused move comes first and must leave the source whole, because the successful move
    // below uses the same file.
    EXPECT_FALSE(RenameFile(shm.Path("a"), tree.Path("c")));
    EXPECT_EQ(ReadText(shm.Path("a")), "A");
    EXPECT_EQ(ReadText(tree.Path("c")), "C");
    EXPECT_TRUE(RenameFile(shm.Path("a"), tree.Path("b")));
    EXPECT_FALSE(FileExists(shm.Path("a")));
    EXPECT_EQ(ReadText(tree.Path("b")), "A");
}

TEST(PathHelpers, GetOpenFileSizeIs64Bit) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    std::string path = codepage::ToUtf8(tree.Path("f"));
    std::FILE *f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetOpenFileSize(f), 0);
    std::fputs("12345", f);
    // The text sits in the stream's buffer until it is flushed; only then does the file itself
    // hold 5 bytes.
    std::fflush(f);
    EXPECT_EQ(GetOpenFileSize(f), 5);
    // A sparse file beyond 4 GiB (and beyond 2^31) keeps its full size.
    const std::int64_t big = (5ll << 30) + 3;
    // The size is 5368709123, which 32 bits would cut to 1073741827. A file system that refuses
    // such a length skips the check.
    if (::ftruncate(::fileno(f), big) == 0) {
        EXPECT_EQ(GetOpenFileSize(f), big);
    }
    std::fclose(f);
    // A null stream gives -1, which keeps 0 free to mean an empty file.
    EXPECT_EQ(GetOpenFileSize(nullptr), -1);
}
