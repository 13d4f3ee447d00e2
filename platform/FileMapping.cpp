#include "platform/FileMapping.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

uint64_t FileMapping::Granularity() {
    long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

bool FileMapping::Map(int fd, uint64_t length) {
    Unmap();
    errno_ = 0;
    if (fd < 0 || length == 0 || length > SIZE_MAX) {
        errno_ = EINVAL;
        return false;
    }
    void *view = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        errno_ = errno;
        return false;
    }
    data_ = static_cast<uint8_t *>(view);
    length_ = length;
    fd_ = fd;
    return true;
}

void FileMapping::Release(uint64_t offset, uint64_t length) {
    if (!data_ || offset >= length_)
        return;
    const uint64_t page = Granularity();
    const uint64_t first = (offset + page - 1) / page * page;
    const uint64_t last = std::min(offset + std::min(length, length_ - offset), length_) / page * page;
    if (last <= first)
        return;
    // Dropping the process's mapping of shared file pages keeps what was written through them: the
    // system marks those pages dirty in the file's cache and reads them back from there on the next
    // access. Waiting here for them to reach the disk first (msync) stalled every long pass on the
    // disk for nothing.
    ::madvise(data_ + first, static_cast<size_t>(last - first), MADV_DONTNEED);
}

void FileMapping::StartWriteBack(uint64_t offset, uint64_t length) {
    if (!data_ || offset >= length_)
        return;
    length = std::min(length, length_ - offset);
    // A hint only: where it fails, the Release that follows writes the pages itself.
    ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

void FileMapping::Unmap() {
    if (data_) {
        ::munmap(data_, static_cast<size_t>(length_));
        data_ = nullptr;
        length_ = 0;
        fd_ = -1;
    }
}
