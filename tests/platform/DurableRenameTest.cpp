// A finished file gets its final name only once its data are on disk, and the new name is made durable
// by flushing the folder: this program interposes fsync and rename and records the order in which the
// code under test calls them.
#include "platform/AtomicFile.h"
#include "platform/File.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One intercepted call. A Sync fills only path; a Rename fills both. The position in g_events is
// the call order that the test judges.
struct Event {
    enum Kind { Sync, Rename } kind;
    fs::path path; // what was synced, or the rename's source
    fs::path to;
};

// True only while the way under test runs, so other flushes and renames are not logged. Neither
// this flag nor g_events is locked, so the calls must come from the test's own thread.
bool g_recording = false;
std::vector<Event> g_events;

// Asks /proc which name the open file has at this moment. A file flushed before its rename is
// therefore logged under its temporary name, the same one the rename gives as its source. An error
// gives an empty path.
fs::path PathOfDescriptor(int fd) {
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

// Resolves links in the part of the path that exists and accepts a missing tail, so two spellings
// of one place compare equal.
fs::path Canonical(const fs::path &path) {
    std::error_code ec;
    return fs::weakly_canonical(path, ec);
}

// A rename's source: relative to the folder open at folder, or to the current one.
fs::path SourceAt(int folder, const char *from) {
    return Canonical(folder == AT_FDCWD || from[0] == '/' ? fs::path(from) : PathOfDescriptor(folder) / from);
}

} // namespace

// A definition in the program itself comes before the C library's in symbol lookup, so calls to
// fsync land here. The call is logged and then passed on, so files are still really flushed.
extern "C" int fsync(int fd) {
    using Real = int (*)(int);
    // RTLD_NEXT finds the next definition after this one; looking up the plain name could return
    // this function and recurse without end.
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
    if (g_recording)
        g_events.push_back({Event::Sync, Canonical(PathOfDescriptor(fd)), {}});
    return real(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept {
    using Real = int (*)(const char *, const char *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
    // Logged before the real call, while the source still has its old name. Only the target's
    // parent is resolved: a rename replaces a link at the target name, so its last part is kept as
    // given.
    if (g_recording)
        g_events.push_back({Event::Rename, Canonical(from),
                            Canonical(fs::path(to).parent_path()) / fs::path(to).filename()});
    return real(from, to);
}

extern "C" int renameat(int fromFolder, const char *from, int toFolder, const char *to) noexcept {
    using Real = int (*)(int, const char *, int, const char *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat"));
    if (g_recording) {
        // Both names of renameat follow the same rule for relative paths, so SourceAt serves for
        // the target as well.
        const fs::path target = SourceAt(toFolder, to);
        g_events.push_back(
            {Event::Rename, SourceAt(fromFolder, from), Canonical(target.parent_path()) / target.filename()});
    }
    return real(fromFolder, from, toFolder, to);
}

namespace {

// One way of getting "new content" under the target name. run returns whether it succeeded, and
// folder is the target's parent.
struct PutInPlace {
    const char *name;
    std::function<bool(const fs::path &target, const fs::path &folder)> run;
};

// gtest finds this overload through the argument's namespace and shows the name in place of the
// object's raw bytes.
void PrintTo(const PutInPlace &way, std::ostream *out) {
    *out << way.name;
}

// The chain stops at the first failing step. Close is part of the result because the rename into
// place is expected by then.
bool WriteThrough(const fs::path &target, File::Mode mode) {
    File file;
    return file.Open(target.wstring(), mode) && file.Write("new content", 11) && file.Close();
}

class DurableRenameTest : public ::testing::TestWithParam<PutInPlace> {};

TEST_P(DurableRenameTest, DataReachTheDiskBeforeTheNameAndTheFolderAfterIt) {
    test_support::TempFolder temp("durable");
    // Resolved once here because the logged paths are resolved too; a temp folder reached through
    // a link would otherwise never match.
    const fs::path folder = Canonical(temp.Path());
    const fs::path target = folder / "track.wav";
    // An earlier output of the same name: the new one replaces it.
    test_support::WriteText(target, "old");
    // The log is global and outlives a test, so entries from an earlier parameter are dropped.
    g_events.clear();
    g_recording = true;
    const bool done = GetParam().run(target, folder);
    g_recording = false;
    // Checked after recording is switched off, since a failed ASSERT returns at once and would
    // leave it on.
    ASSERT_TRUE(done);
    EXPECT_EQ(test_support::ReadText(target), "new content");

    // The size stands for "not found". If several renames reach the target, the last one counts.
    size_t renameAt = g_events.size();
    for (size_t i = 0; i < g_events.size(); ++i)
        if (g_events[i].kind == Event::Rename && g_events[i].to == target)
            renameAt = i;
    ASSERT_LT(renameAt, g_events.size()) << "the file was not renamed into place";
    const fs::path source = g_events[renameAt].path;
    bool dataSynced = false, folderSynced = false;
    // For the log Sync source, Rename, Sync folder, renameAt is 1: entry 0 proves the data flush
    // and entry 2 the folder flush. A flush on the wrong side of the rename does not count.
    for (size_t i = 0; i < renameAt; ++i)
        dataSynced |= g_events[i].kind == Event::Sync && g_events[i].path == source;
    for (size_t i = renameAt + 1; i < g_events.size(); ++i)
        folderSynced |= g_events[i].kind == Event::Sync && g_events[i].path == folder;
    EXPECT_TRUE(dataSynced) << "the data were not flushed before the rename";
    EXPECT_TRUE(folderSynced) << "the folder was not flushed after the rename";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DurableRenameTest,
    ::testing::Values(PutInPlace{"WriteBeside",
                                 [](const fs::path &target, const fs::path &) {
                                     return WriteThrough(target, File::Mode::WriteBeside);
                                 }},
                      PutInPlace{"Replace",
                                 [](const fs::path &target, const fs::path &) {
                                     return WriteThrough(target, File::Mode::Replace);
                                 }},
                      PutInPlace{"RenameDurably",
                                 [](const fs::path &target, const fs::path &folder) {
                                     // The finished file lies beside the target, so the rename
                                     // stays within one file system.
                                     test_support::WriteText(folder / ".finished", "new content");
                                     return platform::RenameDurably(folder / ".finished", target);
                                 }},
                      PutInPlace{"RenameDurablyAt",
                                 [](const fs::path &target, const fs::path &folder) {
                                     fs::create_directory(folder / "work");
                                     test_support::WriteText(folder / "work" / "finished", "new content");
                                     const int work =
                                         ::open((folder / "work").c_str(), O_RDONLY | O_DIRECTORY);
                                     // The result is held so that the descriptor can be closed
                                     // before returning.
                                     const bool done = platform::RenameDurablyAt(work, "finished", target);
                                     ::close(work);
                                     return done;
                                 }},
                      PutInPlace{"WriteFileAtomically",
                                 [](const fs::path &target, const fs::path &) {
                                     return platform::WriteFileAtomically(target, "new content", 0644);
                                 }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
