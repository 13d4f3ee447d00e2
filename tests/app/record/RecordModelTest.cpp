// The recording without its window, on the fake sound card with its manual clock, and once on
// PortAudio's ALSA null device.
#include "app/record/RecordModel.h"

#include "platform/File.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/audio/PortAudioBackend.h"
#include "settings/RecordOptions.h"
#include "tests/support/AlsaNullConfig.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Puts four bytes together, lowest first. The index is not checked, so at + 4 must not go beyond
// the end of b.
uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Gives each test an empty WAV file, a fake card and options to change before it calls Make. The
// lambdas set up here read loud and free through this, so a test can change either in the middle
// of a recording.
class RecordModelTest : public testing::Test {
protected:
    void SetUp() override {
        backend.AddDevice(AudioDirection::Input, {L"Line In", 2, {}, {}});
        backend.AddDevice(AudioDirection::Output, {L"Speakers", 2, {}, {}});
        // A 1 kHz tone at about -12 dB while loud, else silence.
        backend.inputSource = [this](uint8_t *bytes, size_t size) {
            for (size_t i = 0; i + 4 <= size; i += 4, ++frame) {
                // Each half wave lasts 22 frames, so a period is 44 frames and 44100 / 44 is about
                // 1002 Hz. The frame counter lives in the fixture and runs on between calls, which
                // keeps the tone unbroken from one buffer to the next.
                const int16_t v = loud ? static_cast<int16_t>(8000 * ((frame / 22) % 2 ? 1 : -1)) : 0;
                std::memcpy(bytes + i, &v, 2);
                std::memcpy(bytes + i + 2, &v, 2);
            }
        };
        path = folder.Path() / "new.wav";
        ASSERT_TRUE(file.Open(path.wstring(), File::Mode::CreateNew));
    }

    // Brings a model to the point where recording can start. The order matters: the free-space
    // function must be in place before the disk limit is worked out, and the probe settles the
    // format, on which both the limit and the opening of the input depend. A failed opening is
    // noted, but the model is still returned.
    std::unique_ptr<RecordModel> Make() {
        auto model = std::make_unique<RecordModel>(backend, options, file, 0, 0);
        model->freeBytes = [this](const std::wstring &) { return free; };
        model->ProbeFormats();
        std::wstring message;
        model->ComputeDiskLimit(message);
        EXPECT_TRUE(model->OpenInput()) << model->GetError().size();
        return model;
    }

    // Moves the card on by seconds, draining often enough that nothing is lost.
    void Record(RecordModel &model, double seconds) {
        int64_t frames = static_cast<int64_t>(seconds * 44100);
        while (frames > 0) {
            // A step of 50 buffers is a quarter of the 200 that can queue up, so polling after
            // each keeps well clear of an overflow. 59.9 seconds is 2641590 frames, done in 26
            // steps. Frames are counted at 44.1 kHz whatever the model's rate.
            const int64_t step = std::min<int64_t>(frames, 2048 * 50);
            backend.Advance(step);
            model.Poll();
            frames -= step;
        }
    }

    // Reads the file through a stream of its own, so it shows what has reached the file so far,
    // also while the model is still recording.
    std::vector<uint8_t> Bytes() {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }

    test_support::TempFolder folder{"recordmodel"};
    test_support::RecordingPrompter prompter;
    FakeAudioBackend backend;
    RecordOptions options;
    File file;
    fs::path path;
    // One tebibyte, so that disk space sets no limit unless a test lowers it.
    int64_t free = int64_t(1) << 40;
    int64_t frame = 0;
    bool loud = true;
};

