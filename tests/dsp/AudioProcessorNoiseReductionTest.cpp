#include "dsp/AudioProcessorNoiseReduction.h"

#include "ProcessorTestSupport.h"
#include "dsp/EqualizerCurve.h"
#include "dsp/NoiseProfile.h"
#include "foundation/Exceptions.h"
#include "settings/FilterOptions.h"

#include <gtest/gtest.h>

namespace {

using namespace processor_test;

constexpr int kN = 4096;
// Noise alone for three seconds, then the noise with a -20 dBFS 1 kHz sine for three seconds.
constexpr int64_t kNoiseFrames = 3 * kRate;
constexpr int64_t kFrames = 6 * kRate;

Signal NoiseThenSine() {
    Signal signal(kFrames);
    signal.AddNoise(0, kFrames, -50, 11);
    signal.AddSine(kNoiseFrames, kFrames, 1000, -20);
    return signal;
}

// The noise profile measured from the noise-only part, as the document measures it.
NoiseProfile MeasureNoise(WorkingCopy &copy, int64_t frames = kNoiseFrames) {
    std::vector<int32_t> samples = copy.Read();
    NoiseProfile profile(kN);
    EXPECT_GT(profile.Measure(samples.data(), frames, 2), 0);
    return profile;
}

int RunWhole(WorkingCopy &copy, AudioProcessorNoiseReduction &processor, Progress *progress = nullptr) {
    PositionRange range{0, 0};
    return processor.Process(copy.reader, range, progress);
}

struct HissCase {
    const char *name;
    int bits;
    bool floating;
};

void PrintTo(const HissCase &c, std::ostream *os) {
    *os << c.name;
}

class HissReductionTest : public ::testing::TestWithParam<HissCase> {};

// Strength 2: the noise is scaled by 3 and no bin goes below 0.8 / 2^2 = 0.2, so noise alone comes down
// by 20 log10(5) = 14 dB, less only where a noise peak stands out; the music keeps its level. On
// 24-bit and float material the levels are far above what a 32-bit integer holds.
TEST_P(HissReductionTest, LowersTheNoiseAndKeepsTheSine) {
    WorkingCopy copy(NoiseThenSine(), GetParam().bits, GetParam().floating);
    const std::vector<int32_t> before = copy.Read();
    NoiseProfile noise = MeasureNoise(copy);
    FilterOptions settings(nullptr);
    settings.HissEnabled = true;
    AudioProcessorNoiseReduction processor(kN, settings, &noise, nullptr, kRate);
    EXPECT_EQ(processor.GetLevel(), 2);
    ASSERT_EQ(RunWhole(copy, processor), 1) << codepage::ToUtf8(processor.GetErrorText());
    const std::vector<int32_t> after = copy.Read();

    const double minimumGainDb = 20 * std::log10(0.8 / 4);
    for (int c = 0; c < 2; ++c) {
        const double noiseDrop = Db(BandPower(after, c, kRate / 2, kNoiseFrames - kN, 3000, 15000) /
                                    BandPower(before, c, kRate / 2, kNoiseFrames - kN, 3000, 15000));
        EXPECT_LE(noiseDrop, minimumGainDb + 0.2) << "channel " << c;
        const double sineMove = Db(BandPower(after, c, kNoiseFrames + kN, kFrames - kN, 900, 1100) /
                                   BandPower(before, c, kNoiseFrames + kN, kFrames - kN, 900, 1100));
        EXPECT_LT(std::abs(sineMove), 0.5) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HissReductionTest,
                         ::testing::Values(HissCase{"Pcm16", 16, false}, HissCase{"Pcm24", 24, false},
                                           HissCase{"Float32", 32, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NoiseReductionTest, RumbleCutTakesA10HzToneDown40Db) {
    Signal signal(4 * kRate);
    signal.AddSine(0, signal.frames, 10, -10);
    signal.AddSine(0, signal.frames, 1000, -30);
    WorkingCopy copy(signal, 16);
    const std::vector<int32_t> before = copy.Read();
    FilterOptions settings(nullptr);
    settings.RumbleEnabled = true;
    settings.RumbleCutoffFrequency = 20;
    AudioProcessorNoiseReduction processor(kN, settings, nullptr, nullptr, kRate);
    ASSERT_EQ(RunWhole(copy, processor), 1);
    const std::vector<int32_t> after = copy.Read();
    for (int c = 0; c < 2; ++c) {
        const double tone = Db(BandPower(after, c, kRate, 3 * kRate, 0, 100) /
                               BandPower(before, c, kRate, 3 * kRate, 0, 100));
        EXPECT_LE(tone, -40.0) << "channel " << c;
        const double kept = Db(BandPower(after, c, kRate, 3 * kRate, 900, 1100) /
                               BandPower(before, c, kRate, 3 * kRate, 900, 1100));
        EXPECT_LT(std::abs(kept), 0.1) << "channel " << c;
    }
}

// A flat graphic equaliser passes everything: what comes out shows only the joins of the blocks. The
// range starts and ends without a dropout or fade (at the very start of the data too), and nothing
// outside it is written.
TEST(NoiseReductionTest, RangeIsProcessedSeamlesslyAndNothingOutsideChanges) {
    WorkingCopy copy(NoiseThenSine(), 16);
    const std::vector<int32_t> before = copy.Read();
    FilterOptions settings(nullptr);
    settings.GraphicEnabled = true;
    const struct {
        int64_t first, last;
    } ranges[] = {{10000, 10000 + 5 * 2048 + 300}, {0, 20000}, {kFrames - 7000, kFrames}};
    for (const auto &r : ranges) {
        AudioProcessorNoiseReduction processor(kN, settings, nullptr, nullptr, kRate);
        PositionRange range{copy.Position(r.first), copy.Position(r.last)};
        ASSERT_EQ(processor.Process(copy.reader, range, nullptr), 1);
        // The whole range is written, from the first frame of the data on.
        const int64_t first = r.first;
        const std::vector<int32_t> after = copy.Read();
        int64_t changed = 0, outside = 0;
        for (int64_t f = 0; f < kFrames; ++f)
            for (int c = 0; c < 2; ++c) {
                const int32_t a = after[size_t(f * 2 + c)], b = before[size_t(f * 2 + c)];
                if (f >= first && f < r.last)
                    changed += std::abs(a - b) > 1;
                else
                    outside += a != b;
            }
        EXPECT_EQ(changed, 0) << r.first;
        EXPECT_EQ(outside, 0) << r.first;
    }
}

TEST(NoiseReductionTest, GraphicPointGainIsMetAtItsFrequency) {
    // Position 60 is 60/512 of the rate (5168 Hz), position 30 is 2584 Hz.
    const double cutHz = 60.0 * kRate / 512, liftHz = 30.0 * kRate / 512;
    Signal signal(3 * kRate);
    signal.AddSine(0, signal.frames, cutHz, -20);
    signal.AddSine(0, signal.frames, liftHz, -30);
    WorkingCopy copy(signal, 16);
    const std::vector<int32_t> before = copy.Read();
    FilterOptions settings(nullptr);
    settings.GraphicEnabled = true;
    settings.Profile.GetPoints().assign({Fix{0, 0, 0}, Fix{20, 0, 0}, Fix{30, 0, -6}, Fix{40, 0, 0},
                                         Fix{50, 0, 0}, Fix{60, 0, 12}, Fix{70, 0, 0}, Fix{255, 0, 0}});
    settings.Profile.UpdateTable();
    AudioProcessorNoiseReduction processor(kN, settings, nullptr, nullptr, kRate);
    ASSERT_EQ(RunWhole(copy, processor), 1);
    const std::vector<int32_t> after = copy.Read();
    for (int c = 0; c < 2; ++c) {
        // GetBandLevels counts 10 Hz a bin at this size: bin 480 reads as 4800 Hz, bin 240 as 2400 Hz.
        EXPECT_NEAR(Db(BandPower(after, c, kRate, 2 * kRate, 4700, 4900) /
                       BandPower(before, c, kRate, 2 * kRate, 4700, 4900)),
                    -12.0, 0.3);
        EXPECT_NEAR(Db(BandPower(after, c, kRate, 2 * kRate, 2300, 2500) /
                       BandPower(before, c, kRate, 2 * kRate, 2300, 2500)),
                    6.0, 0.3);
    }
}

// The correction is the recording curve's playback response less the device's, relative to 1 kHz:
// a flat transfer of an RIAA record gets the RIAA de-emphasis, an RIAA preamplifier playing an RIAA
// record needs nothing, and a 1 kHz tone keeps its level.
TEST(NoiseReductionTest, RecordCurveAppliesThePlaybackDifferenceReferredTo1kHz) {
    FilterOptions settings(nullptr);
    settings.EqEnabled = true;
    settings.DeviceEq = EqualizerCurveId::Flat;
    settings.RecordingEq = EqualizerCurveId::RIAA;
    // At 40960 Hz the bins of 4096 points fall on whole multiples of 10 Hz.
    constexpr int rate = 40960;
    AudioProcessorNoiseReduction flatTransfer(kN, settings, nullptr, nullptr, rate);
    const float *gain = flatTransfer.GetWorkingProfile().GetGainCurve();
    EXPECT_NEAR(gain[2], 19.27, 0.01);     // 20 Hz
    EXPECT_NEAR(gain[100], 0.0, 1e-4);     // 1 kHz
    EXPECT_NEAR(gain[2000], -19.62, 0.01); // 20 kHz
    EXPECT_EQ(gain[0], 0.0f);              // DC is left alone

    // An RIAA preamplifier with a record cut to another curve: only the difference of the two.
    settings.DeviceEq = EqualizerCurveId::RIAA;
    settings.RecordingEq = EqualizerCurveId::NAB;
    AudioProcessorNoiseReduction other(kN, settings, nullptr, nullptr, rate);
    const float *difference = other.GetWorkingProfile().GetGainCurve();
    for (int bin : {2, 31, 500, 2000})
        EXPECT_NEAR(difference[bin],
                    RecordCurveCorrection(GetEqualizerCurve(16), GetEqualizerCurve(1), bin * 10.0f), 1e-4);
    EXPECT_NEAR(difference[100], 0.0, 1e-4);

    // Through the data: a 1 kHz tone keeps its level, a 10 kHz tone comes down by the de-emphasis.
    settings.DeviceEq = EqualizerCurveId::Flat;
    settings.RecordingEq = EqualizerCurveId::RIAA;
    Signal signal(3 * kRate);
    signal.AddSine(0, signal.frames, 1000, -12);
    signal.AddSine(0, signal.frames, 10000, -12);
    WorkingCopy copy(signal, 16);
    const std::vector<int32_t> before = copy.Read();
    AudioProcessorNoiseReduction playback(kN, settings, nullptr, nullptr, kRate);
    ASSERT_EQ(RunWhole(copy, playback), 1);
    const std::vector<int32_t> after = copy.Read();
    // BandPower counts 10 Hz a bin: 1 kHz reads as 929 Hz, 10 kHz as 9288 Hz.
    EXPECT_NEAR(Db(BandPower(after, 0, kRate, 2 * kRate, 880, 980) /
                   BandPower(before, 0, kRate, 2 * kRate, 880, 980)),
                0.0, 0.3);
    EXPECT_NEAR(Db(BandPower(after, 0, kRate, 2 * kRate, 9240, 9340) /
                   BandPower(before, 0, kRate, 2 * kRate, 9240, 9340)),
                RecordCurveCorrection(GetEqualizerCurve(1), GetEqualizerCurve(0), 10000.0f), 0.3);

    // Equal curves, or the switch off, change nothing.
    settings.DeviceEq = EqualizerCurveId::RIAA;
    EXPECT_EQ(AudioProcessorNoiseReduction(kN, settings, nullptr, nullptr, rate)
                  .GetWorkingProfile()
                  .GetGainCurve()[2],
              0.0f);
}

TEST(NoiseReductionTest, HumAloneChangesOnlyTheBinsBelowItsCutoff) {
    Signal signal(4 * kRate);
    signal.AddNoise(0, signal.frames, -40, 5);
    signal.AddSine(0, signal.frames, 50, -40);
    WorkingCopy copy(signal, 16);
    const std::vector<int32_t> before = copy.Read();
    NoiseProfile noise = MeasureNoise(copy, signal.frames);
    FilterOptions settings(nullptr);
    settings.HumEnabled = true;
    AudioProcessorNoiseReduction processor(kN, settings, &noise, nullptr, kRate);
    EXPECT_EQ(processor.GetMode(), 2);
    EXPECT_EQ(processor.GetWorkingProfile().GetActiveBinCount(), 24);
    ASSERT_EQ(RunWhole(copy, processor), 1);
    const std::vector<int32_t> after = copy.Read();
    for (int c = 0; c < 2; ++c) {
        EXPECT_LT(Db(BandPower(after, c, kRate, 3 * kRate, 100, 230) /
                     BandPower(before, c, kRate, 3 * kRate, 100, 230)),
                  -3.0);
        EXPECT_NEAR(Db(BandPower(after, c, kRate, 3 * kRate, 400, 20000) /
                       BandPower(before, c, kRate, 3 * kRate, 400, 20000)),
                    0.0, 0.05);
    }
}

// With a second profile the levels move from the first profile at the start of the file to the second
// at its end.
TEST(NoiseReductionTest, SecondProfileBlendsAlongTheFile) {
    Signal signal(8 * kRate);
    signal.AddNoise(0, signal.frames, -50, 21);
    WorkingCopy copy(signal, 16);
    const std::vector<int32_t> before = copy.Read();
    NoiseProfile noise = MeasureNoise(copy, signal.frames);
    NoiseProfile silence(kN);
    FilterOptions settings(nullptr);
    settings.HissEnabled = true;
    AudioProcessorNoiseReduction processor(kN, settings, &noise, &silence, kRate);
    ASSERT_EQ(RunWhole(copy, processor), 1);
    const std::vector<int32_t> after = copy.Read();
    auto drop = [&](int64_t first, int64_t last) {
        return Db(BandPower(after, 0, first, last, 3000, 15000) /
                  BandPower(before, 0, first, last, 3000, 15000));
    };
    EXPECT_LT(drop(kRate / 4, kRate / 2), -13.0);
    EXPECT_GT(drop(signal.frames - kRate / 2, signal.frames), -1.0);
    EXPECT_LT(drop(3 * kRate, 4 * kRate), drop(6 * kRate, 7 * kRate) - 3.0);
}

TEST(NoiseReductionTest, CancelReportsTheFramePositionAndTheRangeCanBeRestored) {
    WorkingCopy copy(NoiseThenSine(), 16);
    NoiseProfile noise = MeasureNoise(copy);
    const std::vector<int32_t> original = copy.Read(AuditionOriginal);
    FilterOptions settings(nullptr);
    settings.HissEnabled = true;
    AudioProcessorNoiseReduction processor(kN, settings, &noise, nullptr, kRate);
    // The range is shown first, then the frame of each block: stop at the third block.
    StoppingProgress progress(4);
    PositionRange range{copy.Position(20000), copy.Position(100000)};
    ASSERT_EQ(processor.Process(copy.reader, range, &progress), 2);
    const int64_t frame = 20000 + 2 * kN / 2;
    EXPECT_EQ(progress.positions.back(), frame);
    EXPECT_EQ(processor.GetCancelPosition(), frame * 4 + copy.reader.GetDataStart());
    EXPECT_NE(copy.Read(), original);

    ASSERT_EQ(copy.reader.CopyOriginalToWork(copy.reader.PositionToOffset(range.start),
                                             copy.reader.CountToBytes(range.end - range.start)),
              1);
    EXPECT_EQ(copy.Read(), original);
}

TEST(NoiseReductionTest, EmptyRangeOnlyCompletesTheWorkingCopy) {
    WorkingCopy copy(NoiseThenSine(), 16);
    FilterOptions settings(nullptr);
    settings.HissEnabled = true;
    NoiseProfile noise(kN);
    AudioProcessorNoiseReduction processor(kN, settings, &noise, nullptr, kRate);
    PositionRange range{copy.Position(50000), copy.Position(40000)};
    EXPECT_LT(copy.reader.GetCopiedUpTo(), copy.reader.GetDataEnd());
    ASSERT_EQ(processor.Process(copy.reader, range, nullptr), 1);
    EXPECT_EQ(copy.reader.GetCopiedUpTo(), copy.reader.GetDataEnd());
    EXPECT_EQ(copy.Read(), copy.Read(AuditionOriginal));
}

TEST(NoiseReductionTest, NegativeStrengthsAreTakenAsZero) {
    FilterOptions settings(nullptr);
    settings.HissEnabled = true;
    settings.HissSubtractValue = -1;
    settings.HumEnabled = true;
    settings.HumSubtractValue = -1;
    NoiseProfile noise(kN);
    AudioProcessorNoiseReduction processor(kN, settings, &noise, nullptr, kRate);
    EXPECT_EQ(processor.GetHissLevel(), 0);
    EXPECT_EQ(processor.GetLevel(), 0);
    for (int i = 0; i < kN; i += 97)
        EXPECT_TRUE(std::isfinite(processor.GetWorkingProfile().GetShape()[i])) << i;

    EXPECT_THROW(AudioProcessorNoiseReduction(4095, settings, &noise, nullptr, kRate), InvalidArgException);
    EXPECT_THROW(AudioProcessorNoiseReduction(4, settings, &noise, nullptr, kRate), InvalidArgException);
}

} // namespace
