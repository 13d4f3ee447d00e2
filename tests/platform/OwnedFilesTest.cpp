// What a killed instance leaves is removed at the next start; what a running one owns is not.
#include "platform/OwnedFiles.h"
#include "platform/File.h"
#include "platform/FileLock.h"
#include "platform/SystemFolders.h"
#include "platform/VerifiedFolder.h"

#include "tests/support/ForeignDrives.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path &path) {
    std::ofstream(path) << "partial";
}

// The names in the folder; none when it cannot be read (gone).
std::set<std::string> Names(const fs::path &folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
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

// An instance that is killed right after making its working copy; true when it made it.
bool KilledAfterMakingAWorkingCopy(const fs::path &path) {
    const pid_t owner = ::fork();
    if (owner == 0)
        ::_exit(MakeWorkingCopy(path) ? 0 : 1); // as if killed
    int status = 0;
    return ::waitpid(owner, &status, 0) == owner && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    ASSERT_TRUE(KilledAfterMakingAWorkingCopy(work));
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

// A folder of the user's, holding files named as ours are: none of them may go.
const std::set<std::string> kUsersNames = {"keep.txt", "side.flac", "side.flac.tmp.wav"};
void MakeUsersFolder(const fs::path &folder) {
    fs::create_directories(folder);
    for (const std::string &name : kUsersNames)
        Touch(folder / name);
}

// In a child that then ends as a kill would: makes the folder and claims it whole, claims the
// program's input in it, and writes there what a program might (files, folders, links to outside).
// True when the folder was made and recorded under its own path (it has no link in it).
bool LeaveClaimedFolder(const fs::path &folder, const fs::path &outside) {
    const pid_t owner = ::fork();
    if (owner == 0) {
        if (platform::OwnedFiles::CreateClaimedFolder(folder.string(), 0700) != folder.string())
            ::_exit(1);
        const int input = platform::OwnedFiles::CreateClaimed((folder / "side.flac.tmp.wav").string(),
                                                              O_WRONLY | O_CLOEXEC, 0600);
        if (input < 0)
            ::_exit(1);
        Touch(folder / "side.flac");
        fs::create_directories(folder / "cache" / "deeper");
        Touch(folder / "cache" / "deeper" / "part");
        fs::create_symlink(outside / "keep.txt", folder / "file-link");
        fs::create_directory_symlink(outside, folder / "folder-link");
        ::_exit(0); // as if killed
    }
    int status = 0;
    return ::waitpid(owner, &status, 0) == owner && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder claimed whole goes at the next start with whatever was written in it, folders included (and
// so does one that an instance killed while removing it left under the name it takes then); a link in
// it is removed, never followed. A folder that is no longer the one we made is left as it is,
// and so is everything reached through its name: a link put at its name or at its parent's, another
// folder of the user's renamed onto its name (by someone who may write beside it), one others may
// write in. Files named as ours in those folders stay.
TEST_F(OwnedFilesTest, AFolderClaimedWholeGoesWithEverythingInIt) {
    const fs::path outside = temp / "outside", parent = temp / "out";
    const fs::path folder = parent / ".side.flac.0badf00d.enc";
    MakeUsersFolder(outside);
    struct Case {
        const char *name;
        std::function<void()> afterwards;
        bool goes;
        // A folder of the user's that the case puts in the way; it must keep all it holds.
        fs::path users;
    } cases[] = {
        {"as it was left", [] {}, true, {}},
        {"killed as it was being removed, under the name it takes then",
         [&] { fs::rename(folder, folder.string() + ".removing"); },
         true,
         {}},
        {"a link put at its name",
         [&] {
             fs::rename(folder, temp / "moved");
             fs::create_directory_symlink(outside, folder);
         },
         false,
         {}},
        {"a link put at its parent's name",
         [&] {
             fs::rename(parent, temp / "moved");
             MakeUsersFolder(temp / "elsewhere" / folder.filename());
             fs::create_directory_symlink(temp / "elsewhere", parent);
         },
         false, temp / "elsewhere" / folder.filename()},
        {"another folder of the user's renamed onto its name",
         [&] {
             fs::rename(folder, temp / "moved");
             MakeUsersFolder(temp / "Album");
             fs::rename(temp / "Album", folder);
         },
         false, folder},
        {"others may write in it",
         [&] { fs::permissions(folder, fs::perms::others_write, fs::perm_options::add); },
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(parent);
        ASSERT_TRUE(LeaveClaimedFolder(folder, outside));
        c.afterwards();
        platform::OwnedFiles::RemoveOrphans();
        EXPECT_EQ(fs::exists(fs::symlink_status(folder)), !c.goes);
        EXPECT_FALSE(fs::exists(folder.string() + ".removing"));
        EXPECT_EQ(Names(outside), kUsersNames);
        if (!c.users.empty()) {
            EXPECT_EQ(Names(c.users), kUsersNames);
        }
        if (!c.goes) {
            const fs::path ours = fs::exists(temp / "moved" / folder.filename())
                                      ? temp / "moved" / folder.filename()
                                  : fs::exists(temp / "moved") ? temp / "moved"
                                                               : folder;
            EXPECT_EQ(Names(ours).size(), 5u) << "emptied";
        }
        EXPECT_TRUE(Names(temp.Path() / "owners").empty());
        for (const char *name : {"out", "moved", "elsewhere"}) {
            std::error_code ec;
            fs::remove(temp / name, ec); // a link
            fs::remove_all(temp / name, ec);
        }
    }
}

// The user's own path to the output may pass through a link: a folder made there is recorded by the
// path without links, so that the next start, which follows none, still finds it and removes it; and
// the instance's own clean-up removes it as well.
TEST_F(OwnedFilesTest, AFolderMadeThroughALinkOfTheUsersIsRemovedAllTheSame) {
    const fs::path real = temp / "real", music = temp / "music";
    fs::create_directory(real);
    fs::create_directory_symlink(real, music);
    const pid_t owner = ::fork();
    if (owner == 0) {
        const fs::path made = platform::OwnedFiles::CreateClaimedFolder((music / ".a.enc").string(), 0700);
        if (made != real / ".a.enc")
            ::_exit(1);
        Touch(made / "side.flac");
        ::_exit(0); // as if killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not recorded by its path without links";
    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 2);
    EXPECT_TRUE(Names(real).empty());

    const std::string made = platform::OwnedFiles::CreateClaimedFolder((music / ".b.enc").string(), 0700);
    ASSERT_FALSE(made.empty());
    Touch(fs::path(made) / "side.flac");
    EXPECT_TRUE(platform::OwnedFiles::RemoveClaimedFolder(made));
    EXPECT_TRUE(Names(real).empty());
}

// Mounts source at target (as root, or with the right to mount) for the life of the object.
class BindMount {
public:
    BindMount(const fs::path &source, const fs::path &target) : target_(target) {
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            error_ = std::strerror(errno);
    }
    ~BindMount() {
        if (error_.empty())
            ::umount2(target_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;
    // Why the mount was refused (EPERM without the right to mount); empty when mounted.
    const std::string &Error() const { return error_; }

private:
    fs::path target_;
    std::string error_;
};

// Something mounted from the same file system inside a folder claimed whole, or over it (another
// folder, or the folder itself bound onto its own name), is not entered: what the mount shows keeps
// all it holds.
TEST_F(OwnedFilesTest, NothingMountedInOrOverAFolderClaimedWholeIsEmptied) {
    const fs::path outside = temp / "outside", folder = temp / ".side.flac.0badf00d.enc";
    struct Case {
        const char *name;
        fs::path source, target;
        // What must keep all it holds once the mount is gone.
        fs::path kept;
        size_t keptEntries;
    } cases[] = {
        {"a folder of the user's inside it", outside, folder / "cache", outside, kUsersNames.size()},
        {"a folder of the user's over it", outside, folder, outside, kUsersNames.size()},
        {"itself over itself", folder, folder, folder, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeUsersFolder(outside);
        ASSERT_TRUE(LeaveClaimedFolder(folder, outside));
        {
            const BindMount mount(c.source, c.target);
            if (!mount.Error().empty())
                GTEST_SKIP() << "a bind mount is needed and cannot be made here: " << mount.Error();
            platform::OwnedFiles::RemoveOrphans();
            EXPECT_TRUE(fs::exists(folder));
        }
        EXPECT_EQ(Names(c.kept).size(), c.keptEntries) << testing::PrintToString(Names(c.kept));
        if (c.kept == outside) {
            EXPECT_EQ(Names(outside), kUsersNames);
        }
        EXPECT_TRUE(Names(temp.Path() / "owners").empty());
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove_all(outside, ec);
    }
}

// A folder claimed whole by an earlier version, listed without its identity, cannot be told from one
// put at its name later: it goes only when empty, and nothing listed in it is removed.
TEST_F(OwnedFilesTest, AFolderListedWithoutItsIdentityGoesOnlyWhenEmpty) {
    const fs::path owners = temp.Path() / "owners", full = temp / ".a.flac.0badf00d.enc",
                   empty = temp / ".b.flac.0badf00d.enc";
    MakeUsersFolder(full);
    fs::create_directory(empty);
    fs::create_directories(owners);
    std::string records;
    for (const fs::path &folder : {full, empty})
        records += "?" + folder.string() + '\0' + "*" + folder.string() + '\0';
    records += "?" + (full / "side.flac.tmp.wav").string() + '\0' + "+" +
               (full / "side.flac.tmp.wav").string() + '\0';
    std::ofstream(owners / "1-0badf00d.list", std::ios::binary) << records;
    platform::OwnedFiles::RemoveOrphans();
    EXPECT_EQ(Names(full), kUsersNames);
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_TRUE(Names(owners).empty());
}

// Killed while it makes a folder to claim whole, an instance leaves nothing after the next start; a
// folder of someone else's at the name is kept with what it holds.
TEST_F(OwnedFilesTest, AnInstanceKilledWhileMakingAFolderLeavesNothing) {
    const fs::path folder = temp / ".side.flac.0badf00d.enc";
    for (const char *step : {"list made", "creating folder", "folder made"}) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(std::string(step) + (taken ? ", name taken" : ""));
            if (taken) {
                fs::create_directory(folder);
                Touch(folder / "users.txt");
            }
            ASSERT_TRUE(EndsAt(step, [&] {
                const bool made = !platform::OwnedFiles::CreateClaimedFolder(folder.string(), 0700).empty();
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

// A folder claimed whole that the next start finds ours but cannot empty (as a normal user: something
// of root's in it) stays on its list, and a later start removes it once it can.
TEST_F(OwnedFilesTest, AFolderThatCouldNotBeEmptiedStaysListedUntilItGoes) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root is needed to put a folder of another owner's inside one of ours";
    ASSERT_TRUE(test_support::GiveToNormalUser(temp.Path()));
    const fs::path folder = temp / ".side.flac.0badf00d.enc", owners = temp.Path() / "owners";
    const auto asNormalUser = [&](const std::function<bool()> &act) {
        return test_support::RunAsNormalUser([&] {
            platform::OwnedFiles::SetFolder(owners);
            return act();
        });
    };
    ASSERT_EQ(asNormalUser([&] {
                  if (platform::OwnedFiles::CreateClaimedFolder(folder.string(), 0700).empty())
                      return false;
                  Touch(folder / "part");
                  return true; // ends without its clean-up, as if killed
              }),
              0);
    fs::create_directory(folder / "roots");
    Touch(folder / "roots" / "file");
    ASSERT_EQ(asNormalUser([] { return platform::OwnedFiles::RemoveOrphans() >= 0; }), 0);
    EXPECT_EQ(Names(folder), std::set<std::string>{"roots"});
    EXPECT_EQ(Names(owners).size(), 1u) << "the list went while its folder stayed";

    fs::remove_all(folder / "roots");
    ASSERT_EQ(asNormalUser([] { return platform::OwnedFiles::RemoveOrphans() >= 0; }), 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(Names(owners).empty());
}

// A list kept because its folder could not be emptied names only that folder from then on. The
// working copy it also named (a fixed name: "<recording>.~.wav") went at the first start; a second
// instance that opens the same recording makes it again, and the next start leaves it to that
// instance while it runs.
TEST_F(OwnedFilesTest, AKeptListNeverRemovesTheWorkingCopyOfAnInstanceStartedSince) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root is needed to put a folder of another owner's inside one of ours";
    ASSERT_TRUE(test_support::GiveToNormalUser(temp.Path()));
    const fs::path work = temp / "side.~.wav", folder = temp / ".side.flac.0badf00d.enc",
                   owners = temp / "owners";
    const auto start = [&] {
        return test_support::RunAsNormalUser([&] {
            platform::OwnedFiles::SetFolder(owners);
            return platform::OwnedFiles::RemoveOrphans() >= 0;
        });
    };
    // The first instance: its working copy and an external encoder's folder, then a kill.
    ASSERT_EQ(test_support::RunAsNormalUser([&] {
                  platform::OwnedFiles::SetFolder(owners);
                  if (!MakeWorkingCopy(work) ||
                      platform::OwnedFiles::CreateClaimedFolder(folder.string(), 0700).empty())
                      return false;
                  Touch(folder / "part");
                  return true;
              }),
              0);
    fs::create_directory(folder / "roots");
    Touch(folder / "roots" / "file");
    ASSERT_EQ(start(), 0);
    EXPECT_FALSE(fs::exists(work));
    ASSERT_EQ(Names(owners).size(), 1u) << "the list went while its folder stayed";

    // The second instance opens the same recording and runs on.
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t second = test_support::StartAsUser(test_support::kAnotherUid, [&] {
        ::close(toChild[1]);
        platform::OwnedFiles::SetFolder(owners);
        const bool made = MakeWorkingCopy(work);
        (void)!::write(fromChild[1], made ? "m" : "f", 1);
        char c;
        (void)!::read(toChild[0], &c, 1);
        return made; // then ends without its clean-up, as if killed
    });
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char c = 0;
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);
    ASSERT_EQ(c, 'm');
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(fs::exists(work)) << "the running instance's working copy was removed";
    EXPECT_EQ(Names(folder), std::set<std::string>{"roots"});

    // Once the second instance has ended and the folder can go, nothing stays.
    ::close(toChild[1]);
    ASSERT_EQ(::waitpid(second, nullptr, 0), second);
    ::close(fromChild[0]);
    fs::remove_all(folder / "roots");
    ASSERT_EQ(start(), 0);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(Names(owners).empty());
}

// A child instance that has made a working copy and holds it open until it is ended (without its
// clean-up, as if killed).
class RunningInstance {
public:
    explicit RunningInstance(const fs::path &work) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            File file;
            const bool made = file.Open(work.wstring(), File::Mode::CreateNew) && file.SetLength(1u << 20);
            (void)!::write(fromChild[1], made ? "m" : "f", 1);
            char c;
            (void)!::read(toChild[0], &c, 1);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        char c = 0;
        made_ = ::read(fromChild[0], &c, 1) == 1 && c == 'm';
        ::close(fromChild[0]);
        end_ = toChild[1];
    }
    ~RunningInstance() { End(); }
    RunningInstance(const RunningInstance &) = delete;
    RunningInstance &operator=(const RunningInstance &) = delete;

    bool Made() const { return made_; }
    void End() {
        if (end_ >= 0)
            ::close(end_);
        end_ = -1;
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int end_ = -1;
    bool made_ = false;
};

// A record of an ended instance's list as a start kept it: what is at path now, by its device and
// inode, without a birth time (its drive told none), on the drive named (none when empty).
std::string KeptRecord(char kind, const fs::path &path, const std::string &drive = {}) {
    struct stat st {};
    (void)::stat(path.c_str(), &st);
    return kind + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ":-" +
           (drive.empty() ? "" : "@" + drive) + path.string() + '\0';
}

// Drives that keep no birth times (NTFS through ntfs-3g, exFAT through FUSE) give a removed file's
// inode number to the next file made, and an entry on them is matched by device and inode alone. An
// ended instance's entry kept while its drive was out may thus match the working copy that a running
// instance has made since under the same name: that copy stays while the instance has it open.
TEST_F(OwnedFilesTest, AnEntryThatMatchesByAReusedInodeLeavesARunningInstancesWorkingCopy) {
    const fs::path work = temp / "side.~.wav", owners = temp / "owners";
    RunningInstance running(work);
    ASSERT_TRUE(running.Made());
    std::ofstream(owners / "1-0badf00d.list", std::ios::binary) << KeptRecord('+', work);
    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 0);
    EXPECT_TRUE(fs::exists(work)) << "the running instance's working copy was removed";

    // Once that instance has ended, its own list has the copy go.
    running.End();
    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 1);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(Names(owners).empty());
}

// NFS takes an exclusive lock only on a file open for writing; elsewhere it takes locks as flock does.
int LockAsNfsDoes(int fd, int operation) {
    if ((operation & LOCK_EX) != 0 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return ::flock(fd, operation);
}

// Locks as NFS takes them for the life of the object.
class LocksAsOnNfs {
public:
    LocksAsOnNfs() { platform::file_lock_detail::lockCall = LockAsNfsDoes; }
    ~LocksAsOnNfs() { platform::file_lock_detail::lockCall = ::flock; }
    LocksAsOnNfs(const LocksAsOnNfs &) = delete;
    LocksAsOnNfs &operator=(const LocksAsOnNfs &) = delete;
};

// On NFS the start's exclusive lock on a file it opened for reading fails with another error than
// "held": that tells nothing of whether somebody holds the file. The working copy of a running instance
// that a kept entry matches (a reused inode) stays, and so does an ended instance's working copy, whose
// entry waits for a start that can lock it.
TEST_F(OwnedFilesTest, AFileWhoseLockTheDriveRefusesStays) {
    const fs::path work = temp / "side.~.wav", ended = temp / "other.~.wav", owners = temp / "owners";
    RunningInstance running(work);
    ASSERT_TRUE(running.Made());
    std::ofstream(owners / "1-0badf00d.list", std::ios::binary) << KeptRecord('+', work);
    ASSERT_TRUE(KilledAfterMakingAWorkingCopy(ended));
    {
        const LocksAsOnNfs nfs;
        EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 0);
        EXPECT_TRUE(fs::exists(work)) << "the running instance's working copy was removed";
        EXPECT_TRUE(fs::exists(ended));
        EXPECT_EQ(Names(owners).size(), 3u) << "an entry was dropped";
    }
    // Where locks can be had, each goes once its instance has ended.
    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 1);
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(work));
    running.End();
    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 1);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(Names(owners).empty());
}

// A file reserved to take the place of the input, that a finished replacement then took the place of
// (renamed onto its name), is still the instance's: a kill before it replaced the input leaves nothing
// after the next start.
TEST_F(OwnedFilesTest, AReservedFileStillGoesAfterAReplacementTookItsName) {
    const fs::path input = temp / "side.flac";
    Touch(input);
    const pid_t owner = ::fork();
    if (owner == 0) {
        const std::wstring reserved = platform::ReserveTildePath(input.wstring());
        File track;
        const bool written = !reserved.empty() && track.Open(reserved, File::Mode::Replace) &&
                             track.SetLength(1u << 16) && track.Close();
        ::_exit(written ? 0 : 1); // as if killed before the swap over the input
    }
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Names(temp.Path()), (std::set<std::string>{"owners", "side.flac", "side.flac~~~"}));
    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 1);
    EXPECT_EQ(Names(temp.Path()), (std::set<std::string>{"owners", "side.flac"}));
}

// What a save killed on a loop drive in temp leaves goes at the first start after the drive is back.
void ExpectWhatAKilledSaveLeftGoesOnceTheDriveIsBack(const fs::path &temp, bool anotherDevice) {
    test_support::LoopDrive drive(temp);
    if (!drive.Error().empty())
        GTEST_SKIP() << drive.Error();
    const fs::path music = drive.Root() / "Music", owners = temp / "owners";
    MakeUsersFolder(music);
    const pid_t owner = ::fork();
    if (owner == 0) {
        File track;
        const bool written =
            track.Open((music / "side.flac").wstring(), File::Mode::WriteBeside) && track.SetLength(1u << 20);
        const std::string folder =
            platform::OwnedFiles::CreateClaimedFolder((music / ".side.flac.0badf00d.enc").string(), 0700);
        if (!folder.empty())
            Touch(fs::path(folder) / "side.flac.tmp.wav");
        ::_exit(written && !folder.empty() ? 0 : 1); // as if killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Names(music).size(), kUsersNames.size() + 2);

    struct stat before;
    ASSERT_EQ(::stat(music.c_str(), &before), 0);
    ASSERT_TRUE(drive.TakeOut());
    platform::OwnedFiles::RemoveOrphans();
    EXPECT_EQ(Names(owners).size(), 1u) << "the list went while its drive was out";
    platform::OwnedFiles::RemoveOrphans();
    EXPECT_EQ(Names(owners).size(), 1u) << "a second start without the drive dropped the list";

    ASSERT_TRUE(anotherDevice ? drive.PutBackOnAnotherDevice() : drive.PutBack());
    struct stat back;
    ASSERT_EQ(::stat(music.c_str(), &back), 0);
    EXPECT_EQ(back.st_dev != before.st_dev, anotherDevice);
    platform::OwnedFiles::RemoveOrphans();
    EXPECT_EQ(Names(music), kUsersNames);
    EXPECT_TRUE(Names(owners).empty());
}

// A save killed on a drive that is out at the next start: its hidden partial track and its working
// folder stay listed while the drive is out, and go at the first start that finds the drive back, be
// it under its device number or another (a stick put into another port).
TEST_F(OwnedFilesTest, WhatAKilledSaveLeftOnADriveThatIsOutGoesOnceTheDriveIsBack) {
    for (const bool anotherDevice : {false, true}) {
        SCOPED_TRACE(anotherDevice ? "back under another device number" : "back under its device number");
        const test_support::TempFolder folder("owned");
        platform::OwnedFiles::SetFolder(folder / "owners");
        ExpectWhatAKilledSaveLeftGoesOnceTheDriveIsBack(folder.Path(), anotherDevice);
        platform::OwnedFiles::SetFolder(temp / "owners");
        if (HasFatalFailure() || IsSkipped())
            return;
    }
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const std::string &value) : name_(name) {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};

// Another user holds "quorvane-<uid>"; a running instance has just chosen an earlier folder of ours
// beside it and not yet made its list there. A start that chooses another folder leaves that one
// (and later its owners folder) alone.
TEST_F(OwnedFilesTest, AStartLeavesTheEarlierTempFolderThatARunningInstanceChose) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root is needed to act as two users";
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path tmp = temp / "tmp";
    fs::create_directory(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    const std::string name = "quorvane-" + std::to_string(test_support::kAnotherUid);
    fs::create_directory(tmp / name);
    ASSERT_EQ(::chown((tmp / name).c_str(), test_support::kAnotherUid + 1, test_support::kAnotherUid + 1), 0);
    const fs::path chosen = tmp / (name + "-zzzzzz"), first = tmp / (name + "-aaaaaa");
    fs::create_directory(chosen);
    ASSERT_TRUE(test_support::GiveToNormalUser(chosen));
    fs::permissions(chosen, fs::perms::owner_all);
    const ScopedVariable tmpdir("TMPDIR", tmp.string());
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t running = test_support::StartAsUser(test_support::kAnotherUid, [&] {
        ::close(toChild[1]);
        platform::OwnedFiles::SetFolder({});
        const bool took = platform::GetPrivateTempFolder() == chosen;
        (void)!::write(fromChild[1], took ? "t" : "f", 1);
        char c;
        (void)!::read(toChild[0], &c, 1);
        return took;
    });
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char c = 0;
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);
    EXPECT_EQ(c, 't');
    // An earlier folder that sorts first: the next start takes that one and looks at the others.
    fs::create_directory(first);
    ASSERT_TRUE(test_support::GiveToNormalUser(first));
    fs::permissions(first, fs::perms::owner_all);
    EXPECT_EQ(test_support::RunAsNormalUser([&] {
                  platform::OwnedFiles::SetFolder({});
                  platform::OwnedFiles::RemoveOrphans();
                  return platform::GetPrivateTempFolder() == first;
              }),
              0);
    EXPECT_TRUE(fs::exists(chosen)) << "the folder a running instance chose was removed";
    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(fromChild[0]);
}

// Another user holds "quorvane-<uid>" in the system's sticky temp folder. Each start of the user's is
// killed during a save that made its working folder beside the output; every next start still finds
// the earlier lists, so no folder stays beside the output, and one folder of ours stays in temp, not
// one per start. Folders that earlier versions made one per start are read as well, and go.
TEST_F(OwnedFilesTest, AnotherUserHoldingThePrivateTempFoldersNameLosesNoListAndPilesUpNoFolders) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root is needed to act as two users";
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path tmp = temp / "tmp", out = temp / "out";
    fs::create_directory(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    const std::string name = "quorvane-" + std::to_string(test_support::kAnotherUid);
    fs::create_directory(tmp / name);
    ASSERT_EQ(::chown((tmp / name).c_str(), test_support::kAnotherUid + 1, test_support::kAnotherUid + 1), 0);
    fs::create_directory(out);
    ASSERT_TRUE(test_support::GiveToNormalUser(out));
    // Left by an earlier version: empty folders, and one whose list names a file beside the output.
    ASSERT_EQ(test_support::RunAsNormalUser([&] {
                  for (int i = 0; i < 5; ++i) {
                      std::string pattern = (tmp / (name + "-XXXXXX")).string();
                      if (!::mkdtemp(pattern.data()))
                          return false;
                      fs::create_directory(fs::path(pattern) / "owners");
                      if (i == 2) {
                          Touch(out / "left.tmp");
                          std::ofstream(fs::path(pattern) / "owners" / "1-0badf00d.list", std::ios::binary)
                              << "+" + (out / "left.tmp").string() + '\0';
                      }
                  }
                  return true;
              }),
              0);
    const ScopedVariable tmpdir("TMPDIR", tmp.string());
    constexpr int kStarts = 20;
    for (int i = 0; i <= kStarts; ++i) {
        ASSERT_EQ(
            test_support::RunAsNormalUser([&] {
                platform::OwnedFiles::SetFolder({});
                platform::OwnedFiles::RemoveOrphans();
                // The last start ends normally.
                return i == kStarts ||
                       !platform::OwnedFiles::CreateClaimedUniqueFolder((out / ".work-").string()).empty();
            }),
            0)
            << "start " << i;
    }
    EXPECT_TRUE(Names(out).empty()) << Names(out).size() << " working folders stayed";
    size_t ours = 0;
    for (const std::string &entry : Names(tmp))
        ours += entry.rfind(name + "-", 0) == 0;
    EXPECT_EQ(ours, 1u);
}

// With TMPDIR in a folder others may write in without the sticky bit, another user keeps swapping the
// user's private temp folder with a link to a folder of theirs that holds a forged list naming a file
// of the user's. No start of the user's removes it: nothing of the program's is kept in such a folder.
TEST_F(OwnedFilesTest, ASwappedPrivateTempFolderNeverLeadsAStartToAForgedList) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root is needed to act as two users";
    const uid_t user = test_support::kAnotherUid, other = test_support::kAnotherUid + 1;
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path shared = temp / "shared", home = temp / "home", precious = home / "precious.txt";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    fs::create_directory(home);
    Touch(precious);
    for (const fs::path &path : {home, precious})
        ASSERT_EQ(::chown(path.c_str(), user, user), 0);
    const ScopedVariable tmpdir("TMPDIR", shared.string()), homeVariable("HOME", home.string());
    ::unsetenv("XDG_CACHE_HOME");
    const std::string name = "quorvane-" + std::to_string(user);
    bool inCache = true;
    const auto start = [&] {
        const int status = test_support::RunAsNormalUser([&] {
            platform::OwnedFiles::SetFolder({});
            platform::OwnedFiles::RemoveOrphans();
            return platform::GetPrivateTempFolder() == home / ".cache/Halcyra/Quorvane/temp";
        });
        inCache &= status == 0;
        return status >= 0;
    };
    ASSERT_TRUE(start());
    // The other user's folder with the forged list (written again whenever a start removed it), a link
    // to it, and the swapping.
    const fs::path forged = shared / "forged", list = forged / "owners" / "1-0badf00d.list";
    const std::string record = "+" + precious.string() + '\0';
    const pid_t swapper = test_support::StartAsUser(other, [&] {
        ::umask(0);
        fs::create_directories(forged / "owners");
        fs::permissions(forged, fs::perms::all);
        fs::permissions(forged / "owners", fs::perms::all);
        fs::create_directory_symlink(forged, shared / "bait");
        for (;;) {
            const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                (void)!::write(fd, record.data(), record.size());
                ::close(fd);
            }
            (void)::renameat2(AT_FDCWD, (shared / name).c_str(), AT_FDCWD, (shared / "bait").c_str(),
                              RENAME_EXCHANGE);
        }
        return true;
    });
    // Each time the file is removed the user makes it again.
    int removed = 0;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(start());
        if (!fs::exists(precious)) {
            ++removed;
            Touch(precious);
            ASSERT_EQ(::chown(precious.c_str(), user, user), 0);
        }
    }
    ::kill(swapper, SIGKILL);
    ASSERT_EQ(::waitpid(swapper, nullptr, 0), swapper);
    EXPECT_EQ(removed, 0) << "of 300 starts";
    EXPECT_TRUE(inCache) << "the private temp folder was not the one in the user's cache folder";
}

// Another user who may open the files a save makes (in a folder for everyone) locks each of them the
// moment it is made, and holds it: the working copy, the hidden track and the file reserved to take
// the input's place are made all the same, without waiting for that lock, and the track is complete.
TEST_F(OwnedFilesTest, AnotherUsersLockOnAFileJustMadeHoldsNothingUp) {
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path shared = temp / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path input = shared / "side.flac";
    Touch(input);
    test_support::LockHolder holder;
    holder.GrabEachFileMade();
    File work, track;
    EXPECT_TRUE(work.Open((shared / "side.~.wav").wstring(), File::Mode::CreateNew) &&
                work.SetLength(1u << 20));
    EXPECT_TRUE(track.Open((shared / "1 Long.flac").wstring(), File::Mode::WriteBeside) &&
                track.Write("fLaC", 4) && track.Close());
    EXPECT_FALSE(platform::ReserveTildePath(input.wstring()).empty());
    EXPECT_EQ(holder.Grabbed(), 3) << "the files were not all held by the other user";
    EXPECT_TRUE(holder.Release()) << "a file was waited on until the other user let it go";
    std::ifstream in(shared / "1 Long.flac", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "fLaC");
    work.Discard();
    platform::OwnedFiles::Release((shared / "side.flac~~~").string());
}

