// Playback through the fake sound card with its manual clock, and one second through PortAudio's
// ALSA null device.
#include "app/playback/PlaybackEngine.h"

#include "platform/audio/FakeAudioBackend.h"
#include "platform/audio/PortAudioBackend.h"
#include "tests/support/AlsaNullConfig.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Every value tells its own frame: left = frame mod 30000, right = its negative.
void RampReader(int, int16_t *values, int64_t position, int64_t bytes) {
    // A frame is four bytes, a 16-bit left and a 16-bit right value, so position and bytes are
    // divided by 4 to count frames. Byte position 4000 is frame 1000 and reads as 1000, -1000.
    for (int64_t i = 0; i < bytes / 4; ++i) {
        // Wrapping at 30000 keeps both the value and its negative inside the 16-bit range.
        const auto v = static_cast<int16_t>((position / 4 + i) % 30000);
        values[i * 2] = v;
        values[i * 2 + 1] = static_cast<int16_t>(-v);
    }
}

// Joins an engine to a fake output device whose clock moves only when a test calls Advance, so
// what has been heard at any moment is exact. The tests queue a range with Start, alternate
// Advance and Pump, then compare the bytes the device received with the ramp the reader produced.
class PlaybackEngineTest : public ::testing::Test {
protected:
    PlaybackEngineTest() { backend_.AddDevice(AudioDirection::Output, {L"Speakers", 2, {}, {}, false}); }
    // Plays until the engine stops.
    void PlayOut() {
        // Each round lets the device consume 882 frames, 20 ms at 44100 Hz. The limit of 10000
        // rounds makes an engine that never finishes fail the test's expectations instead of
        // hanging the run.
        for (int i = 0; i < 10000 && engine_.Pump(); ++i)
            backend_.Advance(44100 / 50);
    }
    // The index counts 16-bit values, not frames: 2 * f is the left value of frame f and 2 * f + 1
    // the right one.
    int16_t PlayedValue(size_t index) const {
        int16_t v;
        std::memcpy(&v, backend_.played.data() + index * 2, 2);
        return v;
    }

    // Declared before the engine, which is built from it: members are constructed in this order
    // and destroyed in reverse, so the backend outlives the engine.
    FakeAudioBackend backend_;
    PlaybackEngine engine_{backend_, RampReader};
    ErrorObject error_;
};

TEST_F(PlaybackEngineTest, PlaysTheRangeToAWholeFrameEnd) {
    PlaybackRange range;
    range.start = 4000;
    // The three bytes beyond the last whole frame must be dropped, which leaves 4000000 bytes, a
    // million frames.
    range.end = 4000 + 4000003;
    ASSERT_TRUE(engine_.Start(0, 44100, range, error_));
    // Start itself fills all the buffers, before the first Pump.
    EXPECT_EQ(engine_.GetQueuedCount(), PlaybackEngine::kBufferCount);
    PlayOut();
    EXPECT_FALSE(engine_.IsPlaying());
    EXPECT_EQ(engine_.GetBytesQueued(), 4000000);
    ASSERT_GE(backend_.played.size(), 4000000u);
    EXPECT_EQ(PlayedValue(0), 1000);
    EXPECT_EQ(PlayedValue(1), -1000);
    // Frame 300000 of the output is source frame 301000, which wraps to 1000 again.
    EXPECT_EQ(PlayedValue(2 * 300000), 1000 + 300000 % 30000);
    EXPECT_EQ(engine_.GetReturnedCount(), engine_.GetQueuedCount());
}

TEST_F(PlaybackEngineTest, FadeGainsLinearAndLogarithmic) {
    PlaybackRange r;
    // Positions are in bytes. The fade-in covers 0 to 4000 and the fade-out 10000 to 12000, with
    // full gain between them.
    r.fadeInEnd = 4000;
    r.fadeInLength = 4000;
    r.fadeOutStart = 10000;
    r.fadeOutLength = 2000;
    struct Row {
        bool linear;
        int64_t q;
        double gain;
    };
    // A linear fade follows the fraction covered: 1000 of 4000 gives 0.25. A logarithmic one
    // starts from 0.001 rather than silence and moves by powers, so halfway it is the square root
    // of 0.001, about 0.032, in either direction.
    const Row rows[] = {
        {true, 0, 0.0},
        {true, 1000, 0.25},
        {true, 4000, 1.0},
        {true, 11000, 0.5},
        {true, 12000, 0.0},
        {false, 0, 0.001},
        {false, 2000, std::pow(0.001, 0.5)},
        {false, 6000, 1.0},
        {false, 11000, std::pow(0.001, 0.5)},
    };
    for (const Row &row : rows) {
        r.linearFades = row.linear;
        EXPECT_NEAR(PlaybackEngine::FadeGain(r, row.q), row.gain, 1e-9) << row.linear << " " << row.q;
    }
}

