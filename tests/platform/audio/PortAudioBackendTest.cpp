// PortAudio over ALSA's null device: no sound card needed.
#include "platform/audio/PortAudioBackend.h"
#include "tests/support/AlsaNullConfig.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Real time passes here, so the test waits for two of the four buffers and lets Reset bring back
// whatever is left. How many were played by then may vary; their number and order may not.
TEST(PortAudioBackendTest, ListsAlsaNullDeviceAndPlaysBuffersThroughIt) {
    // PortAudio builds its device list when it is initialized, so the ALSA configuration has to be
    // in place before the backend.
    test_support::AlsaNullConfig alsa;
    PortAudioBackend backend;
    ASSERT_TRUE(backend.IsAvailable());
    std::vector<AudioDeviceInfo> outputs = backend.ListDevices(AudioDirection::Output);
    // The position in the list is also the device index that SupportsFormat and Open take; -1
    // stays when the name is absent.
    int null = -1;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].name == L"nullsink")
            null = static_cast<int>(i);
    ASSERT_GE(null, 0) << "PortAudio lists no ALSA null device";
    EXPECT_TRUE(backend.SupportsFormat(AudioDirection::Output, null, {44100, 2, 16}));

    ErrorObject error;
    auto stream = backend.Open(AudioDirection::Output, null, {44100, 2, 16}, error);
    ASSERT_NE(stream, nullptr) << error.GetErrorText().size();
    std::vector<AudioBuffer> buffers(4);
    for (AudioBuffer &b : buffers) {
        b.data.assign(4 * 441, 0); // 10 ms each
        ASSERT_TRUE(stream->Queue(b));
    }
    ASSERT_TRUE(stream->Start());
    std::vector<AudioBuffer *> done;
    // The deadline keeps a stream that never completes a buffer from hanging the test; the
    // assertion after the loop then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        for (AudioBuffer *b : stream->TakeCompleted())
            done.push_back(b);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(done.size(), 2u);
    EXPECT_EQ(done[0], &buffers[0]);
    EXPECT_FALSE(done[0]->aborted);
    stream->Reset();
    // This may add nothing if all four had finished before the Reset, and the count below still
    // holds.
    for (AudioBuffer *b : stream->TakeCompleted())
        done.push_back(b);
    EXPECT_EQ(done.size(), 4u); // every buffer came back, played or aborted
    EXPECT_EQ(done.back(), &buffers[3]);
}

TEST(PortAudioBackendTest, AMissingDeviceIsAnErrorNotACrash) {
    test_support::AlsaNullConfig alsa;
    PortAudioBackend backend;
    ErrorObject error;
    // Index 999 lies far beyond the devices expected here, so Open has to return null with a text.
    EXPECT_EQ(backend.Open(AudioDirection::Output, 999, {44100, 2, 16}, error), nullptr);
    EXPECT_FALSE(error.GetErrorText().empty());
    EXPECT_FALSE(backend.SupportsFormat(AudioDirection::Input, 999, {44100, 2, 16}));
}

} // namespace
