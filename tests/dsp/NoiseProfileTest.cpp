#include "dsp/NoiseProfile.h"
#include "dsp/WorkingNoiseProfile.h"

#include "dsp/EqualizerCurve.h"
#include "dsp/RumbleFilter.h"
#include "settings/EqualizerProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kN = 4096;
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

NoiseProfile FlatLevels(float left, float right, int bins = kN) {
    NoiseProfile profile(bins);
    for (int i = 0; i < bins; ++i) {
        profile.GetLevels(0)[i] = left;
        profile.GetLevels(1)[i] = right;
    }
    return profile;
}

TEST(NoiseProfileTest, StartsEmptyAndSizesItsLevels) {
    NoiseProfile empty;
    EXPECT_EQ(empty.GetBinCount(), 0);
    EXPECT_EQ(empty.GetSampleRate(), 0);
    EXPECT_EQ(empty.verdict, NoiseProfile::OnlyNoise);
    EXPECT_EQ(empty.sourceStart, 0);

    NoiseProfile profile(16);
    profile.GetLevels(1)[3] = 5;
    profile.SetBinCount(8);
    EXPECT_EQ(profile.GetBinCount(), 8);
    EXPECT_EQ(profile.GetLevels(1)[3], 0.0f);
    profile.GetLevels(0)[7] = 2;
    profile.Clear();
    EXPECT_EQ(profile.GetLevels(0)[7], 0.0f);
}

TEST(NoiseProfileTest, MeasureAveragesWindowedMagnitudes) {
    // A sine on bin 100 with amplitude 1000 in the left channel and 10 in the right: the window's mean
    // is 1, so the bin's magnitude is amplitude x N / 2; the bins above N/2 stay 0.
    const int blocks = 3;
    std::vector<int32_t> samples(size_t(kN) * blocks * 2);
    for (int i = 0; i < kN * blocks; ++i) {
        const double s = std::sin(2 * kPi * 100 * i / kN);
        samples[size_t(i) * 2] = static_cast<int32_t>(std::lround(1000 * s));
        samples[size_t(i) * 2 + 1] = static_cast<int32_t>(std::lround(10 * s));
    }
    NoiseProfile profile(kN);
    EXPECT_EQ(profile.Measure(samples.data(), kN * blocks + 100, 2), blocks);
    EXPECT_NEAR(profile.GetLevels(0)[100], 1000.0 * kN / 2, 1000.0 * kN / 2 * 1e-3);
    EXPECT_NEAR(profile.GetLevels(1)[100], 10.0 * kN / 2, 10.0 * kN / 2 * 2e-2);
    EXPECT_LT(profile.GetLevels(0)[300], 1000.0 * kN / 2 * 1e-3);
    EXPECT_EQ(profile.GetLevels(0)[kN / 2], 0.0f);

    // One channel gives both channels its levels; too little audio leaves them at 0.
    std::vector<int32_t> mono(static_cast<size_t>(kN));
    for (int i = 0; i < kN; ++i)
        mono[size_t(i)] = static_cast<int32_t>(std::lround(500 * std::sin(2 * kPi * 40 * i / kN)));
    EXPECT_EQ(profile.Measure(mono.data(), kN, 1), 1);
    EXPECT_EQ(profile.GetLevels(0)[40], profile.GetLevels(1)[40]);
    EXPECT_EQ(profile.Measure(mono.data(), kN - 1, 1), 0);
    EXPECT_EQ(profile.GetLevels(0)[40], 0.0f);
}

TEST(WorkingNoiseProfileTest, ClearAndLinearGains) {
    WorkingNoiseProfile profile(kN, kRate);
    EXPECT_EQ(profile.GetActiveBinCount(), kN);
    profile.GetGainCurve()[5] = -6.0f;
    profile.GetGainCurve()[6] = 20.0f;
    profile.UpdateLinear();
    EXPECT_NEAR(profile.GetLinearGains()[5], 0.5012, 1e-4);
    EXPECT_NEAR(profile.GetLinearGains()[6], 10.0, 1e-5);
    profile.Clear();
    EXPECT_EQ(profile.GetGainCurve()[5], 0.0f);
    EXPECT_EQ(profile.GetLinearGains()[6], 1.0f);
}

