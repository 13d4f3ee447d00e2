// What a killed instance leaves is removed at the next start; what a running one owns is not.
#include "platform/OwnedFiles.h"
#include "platform/File.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path &path) {
    std::ofstream(path) << "partial";
}

std::set<std::string> Names(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

const char *g_stopAt = nullptr;
void StopAt(const char *step) {
    if (std::strcmp(step, g_stopAt) == 0)
        ::_exit(0);
}

// Runs act in a child instance that ends at step as a kill would; true when the step was reached, or
// when act answered true without reaching it.
bool EndsAt(const char *step, const std::function<bool()> &act) {
    const pid_t owner = ::fork();
    if (owner == 0) {
        g_stopAt = step;
        platform::owned_files_detail::stepHook = StopAt;
        ::_exit(act() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(owner, &status, 0) == owner && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What an instance does first with a working copy: makes it new and gives it its length.
bool MakeWorkingCopy(const fs::path &path) {
    File file;
    return file.Open(path.wstring(), File::Mode::CreateNew) && file.SetLength(10u << 20);
}

class OwnedFilesTest : public testing::Test {
protected:
    void SetUp() override { platform::OwnedFiles::SetFolder(temp.Path() / "owners"); }
    void TearDown() override { platform::OwnedFiles::SetFolder({}); }

    // A child instance that claims the files and then ends as a kill would end it, or, with a pipe,
    // stays alive until the pipe is closed.
    pid_t StartOwner(const std::vector<fs::path> &files, int waitOn, int ready, int unused) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(unused); // the writing end: its last copy closed is the signal to end
            for (const fs::path &file : files) {
                Touch(file);
                platform::OwnedFiles::Claim(file.string());
            }
            (void)!::write(ready, "r", 1);
            char c;
            (void)!::read(waitOn, &c, 1);
            ::_exit(0); // no clean-up: as if killed
        }
        return pid;
    }

    test_support::TempFolder temp{"owned"};
};

TEST_F(OwnedFilesTest, OrphansOfAnEndedInstanceGoThoseOfARunningOneStay) {
    const fs::path dead1 = temp / ".track.flac.AbCdEfGh", dead2 = temp / "side.~.wav";
    const fs::path released = temp / "finished.flac";
    const pid_t deadOwner = ::fork();
    if (deadOwner == 0) {
        for (const fs::path &file : {dead1, dead2, released}) {
            Touch(file);
            platform::OwnedFiles::Claim(file.string());
        }
        platform::OwnedFiles::Release(released.string()); // became a finished file
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(deadOwner, nullptr, 0), deadOwner);

    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const fs::path live = temp / "running.~.wav";
    const pid_t liveOwner = StartOwner({live}, toChild[0], fromChild[1], toChild[1]);
    char c;
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);

    // A link planted at a listed name is not followed and not removed.
    const fs::path target = temp / "target.txt";
    Touch(target);
    const fs::path linked = temp / "linked.tmp";
    const pid_t linkOwner = ::fork();
    if (linkOwner == 0) {
        ::close(toChild[1]);
        platform::OwnedFiles::Claim(linked.string());
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(linkOwner, nullptr, 0), linkOwner);
    fs::create_symlink(target, linked);

    // And this instance's own claims are never orphans.
    const fs::path mine = temp / "mine.tmp";
    Touch(mine);
    platform::OwnedFiles::Claim(mine.string());

    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 2);
    EXPECT_FALSE(fs::exists(dead1));
    EXPECT_FALSE(fs::exists(dead2));
    EXPECT_TRUE(fs::exists(released));
    EXPECT_TRUE(fs::exists(live)) << "its owner still runs";
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(mine));

    // Once the other instance has ended, its files go too.
    ::close(toChild[1]);
    ASSERT_EQ(::waitpid(liveOwner, nullptr, 0), liveOwner);
    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 1);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_TRUE(fs::exists(mine));
    platform::OwnedFiles::Release(mine.string());
    ::close(toChild[0]);
    ::close(fromChild[0]);
    ::close(fromChild[1]);
}

TEST_F(OwnedFilesTest, AnEndedInstancesFolderGoesWhenOnlyItsOwnFilesWereInIt) {
    const fs::path scratch = temp / ".work-1", kept = temp / ".work-2";
    const pid_t owner = ::fork();
    if (owner == 0) {
        for (const fs::path &folder : {scratch, kept}) {
            fs::create_directory(folder);
            platform::OwnedFiles::Claim(folder.string());
            Touch(folder / "side.wav");
            platform::OwnedFiles::Claim((folder / "side.wav").string());
        }
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(owner, nullptr, 0), owner);
    Touch(kept / "users.txt"); // put there by someone else

    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 3);
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_FALSE(fs::exists(kept / "side.wav"));
    EXPECT_TRUE(fs::exists(kept / "users.txt"));
}

// A working copy is on the list from the moment it exists: an instance killed right after making it
// leaves nothing that the next start does not remove.
TEST_F(OwnedFilesTest, AWorkingCopyOfAKilledInstanceIsRemovedAtTheNextStart) {
    const fs::path work = temp / "side.~.wav";
    const pid_t owner = ::fork();
    if (owner == 0)
        ::_exit(MakeWorkingCopy(work) ? 0 : 1); // as if killed
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(fs::file_size(work), 10u << 20);
    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 1);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(Names(temp.Path() / "owners").empty());
}

