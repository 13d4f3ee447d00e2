#pragma once
// A document over a generated 16-bit stereo recording, for the repair and correction tests.
#include "DocumentTestSupport.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace repair_test {

// A music-like test signal: a few partials with slowly moving amplitudes, different per channel.
int16_t MusicSample(int64_t frame, int channel);

class RepairDocument {
public:
    // Writes frames of sample(frame, channel) to a WAVE file and opens it; gains set before anything
    // of the working copy is filled.
    explicit RepairDocument(int64_t frames, int rate = 44100,
                            const std::function<int16_t(int64_t, int)> &sample = MusicSample,
                            float leftGain = 1.0f, float rightGain = 1.0f);
    ~RepairDocument();

    document_test::TestDocument &Doc() { return *doc_; }
    InputFileReader &Reader() { return doc_->GetReader(); }
    // The position of a frame.
    int64_t Position(int64_t frame) const;
    // The whole working copy as interleaved values.
    std::vector<int> ReadAll();
    // Overwrites interleaved values of the working copy from a frame on.
    void WriteFrames(int64_t frame, const std::vector<int> &values);

private:
    test_support::TempFolder folder_{"quorvane-repair"};
    document_test::FakeSettings settings_;
    std::unique_ptr<document_test::TestDocument> doc_;
};

} // namespace repair_test
