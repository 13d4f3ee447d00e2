#include "audio/ExcludeBlockSamples.h"
#include "audio/InputFileReader.h"

#include "ReaderTestSupport.h"
#include "foundation/Progress.h"
#include "records/ExcludeBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using namespace reader_test;

// A progress whose clock jumps a second per call, so every position is shown; it can stop the
// operation at a given call.
class TestProgress : public Progress {
public:
    TestProgress() {
        SetClock([this] { return tick += 1000; });
    }
    bool UpdatePosition() override {
        positions.push_back(GetPosition());
        return stopAt > 0 && int(positions.size()) >= stopAt;
    }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}

    int64_t tick = 0;
    int stopAt = 0;
    std::vector<int64_t> positions;
};

// A 16-bit stereo recording of a little over three copying blocks.
class ReaderAudioTest : public ReaderFixture {
public:
    static constexpr int64_t Frames = 3 * 65536 + 4321;

protected:
    void SetUp() override {
        original = MakeSamples16(Frames, 2);
        WriteWave(folder / "side.wav", 1, 2, 44100, 16, ToBytes(original));
        Open("side.wav");
    }

    static int64_t Offset(int64_t frame) { return 44 + 4 * frame; }
    static int64_t AudioEnd() { return Offset(Frames); }
    int Orig(int64_t frame, int channel) const { return original[size_t(frame * 2 + channel)]; }

    // Halves frames [first, last) of the working copy, as a repair would change them.
    void Change(int64_t first, int64_t last) {
        SampleBuffer buffer;
        ASSERT_EQ(reader.ReadWorkSamples(Offset(first), (last - first) * 4, buffer, true), 1);
        for (int i = 0; i < buffer.GetCount(); ++i)
            buffer.SetSample(i, buffer.GetSample(i) / 2);
        ASSERT_EQ(reader.WriteBackSamples(buffer), 1) << Narrow(reader.GetErrorText());
    }

    int Changed(int64_t frame, int channel, int64_t first, int64_t last) const {
        const int v = Orig(frame, channel);
        return frame >= first && frame < last ? v / 2 : v;
    }

    std::vector<int16_t> Read16(int64_t frame, int64_t frames, int mode) {
        std::vector<int16_t> values(size_t(frames * 2), 12345);
        EXPECT_EQ(reader.ReadSamples16(values.data(), Offset(frame), frames * 4, mode), 1)
            << Narrow(reader.GetErrorText());
        return values;
    }

    std::vector<int16_t> original;
};

TEST_F(ReaderAudioTest, WorkingCopyIsFilledOnDemandOnly) {
    const Bytes zeros(size_t(Frames * 4), 0);
    EXPECT_TRUE(WorkFileAudio() == zeros);
    EXPECT_EQ(reader.GetCopiedUpTo(), 44);

    // Reading the originals leaves the working copy alone.
    Read16(0, Frames, AuditionOriginal);
    EXPECT_TRUE(ReadAll(AuditionOriginal) == ToBytes(original));
    EXPECT_TRUE(WorkFileAudio() == zeros);
    EXPECT_TRUE(reader.GetFilledRanges().IsEmpty());

    // A read of the working copy copies exactly its range.
    SampleBuffer buffer;
    ASSERT_EQ(reader.ReadWorkSamples(Offset(70000), 4000, buffer, false), 1);
    Bytes audio = WorkFileAudio();
    for (int64_t frame = 0; frame < Frames; ++frame) {
        const bool copied = frame >= 70000 && frame < 71000;
        for (int ch = 0; ch < 2; ++ch) {
            const size_t at = size_t(frame * 4 + ch * 2);
            const auto value = static_cast<int16_t>(audio[at] | audio[at + 1] << 8);
            ASSERT_EQ(value, copied ? Orig(frame, ch) : 0) << "frame " << frame;
        }
    }
    EXPECT_EQ(reader.GetCopiedUpTo(), 44);
    ASSERT_EQ(reader.ReadWorkSamples(Offset(0), 4000, buffer, false), 1);
    EXPECT_EQ(reader.GetCopiedUpTo(), Offset(1000));
    // Ending exactly at the mark copies nothing again.
    ASSERT_EQ(reader.ReadWorkSamples(Offset(500), 2000, buffer, false), 1);
    EXPECT_EQ(reader.GetFilledRanges().GetRangeCount(), 2u);
}

