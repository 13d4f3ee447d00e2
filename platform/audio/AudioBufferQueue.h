#pragma once
// The hand-over of buffers between the program and a sound card's audio thread: buffers go in through
// one single-producer ring and come back through another, so the audio thread takes no lock and
// allocates nothing.
#include "platform/audio/AudioDevice.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// A fixed-size ring for one producer thread and one consumer thread.
template <class T, size_t Capacity> class SpscRing {
public:
    // Producer side; false when full. Allocation- and lock-free.
    bool Push(T value) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t next = (tail + 1) % Capacity;
        if (next == head_.load(std::memory_order_acquire))
            return false;
        items_[tail] = value;
        tail_.store(next, std::memory_order_release);
        return true;
    }
    // Consumer side; false when empty. Allocation- and lock-free.
    bool Pop(T &value) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        value = items_[head];
        head_.store((head + 1) % Capacity, std::memory_order_release);
        return true;
    }

private:
    std::array<T, Capacity> items_{};
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
};

class AudioBufferQueue {
public:
    // Enough for a recording's 200 buffers in flight.
    static constexpr size_t kCapacity = 256;

    AudioBufferQueue(AudioDirection direction, const AudioFormat &format)
        : direction_(direction), bytesPerFrame_(format.BytesPerFrame()),
          silence_(format.bitsPerSample == 8 ? 0x80 : 0) {}

    // Program side: queues a buffer; false when kCapacity - 1 are on their way (queued, in progress
    // or back but not yet taken), so the ring of finished buffers can never overflow.
    bool Submit(AudioBuffer &buffer);
    // Program side: the buffers that came back since the last call.
    std::vector<AudioBuffer *> TakeDone();
    // Program side, only while the audio thread is stopped: every queued buffer and the one in
    // progress come back marked aborted, and the frame count starts again.
    void ReturnAll();
    int64_t GetFramesDone() const { return framesDone_.load(std::memory_order_acquire); }
    // Frames that arrived while no buffer was queued to take them (input only): lost audio.
    int64_t GetFramesDropped() const { return framesDropped_.load(std::memory_order_acquire); }

    // Audio thread: plays queued buffers into out (silence where none is queued) or records in into
    // them. Allocation- and lock-free.
    void Process(void *out, const void *in, size_t frames);

private:
    AudioDirection direction_;
    int bytesPerFrame_;
    // 8-bit samples are unsigned.
    uint8_t silence_;
    SpscRing<AudioBuffer *, kCapacity> pending_;
    SpscRing<AudioBuffer *, kCapacity> done_;
    // Owned by the audio thread while it runs.
    AudioBuffer *current_ = nullptr;
    size_t offset_ = 0;
    std::atomic<int64_t> framesDone_{0};
    std::atomic<int64_t> framesDropped_{0};
    // Buffers handed in and not yet taken back; program side only.
    size_t inFlight_ = 0;
};
