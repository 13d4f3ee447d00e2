#include "audio/InputFileReader.h"

#include "ReaderTestSupport.h"
#include "foundation/Progress.h"

#include <gtest/gtest.h>

namespace {

using namespace reader_test;

class MergeTest : public ReaderFixture {
protected:
    void SetUp() override {
        if (!codec_test::HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed";
    }

    // A 16-bit stereo noise file of the given length made by sox.
    std::string MakeSox(const std::string &name, const std::string &seconds, int rate = 44100) {
        EXPECT_EQ(codec_test::RunTool({"sox", "-R", "-n", "-r", std::to_string(rate), "-b", "16", "-c", "2",
                                       folder.Narrow(name), "synth", seconds, "whitenoise", "vol", "0.4"}),
                  0);
        return name;
    }

    std::vector<std::wstring> Paths(const std::vector<std::string> &names) const {
        std::vector<std::wstring> paths;
        for (const auto &name : names)
            paths.push_back(Wide(name));
        return paths;
    }

    int Merge(const std::vector<std::string> &names, bool makeTracks = true, Progress *progress = nullptr) {
        return reader.OpenMergeFiles(Wide("merged.wav"), TempFolder(), Paths(names), lengths, tracks,
                                     makeTracks, progress);
    }

    int64_t Frames(const std::string &name) {
        return int64_t(codec_test::ReadWave(folder / name).audio.size()) / 4;
    }

    std::vector<int64_t> lengths;
};

struct SoxCase {
    const char *name;
    std::vector<const char *> seconds;
    // Whether the whole recording is read before the merge is finished.
    bool flush;
};

class SoxMergeTest : public MergeTest, public ::testing::WithParamInterface<SoxCase> {};

// The merged output holds what sox makes of the same files put end to end, with one track per file.
TEST_P(SoxMergeTest, EqualsSoxConcatenation) {
    const SoxCase &c = GetParam();
    std::vector<std::string> names;
    std::vector<std::string> soxArgs = {"sox"};
    for (size_t i = 0; i < c.seconds.size(); ++i) {
        names.push_back(MakeSox("in" + std::to_string(i) + ".wav", c.seconds[i]));
        soxArgs.push_back(folder.Narrow(names.back()));
    }
    soxArgs.push_back(folder.Narrow("sox.wav"));
    ASSERT_EQ(codec_test::RunTool(soxArgs), 0);

    ASSERT_EQ(Merge(names), 1) << Narrow(reader.GetErrorText());
    ASSERT_EQ(reader.CreateWorkFile(WorkPath("merged")), 1) << Narrow(reader.GetErrorText());
    EXPECT_EQ(reader.GetSourcePath(), Wide("merged.wav"));
    ASSERT_EQ(reader.GetInputs().size(), names.size());

    // Inputs lie end to end from the data start; lengths are 4 position units per frame.
    int64_t at = 44;
    ASSERT_EQ(lengths.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const int64_t frames = Frames(names[i]);
        EXPECT_EQ(reader.GetInputs()[i]->start, at);
        EXPECT_EQ(reader.GetInputs()[i]->end, at + frames * 4);
        EXPECT_EQ(lengths[i], frames * 4);
        at += frames * 4;
    }
    EXPECT_EQ(reader.GetDataEnd(), at);

    // One track per file: every inner boundary at its join, the side's ends within the list's limits.
    EXPECT_EQ(tracks.GetStatus(), TrackListOnePerInputFile);
    ASSERT_EQ(tracks.GetCount(), int(names.size()) + 1);
    for (size_t i = 0; i < names.size(); ++i) {
        const int64_t s = reader.GetInputs()[i]->start;
        const int64_t e = reader.GetInputs()[i]->end;
        EXPECT_EQ(tracks[int(i) + 1].start, i == 0 ? tracks.GetEarliestBoundary() : s) << i;
        EXPECT_EQ(tracks[int(i) + 1].end, i + 1 == names.size() ? tracks.GetLatestBoundary() : e) << i;
    }
    EXPECT_EQ(tracks.GetBytesPerSecond(), 4 * 44100);
    EXPECT_EQ(tracks.GetDataStart(), 44);
    EXPECT_EQ(tracks.GetDataEnd(), 44 + reader.GetFrames() * 4);

    if (c.flush)
        ASSERT_EQ(reader.FlushWorkFile(), 1);
    else {
        // Only a part is read; finishing reads the rest into the merged output.
        SampleBuffer part;
        ASSERT_EQ(reader.ReadWorkSamples(44 + 4 * 1000, 4 * 30000, part, false), 1);
    }
    ASSERT_EQ(reader.FinishMerge(false), 1) << Narrow(reader.GetErrorText());
    EXPECT_TRUE(reader.GetInputs().empty());
    // The merged output stays the source until the reader closes.
    EXPECT_EQ(reader.GetSourcePath(), Wide("merged.wav"));
    EXPECT_TRUE(ReadAll(AuditionOriginal) == codec_test::ReadWave(folder / "sox.wav").audio);
    reader.Close(true);

    const auto merged = codec_test::ReadWave(folder / "merged.wav");
    ASSERT_TRUE(merged.ok);
    EXPECT_EQ(merged.channels, 2);
    EXPECT_EQ(merged.sampleRate, 44100u);
    EXPECT_TRUE(merged.audio == codec_test::ReadWave(folder / "sox.wav").audio);
    for (const auto &name : names)
        EXPECT_TRUE(fs::exists(folder / name));
    EXPECT_TRUE(ListFolder(temp).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SoxMergeTest,
                         ::testing::Values(SoxCase{"TwoFlushed", {"0.7", "1.3"}, true},
                                           SoxCase{"ThreeFlushed", {"1.1", "0.35", "0.9"}, true},
                                           SoxCase{"ThreeReadByFinish", {"0.5", "1.6", "0.2"}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MergeTest, TenAndTwentySecondsMakeThirty) {
    Merge({MakeSox("a.wav", "10"), MakeSox("b.wav", "20")});
    ASSERT_EQ(reader.CreateWorkFile(WorkPath("merged")), 1);
    EXPECT_EQ(reader.GetDataStart(), 44);
    EXPECT_EQ(reader.GetFrames(), 30 * 44100);
    EXPECT_EQ(reader.GetInputs()[0]->end, 44 + 10 * 44100 * 4);
    EXPECT_EQ(reader.GetInputs()[1]->end, 44 + 30 * 44100 * 4);
    // The boundary is the join itself, where a plain merge puts its cue marker.
    const int64_t join = 44 + 10 * 44100 * 4;
    EXPECT_EQ(tracks[1].end, join);
    EXPECT_EQ(tracks[2].start, join);
    EXPECT_EQ(reader.GetMetadata().startTrack, 1);
    EXPECT_TRUE(reader.GetMetadata().defaultTrack.title.empty());
}

TEST_F(MergeTest, MismatchedFileFailsTheMerge) {
    MakeSox("a.wav", "0.5");
    MakeSox("b.wav", "0.5", 48000);
    EXPECT_EQ(Merge({"a.wav", "b.wav"}), 0);
    EXPECT_EQ(reader.GetErrorText(),
              L"Failed to open merge file " + Wide("b.wav") + L". Mismatched sample rate.");
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"Failed to open " + Wide("b.wav") + L".");
    reader.Close(true);
    EXPECT_FALSE(fs::exists(folder / "merged.wav"));
    EXPECT_TRUE(fs::exists(folder / "a.wav"));
    EXPECT_TRUE(fs::exists(folder / "b.wav"));
}

TEST_F(MergeTest, ProgressShowsTheMergeTasks) {
    TaskRecordingProgress progress;
    ASSERT_EQ(Merge({MakeSox("a.wav", "0.2"), MakeSox("b.wav", "0.2")}, false, &progress), 1);
    ASSERT_EQ(progress.GetTaskCount(), 2);
    EXPECT_EQ(progress.GetTasks()[0].name, L"Processing merge files.");
    EXPECT_EQ(progress.GetTasks()[1].name, L"Merging");
    EXPECT_EQ(progress.GetCurrentIndex(), 1);
    // Without make tracks the list is the one track of a reset.
    EXPECT_EQ(tracks.GetCount(), 2);
    EXPECT_EQ(tracks.GetStatus(), TrackListReset);
}

TEST_F(MergeTest, FinishDeletesOriginalsOnlyWhenAsked) {
    Merge({MakeSox("a.wav", "0.4"), MakeSox("b.wav", "0.6")});
    ASSERT_EQ(reader.CreateWorkFile(WorkPath("merged")), 1);
    ASSERT_EQ(reader.FlushWorkFile(), 1);
    ASSERT_EQ(reader.FinishMerge(true), 1);
    EXPECT_FALSE(fs::exists(folder / "a.wav"));
    EXPECT_FALSE(fs::exists(folder / "b.wav"));
    reader.Close(true);
    EXPECT_EQ(codec_test::ReadWave(folder / "merged.wav").audio.size(), size_t(44100) * 4);
}

// Originals are deleted only once the merged output holds all of their audio: finishing before the
// whole recording was read completes the output first.
TEST_F(MergeTest, FinishCompletesTheOutputBeforeDeletingOriginals) {
    MakeSox("a.wav", "0.4");
    MakeSox("b.wav", "0.6");
    ASSERT_EQ(codec_test::RunTool(
                  {"sox", folder.Narrow("a.wav"), folder.Narrow("b.wav"), folder.Narrow("sox.wav")}),
              0);
    Merge({"a.wav", "b.wav"});
    ASSERT_EQ(reader.CreateWorkFile(WorkPath("merged")), 1);
    ASSERT_EQ(reader.FinishMerge(true), 1);
    EXPECT_FALSE(fs::exists(folder / "a.wav"));
    reader.Close(true);
    EXPECT_TRUE(codec_test::ReadWave(folder / "merged.wav").audio ==
                codec_test::ReadWave(folder / "sox.wav").audio);
}

// With an error held the inputs stay and the unfinished output goes; a file that was at the output
// path before stays as it was.
TEST_F(MergeTest, ErrorHeldKeepsOriginalsAndDropsTheOutput) {
    const Bytes before = {'o', 'l', 'd'};
    codec_test::WriteBytes(folder / "merged.wav", before);
    Merge({MakeSox("a.wav", "0.4"), MakeSox("b.wav", "0.4")});
    ASSERT_EQ(reader.CreateWorkFile(WorkPath("merged")), 1);
    SampleBuffer buffer;
    EXPECT_EQ(reader.ReadWorkSamples(reader.GetDataEnd() + 4, 4, buffer, false), 0);
    EXPECT_EQ(reader.FinishMerge(true), 0);
    EXPECT_TRUE(fs::exists(folder / "a.wav"));
    EXPECT_TRUE(fs::exists(folder / "b.wav"));
    EXPECT_EQ(reader.GetSource(), nullptr);
    reader.Close(true);
    EXPECT_TRUE(codec_test::ReadBytes(folder / "merged.wav") == before);

    // Without a file there before, nothing is left at the path.
    fs::remove(folder / "merged.wav");
    reader.ClearError();
    Merge({"a.wav", "b.wav"});
    ASSERT_EQ(reader.CreateWorkFile(WorkPath("merged")), 1);
    reader.SetError(L"Failed.");
    EXPECT_EQ(reader.FinishMerge(false), 0);
    reader.Close(true);
    EXPECT_FALSE(fs::exists(folder / "merged.wav"));
    EXPECT_TRUE(ListFolder(temp).empty());
}

// An error that is still held after a normal open never costs the recording itself.
TEST_F(MergeTest, ErrorHeldNeverDeletesANormalSource) {
    MakeSox("a.wav", "0.3");
    Open("a.wav");
    SampleBuffer buffer;
    EXPECT_EQ(reader.ReadWorkSamples(reader.GetDataEnd() + 4, 4, buffer, false), 0);
    reader.Close(true);
    EXPECT_TRUE(fs::exists(folder / "a.wav"));
}

// One-channel MP3 inputs stay one-channel; their lengths and the track list still count 4 position
// units per frame.
TEST_F(MergeTest, MonoMp3InputsKeepTheirLength) {
    if (!codec_test::HaveTool("lame"))
        GTEST_SKIP() << "lame is not installed";
    for (const char *name : {"a", "b"}) {
        EXPECT_EQ(
            codec_test::RunTool({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "1",
                                 folder.Narrow(std::string(name) + ".wav"), "synth", "0.8", "sine", "440"}),
            0);
        ASSERT_EQ(
            codec_test::RunTool({"lame", "--quiet", "-m", "m", folder.Narrow(std::string(name) + ".wav"),
                                 folder.Narrow(std::string(name) + ".mp3")}),
            0);
    }
    ASSERT_EQ(Merge({"a.mp3", "b.mp3"}), 1) << Narrow(reader.GetErrorText());
    EXPECT_TRUE(fs::exists(temp / "a.tmp"));
    EXPECT_TRUE(fs::exists(temp / "b.tmp"));
    ASSERT_EQ(reader.CreateWorkFile(WorkPath("merged")), 1);
    EXPECT_EQ(reader.GetFormat().channels, 1);
    EXPECT_TRUE(reader.GetMetadata().mono);

    ASSERT_EQ(lengths.size(), 2u);
    const auto &inputs = reader.GetInputs();
    int64_t frames = 0;
    for (size_t i = 0; i < 2; ++i) {
        const int64_t inputFrames = (inputs[i]->end - inputs[i]->start) / 2;
        EXPECT_EQ(lengths[i], inputFrames * 4) << i;
        frames += inputFrames;
    }
    EXPECT_EQ(reader.GetFrames(), frames);
    EXPECT_EQ(tracks.GetBytesPerSecond(), 4 * 44100);
    EXPECT_EQ(tracks.GetDataEnd(), 44 + frames * 4);
    // The second track starts where the second file does, in positions.
    const int64_t f = (inputs[1]->start - 44) / 2;
    EXPECT_EQ(tracks[2].start, 44 + 4 * f);

    // Decoded inputs are removed when the inputs are closed.
    ASSERT_EQ(reader.FinishMerge(false), 1);
    EXPECT_FALSE(fs::exists(temp / "a.tmp"));
    EXPECT_FALSE(fs::exists(temp / "b.tmp"));
    reader.Close(true);
    const auto merged = codec_test::ReadWave(folder / "merged.wav");
    EXPECT_EQ(merged.channels, 1);
    EXPECT_EQ(int64_t(merged.audio.size()), frames * 2);
    EXPECT_TRUE(ListFolder(temp).empty());
}

// A one-file merge opens the file as a normal recording; the merged output, never to be filled, is
// not left behind.
TEST_F(MergeTest, SingleFileMergeLeavesNoEmptyOutput) {
    ASSERT_EQ(Merge({MakeSox("a.wav", "0.3")}), 1);
    ASSERT_EQ(reader.CreateWorkFile(WorkPath("merged")), 1);
    EXPECT_EQ(reader.GetSourcePath(), Wide("a.wav"));
    EXPECT_TRUE(reader.GetInputs().empty());
    reader.Close(true);
    EXPECT_FALSE(fs::exists(folder / "merged.wav"));
}

} // namespace
