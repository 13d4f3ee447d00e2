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
#include <sched.h>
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

// A small ext4 image on a loop device, mounted at folder/"drive" until the object goes (as root). It can
// be taken out and put back as a USB drive is: the same device, mounted again at the same place.
class LoopDrive {
public:
    explicit LoopDrive(const std::filesystem::path &folder)
        : root_(folder / "drive"), image_(folder / "ext4.img") {
        if (!HaveTool("mkfs.ext4") || !HaveTool("losetup")) {
            error_ = "mkfs.ext4 and losetup are needed";
            return;
        }
        if (::geteuid() != 0) {
            error_ = "mounting a loop device needs root";
            return;
        }
        const std::filesystem::path &image = image_;
        std::error_code ec;
        std::filesystem::create_directories(root_, ec);
        std::ofstream(image).close();
        std::filesystem::resize_file(image, 16u << 20, ec);
        if (ec || RunTool({"mkfs.ext4", "-q", "-F", image.string()}) != 0) {
            error_ = "mkfs.ext4 failed";
            return;
        }
        std::string device;
        if (RunTool({"losetup", "-f", "--show", image.string()}, &device) != 0) {
            error_ = "no loop device can be had here";
            return;
        }
        device_ = device.substr(0, device.find('\n'));
        if (device_.empty() || !PutBack())
            error_ = "the loop device could not be mounted";
    }
    ~LoopDrive() {
        TakeOut();
        if (!device_.empty())
            (void)RunTool({"losetup", "-d", device_});
    }
    LoopDrive(const LoopDrive &) = delete;
    LoopDrive &operator=(const LoopDrive &) = delete;

    // Unmounts the drive, as a drive pulled out leaves its mount point.
    bool TakeOut() {
        if (mounted_ && ::umount2(root_.c_str(), 0) == 0)
            mounted_ = false;
        return !mounted_;
    }
    bool PutBack() {
        if (!mounted_)
            mounted_ = ::mount(device_.c_str(), root_.c_str(), "ext4", 0, nullptr) == 0;
        return mounted_;
    }
    // Puts the drive back as a stick in another port comes back: under another device number (another
    // loop device).
    bool PutBackOnAnotherDevice() {
        std::string device;
        if (mounted_ || RunTool({"losetup", "-f", "--show", image_.string()}, &device) != 0)
            return false;
        (void)RunTool({"losetup", "-d", device_});
        device_ = device.substr(0, device.find('\n'));
        return PutBack();
    }
    const std::filesystem::path &Root() const { return root_; }
    const std::string &Error() const { return error_; }

private:
    std::filesystem::path root_, image_;
    std::string device_, error_;
    bool mounted_ = false;
};

// Starts act in a child as user uid (group uid, no others) when we are root, else as ourselves; asRoot,
// when given, runs in the child first (false ends it with status 3). The child's pid.
inline pid_t StartAsUser(uid_t uid, const std::function<bool()> &act,
                         const std::function<bool()> &asRoot = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (asRoot && !asRoot())
            ::_exit(3);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(2);
        ::_exit(act() ? 0 : 1);
    }
    return child;
}

// The same, waiting for the child: its exit status (0 when act answered true), or -1 when it ended
// otherwise.
inline int RunAsUser(uid_t uid, const std::function<bool()> &act, const std::function<bool()> &asRoot = {}) {
    const pid_t child = StartAsUser(uid, act, asRoot);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// For a child about to become another user (the asRoot step of RunAsUser): account databases of the
// test's own (passwd and group lines) and a small RAM disk at tmp, in a mount namespace of the child's
// own, so that nothing of it is seen outside. False when the namespace or a mount cannot be had.
inline bool UseOwnAccountsAndSmallTemp(const std::filesystem::path &folder, const std::string &passwd,
                                       const std::string &group, const std::filesystem::path &tmp) {
    const std::filesystem::path passwdFile = folder / ("passwd." + std::to_string(::getpid())),
                                groupFile = folder / ("group." + std::to_string(::getpid()));
    std::ofstream(passwdFile) << "root:x:0:0::/root:/bin/sh\n" + passwd;
    std::ofstream(groupFile) << "root:x:0:\n" + group;
    std::error_code ec;
    std::filesystem::create_directories(tmp, ec);
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(passwdFile.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(groupFile.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0 &&
           ::mount("small", tmp.c_str(), "tmpfs", 0, "size=1m,mode=1777") == 0;
}

// Runs act in a child as a user for whom modes count: kAnotherUid when we are root, else ourselves.
// The child's exit status (0 when act answered true), or -1 when it ended otherwise.
inline int RunAsNormalUser(const std::function<bool()> &act) {
    return RunAsUser(kAnotherUid, act);
}

// Gives a folder we made to the user RunAsNormalUser runs as.
inline bool GiveToNormalUser(const std::filesystem::path &folder) {
    return ::geteuid() != 0 || ::chown(folder.c_str(), kAnotherUid, kAnotherUid) == 0;
}

} // namespace test_support
