#pragma once
// Drives that keep no Unix owners or modes of their own, as users save to them: a small NTFS image
// mounted through ntfs-3g for the life of the object (as root), and a child that runs as a user other
// than root, for whom modes count.
#include "tests/support/ToolProcess.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace test_support {

// Someone other than the tests' user: the owner a drive is mounted for, or the user a child becomes.
constexpr uid_t kAnotherUid = 4321;

// The ways users' NTFS drives are mounted: as ntfs-3g mounts them by default (every folder showing
// 0777 and root's), and for another owner (uid=, every file showing that owner's).
struct NtfsMount {
    std::string name, options;
};
inline std::vector<NtfsMount> NtfsMounts() {
    const std::string another = std::to_string(kAnotherUid);
    return {{"as mounted by default", ""}, {"for another owner", "uid=" + another + ",gid=" + another}};
}

// An 8 MB NTFS image in folder (made here), mounted at folder/"drive" with the options given.
class NtfsDrive {
public:
    NtfsDrive(const std::filesystem::path &folder, const std::string &options) : root_(folder / "drive") {
        if (!HaveTool("mkntfs") || !HaveTool("ntfs-3g")) {
            error_ = "ntfs-3g is not installed";
            return;
        }
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            error_ = "mounting through FUSE needs root and /dev/fuse";
            return;
        }
        const std::filesystem::path image = folder / "ntfs.img";
        std::error_code ec;
        std::filesystem::create_directories(root_, ec);
        std::ofstream(image).close();
        std::filesystem::resize_file(image, 8u << 20, ec);
        if (ec || RunTool({"mkntfs", "-F", "-Q", "-q", image.string()}) != 0) {
            error_ = "mkntfs failed";
            return;
        }
        std::vector<std::string> mount = {"ntfs-3g"};
        if (!options.empty())
            mount.insert(mount.end(), {"-o", options});
        mount.insert(mount.end(), {image.string(), root_.string()});
        struct stat before, after;
        if (RunTool(mount) != 0 || ::stat(folder.c_str(), &before) != 0 ||
            ::stat(root_.c_str(), &after) != 0 || before.st_dev == after.st_dev) {
            error_ = "ntfs-3g could not mount the image";
            return;
        }
        mounted_ = true;
    }
    ~NtfsDrive() {
        if (mounted_ && ::umount2(root_.c_str(), 0) != 0)
            ::umount2(root_.c_str(), MNT_DETACH);
    }
    NtfsDrive(const NtfsDrive &) = delete;
    NtfsDrive &operator=(const NtfsDrive &) = delete;

    const std::filesystem::path &Root() const { return root_; }
    // Why there is no drive; empty when it is mounted.
    const std::string &Error() const { return error_; }

private:
    std::filesystem::path root_;
    std::string error_;
    bool mounted_ = false;
};

// Runs act in a child as a user for whom modes count: kAnotherUid when we are root, else ourselves.
// The child's exit status (0 when act answered true), or -1 when it ended otherwise.
inline int RunAsNormalUser(const std::function<bool()> &act) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kAnotherUid) != 0 || ::setuid(kAnotherUid) != 0))
            ::_exit(2);
        ::_exit(act() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Gives a folder we made to the user RunAsNormalUser runs as.
inline bool GiveToNormalUser(const std::filesystem::path &folder) {
    return ::geteuid() != 0 || ::chown(folder.c_str(), kAnotherUid, kAnotherUid) == 0;
}

} // namespace test_support