// A file that an ended instance left, held by somebody at a start, stays listed: the first start after
// it has been let go removes it.
TEST_F(OwnedFilesTest, ALeftoverHeldAtAStartGoesOnceItIsLetGo) {
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path work = temp / "side.~.wav", owners = temp / "owners";
    ASSERT_TRUE(KilledAfterMakingAWorkingCopy(work));
    test_support::LockHolder holder;
    ASSERT_TRUE(holder.Grab(work.string()));
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 0);
        EXPECT_TRUE(fs::exists(work));
        EXPECT_EQ(Names(owners).size(), 1u) << "the entry was dropped";
    }
    ASSERT_TRUE(holder.Release());
    EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 1);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(Names(owners).empty());
}

// A kept entry names the drive its file and folder lay on. Another drive at their place, under the
// same device number (a stick formatted anew, whose files take the same inode numbers again, and which
// keeps no birth times), holds a file and a folder with the same inode numbers at their names: they
// stay, and so does the entry, for the drive it names may come back.
TEST_F(OwnedFilesTest, AKeptEntryIsNotTakenForWhatAnotherDriveHoldsAtItsPlace) {
    const fs::path file = temp / "side.~.wav", folder = temp / ".side.flac.0badf00d.enc";
    const fs::path owners = temp / "owners", list = owners / "1-0badf00d.list";
    ASSERT_TRUE(platform::CreatePrivateFolder(owners));
    struct stat st;
    ASSERT_EQ(::stat(temp.Path().c_str(), &st), 0);
    const std::string here = platform::VerifiedFolder::DriveName(st.st_dev);
    struct Case {
        const char *name;
        std::string drive;
        bool removed;
    };
    std::vector<Case> cases = {
        {"another drive", "uuid-0badf00d-0000-4000-8000-000000000000", false},
        {"no drive named", "", true},
    };
    if (!here.empty())
        cases.push_back({"the drive named", here, true});
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        Touch(file);
        fs::create_directory(folder);
        Touch(folder / "side.flac.tmp.wav");
        std::ofstream(list, std::ios::binary)
            << KeptRecord('+', file, entry.drive) << KeptRecord('=', folder, entry.drive);
        for (int start = 0; start < (entry.removed ? 1 : 2); ++start) {
            EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), entry.removed ? 3 : 0);
            EXPECT_NE(fs::exists(file), entry.removed);
            EXPECT_NE(fs::exists(folder / "side.flac.tmp.wav"), entry.removed);
            EXPECT_EQ(Names(owners).size(), entry.removed ? 0u : 1u);
        }
        fs::remove_all(folder);
        fs::remove(file);
        fs::remove(list);
    }
}

} // namespace