TEST_F(RecordModelTest, ManualRecordingGetsItsSizesAtStop) {
    auto model = Make();
    EXPECT_EQ(model->GetStatusText(), L"Status: Idle");
    EXPECT_EQ(model->GetDeviceText(), L"Device: Line In");
    ASSERT_TRUE(model->OnRecord());
    EXPECT_EQ(model->GetStatusText(), L" Continuous Recording ");
    Record(*model, 1.0);
    // Taken before Stop to show that the header is there from the start but does not yet hold the
    // final sizes.
    std::vector<uint8_t> during = Bytes();
    ASSERT_GE(during.size(), 44u);
    EXPECT_EQ(Le32(during, 4), 110u) << "the sizes wait for Stop";
    EXPECT_EQ(Le32(during, 40), 0u);

    model->Stop();
    EXPECT_EQ(model->GetStatusText(), L"Status: File Saved");
    const std::vector<uint8_t> bytes = Bytes();
    const int64_t data = model->GetBytesRecorded();
    // Audio is written in whole buffers of 2048 frames at 4 bytes each, 8192 bytes.
    EXPECT_EQ(data % 8192, 0);
    // One second is 176400 bytes, or 21.5 buffers. The unfinished last one may be missing, hence
    // the allowance of one buffer.
    EXPECT_GE(data, 44100 * 4 - 8192);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), 44 + data);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    // The size at offset 4 counts the file without its first 8 bytes, so it is the data plus 36.
    // Offset 24 holds the sample rate and offset 40 the data size.
    EXPECT_EQ(Le32(bytes, 4), data + 36);
    EXPECT_EQ(Le32(bytes, 24), 44100u);
    EXPECT_EQ(Le32(bytes, 40), data);
    EXPECT_GT(model->GetPeak(), -150);
    EXPECT_EQ(model->GetPeakText().rfind(L"Peak Level: -", 0), 0u);
    EXPECT_TRUE(model->Finish());
}

TEST_F(RecordModelTest, TimedRecordingStopsWithTheFirstBufferBeyondAMinute) {
    options.RecordMode = RecordStartMode::Timed;
    options.RecordTime = 1;
    auto model = Make();
    ASSERT_TRUE(model->OnRecord());
    EXPECT_EQ(model->GetStatusText(), L" Timed Recording: 0:01 Hrs:Mins ");
    // Stops just short of the minute to show that the recording does not end early; the next
    // second carries it over.
    Record(*model, 59.9);
    EXPECT_EQ(model->GetPhase(), RecordModel::Phase::Recording);
    Record(*model, 1.0);
    EXPECT_EQ(model->GetPhase(), RecordModel::Phase::Idle);
    EXPECT_TRUE(model->HasRecording());
    const int64_t data = model->GetBytesRecorded();
    // A minute is 10584000 bytes, slightly under 1292 buffers. The buffer that crosses the limit
    // is kept whole, so the data comes to 1292 * 8192 = 10584064 bytes.
    EXPECT_GT(data, 60 * 44100 * 4);
    EXPECT_LE(data, 60 * 44100 * 4 + 8192);
    const std::vector<uint8_t> bytes = Bytes();
    EXPECT_EQ(Le32(bytes, 40), data);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), 44 + data);
}

