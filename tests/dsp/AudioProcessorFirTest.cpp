#include "dsp/AudioProcessorFir.h"

#include "ProcessorTestSupport.h"
#include "dsp/FirFilter.h"
#include "dsp/FirState.h"

#include <gtest/gtest.h>

namespace {

using namespace processor_test;

constexpr int64_t kFrames = kRate;

// Low and high tones with a little noise, so that both the treble and the neighbours of each frame
// matter.
Signal Music() {
    Signal signal(kFrames);
    signal.AddSine(0, kFrames, 110, -6);
    signal.AddSine(0, kFrames, 7000, -20);
    signal.AddNoise(0, kFrames, -50, 3);
    return signal;
}

// The treble filter run over the whole stream of one channel, its output moved back by the delay:
// what each frame of a range must become.
std::vector<int32_t> Reference(const std::vector<int32_t> &samples, const FirFilter &filter, int channel,
                               int32_t minimum, int32_t maximum) {
    FirState state(filter);
    const int delay = filter.GetDelay();
    const int64_t frames = int64_t(samples.size()) / 2;
    std::vector<int32_t> out(size_t(frames), 0);
    for (int64_t f = 0; f < frames + delay; ++f) {
        const int32_t in = f < frames ? samples[size_t(f * 2 + channel)] : 0;
        const int32_t y = state.Process(in);
        if (f >= delay)
            out[size_t(f - delay)] = std::clamp(y, minimum, maximum);
    }
    return out;
}

struct RangeCase {
    const char *name;
    int64_t first, last; // frames
};

void PrintTo(const RangeCase &c, std::ostream *os) {
    *os << c.name;
}

class TrebleRangeTest : public ::testing::TestWithParam<RangeCase> {};

// Every frame of the range but the last delay frames is filtered from its true neighbours, including
// the first ones; nothing outside the range changes, however the last block falls.
TEST_P(TrebleRangeTest, FiltersExactlyTheRange) {
    WorkingCopy copy(Music(), 16);
    const std::vector<int32_t> before = copy.Read();
    FirFilterTreble treble(kRate, 3);
    AudioProcessorFir processor(treble);
    EXPECT_EQ(processor.GetLatency(), 7);
    PositionRange range{copy.Position(GetParam().first), copy.Position(GetParam().last)};
    ASSERT_EQ(processor.Process(copy.reader, range, nullptr), 1)
        << codepage::ToUtf8(processor.GetErrorText());
    const std::vector<int32_t> after = copy.Read();

    const int64_t first = GetParam().first, stop = GetParam().last - processor.GetLatency();
    for (int c = 0; c < 2; ++c) {
        const std::vector<int32_t> expected = Reference(before, treble, c, -32768, 32767);
        int64_t wrong = 0, outside = 0;
        for (int64_t f = 0; f < kFrames; ++f) {
            const int32_t got = after[size_t(f * 2 + c)];
            if (f >= first && f < stop)
                wrong += got != expected[size_t(f)];
            else
                outside += got != before[size_t(f * 2 + c)];
        }
        EXPECT_EQ(wrong, 0) << "channel " << c;
        EXPECT_EQ(outside, 0) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, TrebleRangeTest,
                         ::testing::Values(RangeCase{"ShortOfOneBlock", 5000, 5000 + 1000},
                                           RangeCase{"LastBlockPartial", 10001, 10001 + 3 * 4096 + 123},
                                           RangeCase{"WholeBlocks", 4096, 4096 + 2 * 4096 + 7},
                                           RangeCase{"FromTheDataStart", 0, 9000},
                                           RangeCase{"ToTheDataEnd", kFrames - 6000, kFrames}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AudioProcessorFirTest, ImpulseStaysOnItsFrame) {
    Signal signal(kFrames);
    const int64_t impulse = 20000;
    signal.At(impulse, 0) = 0.25;
    signal.At(impulse, 1) = -0.25;
    WorkingCopy copy(signal, 16);
    FirFilterTreble treble(kRate, 6);
    AudioProcessorFir processor(treble);
    PositionRange range{copy.Position(15000), copy.Position(15000 + 2 * 4096 + 100)};
    ASSERT_EQ(processor.Process(copy.reader, range, nullptr), 1);
    const std::vector<int32_t> after = copy.Read();
    for (int c = 0; c < 2; ++c) {
        int64_t peak = 0;
        for (int64_t f = 0; f < kFrames; ++f)
            if (std::abs(after[size_t(f * 2 + c)]) > std::abs(after[size_t(peak * 2 + c)]))
                peak = f;
        EXPECT_EQ(peak, impulse) << "channel " << c;
        // The centre tap of row 11 (+12 dB) is 32.77 x 0.1 of the impulse.
        EXPECT_NEAR(std::abs(after[size_t(impulse * 2 + c)]), 0.25 * 32767 * 3.2773595061, 2);
    }
}

TEST(AudioProcessorFirTest, CancelStopsAtTheBlockAndTheRangeCanBeRestored) {
    WorkingCopy copy(Music(), 16);
    const std::vector<int32_t> original = copy.Read(AuditionOriginal);
    FirFilterTreble treble(kRate, -4);
    AudioProcessorFir processor(treble);
    // The range is shown first, then each block's position: stop at the third block.
    StoppingProgress progress(4);
    const int64_t start = copy.Position(3000);
    PositionRange range{start, copy.Position(30000)};
    ASSERT_EQ(processor.Process(copy.reader, range, &progress), 2);
    EXPECT_EQ(processor.GetCancelPosition(), start + 2 * AudioProcessor::BlockPositions);
    EXPECT_EQ(progress.positions.back(), processor.GetCancelPosition());
    EXPECT_NE(copy.Read(), original);

    ASSERT_EQ(copy.reader.CopyOriginalToWork(copy.reader.PositionToOffset(range.start),
                                             copy.reader.CountToBytes(range.end - range.start)),
              1);
    EXPECT_EQ(copy.Read(), original);
}

} // namespace
