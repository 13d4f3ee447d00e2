/*
 * Pins down the in-place real transform, its window and the band levels computed from its bins.
 * The tests put n samples in the lower half of a buffer of 2n doubles and run Transform(1), after
 * which bin k is the pair at 2k and 2k + 1, with DC in slot 0 and Nyquist in slot 1. Transform(-1)
 * brings the samples back. ApplyWindow goes before the forward transform and RemoveWindow after
 * the inverse. The band tests share a fixture that fixes rate, size and edges.
 */
#include "dsp/Transform.h"

#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// SetSize returns true when the size changes. An equal size leaves the contents alone, while a new
// one gives 2n zeroed doubles and a window of n entries.
TEST(Transform, SettingTheSameSizeKeepsTheBuffer) {
    CTransform t;
    EXPECT_EQ(t.n, 0);
    EXPECT_TRUE(t.SetSize(512));
    ASSERT_EQ(t.buffer.size(), 1024u);
    t.buffer[5] = 3.5;
    EXPECT_FALSE(t.SetSize(512));
    EXPECT_EQ(t.buffer[5], 3.5);
    EXPECT_TRUE(t.SetSize(256));
    EXPECT_EQ(t.buffer.size(), 512u);
    EXPECT_EQ(t.buffer[5], 0.0);
    EXPECT_EQ(t.window.count, 256);
}

TEST(Transform, SizeThatIsNotAPowerOfTwoIsRefused) {
    CTransform t(64);
    for (int n : {0, -4, 3, 100})
        EXPECT_THROW(t.SetSize(n), InvalidArgException) << n;
    // A refused size must leave the previous one in force.
    EXPECT_EQ(t.n, 64);
}

TEST(Transform, ImpulseGivesAFlatSpectrumAndComesBack) {
    CTransform t(1024);
    t.buffer[0] = 1.0;
    t.Transform(1);
    EXPECT_DOUBLE_EQ(t.buffer[0], 1.0);
    EXPECT_DOUBLE_EQ(t.buffer[1], 1.0);
    for (int k = 1; k < 512; ++k) {
        EXPECT_NEAR(t.buffer[2 * k], 1.0, 1e-14) << k;
        EXPECT_NEAR(t.buffer[2 * k + 1], 0.0, 1e-14) << k;
    }
    // Slots 0 and 1 are read as one pair, so DC and Nyquist of 1 each give sqrt(1 + 1).
    EXPECT_NEAR(t.GetMagnitude(0), std::sqrt(2.0), 1e-14);
    EXPECT_NEAR(t.GetMagnitude(2 * 100), 1.0, 1e-14);
    t.Transform(-1);
    EXPECT_NEAR(t.buffer[0], 1.0, 1e-14);
    for (int i = 1; i < 1024; ++i)
        EXPECT_NEAR(t.buffer[i], 0.0, 1e-14) << i;
    for (int i = 1024; i < 2048; ++i)
        EXPECT_EQ(t.buffer[i], 0.0) << "upper half touched at " << i;
}

TEST(Transform, DirectionMinusTwoLeavesOutTheScaling) {
    CTransform t(256);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1000, 1000);
    std::vector<double> x(256);
    for (int i = 0; i < 256; ++i)
        t.buffer[i] = x[i] = u(rng);
    t.Transform(1);
    t.Transform(-2);
    // Without the 2 / n scaling a round trip grows by n / 2, here 256 / 2 = 128.
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(t.buffer[i], 128.0 * x[i], 1e-9) << i;
}

TEST(Transform, GetMagnitudeOutsideTheBufferIsZero) {
    CTransform t(8);
    t.buffer[14] = 3;
    t.buffer[15] = 4;
    // The argument is a buffer slot, not a bin. Slots 14 and 15 give sqrt(9 + 16) = 5, but
    // starting at 15 would need slot 16, past the end.
    EXPECT_EQ(t.GetMagnitude(14), 5.0);
    EXPECT_EQ(t.GetMagnitude(15), 0.0);
    EXPECT_EQ(t.GetMagnitude(-1), 0.0);
    EXPECT_EQ(CTransform().GetMagnitude(0), 0.0);
}

