#include "document/LevelControl.h"

#include "FilterTestSupport.h"
#include "PartTestSupport.h"
#include "records/ExcludeBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kFrames = 40000;

class LevelControlTest : public part_test::ReaderFixture {
protected:
    LevelControl::Context MakeContext() {
        return {reader,
                tracks,
                cuts,
                [this] { return start; },
                [this] { return end; },
                [] { return true; },
                [] { return nullptr; },
                [this](int64_t position) { shown.push_back(position); },
                [this] { ++readerFailures; },
                [this] { return redoesRepairs; },
                [this](bool copied, Progress *) {
                    ++gainChanges;
                    copiedChanges.push_back(copied);
                },
                [this] { ++modifications; }};
    }
    // A quiet stereo ramp with loud samples at chosen frames (left channel).
    void OpenWithPeaks(const std::vector<std::pair<int64_t, int16_t>> &peaks) {
        std::vector<int16_t> samples(size_t(2 * kFrames));
        for (int64_t f = 0; f < kFrames; ++f) {
            samples[size_t(2 * f)] = int16_t(f % 2000 - 1000);
            samples[size_t(2 * f + 1)] = int16_t(500 - f % 1000);
        }
        for (auto [frame, value] : peaks)
            samples[size_t(2 * frame)] = value;
        Open(samples);
    }

    LevelControl levels{MakeContext()};
    std::vector<int64_t> shown;
    int readerFailures = 0;
    int gainChanges = 0;
    // Whether the document has repairs or filters to work out again after a change of the gains, and
    // what each change reported: whether the originals were already copied at the new gains.
    bool redoesRepairs = false;
    std::vector<bool> copiedChanges;
    int modifications = 0;
};

// The peak counts only where the saved tracks play: inside a track when there are tracks, and never
// under a cut or its splice.
TEST_F(LevelControlTest, PeakIsSearchedWhereTheTracksPlay) {
    OpenWithPeaks({{1000, 30000}, {20000, 20000}, {30000, -25000}});
    struct Case {
        const char *name;
        std::vector<std::pair<int64_t, int64_t>> tracks;
        std::vector<std::pair<int64_t, int64_t>> cuts;
        int peak;
        int64_t frame;
    };
    const Case cases[] = {
        {"everything", {}, {}, 30000, 1000},
        {"first peak cut", {}, {{900, 1100}}, 25000, 30000},
        {"tracks leave out the first", {{5000, 35000}}, {}, 25000, 30000},
        {"a cut inside the track", {{5000, 35000}}, {{29990, 30010}}, 20000, 20000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tracks.Truncate(1);
        cuts.clear();
        for (auto [first, last] : c.tracks) {
            Track track = tracks[0];
            track.start = At(first);
            track.end = At(last);
            tracks.Add(track);
        }
        for (auto [first, last] : c.cuts)
            cuts.push_back(ExcludeBlock(At(first), At(last), 16));
        levels.ForgetPeak();
        shown.clear();
        EXPECT_EQ(levels.FindMaxSample(nullptr), c.peak);
        EXPECT_EQ(levels.GetPeakPosition(), At(c.frame));
        // A second call recalls the peak and shows it again.
        EXPECT_EQ(levels.GetPeakLevel(), c.peak);
        EXPECT_EQ(levels.FindMaxSample(nullptr), c.peak);
        EXPECT_EQ(shown, (std::vector<int64_t>{At(c.frame), At(c.frame)}));
    }
}

// Amplifying into clipping and back down gives the originals again, sample for sample: the clipped
// samples come back from the originals, not from the clipped working copy.
TEST_F(LevelControlTest, ClippedSamplesComeBackWhenTheLevelIsLowered) {
    OpenWithPeaks({{100, 20000}, {200, -30000}});
    const std::vector<int> originals = ReadAll(AuditionOriginal);
    ASSERT_EQ(levels.Amplify(4.0, nullptr), 1);
    const std::vector<int> loud = ReadAll();
    EXPECT_EQ(loud[200], 32767);
    EXPECT_EQ(loud[400], -32768);
    EXPECT_EQ(reader.leftGain, 4.0f);
    ASSERT_EQ(levels.Amplify(0.25, nullptr), 1);
    EXPECT_EQ(ReadAll(), originals);
    EXPECT_EQ(gainChanges, 2);
    EXPECT_EQ(modifications, 2);
    // Balancing undone: both gains back at one, the audio at the originals.
    ASSERT_EQ(levels.Amplify(2.0, nullptr), 1);
    ASSERT_EQ(levels.AdjustBalance(1.0, true, nullptr), 1);
    EXPECT_EQ(reader.leftGain, 1.0f);
    EXPECT_EQ(reader.rightGain, 1.0f);
    EXPECT_EQ(ReadAll(), originals);
}

// A cancel part way leaves the gains and the audio as they were; the document is not marked changed.
// Where repairs are to be worked out again, the document is told that nothing was copied at the gains
// now in force, so that it rebuilds the whole working copy.
TEST_F(LevelControlTest, CancelLeavesTheLevelsAsTheyWere) {
    OpenWithPeaks({});
    const std::vector<int> before = ReadAll();
    for (bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "repairs redone" : "samples scaled");
        redoesRepairs = redo;
        copiedChanges.clear();
        filter_test::CancellingProgress progress(2);
        EXPECT_EQ(levels.Amplify(3.0, &progress), 2);
        EXPECT_EQ(reader.leftGain, 1.0f);
        EXPECT_EQ(reader.rightGain, 1.0f);
        EXPECT_EQ(ReadAll(), before);
        EXPECT_EQ(copiedChanges, std::vector<bool>{false});
        EXPECT_EQ(modifications, 0);
    }
}

