/*
 * Pins down the scripted audio backend, which needs no sound card and moves only when Advance is
 * called with a number of frames. Devices are added per direction and addressed by their index in
 * that direction's list; Open gives a stream, or null and an error text. A started stream then
 * works through its queued buffers as the clock advances, and Reset gives back those that are
 * unfinished. The last test covers ResolveAudioDevice, which finds a remembered device in a list.
 */
#include "platform/audio/FakeAudioBackend.h"

#include <gtest/gtest.h>

namespace {

// USB Out has empty rate and depth lists, which do not restrict it: a later test opens it at 44100
// Hz and 16 bits.
FakeAudioBackend TwoCards() {
    FakeAudioBackend backend;
    backend.AddDevice(AudioDirection::Output, {L"Speakers", 2, {44100, 48000}, {16}});
    backend.AddDevice(AudioDirection::Output, {L"USB Out", 2, {}, {}});
    backend.AddDevice(AudioDirection::Input, {L"Line In", 2, {44100}, {16, 24}});
    return backend;
}

TEST(FakeAudioBackendTest, ListsAndProbesScriptedDevices) {
    FakeAudioBackend backend = TwoCards();
    auto outputs = backend.ListDevices(AudioDirection::Output);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1].name, L"USB Out");
    EXPECT_TRUE(backend.SupportsFormat(AudioDirection::Output, 0, {48000, 2, 16}));
    // Each of the three refusals changes one property that Speakers lacks: the rate, then the
    // depth, then the channel count.
    EXPECT_FALSE(backend.SupportsFormat(AudioDirection::Output, 0, {96000, 2, 16}));
    EXPECT_FALSE(backend.SupportsFormat(AudioDirection::Output, 0, {44100, 2, 24}));
    EXPECT_FALSE(backend.SupportsFormat(AudioDirection::Output, 0, {44100, 6, 16}));
    // Index -1 names no list entry yet is accepted, while 3, past the end of the list, is refused.
    EXPECT_TRUE(backend.SupportsFormat(AudioDirection::Input, -1, {44100, 2, 24}));
    EXPECT_FALSE(backend.SupportsFormat(AudioDirection::Input, 3, {44100, 2, 16}));
}

TEST(FakeAudioBackendTest, OpenErrorsSayWhy) {
    FakeAudioBackend backend = TwoCards();
    ErrorObject error;
    EXPECT_EQ(backend.Open(AudioDirection::Output, 0, {96000, 2, 16}, error), nullptr);
    EXPECT_NE(error.GetErrorText().find(L"does not take 96000 Hz"), std::wstring::npos);
    // FindDevice gives access to the backend's own entry, so setting busy here changes what the
    // next Open sees.
    backend.FindDevice(AudioDirection::Output, L"Speakers")->busy = true;
    EXPECT_EQ(backend.Open(AudioDirection::Output, 0, {44100, 2, 16}, error), nullptr);
    EXPECT_NE(error.GetErrorText().find(L"in use"), std::wstring::npos);
    EXPECT_EQ(backend.Open(AudioDirection::Input, 5, {44100, 2, 16}, error), nullptr);
    EXPECT_EQ(backend.openCount, 0);
}

TEST(FakeAudioBackendTest, ManualClockPlaysQueuedBuffersAndResetReturnsTheRest) {
    FakeAudioBackend backend = TwoCards();
    ErrorObject error;
    auto stream = backend.Open(AudioDirection::Output, 1, {44100, 2, 16}, error);
    ASSERT_NE(stream, nullptr);
    AudioBuffer a, b;
    a.data.assign(400, 7); // 100 frames
    b.data.assign(400, 9);
    ASSERT_TRUE(stream->Queue(a));
    ASSERT_TRUE(stream->Queue(b));
    backend.Advance(50); // paused: nothing moves
    EXPECT_TRUE(stream->TakeCompleted().empty());
    ASSERT_TRUE(stream->Start());
    // 150 frames are 600 bytes: all 400 of a, then the first 200 of b.
    backend.Advance(150);
    EXPECT_EQ(stream->TakeCompleted(), std::vector<AudioBuffer *>({&a}));
    EXPECT_EQ(stream->GetFramesDone(), 150);
    ASSERT_EQ(backend.played.size(), 600u);
    EXPECT_EQ(backend.played[399], 7);
    EXPECT_EQ(backend.played[400], 9);
    // Half of b is still unplayed, so it comes back marked aborted with the 200 bytes it had
    // reached.
    stream->Reset();
    EXPECT_EQ(stream->TakeCompleted(), std::vector<AudioBuffer *>({&b}));
    EXPECT_TRUE(b.aborted);
    EXPECT_EQ(b.bytesDone, 200u);
}

TEST(FakeAudioBackendTest, AnUnpluggedDeviceStopsMovingAndLeavesTheList) {
    FakeAudioBackend backend = TwoCards();
    ErrorObject error;
    auto stream = backend.Open(AudioDirection::Input, 0, {44100, 2, 16}, error);
    ASSERT_NE(stream, nullptr);
    backend.inputSource = [](uint8_t *bytes, size_t n) { std::fill(bytes, bytes + n, uint8_t(5)); };
    AudioBuffer a;
    // 40 bytes are 10 frames, exactly what Advance(10) would fill if the device were still there.
    a.data.assign(40, 0);
    ASSERT_TRUE(stream->Queue(a));
    stream->Start();
    backend.RemoveDevice(AudioDirection::Input, L"Line In");
    backend.Advance(10);
    EXPECT_TRUE(stream->TakeCompleted().empty());
    EXPECT_TRUE(backend.ListDevices(AudioDirection::Input).empty());
    // The open stream outlives its device, and Reset still returns the buffer queued on it.
    stream->Reset();
    EXPECT_EQ(stream->TakeCompleted(), std::vector<AudioBuffer *>({&a}));
}

// A name, when given, decides alone: B is found at 1 even from index 0, and a name not in the list
// gives -1 although index 1 exists. The index counts only with an empty name, and then has to lie
// within the list.
TEST(AudioDeviceTest, RememberedDeviceIsFoundByNameWhenItsIndexMoved) {
    std::vector<AudioDeviceInfo> devices = {{L"A", 2, 44100}, {L"B", 2, 44100}};
    EXPECT_EQ(ResolveAudioDevice(devices, 1, L"B"), 1);
    EXPECT_EQ(ResolveAudioDevice(devices, 0, L"B"), 1);
    EXPECT_EQ(ResolveAudioDevice(devices, 1, L"Gone"), -1);
    EXPECT_EQ(ResolveAudioDevice(devices, 1, L""), 1);
    EXPECT_EQ(ResolveAudioDevice(devices, 5, L""), -1);
    EXPECT_EQ(ResolveAudioDevice(devices, -1, L""), -1);
}

} // namespace
