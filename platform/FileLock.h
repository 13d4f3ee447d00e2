#pragma once
// Advisory whole-file locks (flock) taken without waiting. Whoever else can open a file may lock it,
// for as long as they like: a lock of ours is only ever asked for, never waited on.
namespace platform {

enum class LockResult {
    Taken,
    // Another open file holds a lock that stands in the way.
    Held,
    // Anything else: a file system that takes no such locks, or NFS, which takes an exclusive lock
    // only on a file open for writing. Nothing may be read from it, least of all that nobody holds
    // the file.
    Failed,
};

// Asks for the lock (LOCK_SH or LOCK_EX) on the file open at fd without waiting.
LockResult TryLock(int fd, int operation);

namespace file_lock_detail {
// The call that takes the lock: flock, unless a test stands in for a file system that refuses it.
extern int (*lockCall)(int fd, int operation);
} // namespace file_lock_detail

} // namespace platform