TEST(Transform, WindowIsARaisedCosineWithItsReciprocal) {
    CTransform t(1024);
    // The values fit 1 - cos(2 * pi * i / n): 0 at the start, 1 at a quarter, 2 in the middle. The
    // reciprocal of 0 is replaced by 1e10.
    EXPECT_EQ(t.window.window[0], 0.0f);
    EXPECT_EQ(t.window.reciprocal[0], 1e10f);
    EXPECT_EQ(t.window.window[512], 2.0f);
    EXPECT_EQ(t.window.reciprocal[512], 0.5f);
    EXPECT_NEAR(t.window.window[256], 1.0f, 1e-6f);
    EXPECT_NEAR(t.window.window[1], t.window.window[1023], 1e-6f);

    std::vector<double> x(1024);
    for (int i = 0; i < 1024; ++i)
        t.buffer[i] = x[i] = std::sin(i * 0.37) * 1000.0 + 5.0;
    t.ApplyWindow();
    EXPECT_EQ(t.buffer[0], 0.0);
    EXPECT_NEAR(t.buffer[512], 2.0 * x[512], 1e-9);
    t.Transform(1);
    t.Transform(-1);
    t.RemoveWindow();
    // Sample 0 was multiplied by 0 and cannot be recovered, so the comparison starts at 1.
    for (int i = 1; i < 1024; ++i)
        EXPECT_NEAR(t.buffer[i], x[i], 1e-6 * std::fabs(x[i]) + 1e-6) << i;
}

class BandLevelsTest : public ::testing::Test {
protected:
    static constexpr int kRate = 44100, kN = 4096; // bins are 10 Hz wide (truncated)
    const BandEdges edges_{20, 250, 4000, 20000};
    CTransform t_{kN};
};

// In the overall level DC and Nyquist count once and the other 2047 bins twice: 2 + 4094 = 4096,
// and sqrt(4096) / 4096 = 1 / 64.
TEST_F(BandLevelsTest, ImpulseSpreadsOverEveryBin) {
    t_.buffer[0] = 1.0;
    t_.Transform(1);
    const BandLevels l = t_.GetBandLevels(edges_, kRate);
    EXPECT_EQ(l.edges.edge23, 4000);
    // band 1: bins 2 .. 24, band 2: 25 .. 399, band 3: 400 .. 2000; each bin counts twice its power
    EXPECT_NEAR(l.band1, std::sqrt(2.0 * 23) / kN, 1e-12);
    EXPECT_NEAR(l.band2, std::sqrt(2.0 * 375) / kN, 1e-12);
    EXPECT_NEAR(l.band3, std::sqrt(2.0 * 1601) / kN, 1e-12);
    // every bin, DC and Nyquist included: the RMS of the impulse
    EXPECT_NEAR(l.overall, 1.0 / std::sqrt(double(kN)), 1e-12);
}

TEST_F(BandLevelsTest, ASineAt1kHzLandsInBand2) {
    for (int i = 0; i < kN; ++i)
        t_.buffer[i] = 32767.0 * std::sin(2 * M_PI * 1000.0 * i / kRate);
    // The sine sits near bin 92.9 (1000 * 4096 / 44100), between two bins, so the window is needed
    // to keep leakage out of the other bands.
    t_.ApplyWindow();
    t_.Transform(1);
    const BandLevels l = t_.GetBandLevels(edges_, kRate);
    EXPECT_GT(l.band2, 0.999 * l.overall);
    EXPECT_LT(l.band1, 0.01 * l.band2);
    EXPECT_LT(l.band3, 0.01 * l.band2);
}

TEST_F(BandLevelsTest, DcFallsInNoBandButCountsOverall) {
    for (int i = 0; i < kN; ++i)
        t_.buffer[i] = 100.0;
    t_.Transform(1);
    const BandLevels l = t_.GetBandLevels(edges_, kRate);
    EXPECT_NEAR(l.overall, 100.0, 1e-9);
    EXPECT_EQ(l.band1, 0.0);
    EXPECT_NEAR(l.band2, 0.0, 1e-12);
    EXPECT_NEAR(l.band3, 0.0, 1e-12);
}

TEST_F(BandLevelsTest, OverallLevelOfFullScaleNoiseIsItsRms) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-32768.0, 32767.0);
    double power = 0;
    for (int i = 0; i < kN; ++i) {
        t_.buffer[i] = u(rng);
        power += t_.buffer[i] * t_.buffer[i];
    }
    // No window here, since it would change the power that the overall level has to match.
    t_.Transform(1);
    const BandLevels l = t_.GetBandLevels(edges_, kRate);
    EXPECT_NEAR(l.overall, std::sqrt(power / kN), 1e-9 * std::sqrt(power / kN));
}

} // namespace