// Copied or corrected audio is never replaced by a second copy from the originals, whatever order
// the ranges are read in; a range read after others fills only its gaps.
TEST_F(ReaderAudioTest, CorrectionsSurviveLaterReads) {
    Change(100000, 100010);
    // Written without a read first: the written samples stand.
    SampleBuffer written(reader.GetFormat(), 8);
    written.SetCount(8);
    written.SetFileCount(8);
    for (int i = 0; i < 8; ++i)
        written.SetSample(i, 1000 + i);
    ASSERT_EQ(reader.WriteSamples(Offset(150000), written), 1);

    // From the front across both changes: the gaps come from the originals, the changes stay.
    SampleBuffer buffer;
    ASSERT_EQ(reader.ReadWorkSamples(Offset(0), Frames * 4, buffer, true), 1);
    ASSERT_EQ(buffer.GetCount(), Frames * 2);
    for (int64_t frame = 0; frame < Frames; ++frame)
        for (int ch = 0; ch < 2; ++ch) {
            int want = Changed(frame, ch, 100000, 100010);
            if (frame >= 150000 && frame < 150004)
                want = 1000 + int(frame - 150000) * 2 + ch;
            ASSERT_EQ(buffer.GetSample(int(frame * 2 + ch)), want) << "frame " << frame;
        }
    EXPECT_EQ(reader.GetCopiedUpTo(), reader.GetDataEnd());
    EXPECT_EQ(reader.FlushWorkFile(), 1);
}

TEST_F(ReaderAudioTest, AuditionModesAcrossABlockBoundary) {
    // Frames 65500 .. 65600 cross the first copying block's end.
    const int64_t first = 65500;
    const int64_t last = 65600;
    Change(first, last);

    const auto originalMode = Read16(65400, 300, AuditionOriginal);
    const auto corrected = Read16(65400, 300, AuditionCorrected);
    const auto noise = Read16(65400, 300, AuditionNoise);
    for (int64_t i = 0; i < 300; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            const int64_t frame = 65400 + i;
            const size_t at = size_t(i * 2 + ch);
            ASSERT_EQ(originalMode[at], Orig(frame, ch)) << frame;
            ASSERT_EQ(corrected[at], Changed(frame, ch, first, last)) << frame;
            ASSERT_EQ(noise[at], Orig(frame, ch) - Changed(frame, ch, first, last)) << frame;
        }

    // With channel gains the noise mode compares the scaled originals with the working copy.
    reader.leftGain = 0.5f;
    const auto scaledNoise = Read16(65400, 300, AuditionNoise);
    for (int64_t i = 0; i < 300; ++i) {
        const int64_t frame = 65400 + i;
        const int left = int(std::round(float(Orig(frame, 0)) * 0.5f));
        ASSERT_EQ(scaledNoise[size_t(i * 2)], left - Changed(frame, 0, first, last)) << frame;
        ASSERT_EQ(scaledNoise[size_t(i * 2 + 1)], Orig(frame, 1) - Changed(frame, 1, first, last)) << frame;
    }
}

TEST_F(ReaderAudioTest, ReadsAtTheEndGiveTheSameCountInEveryMode) {
    for (int mode : {AuditionOriginal, AuditionCorrected, AuditionNoise}) {
        const auto values = Read16(Frames - 10, 20, mode);
        for (int i = 0; i < 40; ++i) {
            const int want = i < 20 ? (mode == AuditionNoise ? 0 : Orig(Frames - 10 + i / 2, i % 2)) : 0;
            ASSERT_EQ(values[size_t(i)], want) << "mode " << mode << " value " << i;
        }
    }
}

