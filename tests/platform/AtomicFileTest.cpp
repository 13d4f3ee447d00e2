// Whole-file writes: at every moment a complete file is at the path, whatever ends the writer.
#include "platform/AtomicFile.h"
#include "foundation/Progress.h"
#include "platform/File.h"
#include "platform/OwnedFiles.h"

#include "tests/support/ForeignDrives.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const char *g_stopAt = nullptr;
void StopAt(const char *step) {
    if (std::strcmp(step, g_stopAt) == 0)
        ::_exit(0);
}

std::set<std::string> Names(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A writer killed at any step leaves the old file (and its backup once made) and nothing that the next
// start does not remove.
TEST(AtomicFileTest, AWriterEndedAtAnyStepLeavesACompleteFileAndItsBackup) {
    test_support::TempFolder temp("atomic"), owners("owners");
    platform::OwnedFiles::SetFolder(owners.Path());
    const fs::path path = temp / "session.ses", backup = temp / "session.bak";
    const std::string newer(100000, 'n');
    for (const char *step : {"written", "backup linked", "backup made"}) {
        SCOPED_TRACE(step);
        std::ofstream(path, std::ios::trunc) << "older";
        fs::remove(backup);
        const pid_t child = ::fork();
        if (child == 0) {
            g_stopAt = step;
            platform::atomic_file_detail::stepHook = StopAt;
            platform::WriteFileAtomically(path, newer, 0644, nullptr, backup);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer did not reach the step";
        EXPECT_EQ(Read(path), "older");
        const bool backupMade = std::strcmp(step, "backup made") == 0;
        if (backupMade) {
            EXPECT_EQ(Read(backup), "older");
        }
        platform::OwnedFiles::RemoveOrphans();
        std::set<std::string> expected = {"session.ses"};
        if (backupMade)
            expected.insert("session.bak");
        EXPECT_EQ(Names(temp.Path()), expected);
    }
    platform::OwnedFiles::SetFolder({});
    // Run to the end: the new content at the path, the previous one in the backup.
    std::wstring error;
    ASSERT_TRUE(platform::WriteFileAtomically(path, newer, 0644, &error, backup));
    EXPECT_EQ(Read(path), newer);
    EXPECT_EQ(Read(backup), "older");
}

// The hidden file that takes the old one's place is on the list of owned files before it exists: an
// instance killed while it makes its list, or right before or after making the file, leaves only the old
// file after the next start (the first write of an instance, as its settings at start-up, makes its list).
TEST(AtomicFileTest, AWriterKilledAroundMakingItsHiddenFileLeavesNothing) {
    test_support::TempFolder temp("atomic"), owners("owners");
    platform::OwnedFiles::SetFolder(owners.Path());
    const fs::path path = temp / "registry.json";
    struct Writer {
        const char *name;
        std::function<void()> write;
    } writers[] = {
        {"whole file", [&] { platform::WriteFileAtomically(path, "newer", 0600); }},
        {"written beside",
         [&] {
             File file;
             if (file.Open(path.wstring(), File::Mode::WriteBeside) && file.Write("newer", 5))
                 file.Close();
         }},
    };
    for (const Writer &writer : writers) {
        for (const char *step : {"list made", "creating", "created"}) {
            SCOPED_TRACE(std::string(writer.name) + " ended at " + step);
            std::ofstream(path, std::ios::trunc) << "older";
            const pid_t child = ::fork();
            if (child == 0) {
                g_stopAt = step;
                platform::owned_files_detail::stepHook = StopAt;
                writer.write();
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer did not reach the step";
            platform::OwnedFiles::RemoveOrphans();
            EXPECT_EQ(Names(temp.Path()), std::set<std::string>{"registry.json"});
            EXPECT_EQ(Read(path), "older");
            EXPECT_TRUE(Names(owners.Path()).empty());
        }
    }
    platform::OwnedFiles::SetFolder({});
}

TEST(AtomicFileTest, ALinkAtTheBackupNameIsReplacedNotFollowed) {
    test_support::TempFolder temp("atomic");
    const fs::path path = temp / "a.ses", backup = temp / "a.bak", target = temp / "precious";
    std::ofstream(target) << "precious";
    std::ofstream(path) << "old";
    fs::create_symlink(target, backup);
    ASSERT_TRUE(platform::WriteFileAtomically(path, "new", 0644, nullptr, backup));
    EXPECT_EQ(Read(target), "precious");
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(Read(backup), "old");
    EXPECT_EQ(Read(path), "new");
}

TEST(AtomicFileTest, AFullDiskLeavesNoFileAndSaysSo) {
    test_support::TempFolder temp("atomic");
    const fs::path path = temp / "album.json";
    const pid_t child = ::fork();
    if (child == 0) {
        // The file-size limit stands in for a full disk: writes beyond it fail.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::wstring error;
        const bool ok = platform::WriteFileAtomically(path, std::string(100000, 'x'), 0644, &error);
        ::_exit(ok ? 1 : error.empty() ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(temp.Path())) << "the temporary file is gone too";
}

// A file moved to another drive is copied beside its final name and renamed into place: it arrives
// whole and its first copy goes. A copy cut short by a kill or a full disk never bears the final name,
// which keeps the file that was there; what a kill leaves goes at the next start.
TEST(AtomicFileTest, AFileMovedToAnotherDriveArrivesWholeOrNotAtAll) {
    test_support::TempFolder from("atomic", "/dev/shm"), to("atomic");
    struct stat a, b;
    if (::stat(from.Path().c_str(), &a) != 0 || ::stat(to.Path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm and the temp folder lie on one file system here";
    platform::OwnedFiles::SetFolder(to / "owners");
    const std::string track(1 << 20, 't');
    const fs::path target = to / "track.flac";
    const int folder = ::open(from.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    struct Case {
        const char *name;
        bool kill;
    };
    for (const Case &c : {Case{"a kill", true}, Case{"a full disk", false}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(from / "track.flac", std::ios::binary) << track;
        std::ofstream(target) << "the old track";
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, c.kill ? SIG_DFL : SIG_IGN);
            rlimit limit{300000, 300000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool moved = platform::MoveDurablyAt(folder, "track.flac", target);
            ::_exit(!moved && errno == EFBIG ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.kill) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the copy was not killed";
            EXPECT_EQ(Names(to.Path()).size(), 3u) << "no hidden copy was left";
            platform::OwnedFiles::RemoveOrphans();
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(Read(target), "the old track");
        EXPECT_EQ(Names(to.Path()), (std::set<std::string>{"owners", "track.flac"}));
        EXPECT_EQ(Read(from / "track.flac"), track);
    }
    ASSERT_TRUE(platform::MoveDurablyAt(folder, "track.flac", target)) << std::strerror(errno);
    ::close(folder);
    EXPECT_TRUE(Read(target) == track);
    EXPECT_TRUE(fs::is_empty(from.Path()));
    EXPECT_EQ(Names(to.Path()), (std::set<std::string>{"owners", "track.flac"}));
    platform::OwnedFiles::SetFolder({});
}

// The progress of a copy: every position it shows, and a stop asked for at its n-th (0: never).
class CopyProgress : public Progress {
public:
    explicit CopyProgress(int stopAt) : stopAt_(stopAt) {
        SetConfirmCancel(0);
        SetClock([time = int64_t(0)]() mutable { return time += 1000; });
    }
    bool UpdatePosition() override {
        shown.push_back(GetPosition());
        return static_cast<int>(shown.size()) == stopAt_;
    }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
    std::vector<int64_t> shown;

private:
    int stopAt_;
};

// A copy to another drive shows its bytes as it goes and stops when the user asks, leaving the file
// that was there and nothing else. The file copied takes the mode of the file it replaces, else the
// mode a new file gets; never the private mode of the file it was copied from.
TEST(AtomicFileTest, ACopyToAnotherDriveShowsItsProgressStopsWhenAskedAndTakesTheRightMode) {
    test_support::TempFolder from("atomic", "/dev/shm"), to("atomic");
    struct stat a, b;
    if (::stat(from.Path().c_str(), &a) != 0 || ::stat(to.Path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm and the temp folder lie on one file system here";
    platform::OwnedFiles::SetFolder(to / "owners");
    const mode_t umask = ::umask(022);
    const std::string track(4u << 20, 't');
    const fs::path target = to / "track.flac";
    const int folder = ::open(from.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto leave = [&] {
        std::ofstream(from / "track.flac", std::ios::binary) << track;
        fs::permissions(from / "track.flac", fs::perms::owner_read | fs::perms::owner_write);
    };
    struct Case {
        const char *name;
        // The mode of the file at the target; 0: none there.
        mode_t replaced;
        int stopAt;
        mode_t expected;
    } cases[] = {
        {"stopped half-way", 0640, 3, 0640},
        {"over a file of mode 0640", 0640, 0, 0640},
        {"over a file of mode 0664", 0664, 0, 0664},
        {"where no file was", 0, 0, 0644},
        {"over a program that runs as its owner", 06755, 0, 0755},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        leave();
        if (c.replaced) {
            std::ofstream(target) << "the old track";
            ::chmod(target.c_str(), c.replaced);
        }
        CopyProgress progress(c.stopAt);
        const bool moved = platform::MoveDurablyAt(folder, "track.flac", target, &progress);
        const int err = errno;
        ASSERT_FALSE(progress.shown.empty()) << "no progress shown";
        for (size_t i = 1; i < progress.shown.size(); ++i)
            EXPECT_GE(progress.shown[i], progress.shown[i - 1]);
        EXPECT_EQ(progress.GetRangeMaximum(), static_cast<int64_t>(track.size()));
        if (c.stopAt) {
            EXPECT_FALSE(moved);
            EXPECT_EQ(err, ECANCELED);
            EXPECT_EQ(static_cast<int>(progress.shown.size()), c.stopAt) << "it went on after the stop";
            EXPECT_EQ(Read(target), "the old track");
            EXPECT_EQ(Read(from / "track.flac"), track);
        } else {
            ASSERT_TRUE(moved) << std::strerror(err);
            EXPECT_EQ(progress.shown.back(), static_cast<int64_t>(track.size()));
            EXPECT_TRUE(Read(target) == track);
            EXPECT_FALSE(fs::exists(from / "track.flac"));
        }
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(Names(to.Path()), (std::set<std::string>{"owners", "track.flac"}));
        fs::remove(target);
        fs::remove(from / "track.flac");
    }
    ::umask(umask);
    ::close(folder);
    platform::OwnedFiles::SetFolder({});
}

// A drive set up for everyone (every file root's, mode 0777) lets another user replace root's track but
// not set any file's mode: the copy still takes the old track's place.
TEST(AtomicFileTest, ACopyOverRootsFileOnADriveOfRootsForEveryoneReplacesIt) {
    test_support::TempFolder temp("atomic");
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const test_support::NtfsDrive drive(temp.Path(), "uid=0,gid=0,umask=000");
    if (!drive.Error().empty())
        GTEST_SKIP() << drive.Error();
    const fs::path from = temp / "from", target = drive.Root() / "track.flac";
    fs::create_directory(from);
    ASSERT_TRUE(test_support::GiveToNormalUser(from));
    std::ofstream(target) << "root's track";
    const std::string track(1u << 20, 't');
    const int status = test_support::RunAsNormalUser([&] {
        platform::OwnedFiles::SetFolder(from / "owners");
        std::ofstream(from / "track.flac", std::ios::binary) << track;
        const int folder = ::open(from.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool moved = folder >= 0 && platform::MoveDurablyAt(folder, "track.flac", target);
        if (!moved)
            std::fprintf(stderr, "%s\n", std::strerror(errno));
        return moved;
    });
    EXPECT_EQ(status, 0) << "the move failed";
    EXPECT_TRUE(Read(target) == track) << "the old track stayed";
    EXPECT_EQ(Names(drive.Root()), std::set<std::string>{"track.flac"});
    EXPECT_FALSE(fs::exists(from / "track.flac"));
}

} // namespace
