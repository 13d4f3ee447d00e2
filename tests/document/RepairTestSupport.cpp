/*
 * Turns a sample function into a stereo WAVE file in a private folder, opens it as a document and
 * lets tests read and overwrite the working copy as interleaved values. Setup order matters: the
 * folder and settings come before the document, and the gains before the copy that uses them.
 */
#include "RepairTestSupport.h"

#include "tests/support/LittleEndian.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace document_test;

namespace repair_test {

namespace {

void WriteStereo16(const fs::path &path, int64_t frames, int rate,
                   const std::function<int16_t(int64_t, int)> &sample) {
    std::vector<uint8_t> audio;
    // A frame takes 4 bytes: 2 for the left sample, then 2 for the right.
    audio.reserve(size_t(frames) * 4);
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c)
            test_support::PutLe16(audio, uint16_t(sample(f, c)));
    test_support::WriteWaveFile(path, test_support::kWavePcm, 2, rate, 16, audio);
}

} // namespace

int16_t MusicSample(int64_t frame, int channel) {
    const double t = double(frame) / 44100.0;
    const double pi2 = 2 * std::numbers::pi;
    const double base = channel == 0 ? 220.0 : 246.9;
    double v = 0;
    v += 6000 * (1 + 0.3 * std::sin(pi2 * 0.7 * t)) * std::sin(pi2 * base * t);
    v += 2500 * (1 + 0.5 * std::sin(pi2 * 1.3 * t)) * std::sin(pi2 * 2 * base * t + 0.4);
    v += 1200 * std::sin(pi2 * 3.01 * base * t + 1.1);
    v += 500 * std::sin(pi2 * 5.02 * base * t + 2.0);
    // The partials reach at most 7800 + 3750 + 1200 + 500 = 13250, so the rounded value fits in 16
    // bits.
    return int16_t(std::lround(v));
}

RepairDocument::RepairDocument(int64_t frames, int rate, const std::function<int16_t(int64_t, int)> &sample,
                               float leftGain, float rightGain) {
    const fs::path &dir = folder_.Path();
    fs::create_directories(dir / "work");
    settings_.global.TempMode = TempFolderMode::User;
    settings_.global.TempPath = Wide(dir / "work");
    WriteStereo16(dir / "in.wav", frames, rate, sample);
    doc_ = std::make_unique<TestDocument>(settings_);
    // A constructor cannot use the ASSERT macros, which return a value, so a failure throws. The
    // destructor then does not run, but members go in reverse order of declaration, so the
    // document still goes before its folder.
    if (!doc_->OpenAudioFile(Wide(dir / "in.wav")))
        throw std::runtime_error("open failed");
    doc_->GetReader().leftGain = leftGain;
    doc_->GetReader().rightGain = rightGain;
    // The working copy starts as originals x gains, whatever the open read already.
    InputFileReader &reader = doc_->GetReader();
    if (!reader.CopyOriginalToWork(reader.GetDataStart(), reader.GetDataEnd() - reader.GetDataStart()))
        throw std::runtime_error("copy failed");
}

RepairDocument::~RepairDocument() {
    // The document lets go of its files before the folder goes.
    doc_.reset();
}

int64_t RepairDocument::Position(int64_t frame) const {
    return doc_->GetReader().GetDataStart() + 4 * frame;
}

std::vector<int> RepairDocument::ReadAll() {
    InputFileReader &reader = Reader();
    SampleBuffer buffer;
    const int64_t start = reader.GetDataStart();
    // A failed read is recorded and the test goes on with what the buffer holds.
    EXPECT_TRUE(reader.ReadWorkSamples(start, reader.GetDataEnd() - start, buffer, true));
    std::vector<int> values(size_t(buffer.GetCount()));
    buffer.GetIntSamples(values.data(), buffer.GetCount());
    return values;
}

void RepairDocument::WriteFrames(int64_t frame, const std::vector<int> &values) {
    InputFileReader &reader = Reader();
    SampleBuffer buffer;
    const int64_t offset = reader.GetDataStart() + 4 * frame;
    // Reading first gives the buffer its place and size, which the write back relies on. Each
    // value is 2 bytes, so 6 values cover 12 bytes, or 3 frames. A failed ASSERT leaves only this
    // method; the calling test continues.
    ASSERT_TRUE(reader.ReadWorkSamples(offset, int64_t(values.size()) * 2, buffer, true));
    buffer.PutIntSamples(values.data(), int(values.size()));
    ASSERT_TRUE(reader.WriteBackSamples(buffer));
}

} // namespace repair_test