TEST_F(ReaderAudioTest, CopyOriginalToWorkRestoresWithGainsAndReportsProgress) {
    Change(1000, 200000);
    reader.leftGain = 0.5f;
    TestProgress progress;
    const int64_t a = Offset(1000);
    const int64_t n = (200000 - 1000) * 4;
    ASSERT_EQ(reader.CopyOriginalToWork(a, n, &progress), 1);
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.GetRangeMinimum(), a);
    EXPECT_EQ(progress.GetRangeMaximum(), a + n);
    EXPECT_EQ(progress.positions.front(), a);
    EXPECT_EQ(progress.positions.back(), a + n);

    reader.leftGain = 1.0f;
    const auto corrected = Read16(900, 199200, AuditionCorrected);
    for (int64_t i = 0; i < 199200; ++i) {
        const int64_t frame = 900 + i;
        const bool restored = frame >= 1000 && frame < 200000;
        const int left =
            restored ? int(std::round(float(Orig(frame, 0)) * 0.5f)) : Changed(frame, 0, 1000, 200000);
        const int right = restored ? Orig(frame, 1) : Changed(frame, 1, 1000, 200000);
        ASSERT_EQ(corrected[size_t(i * 2)], left) << frame;
        ASSERT_EQ(corrected[size_t(i * 2 + 1)], right) << frame;
    }
}

TEST_F(ReaderAudioTest, CancelledCopyKeepsTheBlocksCopiedSoFar) {
    Change(0, Frames);
    TestProgress progress;
    // The range's start is shown first, then one position per block.
    progress.stopAt = 2;
    EXPECT_EQ(reader.CopyOriginalToWork(Offset(0), Frames * 4, &progress), 0);
    EXPECT_EQ(Narrow(reader.GetErrorText()), "User aborted operation.");
    const auto corrected = Read16(65530, 12, AuditionCorrected);
    for (int i = 0; i < 12; ++i) {
        const int64_t frame = 65530 + i;
        EXPECT_EQ(corrected[size_t(i * 2)], frame < 65536 ? Orig(frame, 0) : Orig(frame, 0) / 2) << frame;
    }
}

TEST_F(ReaderAudioTest, FlushCompletesTheWorkingCopy) {
    Change(5000, 5100);
    SampleBuffer buffer;
    ASSERT_EQ(reader.ReadWorkSamples(Offset(120000), 400, buffer, false), 1);
    ASSERT_EQ(reader.FlushWorkFile(), 1);
    EXPECT_EQ(reader.GetCopiedUpTo(), reader.GetDataEnd());

    std::vector<int16_t> expected = original;
    for (int64_t frame = 5000; frame < 5100; ++frame)
        for (int ch = 0; ch < 2; ++ch)
            expected[size_t(frame * 2 + ch)] = static_cast<int16_t>(Orig(frame, ch) / 2);
    EXPECT_TRUE(WorkFileAudio() == ToBytes(expected));
}