TEST(WorkingNoiseProfileTest, RumbleCutAtTwentyHertz) {
    WorkingNoiseProfile profile(kN, kRate);
    profile.ApplyRumbleCut(20, RumbleFilter::CliffEdgeRollOff);
    // Bins 0 and 1 (0 and 10.8 Hz) are cut by 40 dB; from bin 3 (32 Hz) up nothing is.
    EXPECT_EQ(profile.GetGainCurve()[0], -40.0f);
    EXPECT_EQ(profile.GetGainCurve()[1], -40.0f);
    EXPECT_NEAR(profile.GetLinearGains()[1], 0.01, 1e-6);
    EXPECT_LT(profile.GetGainCurve()[2], -0.5f);
    for (int i = 3; i < kN / 2; i += 7)
        EXPECT_GT(profile.GetGainCurve()[i], -0.1f) << i;
    // The upper half mirrors the lower.
    EXPECT_EQ(profile.GetGainCurve()[kN - 1], profile.GetGainCurve()[1]);
}

TEST(WorkingNoiseProfileTest, RumbleCutLimits) {
    WorkingNoiseProfile all(kN, kRate);
    all.ApplyRumbleCut(kRate, RumbleFilter::CliffEdgeRollOff);
    for (int i = 0; i < kN; i += 13)
        EXPECT_EQ(all.GetGainCurve()[i], -40.0f) << i;

    WorkingNoiseProfile none(kN, kRate);
    none.ApplyRumbleCut(0, RumbleFilter::CliffEdgeRollOff);
    WorkingNoiseProfile noRate(kN);
    noRate.ApplyRumbleCut(20, RumbleFilter::CliffEdgeRollOff);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(none.GetGainCurve()[i], 0.0f);
        EXPECT_EQ(noRate.GetGainCurve()[i], 0.0f);
    }

    // A roll-off of 12 dB per octave is a second-order filter: 12.3 dB down an octave below.
    WorkingNoiseProfile gentle(kN, kRate);
    gentle.ApplyRumbleCut(431, 12);
    EXPECT_NEAR(gentle.GetGainCurve()[20], -10 * std::log10(1 + 16.0), 0.1); // 215 Hz
}

TEST(RumbleFilterTest, ResponseMatchesTheFilterItRuns) {
    const RumbleFilter filter(kRate, 20, RumbleFilter::CliffEdgeRollOff);
    EXPECT_EQ(filter.GetOrder(), 8);
    EXPECT_NEAR(filter.ResponseDb(20), -3.01, 0.01);
    EXPECT_LT(filter.ResponseDb(10), -48);
    EXPECT_GT(filter.ResponseDb(40), -0.02);
    for (double hz : {10.0, 20.0, 40.0, 1000.0}) {
        RumbleFilter::State state;
        double peak = 0;
        for (int i = 0; i < 4 * kRate; ++i) {
            const double y = filter.Process(state, std::sin(2 * kPi * hz * i / kRate));
            if (i > 3 * kRate)
                peak = std::max(peak, std::abs(y));
        }
        EXPECT_NEAR(20 * std::log10(peak), filter.ResponseDb(hz), 0.05) << hz;
    }
    EXPECT_EQ(RumbleFilter::OrderForRollOff(6), 1);
    EXPECT_EQ(RumbleFilter::OrderForRollOff(24), 4);
    EXPECT_EQ(RumbleFilter::OrderForRollOff(300), 8);
    EXPECT_TRUE(RumbleFilter(kRate, 0, 1000).PassesEverything());
}

TEST(WorkingNoiseProfileTest, HumWeightsAndActiveBins) {
    const NoiseProfile noise = FlatLevels(100, 200);
    struct Case {
        int mode, humLevel;
        float weight;
        int active;
    } cases[] = {
        {2, 2, 4.0f / 3, 24},
        {2, 3, 1.0f, 24},
        {2, 1, 2.0f, 24},
        {3, 1, 2.0f, kN},
        // A negative strength counts as 0 rather than dividing by zero.
        {2, -1, 4.0f, 24},
    };
    for (const Case &c : cases) {
        WorkingNoiseProfile profile(kN, kRate);
        profile.BuildFromProfile(noise, c.mode, c.mode & 1 ? 2 : 0, c.humLevel, 260);
        EXPECT_EQ(profile.GetActiveBinCount(), c.active) << c.mode << "/" << c.humLevel;
        EXPECT_FLOAT_EQ(profile.GetShape()[0], c.weight);
        EXPECT_FLOAT_EQ(profile.GetShape()[23], c.weight);
        EXPECT_FLOAT_EQ(profile.GetShape()[24], 24.0f / 160);
        EXPECT_TRUE(std::isfinite(profile.GetLevels(0)[0]));
    }
}