TEST_F(RecordModelTest, AutoModeKeepsItsPreRollAndStopsAfterQuiet) {
    options.RecordMode = RecordStartMode::Auto;
    loud = false;
    auto model = Make();
    ASSERT_TRUE(model->OnRecord());
    EXPECT_EQ(model->GetStatusText(), L" Status: Waiting for signal: ");
    // Three seconds are about 64 buffers, more than the 20 kept from before the signal, so the
    // store has been filled and overwritten by the time the tone begins.
    Record(*model, 3.0);
    EXPECT_EQ(model->GetPhase(), RecordModel::Phase::Waiting);
    loud = true;
    Record(*model, 2.0);
    ASSERT_EQ(model->GetPhase(), RecordModel::Phase::Recording);
    loud = false;
    Record(*model, 20.0);
    EXPECT_EQ(model->GetPhase(), RecordModel::Phase::Recording) << "20 s of quiet is not enough";
    // Together with the 20 seconds before, this makes 45 seconds of quiet, by which time the
    // recording must have stopped by itself.
    Record(*model, 25.0);
    EXPECT_EQ(model->GetPhase(), RecordModel::Phase::Idle);

    // The file starts with 20 buffers (0.93 s) from before the signal: silence, then the tone.
    const std::vector<uint8_t> bytes = Bytes();
    const size_t preRoll = 20 * 8192;
    // Guards the iterator ranges below, which would otherwise run past the end of a short file.
    ASSERT_GT(bytes.size(), 44 + preRoll + 8192);
    // The last two buffers of the store are left out because the tone may already have begun in
    // them. The next check covers that stretch, from three buffers before the end of the store to
    // one after it.
    EXPECT_TRUE(std::all_of(bytes.begin() + 44, bytes.begin() + 44 + preRoll - 2 * 8192,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::any_of(bytes.begin() + 44 + preRoll - 3 * 8192, bytes.begin() + 44 + preRoll + 8192,
                            [](uint8_t b) { return b != 0; }));
}

TEST_F(RecordModelTest, OverrideWhileWaitingWritesASilentNeverFilledPreRoll) {
    options.RecordMode = RecordStartMode::Auto;
    loud = true;
    auto model = Make();
    // A loud store from an earlier wait must not leak in: a fresh model's store is zero.
    ASSERT_TRUE(model->OnRecord());
    // Called straight after Record, so that almost nothing has been heard when the waiting ends.
    model->Override();
    Record(*model, 2048.0 / 44100);
    ASSERT_EQ(model->GetPhase(), RecordModel::Phase::Recording);
    model->Stop();
    const std::vector<uint8_t> bytes = Bytes();
    // The one buffer heard while waiting is the newest of the store; the 19 before it were never filled.
    ASSERT_GE(bytes.size(), 44u + 20 * 8192);
    EXPECT_TRUE(
        std::all_of(bytes.begin() + 44, bytes.begin() + 44 + 19 * 8192, [](uint8_t b) { return b == 0; }));
}

TEST_F(RecordModelTest, ProbeFallsBackToTheFirstRateTheDeviceTakes) {
    // The device is narrowed before Make, because the probe runs in there.
    backend.FindDevice(AudioDirection::Input, L"Line In")->rates = {48000};
    backend.FindDevice(AudioDirection::Input, L"Line In")->bits = {16};
    auto model = Make();
    EXPECT_EQ(model->GetRate(), 48000);
    EXPECT_EQ(model->GetBits(), 16);
    // The default 44.1 kHz is refused, so the first rate has no usable format; the second, 48 kHz,
    // has one.
    EXPECT_EQ(model->GetSupportedFormats(0), 0);
    EXPECT_EQ(model->GetSupportedFormats(1), 1);
    EXPECT_TRUE(model->IsInputOpen());
}

TEST_F(RecordModelTest, LowDiskLimitsTheTime) {
    free = 1000;
    // Built by hand and not with Make, because the returned limit and its message are what is
    // tested. The input is never opened.
    RecordModel model(backend, options, file, 0, 0);
    model.freeBytes = [this](const std::wstring &) { return free; };
    std::wstring message;
    // A minute of 16-bit stereo at 44.1 kHz takes 10584000 bytes, so 1000 free bytes round down to
    // zero minutes.
    EXPECT_EQ(model.ComputeDiskLimit(message), 0);
    EXPECT_EQ(message, L"Low Disk Space. Recording time will be limited to 0hrs 0mins");
    free = -1;
    // A negative figure means that the free space is not known. The limit then comes from the
    // largest data size alone: 2147418112 / 176400 is 12173 seconds, or 202 minutes.
    EXPECT_EQ(model.ComputeDiskLimit(message), 2147418112 / (44100 * 4) / 60) << "unknown free space";
    // The same string still held the warning from the first call, so the model has to clear it.
    EXPECT_TRUE(message.empty());
}

TEST_F(RecordModelTest, RecordingAgainAsksBeforeOverwriting) {
    auto model = Make();
    ASSERT_TRUE(model->OnRecord());
    Record(*model, 0.5);
    model->Stop();
    const std::vector<uint8_t> first = Bytes();
    prompter.answers = {IDCANCEL};
    EXPECT_FALSE(model->OnRecord());
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"Continuing will overwrite your existing recording");
    EXPECT_TRUE(model->HasRecording());
    // The bytes are unchanged after Cancel, so the question comes before the file is touched.
    EXPECT_EQ(Bytes(), first);
    prompter.answers = {IDOK};
    EXPECT_TRUE(model->OnRecord());
    EXPECT_EQ(model->GetPhase(), RecordModel::Phase::Recording);
}