TEST_F(ReaderAudioTest, FramesAreReadAndPadded) {
    SampleBuffer buffer;
    ASSERT_EQ(reader.ReadWorkFramesPadded(10, 20, 16, buffer, true), 1);
    ASSERT_EQ(buffer.GetCount(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(buffer.GetSample(i), i < 20 ? Orig(10 + i / 2, i % 2) : 0) << i;
    EXPECT_EQ(reader.ReadWorkFrames(21, 20, 4, buffer, true), 0);
    EXPECT_EQ(Narrow(reader.GetErrorText()), "Read beyond the end of the file.");
}

// The working copy is filled from the source by the system where it can: every way of filling it gives
// the source's bytes.
TEST_F(ReaderAudioTest, EveryFillGivesTheSourceBytes) {
    SampleBuffer buffer;
    ASSERT_EQ(reader.ReadWorkSamples(Offset(3), 4 * 70001, buffer, false), 1)
        << Narrow(reader.GetErrorText());
    ASSERT_EQ(reader.ReadWorkSamples(Offset(60000), 4 * 20000, buffer, true), 1)
        << Narrow(reader.GetErrorText());
    ASSERT_EQ(reader.CopyOriginalToWork(Offset(100000), 4 * 70000), 1) << Narrow(reader.GetErrorText());
    ASSERT_EQ(reader.FlushWorkFile(), 1) << Narrow(reader.GetErrorText());
    EXPECT_TRUE(WorkFileAudio() == ToBytes(original));
}

// A source that lost its end behind the reader's back still fails with its own text, and what could
// not be read stays unfilled; the blocks before it are copied.
TEST_F(ReaderAudioTest, ASourceCutShortFailsClearly) {
    ASSERT_EQ(::truncate((folder / "side.wav").c_str(), Offset(Frames - 1000)), 0);
    SampleBuffer buffer;
    EXPECT_EQ(reader.ReadWorkSamples(Offset(Frames - 70000), 4 * 70000, buffer, false), 0);
    EXPECT_EQ(Narrow(reader.GetErrorText()), "Failed to read file.");
    EXPECT_TRUE(reader.GetFilledRanges().IsEmpty());

    reader.ClearError();
    const int64_t first = Frames - 140000, copied = first + 2 * 65536;
    EXPECT_EQ(reader.CopyOriginalToWork(Offset(first), 4 * 140000), 0);
    EXPECT_EQ(Narrow(reader.GetErrorText()), "Failed to read file.");
    const auto gaps = reader.GetFilledRanges().Gaps(Offset(0), AudioEnd());
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0], std::make_pair(Offset(0), Offset(first)));
    EXPECT_EQ(gaps[1], std::make_pair(Offset(copied), AudioEnd()));
    const Bytes audio = WorkFileAudio(), want = ToBytes(original);
    EXPECT_TRUE(std::equal(audio.begin() + 4 * first, audio.begin() + 4 * copied, want.begin() + 4 * first));
}

struct FailureCase {
    const char *name;
    int (*call)(InputFileReader &, SampleBuffer &);
    const char *text;
};

class ReaderFailureTest : public ReaderAudioTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReaderFailureTest, FailsWithItsText) {
    SampleBuffer buffer;
    EXPECT_EQ(GetParam().call(reader, buffer), 0);
    EXPECT_EQ(Narrow(reader.GetErrorText()), GetParam().text);
    // Nothing was written anywhere.
    EXPECT_TRUE(reader.GetFilledRanges().IsEmpty());
}

constexpr int64_t End = 44 + ReaderAudioTest::Frames * 4;

