#pragma once
// For the filter and level tests of the document: a recording of stretches of hiss and tune-like sound
// written as a 16-bit stereo WAVE, the working copy read back, and progress displays that ask to stop.
#include "DocumentTestSupport.h"
#include "document/CPellar3Doc.h"
#include "foundation/Progress.h"
#include "settings/GlobalOptions.h"
#include "settings/ScanOptions.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace filter_test {

constexpr int kRate = 44100;

// One stretch of the recording: hiss alone, or sound over the hiss.
struct Stretch {
    double seconds;
    bool sound;
};

// Hiss of about -50 dBFS everywhere; the sound is a few partials whose note changes every 0.2 s, about
// -12 dBFS. The right channel is the left at 4/5 with its own hiss. clicks: frames with a click added.
inline std::vector<int16_t> MakeRecording(const std::vector<Stretch> &stretches,
                                          const std::vector<int64_t> &clicks = {}, uint64_t seed = 7) {
    std::vector<int16_t> samples;
    uint64_t state = seed;
    auto uniform = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (double(state >> 11) + 0.5) / 9007199254740992.0;
    };
    int64_t frame = 0;
    double phase[3] = {0, 0, 0};
    for (const Stretch &s : stretches) {
        const int64_t frames = static_cast<int64_t>(s.seconds * kRate);
        for (int64_t i = 0; i < frames; ++i, ++frame) {
            double tune = 0;
            if (s.sound) {
                const double base = 110.0 * std::pow(2.0, double((frame / (kRate / 5)) * 7 % 24) / 12.0);
                for (int k = 0; k < 3; ++k) {
                    phase[k] += 2 * M_PI * base * (k + 1) / kRate;
                    tune += 4000.0 / (k + 1) * std::sin(phase[k]);
                }
            }
            for (const int64_t c : clicks)
                if (frame == c)
                    tune += 14000;
            for (int c = 0; c < 2; ++c) {
                // Uniform noise of this width has an RMS of about 104, -50 dBFS.
                const double hiss = (uniform() - 0.5) * 360.0;
                const double v = (c == 0 ? tune : tune * 0.8) + hiss;
                samples.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))));
            }
        }
    }
    return samples;
}

inline void WriteRecording(const std::filesystem::path &path, const std::vector<int16_t> &samples) {
    std::vector<uint8_t> audio;
    audio.reserve(samples.size() * 2);
    for (int16_t s : samples)
        test_support::PutLe(audio, uint32_t(uint16_t(s)), 2);
    test_support::WriteWaveFile(path, test_support::kWavePcm, 2, kRate, 16, audio);
}

// Every sample of the working copy (or of the originals) in order.
inline std::vector<int> ReadAll(CPellar3Doc &doc, bool originals = false) {
    InputFileReader &reader = doc.GetReader();
    SampleBuffer buffer;
    const int64_t bytes = reader.GetDataEnd() - reader.GetDataStart();
    const bool ok = originals ? reader.ReadOriginalSamples(reader.GetDataStart(), bytes, buffer) != 0
                              : reader.ReadWorkSamples(reader.GetDataStart(), bytes, buffer, true) != 0;
    std::vector<int> values;
    if (!ok)
        return values;
    for (int i = 0; i < buffer.GetCount(); ++i)
        values.push_back(buffer.GetSample(i));
    return values;
}

// Asks to stop at its n-th position (counting from 1); never again after that when once is set.
class CancellingProgress : public Progress {
public:
    explicit CancellingProgress(int cancelAt, std::function<bool()> onPosition = {})
        : cancelAt_(cancelAt), onPosition_(std::move(onPosition)) {
        SetConfirmCancel(0);
        // Every position is shown, so that the cancel comes at a known point.
        SetClock([time = int64_t(0)]() mutable { return time += 1000; });
    }
    bool UpdatePosition() override {
        const bool stop = onPosition_ && onPosition_();
        return ++positions_ == cancelAt_ || stop;
    }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
    void ShowNotice(const std::wstring &text, unsigned) override { notices.push_back(text); }
    void ShowWarning(const std::wstring &text) override { notices.push_back(text); }
    int Positions() const { return positions_; }

    std::vector<std::wstring> notices;

private:
    int cancelAt_;
    std::function<bool()> onPosition_;
    int positions_ = 0;
};

// The first index where two sample lists differ (the shorter length when one is a prefix); -1 when
// they are equal.
inline int64_t FirstDifference(const std::vector<int> &a, const std::vector<int> &b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return int64_t(i);
    return a.size() == b.size() ? -1 : int64_t(std::min(a.size(), b.size()));
}

// Progress displays that stop at their cancelAt-th position (0: never).
class CancellingViews : public document_test::FakeViews {
public:
    std::unique_ptr<Progress> CreateProgressDialog(const std::wstring &title) override {
        progressTitles.push_back(title);
        return std::make_unique<CancellingProgress>(cancelAt, onPosition);
    }
    int cancelAt = 0;
    // Called at every position a progress display shows (what a test does while the work runs); true
    // asks to stop.
    std::function<bool()> onPosition;
};

// A document over the fakes, with progress displays that can be told to stop, its working files in a
// temporary folder, and the scan settings it uses.
class DocumentFixture : public testing::Test {
protected:
    explicit DocumentFixture(const char *name) : temp(name) {}
    void SetUp() override {
        std::filesystem::create_directories(dir / "work");
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = document_test::Wide(dir / "work");
        doc = std::make_unique<ScanningDocument>(settings, &views, nullptr);
        doc->SetScanOptions(&options);
        options.ScanDialog = false;
    }
    void TearDown() override { doc.reset(); }
    // Writes the samples as the recording and opens it; with scan, scans it and applies the corrections.
    void OpenSamples(const std::vector<int16_t> &samples, bool scan) {
        WriteRecording(dir / "side.wav", samples);
        ASSERT_TRUE(doc->OpenAudioFile(document_test::Wide(dir / "side.wav")));
        if (scan) {
            ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
            ASSERT_TRUE(doc->ApplyCorrections(doc->GetRecords().Clicks(), nullptr));
        }
    }
    int64_t Position(double seconds) const {
        return doc->GetRecording().start + 4 * int64_t(seconds * kRate);
    }

    class ScanningDocument : public CPellar3Doc {
    public:
        using CPellar3Doc::CPellar3Doc;
        using CPellar3Doc::RescanAll;
    };

    test_support::TempFolder temp;
    const std::filesystem::path dir = temp.Path();
    document_test::RecordingPrompter prompter;
    document_test::FakeSettings settings;
    CancellingViews views;
    ScanOptions options;
    std::unique_ptr<ScanningDocument> doc;
};

} // namespace filter_test
