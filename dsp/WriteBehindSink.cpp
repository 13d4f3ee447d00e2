#include "dsp/WriteBehindSink.h"

WriteBehindSink::WriteBehindSink(ChunkSink &target, int channels, FileBuffers &buffers)
    : target_(target), channels_(channels), encodeHere_(target.EncodesCheaply()), pending_(buffers.pending),
      writing_(buffers.writing), pendingBytes_(buffers.pendingBytes), writingBytes_(buffers.writingBytes) {
    pendingBytes_.clear();
    thread_ = std::thread([this] { Loop(); });
}

bool WriteBehindSink::Write(const double *interleaved, int64_t frames) {
    if (encodeHere_) {
        if (failed_.load(std::memory_order_relaxed))
            return false;
        // The pending bytes are this thread's alone: the writer sees them only after the swap in
        // HandOver. Room for somewhat more than a batch and a block, so that a run's batches do not
        // have the system find fresh pages for each.
        const size_t n = static_cast<size_t>(frames * channels_) * target_.BytesPerSample();
        if (pendingBytes_.capacity() < pendingBytes_.size() + n)
            pendingBytes_.reserve(kBatchBytes + n + n / 4);
        target_.Encode(interleaved, frames, pendingBytes_);
        return pendingBytes_.size() < kBatchBytes || HandOver();
    }
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    if (failed_)
        return false;
    // Both buffers get room for somewhat more than the largest block so far, so that the blocks
    // of a run, which differ by a few frames, do not have the system find fresh pages for each.
    // The writer is idle here, so its buffer may be grown too.
    const size_t n = static_cast<size_t>(frames * channels_);
    for (resample::LargeVector *v : {&pending_, &writing_})
        if (v->capacity() < n)
            v->reserve(n + n / 4);
    pending_.assign(interleaved, interleaved + n);
    frames_ = frames;
    busy_ = true;
    work_.notify_one();
    return true;
}

bool WriteBehindSink::Finish() {
    if (encodeHere_ && !pendingBytes_.empty())
        HandOver();
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !busy_; });
        quit_ = true;
        work_.notify_one();
    }
    if (thread_.joinable())
        thread_.join();
    return !failed_;
}

bool WriteBehindSink::HandOver() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    if (failed_)
        return false;
    writingBytes_.swap(pendingBytes_);
    pendingBytes_.clear();
    busy_ = true;
    work_.notify_one();
    return true;
}

void WriteBehindSink::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return busy_ || quit_; });
        if (!busy_)
            return;
        bool ok;
        if (encodeHere_) {
            lock.unlock();
            ok = target_.WriteEncoded(writingBytes_);
        } else {
            writing_.swap(pending_);
            const int64_t frames = frames_;
            lock.unlock();
            ok = target_.Write(writing_.data(), frames);
        }
        lock.lock();
        if (!ok)
            failed_ = true;
        busy_ = false;
        idle_.notify_one();
    }
}