INSTANTIATE_TEST_SUITE_P(
    Reads, ReaderFailureTest,
    ::testing::Values(
        FailureCase{"BeforeHeader",
                    [](InputFileReader &r, SampleBuffer &b) { return r.ReadOriginalSamples(40, 8, b); },
                    "Read before header position."},
        FailureCase{"OriginalPastEnd",
                    [](InputFileReader &r, SampleBuffer &b) { return r.ReadOriginalSamples(End - 8, 16, b); },
                    "Read past end of file."},
        FailureCase{
            "WorkPastEnd",
            [](InputFileReader &r, SampleBuffer &b) { return r.ReadWorkSamples(End + 4, 8, b, false); },
            "Attempt to read past the end of the file."},
        FailureCase{"WorkBeforeHeader",
                    [](InputFileReader &r, SampleBuffer &b) { return r.ReadWorkSamples(40, 8, b, false); },
                    "Read before header position."},
        FailureCase{"CopyPastEnd",
                    [](InputFileReader &r, SampleBuffer &) { return r.CopyOriginalToWork(End + 4, 8); },
                    "Attempt to read past the end of the file."},
        FailureCase{"WriteBackPastEnd",
                    [](InputFileReader &r, SampleBuffer &b) {
                        b.SetFormat(r.GetFormat(), 8);
                        b.AllocateZeroed(8);
                        b.SetCount(8);
                        b.SetFileCount(8);
                        b.SetOrigin(uint64_t(End - 44 - 8));
                        return r.WriteBackSamples(b);
                    },
                    "Attempt to write past the end of the file."},
        FailureCase{"WriteFarAway",
                    [](InputFileReader &r, SampleBuffer &b) {
                        b.SetFormat(r.GetFormat(), 2);
                        b.AllocateZeroed(2);
                        b.SetCount(2);
                        b.SetFileCount(2);
                        b.SetOrigin(~uint64_t(0) - 1);
                        return r.WriteBackSamples(b);
                    },
                    "Attempt to write past the end of the file."},
        FailureCase{"BadMode",
                    [](InputFileReader &r, SampleBuffer &b) { return r.ReadSamples(44, 8, b, 3, false); },
                    "Invalid audition mode."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReaderGainsTest, ChannelGainsTruncateAndClamp) {
    CTrackArray tracks;
    InputFileReader reader(tracks);
    int16_t unchanged[2] = {123, -456};
    reader.ApplyChannelGains16(unchanged, 2);
    EXPECT_EQ(unchanged[0], 123);
    EXPECT_EQ(unchanged[1], -456);

    reader.leftGain = 0.5f;
    reader.rightGain = 2.0f;
    int16_t values[] = {3, 20000, -3, -20000, 32767, 1, 7};
    reader.ApplyChannelGains16(values, 7);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 32767);
    EXPECT_EQ(values[2], -1);
    EXPECT_EQ(values[3], -32768);
    EXPECT_EQ(values[4], 16383);
    EXPECT_EQ(values[5], 2);
    // An odd value at the end belongs to no pair.
    EXPECT_EQ(values[6], 7);
}

TEST_F(ReaderFixture, ReadSamples16TakesTheUpperBitsOf24BitAudio) {
    const Bytes audio = codec_test::MakeTone(44100, 24, 2, 500);
    WriteWave(folder / "s24.wav", 1, 2, 44100, 24, audio);
    Open("s24.wav");
    for (int mode : {AuditionOriginal, AuditionCorrected}) {
        std::vector<int16_t> values(50, 999);
        ASSERT_EQ(reader.ReadSamples16(values.data(), 44 + 4 * 100, 100, mode), 1);
        for (int i = 0; i < 50; ++i) {
            const size_t at = size_t((200 + i) * 3);
            EXPECT_EQ(values[size_t(i)], static_cast<int16_t>(audio[at + 1] | audio[at + 2] << 8)) << i;
        }
    }
}

// The join of a cut block: the audio before the cut fades out while the audio after it fades in.
class SpliceTest : public ReaderAudioTest {
protected:
    // The expected join of frames before [start - L/4, start) and after [end, end + L/4), as given.
    static std::vector<int> Join(const std::vector<int> &before, const std::vector<int> &after) {
        const int64_t n = int64_t(before.size());
        std::vector<int> out;
        for (int64_t i = 0; i < n; ++i)
            out.push_back(int((before[size_t(i)] * (n - i)) / n + (after[size_t(i)] * i) / n));
        return out;
    }

    std::vector<int> Samples(int64_t firstFrame, int64_t frames, int mode, int64_t changeFirst,
                             int64_t changeLast) const {
        std::vector<int> out;
        for (int64_t f = firstFrame; f < firstFrame + frames; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                const int changed = Changed(f, ch, changeFirst, changeLast);
                out.push_back(mode == AuditionOriginal    ? Orig(f, ch)
                              : mode == AuditionCorrected ? changed
                                                          : Orig(f, ch) - changed);
            }
        return out;
    }
};

TEST_F(SpliceTest, ShortJoinFadesFromBeforeToAfter) {
    ExcludeBlock block(Offset(1000), Offset(2000), 8);
    ASSERT_EQ(reader.PrepareSpliceFade(block, AuditionCorrected), 1) << Narrow(reader.GetErrorText());
    ASSERT_NE(block.GetSamples(), nullptr);
    const SampleBuffer &join = block.GetSamples()->GetBuffer(AuditionCorrected);
    ASSERT_EQ(join.GetCount(), 4);
    // Before: frames 998 and 999; after: frames 2000 and 2001.
    EXPECT_EQ(join.GetSample(0), Orig(998, 0));
    EXPECT_EQ(join.GetSample(3), (int64_t(Orig(999, 1)) * 1) / 4 + (int64_t(Orig(2001, 1)) * 3) / 4);
    const auto expected =
        Join(Samples(998, 2, AuditionOriginal, 0, 0), Samples(2000, 2, AuditionOriginal, 0, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(join.GetSample(i), expected[size_t(i)]) << i;
}

// Across a cut whose surroundings were corrected, each mode joins its own audio.
TEST_F(SpliceTest, EveryModeJoinsItsOwnAudio) {
    const int64_t start = 70000;
    const int64_t end = 90000;
    const int splice = 400;
    Change(start - 50, end + 30);
    ExcludeBlock block(Offset(start), Offset(end), splice);
    ASSERT_EQ(reader.PrepareSpliceFades(block), 1) << Narrow(reader.GetErrorText());
    const ExcludeBlockSamples *samples = block.GetSamples();
    ASSERT_NE(samples, nullptr);
    for (int mode : {AuditionOriginal, AuditionCorrected, AuditionNoise}) {
        const auto expected = Join(Samples(start - splice / 4, splice / 4, mode, start - 50, end + 30),
                                   Samples(end, splice / 4, mode, start - 50, end + 30));
        const SampleBuffer &join = samples->GetBuffer(mode);
        ASSERT_EQ(join.GetCount(), int(expected.size())) << mode;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(join.GetSample(int(i)), expected[i]) << "mode " << mode << " sample " << i;
    }
    // The join is no part of the working copy.
    const auto corrected = Read16(start - 100, 100, AuditionCorrected);
    for (int64_t i = 0; i < 100; ++i)
        ASSERT_EQ(corrected[size_t(i * 2)], Changed(start - 100 + i, 0, start - 50, end + 30));

    // Kept by the block; a copy of the block starts without them.
    ASSERT_EQ(reader.PrepareSpliceFade(block, AuditionNoise), 1);
    EXPECT_EQ(block.GetSamples(), samples);
    ExcludeBlock copy = block;
    EXPECT_EQ(copy.GetSamples(), nullptr);
    EXPECT_EQ(copy.splice, splice);
}

TEST_F(SpliceTest, JoinBeforeTheStartFails) {
    ExcludeBlock block(44 + 4, Offset(100), 8);
    EXPECT_EQ(reader.PrepareSpliceFades(block), 0);
    EXPECT_EQ(Narrow(reader.GetErrorText()), "Fade position before start of file.");
}

} // namespace

namespace {

// Resident kilobytes of this process's mapping that starts at view, from /proc/self/smaps.
long MappedResidentKb(const uint8_t *view) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        // A mapping's first line is its address range; the lines after it are its figures.
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) == 2)
            inside = start == reinterpret_cast<uintptr_t>(view);
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::atol(line.c_str() + 4);
    }
    return -1;
}

} // namespace

