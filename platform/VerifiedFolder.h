#pragma once
// A folder we made, found again only through descriptors. Before anything under it is removed it must
// prove to be that very folder (device, inode and birth time as recorded when it was made), reached
// without following a link and lying on the same mount as its parent; what lies under it is removed
// relative to its descriptor, never by path, and no other mount is entered. Someone who may write in
// the folder beside it can rename it away, put another folder or a link at its name, or mount
// something there: none of that leads us to remove anything but what is ours.
#include <cstdint>
#include <string>

namespace platform {

// What tells the folder we made from any other put at its name later. The birth time is kept where
// the file system keeps one: an inode number may be reused once the folder is gone.
struct FolderIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t bornSeconds = 0;
    uint32_t bornNanoseconds = 0;
    bool born = false;
    // The name of the file system it lies on where one survives a re-plug (VerifiedFolder::DriveName),
    // so that a drive that comes back under another device number is known again; empty otherwise.
    std::string drive;

    // "<device>:<inode>:<seconds>.<nanoseconds>" (born unknown: "-"), then "@<drive>" when known;
    // never holds a '/'.
    std::string ToText() const;
    static bool FromText(const std::string &text, FolderIdentity &identity);
    // Device, inode and (where both know it) birth time agree; the drive's name is not compared.
    bool Matches(const FolderIdentity &other) const;
};

class VerifiedFolder {
public:
    // Opens the folder at an absolute path (O_PATH) with no link in any of its components; -1 with
    // errno set (ELOOP or ENOTDIR at a link). With `each`, every folder on the way, the last included,
    // must pass it (EPERM otherwise).
    static int OpenWithoutLinks(const std::string &path, bool (*each)(int fd) = nullptr);
    // An absolute path of the folder open at fd as reached from "/" without links: the real path of
    // `path` (the name fd was opened by) when that leads to fd, else empty.
    static std::string PathWithoutLinks(const std::string &path, int fd);

    // Whether the folder open at fd is this user's and nobody else may write in it. Write rights of a
    // group that holds this user alone (see IsPrivateGroup) give nobody else a right; with a POSIX
    // access list, its named users and groups are read too (the mode's group bits are then its mask).
    static bool IsOursAlone(int fd);
    // Whether group gid holds this user and nobody else: every group entry of that number is named
    // like the user with no other member, and no other account has it as its own (the user private
    // groups of many systems).
    static bool IsPrivateGroup(uint32_t gid);
    // Whether nobody but this user (and root) may rename or remove what lies in the folder open at fd:
    // it is root's or ours, and nobody else may write in it, or it has the sticky bit.
    static bool NoOneElseMayRenameIn(int fd);
    // The identity (and, when asked, the type and mode) of what is at name in dirFd, a link not
    // followed; of dirFd itself for an empty name. False with errno set when nothing is there.
    static bool IdentityAt(int dirFd, const std::string &name, FolderIdentity &identity,
                           unsigned *mode = nullptr);
    // Whether a file system of that device is mounted anywhere (a drive pulled out is not).
    static bool IsDriveMounted(uint64_t device);
    // A name of the file system mounted from that device that stays when the drive is plugged in again
    // (under another device number, say): its UUID as /dev/disk/by-uuid tells it, else the file
    // system id statfs gives where the file system makes it from its UUID (ext2/3/4, XFS, Btrfs). Empty
    // when there is none (a drive through FUSE without a UUID link); of letters, digits and '-' only.
    static std::string DriveName(uint64_t device);

    // Makes folder `name` in the folder open at parentFd and tells its identity. The folder found at
    // the name must pass what OpenIfSame asks and be empty (someone may have swapped it the moment it
    // was made). False with errno set: EEXIST when the name was taken; ENOTSUP when the folder made
    // is not found as ours alone (a drive that keeps no Unix owners or modes), in which case it is
    // removed again where nobody else may write in the parent.
    static bool Make(int parentFd, const std::string &name, unsigned mode, FolderIdentity &identity);

    // Opens folder `name` in parentFd for reading when it is still the one made: that identity, not a
    // link, of this user's, nobody else may write in it, on the same mount as its parent. -1 otherwise
    // (errno ENOENT when nothing is at the name). A program may have taken its owner's rights away
    // from it: they are given back, through a descriptor, to a folder of this user's.
    static int OpenIfSame(int parentFd, const std::string &name, const FolderIdentity &identity);
    // Removes everything in the folder open at fd (the descriptor is taken): links removed, never
    // followed; no folder on another mount entered; 32 levels at most. Folders of this user's in it
    // that a program left read-only are made writable again first. Counts what was removed into
    // `removed`; false when something stayed. notEntered tells whether what stayed includes a folder
    // that was not entered (another mount, too deep, not ours): nothing a later try would remove.
    static bool Empty(int fd, int &removed, bool *notEntered = nullptr);
    // Removes folder `name` in parentFd while the entry at that name is still `identity` (or, with no
    // identity, any empty folder of this user's on the parent's mount). Where others may write in the
    // parent the folder is first renamed to RemovingName(name) and looked at again there before the
    // rmdir; what was swapped in comes back.
    static bool RemoveIfSame(int parentFd, const std::string &name, const FolderIdentity *identity);
    // The name a folder takes as it is removed ("<name>.removing"; a name that already is one stays).
    static std::string RemovingName(const std::string &name);
};

} // namespace platform