TEST_F(PlaybackEngineTest, MutedChannelPlaysSilenceAndFadesScaleTheOther) {
    PlaybackRange range;
    range.start = 0;
    range.end = 40000;
    range.rightOn = false;
    range.fadeOutStart = 20000;
    range.fadeOutLength = 20000;
    ASSERT_TRUE(engine_.Start(0, 44100, range, error_));
    PlayOut();
    ASSERT_GE(backend_.played.size(), 40000u);
    for (size_t f = 0; f < 10000; f += 97)
        EXPECT_EQ(PlayedValue(f * 2 + 1), 0);
    // Frame 1000 lies at byte 4000, ahead of the fade-out, so it is unscaled.
    EXPECT_EQ(PlayedValue(2 * 1000), 1000);
    // Three quarters into the fade-out the gain is about a quarter (taken every 20 frames).
    EXPECT_EQ(PlayedValue(2 * 8740), static_cast<int16_t>(8740 * (1 - 14960 / 20000.0)));
    // Shares the gain taken at frame 8740, byte 34960, which is 14960 into the fade: 8741 * 0.252
    // gives 2202. A gain worked out for this frame alone would give 2200.
    EXPECT_EQ(PlayedValue(2 * 8741), static_cast<int16_t>(8741 * (1 - 14960 / 20000.0)));
}

TEST_F(PlaybackEngineTest, PreviewSkipsTheCutAndTheCursorJumpsOverIt) {
    PlaybackRange range;
    range.start = 0;
    range.end = 40000;
    // Bytes 10000 to 20000 are frames 2500 to 5000, so the output goes from value 2499 straight to
    // 5000.
    range.skipStart = 10000;
    range.skipEnd = 20000;
    ASSERT_TRUE(engine_.Start(0, 44100, range, error_));
    PlayOut();
    EXPECT_EQ(engine_.GetBytesQueued(), 30000);
    EXPECT_EQ(PlayedValue(2 * 2499), 2499);
    EXPECT_EQ(PlayedValue(2 * 2500), 5000);
}

TEST_F(PlaybackEngineTest, PreviewPlaysTheCrossFadeInPlaceOfTheCut) {
    PlaybackRange range;
    range.start = 0;
    range.end = 40000;
    range.skipStart = 10000;
    range.skipEnd = 20000;
    // A thousand 16-bit values make 500 stereo frames, or 2000 bytes, heard as output frames 2500
    // to 2999.
    range.splice.assign(1000, 7777);
    ASSERT_TRUE(engine_.Start(0, 44100, range, error_));
    backend_.Advance(3000);
    engine_.Pump();
    // 3000 frames heard: 2500 before the cut, the 500 of the cross-fade, and the cursor after the cut.
    EXPECT_EQ(engine_.GetPlayPosition(), 20000);
    PlayOut();
    EXPECT_EQ(engine_.GetBytesQueued(), 10000 + 2000 + 20000);
    EXPECT_EQ(PlayedValue(2 * 2499), 2499);
    EXPECT_EQ(PlayedValue(2 * 2500), 7777);
    EXPECT_EQ(PlayedValue(2 * 2999 + 1), 7777);
    EXPECT_EQ(PlayedValue(2 * 3000), 5000);
}

