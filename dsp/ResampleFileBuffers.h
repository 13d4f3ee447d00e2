#pragma once
// The buffers a file's conversion reads and writes through besides the core, kept from one conversion
// for the next.
#include "audio/SampleBuffer.h"
#include "dsp/ResampleCore.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// LargeAllocator whose elements are left as they are when a vector grows: the file bytes are always
// written before they are read, and clearing them first would be a pass over them for nothing.
template <typename T> struct UnclearedAllocator : resample::LargeAllocator<T> {
    template <typename U> struct rebind { using other = UnclearedAllocator<U>; };
    UnclearedAllocator() = default;
    template <typename U> UnclearedAllocator(const UnclearedAllocator<U> &) {}
    template <typename U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <typename U, typename... Args> void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using FileBytes = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;

// What a file's conversion reads and writes through besides the core: some megabytes, which a fresh
// file would otherwise take as fresh pages that the system first clears (on a short file about as much
// work as a third of the filtering). The last conversion's are kept for the next, as the core keeps
// its own; every one is written before it is read.
struct FileBuffers {
    SampleBuffer sourceSamples, sinkSamples;
    std::vector<int, resample::LargeAllocator<int>> sourceInts, sinkInts;
    FileBytes bytes, pendingBytes, writingBytes;
    resample::LargeVector pending, writing;
};

// Holds a conversion's buffers and hands them on when it ends.
class FileBuffersLease {
public:
    FileBuffersLease();
    ~FileBuffersLease();
    FileBuffersLease(const FileBuffersLease &) = delete;
    FileBuffersLease &operator=(const FileBuffersLease &) = delete;
    FileBuffers &operator*() const { return *buffers_; }

private:
    std::unique_ptr<FileBuffers> buffers_;
};
