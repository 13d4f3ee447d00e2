#pragma once
// Writes a conversion's output on a thread of its own while the core computes on.
#include "dsp/ChunkSink.h"
#include "dsp/ResampleCore.h"
#include "dsp/ResampleFileBuffers.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Hands converted frames to a thread of its own, which writes them while the core computes on: the
// file sees the same bytes in the same order, only later. Frames that encode cheaply are encoded here
// and gathered until about kBatchBytes are due, which go to the thread in one piece: a wake-up of the
// thread costs about as much as writing a block, and the bytes are a quarter of the frames' size or
// less, where a copy of the frames would be the whole. Frames that go through a shaping filter are
// handed on block by block as frames and encoded by the thread. A failure of the sink shows at a later
// Write or at Finish.
class WriteBehindSink : public ResampleSink {
public:
    static constexpr size_t kBatchBytes = size_t(1) << 20;

    WriteBehindSink(ChunkSink &target, int channels, FileBuffers &buffers);
    ~WriteBehindSink() override { Finish(); }
    WriteBehindSink(const WriteBehindSink &) = delete;
    WriteBehindSink &operator=(const WriteBehindSink &) = delete;

    bool Write(const double *interleaved, int64_t frames) override;
    // Writes what is gathered, waits for the last write and ends the thread; false when any failed.
    bool Finish();

private:
    // Gives the gathered bytes to the writer once it is idle; false when a write has failed.
    bool HandOver();

    void Loop();

    ChunkSink &target_;
    const int channels_;
    const bool encodeHere_;
    std::mutex mutex_;
    std::condition_variable work_, idle_;
    resample::LargeVector &pending_, &writing_;
    ChunkSink::Bytes &pendingBytes_, &writingBytes_;
    int64_t frames_ = 0;
    bool busy_ = false, quit_ = false;
    // Set by the writer under the lock; read without it by Write before gathering more.
    std::atomic<bool> failed_{false};
    std::thread thread_;
};