TEST_F(RecordModelTest, NothingRecordedIsNoRecording) {
    auto model = Make();
    // Make has opened the input; Finish must close it even when there is nothing to keep and it
    // returns false.
    EXPECT_FALSE(model->Finish());
    EXPECT_FALSE(model->IsInputOpen());
}

TEST_F(RecordModelTest, AnInputOverflowIsCounted) {
    auto model = Make();
    ASSERT_TRUE(model->OnRecord());
    // 250 buffers' worth without draining: the 200 queued fill, 50 are lost.
    backend.Advance(2048 * 250);
    model->Poll();
    EXPECT_EQ(model->GetLostFrames(), 2048 * 50);
    Record(*model, 0.5);
    // The count covers the whole recording: later polls neither reset it nor add to it.
    EXPECT_EQ(model->GetLostFrames(), 2048 * 50) << "draining in time loses nothing more";
    // 50 buffers are 102400 frames, which at 44.1 kHz is 2321 ms, rounded down.
    EXPECT_EQ(model->GetLostAudioText(),
              RecordModel::LostAudioText(int64_t(2048) * 50 * 1000 / model->GetCaptureRate()));
}

// One millisecond takes "was" and more take "were"; the text is otherwise the same.
TEST(RecordModelTextTest, TheLostAudioNoticeAgreesWithItsCount) {
    const std::pair<int64_t, const wchar_t *> cases[] = {
        {1, L"1 ms of the recording was lost: the program fell behind the sound card."},
        {2321, L"2321 ms of the recording were lost: the program fell behind the sound card."},
    };
    for (const auto &[milliseconds, text] : cases)
        EXPECT_EQ(RecordModel::LostAudioText(milliseconds), text);
}

TEST_F(RecordModelTest, MonitorPlaysWhatTheInputHears) {
    auto model = Make();
    ASSERT_TRUE(model->SetMonitor(true));
    // Recording is never started here: monitoring needs only the open input and regular polling.
    Record(*model, 3.0);
    // Silence would be all zeros, so a single other byte shows that the tone reached the output.
    EXPECT_TRUE(std::any_of(backend.played.begin(), backend.played.end(), [](uint8_t b) { return b != 0; }));
    EXPECT_TRUE(model->SetMonitor(false));
    EXPECT_FALSE(model->IsMonitoring());
}

TEST(RecordModelPortAudioTest, RecordsASecondFromTheAlsaNullDevice) {
    // Has to stand before the backend: PortAudio draws up its device list when it is initialised
    // and would not notice a device added later.
    test_support::AlsaNullConfig alsa;
    PortAudioBackend backend;
    ASSERT_TRUE(backend.IsAvailable());
    // The device's place in the list depends on the machine, so it is looked up by name; -1 stands
    // for not found.
    int null = -1;
    const auto inputs = backend.ListDevices(AudioDirection::Input);
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].name == L"nullsink")
            null = static_cast<int>(i);
    ASSERT_GE(null, 0);
    test_support::TempFolder folder("recordnull");
    File file;
    ASSERT_TRUE(file.Open((folder.Path() / "null.wav").wstring(), File::Mode::CreateNew));
    RecordOptions options;
    // The input is the device just found, and -1 takes the place of an output index, since nothing
    // is played here.
    RecordModel model(backend, options, file, null, -1);
    model.ProbeFormats();
    std::wstring message;
    model.ComputeDiskLimit(message);
    ASSERT_TRUE(model.OpenInput()) << std::string(model.GetError().begin(), model.GetError().end());
    ASSERT_TRUE(model.OnRecord());
    // This device runs in real time and cannot be moved on by hand, so the deadline keeps a
    // stalled input from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The rate times 4 bytes per frame is one second of 16-bit stereo. Polling every 20 ms is more
    // often than buffers fill, about 46 ms each at 44.1 kHz.
    while (model.GetBytesRecorded() < model.GetRate() * 4 && std::chrono::steady_clock::now() < deadline) {
        model.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    model.Stop();
    EXPECT_GE(model.GetBytesRecorded(), model.GetRate() * 4);
    EXPECT_TRUE(model.Finish());
    // The file is closed before its size is taken, so that all that was written is counted.
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(folder.Path() / "null.wav")), 44 + model.GetBytesRecorded());
}

} // namespace