// A pass through a long working copy (each block read, changed in place and written back, as a filter
// does) keeps only a few megabytes of the mapping resident, and every change reaches the file.
TEST_F(ReaderFixture, LongPassesLetTheMappedPagesGo) {
    const int64_t frames = 6 * 1024 * 1024, block = 65536;
    const std::vector<int16_t> original = MakeSamples16(frames, 2);
    WriteWave(folder / "long.wav", 1, 2, 44100, 16, ToBytes(original));
    Open("long.wav");
    ASSERT_NE(reader.GetView(), nullptr);
    SampleBuffer buffer;
    long peak = 0;
    for (int64_t first = 0; first < frames; first += block) {
        ASSERT_EQ(reader.ReadWorkSamples(44 + 4 * first, 4 * block, buffer, false), 1);
        for (int i = 0; i < buffer.GetCount(); ++i)
            buffer.SetSample(i, -buffer.GetSample(i) / 2);
        ASSERT_EQ(reader.WriteBackSamples(buffer), 1) << Narrow(reader.GetErrorText());
        peak = std::max(peak, MappedResidentKb(reader.GetView()));
    }
    // 24 MB went through; the pass keeps a megabyte behind it and lets go four at a time.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 12 * 1024);
    const Bytes audio = WorkFileAudio();
    ASSERT_EQ(audio.size(), original.size() * 2);
    for (size_t i = 0; i < original.size(); ++i)
        ASSERT_EQ(static_cast<int16_t>(audio[2 * i] | audio[2 * i + 1] << 8), -original[i] / 2) << i;
}