// Killed at any step of its first file (the list made, the file about to be made, the file made), an
// instance leaves neither a list nor the file after the next start; someone else's file at the name is
// kept.
TEST_F(OwnedFilesTest, AnInstanceKilledWhileMakingItsFirstFileLeavesNothing) {
    const fs::path work = temp / "side.~.wav";
    for (const char *step : {"list made", "creating", "created"}) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(std::string(step) + (taken ? ", name taken" : ""));
            if (taken)
                Touch(work);
            // A name someone else holds is refused before the last step.
            ASSERT_TRUE(EndsAt(step, [&] {
                const bool made = MakeWorkingCopy(work);
                return taken && !made;
            })) << "the step was not reached";
            platform::OwnedFiles::RemoveOrphans();
            EXPECT_TRUE(Names(temp.Path() / "owners").empty());
            EXPECT_EQ(fs::exists(work), taken);
            if (taken) {
                EXPECT_EQ(fs::file_size(work), 7u) << "someone else's file was touched";
            }
            fs::remove(work);
        }
    }
}

// A folder claimed whole goes at the next start with whatever was written in it, folders included; a
// link in it is removed, never followed. A folder that is no longer the one we made (a link put at its
// name, or one others may write in) is left as it is.
TEST_F(OwnedFilesTest, AFolderClaimedWholeGoesWithEverythingInIt) {
    const fs::path outside = temp / "outside", folder = temp / ".side.flac.0badf00d.enc";
    fs::create_directory(outside);
    Touch(outside / "keep.txt");
    struct Case {
        const char *name;
        std::function<void()> afterwards;
        bool goes;
    } cases[] = {
        {"as it was left", [] {}, true},
        {"a link put at its name",
         [&] {
             fs::rename(folder, temp / "moved");
             fs::create_directory_symlink(outside, folder);
         },
         false},
        {"others may write in it",
         [&] { fs::permissions(folder, fs::perms::others_write, fs::perm_options::add); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t owner = ::fork();
        if (owner == 0) {
            if (!platform::OwnedFiles::CreateClaimedFolder(folder.string(), 0700))
                ::_exit(1);
            Touch(folder / "side.flac");
            fs::create_directories(folder / "cache" / "deeper");
            Touch(folder / "cache" / "deeper" / "part");
            fs::create_symlink(outside / "keep.txt", folder / "file-link");
            fs::create_directory_symlink(outside, folder / "folder-link");
            ::_exit(0); // as if killed
        }
        int status = 0;
        ASSERT_EQ(::waitpid(owner, &status, 0), owner);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        c.afterwards();
        platform::OwnedFiles::RemoveOrphans();
        EXPECT_EQ(fs::exists(fs::symlink_status(folder)), !c.goes);
        EXPECT_EQ(Names(outside), std::set<std::string>{"keep.txt"});
        if (!c.goes) {
            EXPECT_EQ(Names(fs::is_symlink(folder) ? temp / "moved" : folder).size(), 4u) << "emptied";
        }
        EXPECT_TRUE(Names(temp.Path() / "owners").empty());
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove_all(temp / "moved", ec);
    }
}

// Killed while it makes a folder to claim whole, an instance leaves nothing after the next start; a
// folder of someone else's at the name is kept with what it holds.
TEST_F(OwnedFilesTest, AnInstanceKilledWhileMakingAFolderLeavesNothing) {
    const fs::path folder = temp / ".side.flac.0badf00d.enc";
    for (const char *step : {"list made", "creating", "created"}) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(std::string(step) + (taken ? ", name taken" : ""));
            if (taken) {
                fs::create_directory(folder);
                Touch(folder / "users.txt");
            }
            ASSERT_TRUE(EndsAt(step, [&] {
                const bool made = platform::OwnedFiles::CreateClaimedFolder(folder.string(), 0700);
                return taken && !made;
            })) << "the step was not reached";
            platform::OwnedFiles::RemoveOrphans();
            EXPECT_TRUE(Names(temp.Path() / "owners").empty());
            EXPECT_EQ(fs::exists(folder), taken);
            if (taken) {
                EXPECT_TRUE(fs::exists(folder / "users.txt")) << "someone else's folder was touched";
            }
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    }
}

// A list that an earlier version had not yet put in place when it was killed goes too, once its
// process has ended.
TEST_F(OwnedFilesTest, AnUnfinishedListOfAnEndedInstanceIsRemoved) {
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const fs::path owners = temp.Path() / "owners";
    fs::create_directories(owners);
    const std::string dead = ".new-" + std::to_string(ended) + "-0badf00d";
    const std::string live = ".new-" + std::to_string(::getpid()) + "-0badf00d";
    std::ofstream(owners / dead).close();
    std::ofstream(owners / live).close();
    platform::OwnedFiles::RemoveOrphans();
    EXPECT_EQ(Names(owners), std::set<std::string>{live});
}

} // namespace