TEST_F(PlaybackEngineTest, SpeedPauseStopAndABusyDevice) {
    EXPECT_EQ(PlaybackEngine::SpeedDivisor(1), 1);
    EXPECT_EQ(PlaybackEngine::SpeedDivisor(2), 2);
    EXPECT_EQ(PlaybackEngine::SpeedDivisor(3), 4);
    // Position 3 divides the rate by 4: the device runs at 11025 Hz while the range keeps its
    // 44100 Hz source positions.
    engine_.SetSpeedPosition(3);
    EXPECT_EQ(engine_.GetDeviceRate(44100), 11025);
    // Only a device that takes the quarter rate opens.
    backend_.FindDevice(AudioDirection::Output, L"Speakers")->rates = {11025};
    PlaybackRange range;
    range.start = 0;
    // Sixty seconds of source, far more than the few thousand frames advanced here, so the range
    // cannot run out before Stop.
    range.end = 44100 * 4 * 60;
    ASSERT_TRUE(engine_.Start(0, 44100, range, error_));
    backend_.Advance(1000);
    engine_.Pump();
    // The play position is in bytes, so 1000 frames heard make 4000.
    EXPECT_EQ(engine_.GetPlayPosition(), 4000);
    engine_.Pause(true);
    backend_.Advance(1000);
    EXPECT_EQ(engine_.GetPlayPosition(), 4000);
    engine_.Pause(false);
    backend_.Advance(1000);
    // The 1000 frames of clock time that passed during the pause are not counted.
    EXPECT_EQ(engine_.GetPlayPosition(), 8000);
    // A stop hands back every buffer.
    engine_.Stop();
    EXPECT_FALSE(engine_.IsPlaying());
    EXPECT_EQ(engine_.GetReturnedCount(), engine_.GetQueuedCount());

    // A busy device is tried a few times with waits between, then the reason is given.
    backend_.FindDevice(AudioDirection::Output, L"Speakers")->busy = true;
    engine_.openAttempts = 3;
    engine_.openWaitMs = 5;
    const int before = backend_.openCount;
    const int triesBefore = backend_.openTries;
    EXPECT_FALSE(engine_.Start(0, 44100, range, error_));
    EXPECT_FALSE(error_.GetErrorText().empty());
    EXPECT_FALSE(engine_.IsPlaying());
    // openCount must stay put, since no open succeeded, while openTries rises by one for each
    // attempt.
    EXPECT_EQ(backend_.openCount, before);
    EXPECT_EQ(backend_.openTries, triesBefore + 3);
}

TEST_F(PlaybackEngineTest, OnlyABusyDeviceIsTriedAgain) {
    PlaybackRange range;
    range.end = 44100 * 4;
    engine_.openAttempts = 20;
    engine_.openWaitMs = 5;
    struct Case {
        const char *what;
        std::function<void()> make;
        // The case that removes the device has to stay last: the loop resets only a device it can
        // still find, and the other cases need one to change.
        int tries;
    } cases[] = {
        {"busy", [this] { backend_.FindDevice(AudioDirection::Output, L"Speakers")->busy = true; }, 20},
        // Another failure would fail the same way however often it is tried: it is told at once.
        {"format refused",
         [this] { backend_.FindDevice(AudioDirection::Output, L"Speakers")->rates = {48000}; }, 1},
        {"no such device", [this] { backend_.RemoveDevice(AudioDirection::Output, L"Speakers"); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const int before = backend_.openTries;
        EXPECT_FALSE(engine_.Start(0, 44100, range, error_));
        EXPECT_FALSE(error_.GetErrorText().empty());
        EXPECT_EQ(backend_.openTries - before, c.tries);
        // Clears the busy flag and the rate list so that the next case starts from a working
        // device.
        if (FakeAudioBackend::Device *speakers = backend_.FindDevice(AudioDirection::Output, L"Speakers"))
            *speakers = {L"Speakers", 2, {}, {}, false};
    }
}

TEST(PlaybackEngineAlsaTest, PlaysOneSecondThroughTheNullDevice) {
    // Set up ahead of the backend so that the configuration is in place when the devices are
    // listed, and torn down after it.
    test_support::AlsaNullConfig alsa;
    PortAudioBackend backend;
    ASSERT_TRUE(backend.IsAvailable());
    const std::vector<AudioDeviceInfo> outputs = backend.ListDevices(AudioDirection::Output);
    int null = -1;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].name == L"nullsink")
            null = static_cast<int>(i);
    // The device number given to Start is the index in the listed outputs; -1 means the null sink
    // was not found.
    ASSERT_GE(null, 0);
    PlaybackEngine engine(backend, RampReader);
    PlaybackRange range;
    range.end = 44100 * 4;
    ErrorObject error;
    ASSERT_TRUE(engine.Start(null, 44100, range, error));
    // This device runs without the manual clock, so the loop sleeps between pumps and gives up
    // after ten seconds, ample for one second of sound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine.Pump() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(engine.GetBytesQueued(), 44100 * 4);
    EXPECT_EQ(engine.GetReturnedCount(), engine.GetQueuedCount());
}

} // namespace
