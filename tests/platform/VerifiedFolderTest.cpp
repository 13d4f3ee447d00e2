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
#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace
