#pragma once
// Files a running instance writes and would leave behind if it were killed: working copies, decoded
// inputs, hidden replacements and other partial outputs. Each instance lists what it owns in a file of
// its own ("<pid>-<random>.list" in a private folder) that it keeps locked while it runs; at start-up
// an instance removes what the lists of ended instances (lists nobody holds locked) still name. Two
// running instances never touch each other's files: a live owner's lock keeps its list.
#include <filesystem>
#include <string>

namespace platform {

class OwnedFiles {
public:
    // Records that this instance is writing the file, or made the folder (a native path; a relative one
    // is taken from the current folder). Nothing happens when the list cannot be kept: the file is then only
    // not cleaned up after a crash.
    static void Claim(const std::string &path);
    // Creates the file new (O_CREAT|O_EXCL|O_NOFOLLOW are added to flags) and claims it in the same
    // step: however the instance ends, a later start removes it unless it was released. The file is
    // held (a shared lock) while the descriptor is open, where that can be had at once: anyone who can
    // open it may lock it first, and then it is ours all the same, only not held. Returns the
    // descriptor, or -1 with errno set (EEXIST: someone else's file, left alone).
    static int CreateClaimed(const std::string &path, int flags, unsigned mode);
    // Makes the folder new (mkdir) and claims it whole in the same step: whatever anybody writes in it
    // (a program of the user's that we start there) is ours, so a later start removes the folder with
    // everything in it unless it was released. The folder's identity is recorded with it, and the
    // folder it was made in stays open until it is removed or released. Returns its path as recorded:
    // the one asked for, reached without links (use it for everything inside the folder). Empty with
    // errno set when it was not made (EEXIST: someone else's, left alone).
    static std::string CreateClaimedFolder(const std::string &path, unsigned mode);
    // Makes a new folder "<prefix><eight random hex digits><suffix>" of ours alone (mode 0700) and claims
    // it whole as CreateClaimedFolder does, trying other digits while a name is taken. Returns its path,
    // or empty with errno set when none could be made.
    static std::string CreateClaimedUniqueFolder(const std::string &prefix, const std::string &suffix = {});
    // The same, for scratch work that belongs beside the files in folder: made there when that folder
    // is this user's alone (nobody else may write in it) and the drive keeps
    // the owner and mode of what is made in it; else in the private temp folder, where the checks
    // hold whatever the output's drive. Files made in it may thus lie on another file system than
    // the folder's. errno kNoPrivateFolderError (SystemFolders.h) when there is no such temp folder.
    static std::string CreateClaimedScratchFolder(const std::string &folder, const std::string &prefix,
                                                  const std::string &suffix = {});
    // Removes a folder this instance made with CreateClaimedFolder (the path it returned), with
    // everything in it, and releases it. Only while the folder at that name is still the one made;
    // what lies in it goes through its descriptor, and nothing mounted in it is entered. False when
    // anything stayed: the folder then stays claimed, and the next start looks again.
    static bool RemoveClaimedFolder(const std::string &path);
    // A descriptor of a folder this instance made with CreateClaimedFolder, opened for reading while it
    // is still the folder made (as RemoveClaimedFolder checks); -1 otherwise. The caller closes it.
    static int OpenClaimedFolder(const std::string &path);
    // The file was removed or has become a finished file that must stay.
    static void Release(const std::string &path);
    // Another file of ours has just been renamed onto a name this instance claimed: the claim now
    // stands for that file (its identity is recorded again). Nothing happens for a name not claimed.
    static void Renew(const std::string &path);

    // Removes the files listed by instances that have ended, and their lists. Only regular files and
    // empty folders are removed (a link planted at a listed name is left alone); a file recorded with
    // its identity (device, inode, birth time: every file made through CreateClaimed, and one that
    // existed when it was claimed) only while the file at its name is still that very file, on the
    // drive recorded with it (by the drive's name, where one was recorded); a file an instance ended
    // while creating only while it is still empty. A file goes only under an exclusive lock of ours:
    // one that somebody holds, or whose lock the drive refuses (NFS), stays. A folder claimed whole is
    // emptied first when it is still the folder made (the identity recorded, reached without following
    // a link, on its parent's mount, of this user's and nobody else may write in it): what it holds
    // goes through its descriptor, links inside it are removed, never followed, and nothing mounted
    // inside it is entered. Files listed inside such a folder go only with it. A list is kept for the
    // next start with only what still stands: a file or a folder claimed whole with its identity that is
    // still there and could not go this time, and what could not be reached because its drive is not
    // mounted or another drive is at its place (removed once the drive is back). Nothing else stays on
    // it: another instance may have made a file at a name it named since. Returns how many entries were
    // removed.
    static int RemoveOrphans();

    // The folder of the lists: <private temp folder>/owners unless set (tests), reached through the
    // private temp folder's descriptor and used only while it is a folder of ours that nobody else may
    // write in. Setting it starts a new list of this instance's in the new folder.
    static void SetFolder(const std::filesystem::path &folder);
    static std::filesystem::path GetFolder();
};

// Makes an empty file of ours to take the place of path once complete: "<path>~~~", or, when a file of
// that name is already there (someone else's, left alone), "<path>~~~2", "<path>~~~3" and so on. The
// file is claimed until released. Empty when none can be made.
std::wstring ReserveTildePath(const std::wstring &path);

namespace owned_files_detail {
// Called between the steps ("list made", "creating", "created"; for a folder claimed whole "creating
// folder", "folder made", and, as it is removed, "folder emptied", "folder removed") so tests can end
// the process there.
extern void (*stepHook)(const char *step);
// Called with each file CreateClaimed has made, before it asks for its lock, so tests can have
// another process lock it first.
extern void (*madeHook)(const std::string &path);
} // namespace owned_files_detail

} // namespace platform