TEST(WorkingNoiseProfileTest, LevelsAreShapedScaledAndNeverWrap) {
    // Levels of float material: far beyond the 32-bit integer range once scaled.
    const NoiseProfile noise = FlatLevels(3.0e9f, 1.0e3f);
    WorkingNoiseProfile profile(kN, kRate);
    profile.BuildFromProfile(noise, 1, 2, 0, 260);
    EXPECT_EQ(profile.GetLevels(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(profile.GetLevels(0)[80], 3.0e9f * 0.5f * 3);
    EXPECT_FLOAT_EQ(profile.GetLevels(0)[1000], 9.0e9f);
    EXPECT_FLOAT_EQ(profile.GetLevels(1)[1000], 3.0e3f);

    // Blending with fraction 0 gives the same levels, with fraction 1 the second profile's.
    WorkingNoiseProfile blended(profile);
    blended.Blend(noise, FlatLevels(0, 0), 0.0f, 2);
    for (int i = 0; i < kN; i += 101)
        EXPECT_EQ(blended.GetLevels(0)[i], profile.GetLevels(0)[i]) << i;
    blended.Blend(noise, FlatLevels(10, 10), 1.0f, 2);
    EXPECT_FLOAT_EQ(blended.GetLevels(1)[1000], 30.0f);
    EXPECT_EQ(blended.GetGainCurve()[1000], 0.0f);
}

TEST(WorkingNoiseProfileTest, CurvesLieOnTheTransformsFrequencyAxis) {
    // Bin i is i x rate / N: RIAA's 2122 Hz corner lies at bin 197, not at twice its frequency.
    WorkingNoiseProfile profile(kN, kRate);
    const EqualizerCurve &riaa = GetEqualizerCurve(1);
    profile.AddCurve(riaa, -1);
    for (int bin : {1, 93, 197, 394, 1000, 2047}) {
        const float hz = static_cast<float>(bin) * kRate / kN;
        EXPECT_FLOAT_EQ(profile.GetGainCurve()[bin], riaa.Response(-1, hz)) << bin;
    }
    EXPECT_NEAR(profile.GetGainCurve()[93], 32.46, 0.05); // 1001 Hz

    // A graphic point at position p lies at p/512 of the rate, bin N x p / 512.
    EqualizerProfile graphic;
    graphic.GetPoints().assign({Fix{0, 0, 0}, Fix{60, 0, 12}, Fix{255, 0, 0}});
    WorkingNoiseProfile eq(kN, kRate);
    eq.SetGraphic(graphic);
    EXPECT_EQ(eq.GetGainCurve()[480], -12.0f);
    EXPECT_NEAR(eq.GetLinearGains()[480], std::pow(10.0, -12.0 / 20), 1e-6);
}

TEST(WorkingNoiseProfileTest, FillGraphShowsAttenuationOverHalfTheRate) {
    WorkingNoiseProfile profile(kN, kRate);
    for (int i = 0; i < 8; ++i)
        profile.GetGainCurve()[i] = -40.0f;
    ProfileGraphT<double, double> graph(256);
    graph.SetSampleRate(kRate);
    profile.FillGraph(graph);
    // 256 points over 0 .. 22050 Hz: point i is bin 8 i, so only point 0 lies on the cut bins.
    EXPECT_EQ(graph[0], 40.0);
    for (int i = 1; i < 256; ++i)
        EXPECT_EQ(graph[i], 0.0) << i;

    // With as many points as bins the graph shows every other bin of the lower half.
    ProfileGraphT<double, double> fine(kN);
    profile.FillGraph(fine);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(fine[i], 40.0) << i;
    EXPECT_EQ(fine[16], 0.0);

    WorkingNoiseProfile empty;
    ProfileGraphT<double, double> untouched(4);
    untouched[2] = 7;
    empty.FillGraph(untouched);
    EXPECT_EQ(untouched[2], 7.0);
}

} // namespace
