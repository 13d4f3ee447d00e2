// A folder we made is judged the same way when it is made and whenever it is found again, on every
// drive; and removing it never removes a folder of the user's put at its name meanwhile.
#include "platform/VerifiedFolder.h"
#include "platform/OwnedFiles.h"

#include "tests/support/ForeignDrives.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::FolderIdentity;
using platform::VerifiedFolder;

// The inode at path, or 0 when nothing is there.
ino_t InodeAt(const fs::path &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// While the folder is removed from a folder others may write in, someone keeps exchanging it with an
// empty folder of the user's. In every run the user's folder is still there afterwards, at one of the
// two names.
TEST(VerifiedFolderTest, RemovingAFolderNeverRemovesOneSwappedOntoItsName) {
    test_support::TempFolder temp("verified");
    fs::permissions(temp.Path(), fs::perms::all);
    const fs::path ours = temp / "ours", users = temp / "users";
    const int parent = ::open(temp.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent, 0);
    int lost = 0, removed = 0;
    for (int run = 0; run < 500; ++run) {
        ASSERT_EQ(::mkdir(users.c_str(), 0755), 0);
        const ino_t usersInode = InodeAt(users);
        FolderIdentity identity;
        ASSERT_TRUE(VerifiedFolder::Make(parent, "ours", 0700, identity));
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            while (!stop)
                if (::renameat2(parent, "ours", parent, "users", RENAME_EXCHANGE) == 0)
                    ++swaps;
        });
        while (swaps < 1 + run % 3)
            std::this_thread::yield();
        removed += VerifiedFolder::RemoveIfSame(parent, "ours", &identity) ? 1 : 0;
        stop = true;
        swapper.join();
        if (InodeAt(ours) != usersInode && InodeAt(users) != usersInode)
            ++lost;
        ::rmdir(ours.c_str());
        ::rmdir(users.c_str());
        for (const auto &entry : fs::directory_iterator(temp.Path()))
            ADD_FAILURE() << "left: " << entry.path().filename();
    }
    ::close(parent);
    EXPECT_EQ(lost, 0) << "of 500 runs";
    EXPECT_GT(removed, 0);
}

