// Whole-file writes: at every moment a complete file is at the path, whatever ends the writer.
#include "platform/AtomicFile.h"
#include "platform/File.h"
#include "platform/OwnedFiles.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace
