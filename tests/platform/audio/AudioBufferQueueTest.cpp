/*
 * Checks the queue that carries caller-owned AudioBuffer pointers to an audio callback and back.
 * Submit puts a buffer in, Process plays from or records into the queued buffers, and TakeDone
 * hands finished ones back in the order submitted. The queue works on the caller's own objects, so
 * a buffer has to outlive its stay there. Most tests call Process themselves to fix the frame
 * counts; the last one runs it on a second thread.
 */
#include "platform/audio/AudioBufferQueue.h"

#include <numeric>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The bytes count up from first, so a misplaced byte shows in a comparison: MakeBuffer(8, 100)
// holds 100 to 107.
AudioBuffer MakeBuffer(size_t bytes, uint8_t first) {
    AudioBuffer buffer;
    buffer.data.resize(bytes);
    std::iota(buffer.data.begin(), buffer.data.end(), first);
    return buffer;
}

// Two channels of 16 bits make 4 bytes a frame, the factor between the frame counts given to
// Process and the byte sizes here.
const AudioFormat kStereo16{44100, 2, 16};

TEST(AudioBufferQueueTest, PlaysBuffersInOrderAcrossCallbacksThenSilence) {
    AudioBufferQueue queue(AudioDirection::Output, kStereo16);
    AudioBuffer a = MakeBuffer(8, 1), b = MakeBuffer(8, 100);
    ASSERT_TRUE(queue.Submit(a));
    ASSERT_TRUE(queue.Submit(b));
    // Neither buffer holds 0xEE, so a byte that Process failed to write would stand out.
    std::vector<uint8_t> out(12, 0xEE);
    queue.Process(out.data(), nullptr, 3); // 12 bytes: all of a, half of b
    EXPECT_EQ(out, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 100, 101, 102, 103}));
    std::vector<AudioBuffer *> done = queue.TakeDone();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], &a);
    EXPECT_EQ(a.bytesDone, 8u);
    EXPECT_FALSE(a.aborted);

    std::fill(out.begin(), out.end(), 0xEE);
    queue.Process(out.data(), nullptr, 3);
    EXPECT_EQ(out, std::vector<uint8_t>({104, 105, 106, 107, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(queue.TakeDone(), std::vector<AudioBuffer *>({&b}));
    // The 16 bytes of a and b are 4 frames; the 2 frames of silence after them are not counted.
    EXPECT_EQ(queue.GetFramesDone(), 4);
}

TEST(AudioBufferQueueTest, EightBitSilenceIsTheMidpoint) {
    AudioBufferQueue queue(AudioDirection::Output, AudioFormat{8000, 1, 8});
    std::vector<uint8_t> out(4, 0);
    queue.Process(out.data(), nullptr, 4);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0x80));
}

TEST(AudioBufferQueueTest, RecordsIntoBuffersAndResetReturnsEveryQueuedBuffer) {
    AudioBufferQueue queue(AudioDirection::Input, kStereo16);
    AudioBuffer a = MakeBuffer(8, 0), b = MakeBuffer(8, 0), c = MakeBuffer(8, 0);
    ASSERT_TRUE(queue.Submit(a) && queue.Submit(b) && queue.Submit(c));
    std::vector<uint8_t> in(12);
    std::iota(in.begin(), in.end(), 50);
    queue.Process(nullptr, in.data(), 3);
    EXPECT_EQ(a.data, std::vector<uint8_t>({50, 51, 52, 53, 54, 55, 56, 57}));
    EXPECT_EQ(queue.TakeDone(), std::vector<AudioBuffer *>({&a}));

    queue.ReturnAll();
    // Buffer a was taken already and does not come back twice; b and c follow in queue order.
    EXPECT_EQ(queue.TakeDone(), std::vector<AudioBuffer *>({&b, &c}));
    EXPECT_TRUE(b.aborted);
    EXPECT_EQ(b.bytesDone, 4u); // half filled when the reset came
    EXPECT_TRUE(c.aborted);
    EXPECT_EQ(c.bytesDone, 0u);
    EXPECT_EQ(queue.GetFramesDone(), 0);
}

TEST(AudioBufferQueueTest, RecordedFramesWithoutABufferAreCountedAsLost) {
    AudioBufferQueue queue(AudioDirection::Input, kStereo16);
    AudioBuffer a = MakeBuffer(8, 0);
    ASSERT_TRUE(queue.Submit(a));
    std::vector<uint8_t> in(20, 7);
    // The 20 bytes are 5 frames and a holds 2 of them, which leaves 3 dropped.
    queue.Process(nullptr, in.data(), 5);
    EXPECT_EQ(queue.GetFramesDone(), 2);
    EXPECT_EQ(queue.GetFramesDropped(), 3);
    AudioBufferQueue output(AudioDirection::Output, kStereo16);
    std::vector<uint8_t> out(20);
    output.Process(out.data(), nullptr, 5);
    EXPECT_EQ(output.GetFramesDropped(), 0) << "playing silence loses nothing";
}

TEST(AudioBufferQueueTest, RefusesWhenFull) {
    AudioBufferQueue queue(AudioDirection::Output, kStereo16);
    std::vector<AudioBuffer> buffers(AudioBufferQueue::kCapacity);
    size_t accepted = 0;
    for (AudioBuffer &b : buffers)
        accepted += queue.Submit(b) ? 1 : 0;
    // Nothing drains the queue here, so it holds one buffer fewer than kCapacity.
    EXPECT_EQ(accepted, AudioBufferQueue::kCapacity - 1);
}

TEST(AudioBufferQueueTest, HandsOverBetweenThreadsWithoutLosingABuffer) {
    AudioBufferQueue queue(AudioDirection::Output, kStereo16);
    constexpr int kBuffers = 2000;
    std::vector<AudioBuffer> buffers(kBuffers);
    for (AudioBuffer &b : buffers)
        b.data.assign(64, 1);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        // A callback takes 40 bytes and a buffer holds 64, so buffers regularly straddle two
        // callbacks.
        std::vector<uint8_t> out(40);
        while (!stop.load())
            queue.Process(out.data(), nullptr, 10);
    });
    int next = 0, returned = 0;
    while (returned < kBuffers) {
        // A refused Submit leaves next where it is, and the same buffer is offered again once some
        // have been taken back.
        while (next < kBuffers && queue.Submit(buffers[next]))
            ++next;
        for (AudioBuffer *b : queue.TakeDone()) {
            EXPECT_EQ(b, &buffers[returned]);
            ++returned;
        }
    }
    stop = true;
    audio.join();
    EXPECT_EQ(returned, kBuffers);
}

} // namespace