// On NTFS as ntfs-3g mounts it, by default (every folder 0777) and for another owner (uid=), no folder
// made there passes the test it must pass when found again: making one is refused at once (no name
// after name is tried), and the scratch work goes to the private temp folder, where it is found again
// and removed; the drive is left as it was.
TEST(VerifiedFolderTest, OnDrivesWithoutOwnersOrModesMakingAgreesWithFindingAgain) {
    test_support::TempFolder temp("verified");
    platform::OwnedFiles::SetFolder(temp / "owners");
    for (const test_support::NtfsMount &mount : test_support::NtfsMounts()) {
        SCOPED_TRACE(mount.name);
        const test_support::NtfsDrive drive(temp / mount.name, mount.options);
        if (!drive.Error().empty()) {
            platform::OwnedFiles::SetFolder({});
            GTEST_SKIP() << drive.Error();
        }
        const int root = ::open(drive.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(root, 0);
        FolderIdentity identity;
        errno = 0;
        EXPECT_FALSE(VerifiedFolder::Make(root, ".made", 0700, identity));
        EXPECT_EQ(errno, ENOTSUP);
        ::close(root);
        fs::remove(drive.Root() / ".made");

        const std::string scratch =
            platform::OwnedFiles::CreateClaimedScratchFolder(drive.Root().string(), ".scratch-");
        ASSERT_FALSE(scratch.empty()) << std::strerror(errno);
        EXPECT_NE(fs::path(scratch).parent_path(), drive.Root());
        const int found = platform::OwnedFiles::OpenClaimedFolder(scratch);
        EXPECT_GE(found, 0);
        if (found >= 0)
            ::close(found);
        std::ofstream(fs::path(scratch) / "track.wav") << "work";
        EXPECT_TRUE(platform::OwnedFiles::RemoveClaimedFolder(scratch));
        EXPECT_FALSE(fs::exists(scratch));
        EXPECT_TRUE(fs::is_empty(drive.Root())) << fs::directory_iterator(drive.Root())->path();
    }
    platform::OwnedFiles::SetFolder({});
}

// Gives user uid the right to write in folder through its POSIX access list, as "setfacl -m u:<uid>:rwx"
// does: the extended attribute's version 2, then entries of tag, rights and id (little-endian).
bool GiveWriteRightsInAccessList(const fs::path &folder, uint32_t uid) {
    std::string list;
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            list.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2, 4);
    const uint32_t kNoId = 0xffffffff;
    for (const auto &[tag, id] :
         {std::pair<uint32_t, uint32_t>{1, kNoId}, {2, uid}, {4, kNoId}, {0x10, kNoId}}) {
        put(tag, 2);
        put(7, 2);
        put(id, 4);
    }
    put(0x20, 2);
    put(5, 2);
    put(kNoId, 4);
    return ::setxattr(folder.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}

// Users with umask 002 have user private groups: their folders are 0775, writable by a group that
// holds them alone. Such a folder is the user's alone, and a save's scratch work stays beside the
// output (the temp folder here is a 1 MB RAM disk, too small for it); with anyone else in the group,
// a second group of its number, another user named in the folder's access list, or a group of another
// name, it is not, and the work goes to the temp folder. Each case runs as a user
// of its own in a child with the account databases given.
TEST(VerifiedFolderTest, AFolderWritableByTheUsersPrivateGroupIsTheUsersAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root is needed to act as another user with accounts of the test's";
    test_support::TempFolder temp("verified");
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const uid_t user = test_support::kAnotherUid;
    const std::string id = std::to_string(user), other = std::to_string(user + 1);
    struct Case {
        const char *name, *passwd, *group;
        bool alone;
        // Another user may write in the folder through an entry of its access list.
        bool otherInAccessList = false;
    } cases[] = {
        {"a group named like the user that holds the user alone", "", "alice:x:%u:", true},
        {"the user named as its member too", "", "alice:x:%u:alice", true},
        {"another member", "", "alice:x:%u:bob", false},
        {"another account's own group as well", "bob:x:%o:%u::/:/bin/sh\n", "alice:x:%u:", false},
        {"a group of another name", "", "music:x:%u:", false},
        {"a second group of that number with another member", "", "alice:x:%u:\nband:x:%u:bob", false},
        {"another user named in the folder's access list", "", "alice:x:%u:", false, true},
    };
    const auto fill = [&](std::string text) {
        for (const auto &[mark, value] : {std::pair<std::string, std::string>{"%u", id}, {"%o", other}})
            for (size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), value);
        return text;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path tmp = temp / "tmp", out = temp / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        ASSERT_EQ(::chown(out.c_str(), user, user), 0);
        fs::permissions(out, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                 fs::perms::others_exec);
        if (c.otherInAccessList && !GiveWriteRightsInAccessList(out, user + 1))
            GTEST_SKIP() << "the file system here keeps no access lists: " << std::strerror(errno);
        const int status = test_support::RunAsUser(
            user,
            [&] {
                ::umask(002);
                ::setenv("TMPDIR", tmp.c_str(), 1);
                platform::OwnedFiles::SetFolder({});
                const int fd = ::open(out.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                const bool alone = fd >= 0 && VerifiedFolder::IsOursAlone(fd);
                const std::string scratch =
                    platform::OwnedFiles::CreateClaimedScratchFolder(out.string(), ".scratch-");
                const bool beside = !scratch.empty() && fs::path(scratch).parent_path() == out;
                // A side's work: more than the temp folder holds.
                bool written = false;
                if (!scratch.empty()) {
                    std::ofstream work(fs::path(scratch) / "side.wav", std::ios::binary);
                    work << std::string(4u << 20, 's');
                    work.flush();
                    written = work.good();
                }
                return alone == c.alone && beside == c.alone && written == c.alone;
            },
            [&] {
                return test_support::UseOwnAccountsAndSmallTemp(
                    temp.Path(), "alice:x:" + id + ":" + id + "::/:/bin/sh\n" + fill(c.passwd),
                    fill(c.group) + "\n", tmp);
            });
        if (status == 3)
            GTEST_SKIP() << "a mount namespace cannot be had here";
        EXPECT_EQ(status, 0) << "the folder was " << (c.alone ? "not " : "") << "taken as the user's alone";
    }
}

} // namespace