// A sample that a repair changed is scaled with the rest when nothing is worked out again; when the
// repairs are to be worked out again it becomes its original at the new gains, exactly as a restore
// copies the originals, and the document hears that the copy is done.
TEST_F(LevelControlTest, RepairedSamplesAreScaledOrCopiedAnewAsTheRestoreWouldCopyThem) {
    constexpr int kRepaired = 2 * 30001;
    OpenWithPeaks({{30000, 12000}});
    for (bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "repairs redone" : "samples scaled");
        reader.leftGain = reader.rightGain = 1.0f;
        ASSERT_EQ(reader.CopyOriginalToWork(start, end - start), 1);
        SampleBuffer work;
        ASSERT_EQ(reader.ReadWorkSamples(start, end - start, work, true), 1);
        work.SetSample(kRepaired, 1001);
        ASSERT_EQ(reader.WriteBackSamples(work), 1);
        redoesRepairs = redo;
        copiedChanges.clear();

        ASSERT_EQ(levels.Amplify(1.7, nullptr), 1);
        ASSERT_EQ(levels.Amplify(0.9, nullptr), 1);
        std::vector<int> changed = ReadAll();
        EXPECT_EQ(copiedChanges, std::vector<bool>(2, redo));
        ASSERT_EQ(
            reader.CopyOriginalToWork(reader.GetDataStart(), reader.GetDataEnd() - reader.GetDataStart()), 1);
        const std::vector<int> copied = ReadAll();
        ASSERT_EQ(changed.size(), copied.size());
        EXPECT_EQ(changed[kRepaired], redo ? copied[kRepaired] : 1532);
        changed[kRepaired] = copied[kRepaired];
        EXPECT_EQ(changed, copied);
    }
}

// Factors that would silence or break the recording, and silences that give no level to work from,
// are refused with a message and change nothing.
TEST_F(LevelControlTest, ANewRecordingStartsWithoutTheLastOnesChannelSums) {
    levels.SetChannelSums(1.5e9, -2.0e8);
    levels.Reset();
    EXPECT_EQ(levels.GetLevelSum(), 0.0);
    EXPECT_EQ(levels.GetLevelDifference(), 0.0);
}

TEST_F(LevelControlTest, UnusableLevelsAreRefused) {
    OpenWithPeaks({});
    for (double factor :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(factor);
        EXPECT_EQ(levels.Amplify(factor, nullptr), 0);
    }
    EXPECT_EQ(prompter.texts.size(), 4u);
    double factor = 0, db = 0;
    levels.SetChannelSums(100.0, 100.0); // left 0, right 100
    EXPECT_FALSE(levels.GetBalanceEstimate(factor, db));
    EXPECT_EQ(prompter.texts.size(), 5u);
    levels.SetChannelSums(500.0, 300.0); // left 100, right 400
    ASSERT_TRUE(levels.GetBalanceEstimate(factor, db));
    EXPECT_DOUBLE_EQ(factor, 0.5);
    EXPECT_NEAR(db, 40.0 * std::log10(0.5), 1e-9);
    EXPECT_EQ(reader.leftGain, 1.0f);
    EXPECT_EQ(modifications, 0);
}

} // namespace
