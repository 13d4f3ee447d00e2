/*
 * Asks for a flock through a replaceable pointer and turns the return value and errno into a
 * LockResult.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <sys/file.h>

namespace platform {

namespace file_lock_detail {
int (*lockCall)(int fd, int operation) = ::flock;
} // namespace file_lock_detail

LockResult TryLock(int fd, int operation) {
    for (;;) {
        if (file_lock_detail::lockCall(fd, operation | LOCK_NB) == 0)
            return LockResult::Taken;
        if (errno == EWOULDBLOCK)
            return LockResult::Held;
        // EINTR tells nothing about the lock, so the loop asks again.
        if (errno != EINTR)
            return LockResult::Failed;
    }
}

} // namespace platform
