/*
 * A single mutex-guarded slot passes buffers between leases; one that finds it empty allocates its
 * own.
 */
#include "dsp/ResampleFileBuffers.h"

#include <mutex>

namespace {

std::mutex gSpareMutex;
std::unique_ptr<FileBuffers> gSpare;

} // namespace

FileBuffersLease::FileBuffersLease() {
    {
        std::lock_guard lock(gSpareMutex);
        buffers_ = std::move(gSpare);
    }
    if (!buffers_)
        buffers_ = std::make_unique<FileBuffers>();
}

FileBuffersLease::~FileBuffersLease() {
    std::lock_guard lock(gSpareMutex);
    // If the slot is full, these buffers are freed after the unlock.
    if (!gSpare)
        gSpare = std::move(buffers_);
}
