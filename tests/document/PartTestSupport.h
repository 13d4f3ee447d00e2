#pragma once
// Shared by the tests of the document's parts: a real reader over a small 16-bit stereo WAVE file
// in a private folder, opened as the document opens a recording, so a part can be tried on its own.
#include "audio/InputFileReader.h"
#include "audio/SampleBuffer.h"
#include "records/CTrackArray.h"
#include "records/ExcludeBlockArray.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace part_test {

class ReaderFixture : public ::testing::Test {
protected:
    // Interleaved left/right samples; the working copy starts as the originals.
    void Open(const std::vector<int16_t> &samples) {
        std::vector<uint8_t> audio;
        for (int16_t s : samples) {
            audio.push_back(uint8_t(uint16_t(s) & 0xFF));
            audio.push_back(uint8_t(uint16_t(s) >> 8));
        }
        const auto path = temp.Path() / "side.wav";
        ASSERT_TRUE(test_support::WriteWaveFile(path, test_support::kWavePcm, 2, 44100, 16, audio));
        ASSERT_EQ(reader.AddInputFile(test_support::Wide(path), temp.Wide(), false), 1)
            << test_support::Narrow(reader.GetErrorText());
        reader.ComputeTotals();
        ASSERT_EQ(reader.CreateWorkFile(temp.Wide("side.~.wav")), 1)
            << test_support::Narrow(reader.GetErrorText());
        start = reader.GetDataStart();
        end = start + 4 * reader.GetFrames();
    }
    // The position of a frame.
    int64_t At(int64_t frame) const { return start + 4 * frame; }
    // The working copy (mode 1) or the originals (mode 0), interleaved.
    std::vector<int> ReadAll(int mode = AuditionCorrected) {
        SampleBuffer buffer;
        EXPECT_EQ(reader.ReadSamples(start, end - start, buffer, mode, true), 1);
        std::vector<int> out;
        for (int i = 0; i < buffer.GetCount(); ++i)
            out.push_back(buffer.GetSample(i));
        return out;
    }

    test_support::TempFolder temp;
    test_support::RecordingPrompter prompter;
    ExcludeBlockArray cuts;
    CTrackArray tracks{nullptr, &cuts};
    InputFileReader reader{tracks};
    int64_t start = 0;
    int64_t end = 0;
};

} // namespace part_test
