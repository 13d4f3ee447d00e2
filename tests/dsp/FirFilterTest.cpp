/*
 * Pins down FIR filter design, filtering and response drawing with fixed numbers and independently
 * measured levels. A filter object holds the taps and gain, while a FirState built on it carries
 * the sample history and reads the filter's current taps as samples arrive. Filters get their taps
 * from a treble setting, from SetTaps or from one of the Design calls, and then either draw their
 * attenuation into a graph or run samples through a state. The graph's sample rate is set before
 * FillGraph where points must fall on known frequencies. A state has to be fed at least as many
 * samples as there are taps before its output reflects the whole filter.
 */
#include "dsp/FirFilter.h"

#include "dsp/FirState.h"
#include "dsp/ProfileGraph.h"
#include "dsp/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the ending.
bool EndsWith(const std::wstring &text, const std::wstring &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Copies the taps out, so the result stays valid after a temporary filter is gone or the same
// filter is designed again.
std::vector<double> Taps(const FirFilter &f) {
    return {f.GetTaps(), f.GetTaps() + f.GetTapCount()};
}

TEST(FirFilterTreble, SettingsPickTheirRowTapCountAndName) {
    struct Case {
        int rate, setting, taps, row;
        const wchar_t *nameEnd;
        bool enabled;
    };
    // Settings are limited to -6..6 for the row but not for the name: 9 uses row 11, as 6 would,
    // yet reads +18dB. Negative settings map to setting + 6 (-2 gives row 4), positive ones to
    // setting + 5 (3 gives row 8).
    const Case cases[] = {
        {44100, 3, 15, 8, L"+6dB", true},   {96000, 3, 31, 8, L"+6dB", true},
        {88200, -2, 31, 4, L"-4dB", true},  {48000, 0, 15, 6, L"+0dB", false},
        {44100, 1, 15, 6, L"+2dB", true},   {44100, 9, 15, 11, L"+18dB", true},
        {44100, -9, 15, 0, L"-18dB", true}, {44100, -6, 15, 0, L"-12dB", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        FirFilterTreble f(c.rate, c.setting);
        EXPECT_EQ(f.GetTapCount(), c.taps);
        EXPECT_EQ(f.GetGain(), 0.1);
        EXPECT_EQ(FirFilterTreble::RowForSetting(c.setting), c.row);
        EXPECT_TRUE(EndsWith(f.GetName(), c.nameEnd));
        EXPECT_EQ(f.GetName().rfind(L"Treble Control: ", 0), 0u);
        EXPECT_EQ(f.IsEnabled(), c.enabled);
        EXPECT_EQ(f.GetDelay(), (c.taps - 1) / 2);
    }
    // Settings 0 and 1 share row 6, so off and the first lift differ in the enabled flag and not
    // in the taps.
    EXPECT_EQ(Taps(FirFilterTreble(44100, 0)), Taps(FirFilterTreble(44100, 1)));
}

TEST(FirFilterTreble, TapsFollowTheirRule) {
    // Listed from the centre tap outwards: with 15 taps the centre is index 7, and each value must
    // appear on both sides of it.
    const double row0[] = {4.3066012346, 1.5662587967, 0.99050789615};
    const double row11[] = {32.773595061, -6.2650351869, -3.9620315846};
    FirFilterTreble cut(44100, -6), lift(44100, 6);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(cut.GetTaps()[7 + k], row0[k], 1e-9);
        EXPECT_NEAR(cut.GetTaps()[7 - k], row0[k], 1e-9);
        EXPECT_NEAR(lift.GetTaps()[7 + k], row11[k], 1e-8);
        EXPECT_NEAR(lift.GetTaps()[7 - k], row11[k], 1e-8);
    }
    FirFilterTreble wide(96000, 2);
    const std::vector<double> t = Taps(wide);
    for (int k = 0; k < 31; ++k)
        EXPECT_EQ(t[k], t[30 - k]) << k;
    // The kernel is scaled by 1 - 1.6 everywhere, and 1.6 is added at the centre tap alone, giving
    // about 15.28 there. The factor 10 cancels the filter's gain of 0.1.
    EXPECT_NEAR(t[15], 10 * ((1 - 1.6) * 0.12044276263 + 1.6), 1e-12);
    EXPECT_NEAR(t[30], 10 * (1 - 1.6) * -0.0016853901821, 1e-12);
}

TEST(FirFilterTreble, DisabledFilterDrawsAFlatGraph) {
    FirFilterTreble f(44100, 0);
    // Filled with 7 first, so zeros afterwards prove that a disabled filter writes the graph
    // rather than skipping it.
    ProfileGraphT<double, double> g(64);
    for (int i = 0; i < 64; ++i)
        g[i] = 7.0;
    f.FillGraph(g);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(g[i], 0.0) << i;
}

// Graph values are attenuation relative to the strongest point, so the peak reads 0 and larger
// numbers mean weaker output. A lift therefore shows its larger values at the bass end, a cut at
// the treble end.
TEST(FirFilterTreble, GraphIsZeroAtThePeakAndNeverBelow100) {
    for (int setting : {-6, -1, 2, 6}) {
        SCOPED_TRACE(setting);
        FirFilterTreble f(44100, setting);
        ProfileGraphT<double, double> g(200);
        f.FillGraph(g);
        double lowest = 1e9, highest = -1e9;
        for (int i = 0; i < 200; ++i) {
            lowest = std::min(lowest, g[i]);
            highest = std::max(highest, g[i]);
        }
        EXPECT_EQ(lowest, 0.0);
        EXPECT_LE(highest, 100.0);
        // treble against bass: 2 dB a step (the kernel is not quite ideal)
        const double span = setting > 0 ? g[0] - g[199] : g[199] - g[0];
        EXPECT_NEAR(span, 2.0 * std::abs(setting), 0.5);
    }
}

// Levels of sines at exact bin frequencies after the filter, measured with the transform, against the
// graph the filter draws (graph point i lies at bin i).
TEST(FirFilterTreble, MeasuredResponseAgreesWithTheGraph) {
    const int rate = 44100, n = 4096;
    for (int setting : {-5, 3, 6}) {
        SCOPED_TRACE(setting);
        FirFilterTreble f(rate, setting);
        // One point more than n / 2 makes the spacing 22050 / 2048 Hz, the same as the transform's
        // 44100 / 4096, with the last point at half the rate.
        ProfileGraphT<double, double> g(n / 2 + 1);
        g.SetSampleRate(rate);
        f.FillGraph(g);
        const int bins[] = {10, 93, 400, 1000, 1500, 1900};
        double measured[6];
        for (int b = 0; b < 6; ++b) {
            // A new state for each sine keeps the tail of the previous one out of the measurement.
            FirState state(f);
            CTransform t(n);
            const double amplitude = 1e6;
            // run in past the filter's start, then measure a whole transform's worth
            for (int i = 0; i < 64 + n; ++i) {
                const int32_t x =
                    static_cast<int32_t>(std::lround(amplitude * std::sin(2 * M_PI * bins[b] * i / n)));
                const int32_t y = state.Process(x);
                // Dropping 64 outputs is more than the 15 taps need. The remaining n samples still
                // hold whole cycles of the sine, so its energy stays in one bin.
                if (i >= 64)
                    t.buffer[i - 64] = y;
            }
            t.Transform(1);
            // Dividing by amplitude * n / 2 expresses the level relative to the input sine. Any
            // constant scale error would cancel below, since only differences from the first bin
            // are compared.
            measured[b] = 20 * std::log10(t.GetMagnitude(2 * bins[b]) / (amplitude * n / 2));
        }
        for (int b = 1; b < 6; ++b) {
            // The subtraction is the other way round from the measured one because the graph
            // counts attenuation, not level.
            const double graphDiff = g[bins[0]] - g[bins[b]];
            EXPECT_NEAR(measured[b] - measured[0], graphDiff, 0.1) << "bin " << bins[b];
        }
    }
}

TEST(FirState, ConstantInputSettlesAtGainTimesTapSum) {
    FirFilterTreble f(44100, -3); // row 3
    FirState s(f);
    int32_t y = 0;
    // Fifteen calls fill the history for all 15 taps; before that, some taps still meet the
    // initial zeros.
    for (int i = 0; i < 15; ++i)
        y = s.Process(1000);
    const std::vector<double> t = Taps(f);
    EXPECT_EQ(y, static_cast<int32_t>(0.1 * 1000 * std::accumulate(t.begin(), t.end(), 0.0)));
    EXPECT_EQ(y, 1003);
    EXPECT_EQ(s.Process(1000), 1003);
}

TEST(FirState, ImpulsePeaksExactlyHalfTheTapsLater) {
    for (int rate : {44100, 96000}) {
        FirFilterTreble f(rate, 4);
        FirState s(f);
        const int n = f.GetTapCount();
        int peakAt = -1;
        int32_t peak = 0;
        // The response to an impulse lasts n samples, so 2 * n covers it completely. The strict
        // comparison below keeps the first of equal peaks.
        for (int i = 0; i < 2 * n; ++i) {
            const int32_t y = s.Process(i == 0 ? 1000000 : 0);
            if (std::abs(y) > std::abs(peak)) {
                peak = y;
                peakAt = i;
            }
        }
        EXPECT_EQ(peakAt, (n - 1) / 2) << rate;
        EXPECT_EQ(peakAt, f.GetDelay());
    }
}

TEST(FirState, TapsMeetTheSamplesInTimeOrder) {
    // An uneven filter shows the pairing: an impulse comes out as tap N-1 first, tap 0 last.
    FirFilter f(44100);
    const double taps[] = {1, 2, 3, 4};
    f.SetTaps(taps, 4, 1.0);
    FirState s(f);
    std::vector<int32_t> out;
    for (int i = 0; i < 6; ++i)
        out.push_back(s.Process(i == 0 ? 100 : 0));
    // The newest sample meets the last tap: 100 * 4 comes out first and 100 * 1 fourth, after
    // which the impulse has left the history.
    EXPECT_EQ(out, (std::vector<int32_t>{400, 300, 200, 100, 0, 0}));
    s.Reset();
    EXPECT_EQ(s.Process(0), 0);
}

TEST(FirState, OutputSaturatesInsteadOfOverflowing) {
    // Full-scale 32-bit (or float) material at the top of the band through the strongest lift.
    FirFilterTreble f(44100, 6);
    FirState s(f);
    const int32_t hi = std::numeric_limits<int32_t>::max(), lo = std::numeric_limits<int32_t>::min();
    bool sawHigh = false, sawLow = false;
    for (int i = 0; i < 200; ++i) {
        // Alternating extremes form a tone at half the sample rate, where the lift is strong, and
        // drive the output past both limits in turn. Wrapping would flip the sign instead of
        // holding at hi or lo.
        const int32_t y = s.Process(i % 2 ? lo : hi);
        sawHigh |= y == hi;
        sawLow |= y == lo;
    }
    EXPECT_TRUE(sawHigh);
    EXPECT_TRUE(sawLow);

    // Truncation toward zero inside the range.
    FirFilter g(44100);
    const double half[] = {0.5};
    g.SetTaps(half, 1, 1.0);
    FirState t(g);
    // 3 * 0.5 is 1.5 and gives 1; -1.5 gives -1, where rounding down would give -2.
    EXPECT_EQ(t.Process(3), 1);
    EXPECT_EQ(t.Process(-3), -1);
}

TEST(FirState, ShortFiltersNeedNoHistoryTricks) {
    FirFilter empty(44100);
    FirState e(empty);
    EXPECT_EQ(e.Process(12345), 0);
    EXPECT_EQ(empty.GetDelay(), 0);

    FirFilter one(44100);
    const double tap[] = {2.0};
    one.SetTaps(tap, 1, 1.5);
    EXPECT_EQ(one.GetDelay(), 0);
    FirState s(one);
    // Tap and gain multiply to 2.0 * 1.5 = 3, and with a single tap no earlier sample may affect
    // the result.
    for (int32_t x : {1, -7, 1000, 0})
        EXPECT_EQ(s.Process(x), 3 * x);
}

TEST(FirState, FollowsAFilterRedesignedUnderIt) {
    FirFilter f(44100);
    const double a[] = {1.0, 1.0};
    f.SetTaps(a, 2, 1.0);
    FirState s(f);
    s.Process(5);
    const double b[] = {1.0, 1.0, 1.0, 1.0, 1.0};
    f.SetTaps(b, 5, 1.0);
    // All taps are 1, so a history that survived the change would add the earlier 5 and give 15.
    EXPECT_EQ(s.Process(10), 10); // starts over with the new taps
}

TEST(FirFilter, DesignSetsTheTapCountFromFrequencyAndSpan) {
    FirFilter f(44100);
    // The counts here equal 1000 * span / first frequency: 1000 * 100 / 1000 = 100, and the
    // low-pass below gets 1000 * 40 / 2000 = 20.
    EXPECT_EQ(f.DesignHighPass(1000, 100), 100);
    EXPECT_EQ(f.GetTapCount(), 100);
    EXPECT_EQ(f.GetDelay(), 49);
    EXPECT_EQ(f.GetGain(), 1.0);
    // the high-pass centre pair and symmetry
    const std::vector<double> t = Taps(f);
    for (int k = 0; k < 100; ++k)
        EXPECT_DOUBLE_EQ(t[k], t[99 - k]);
    // An even count has no middle tap: the centre lies at 49.5, so tap 49 is half a sample away,
    // hence the 0.5 in both sine and divisor.
    EXPECT_NEAR(t[49], -std::sin(0.5 * 1000 * M_PI / 22050) / (0.5 * M_PI), 1e-15);

    FirFilter odd(44100);
    EXPECT_EQ(odd.DesignLowPass(2000, 40), 20);
    EXPECT_EQ(odd.Design(1000, 3000, 101, 3), 101);
    // At the exact centre of an odd count the sinc formula is 0 / 0, so its limit is expected:
    // (3000 - 1000) / 22050, about 0.0907.
    EXPECT_NEAR(odd.GetTaps()[50], 2000.0 / 22050, 1e-15); // (h - e)/pi at the centre
}

TEST(FirFilter, DesignRefusesArgumentsWithoutAFilter) {
    FirFilter f(44100);
    f.DesignLowPass(1000, 100);
    const std::vector<double> before = Taps(f);
    EXPECT_EQ(f.DesignHighPass(0, 100), 0);
    EXPECT_EQ(f.DesignHighPass(-50, 100), 0);
    EXPECT_EQ(f.DesignLowPass(1000, 0), 0);
    EXPECT_EQ(f.DesignLowPass(1000, -5), 0);
    EXPECT_EQ(f.DesignLowPass(1, 2000000000), 0); // billions of taps
    // A refused design returns 0 and must leave the earlier taps in place, so a failed call does
    // not lose a working filter.
    EXPECT_EQ(Taps(f), before);
    FirFilter noRate(0);
    EXPECT_EQ(noRate.DesignHighPass(1000, 100), 0);
    // a tiny span designs nothing, without harm
    FirFilter tiny(44100);
    // 1000 * 1 / 20000 is below one tap, so the count comes to 0 and the state outputs silence.
    EXPECT_EQ(tiny.DesignHighPass(20000, 1), 0);
    FirState s(tiny);
    EXPECT_EQ(s.Process(100), 0);
}

// One design with frequencies to probe. They must be multiples of 10 Hz to land on a graph point,
// and f2 is 0 for types with a single edge.
struct ResponseCase {
    const char *what;
    int type, f1, f2;
    std::vector<int> passHz, stopHz;
};

TEST(FirFilter, DesignedFiltersPassAndStopWhereTheyShould) {
    // Unwindowed sinc taps: the first side lobe keeps the stop band about 20 dB down.
    const ResponseCase cases[] = {
        {"high-pass", FirFilter::HighPass, 1000, 0, {3000, 8000, 15000}, {50, 200, 400}},
        {"low-pass", FirFilter::LowPass, 1000, 0, {50, 200, 400}, {3000, 8000, 15000}},
        {"band-pass", 3, 1000, 4000, {2000, 2500, 3000}, {100, 300, 8000, 15000}},
    };
    const int rate = 44100, points = 2206; // 10 Hz a point
    for (const ResponseCase &c : cases) {
        SCOPED_TRACE(c.what);
        FirFilter f(rate);
        // Stops the test here if the design fails, since a filter without taps would leave the
        // graph unfilled and the checks below meaningless.
        ASSERT_GT(f.Design(c.f1, c.f2, 400, c.type), 100);
        ProfileGraphT<double, double> g(points);
        g.SetSampleRate(rate);
        f.FillGraph(g);
        for (int hz : c.passHz)
            EXPECT_LT(g[hz / 10], 1.5) << hz;
        for (int hz : c.stopHz)
            EXPECT_GT(g[hz / 10], 15.0) << hz;
    }
}

TEST(FirFilter, NormalisationGainAndGraphOfAnEmptyFilter) {
    FirFilter f(44100);
    EXPECT_EQ(f.NormalisationGain(), 1.0);
    ProfileGraphT<double, double> g(10);
    for (int i = 0; i < 10; ++i)
        g[i] = 3.0;
    f.FillGraph(g); // no taps: nothing to draw, values left alone
    EXPECT_EQ(g[4], 3.0);

    const double taps[] = {1.0, -2.0, 1.0};
    f.SetTaps(taps, 3, 0.5);
    // The plain tap sum is 0, so it cannot be the divisor. The result is 1 / (1 + 2 + 1), and it
    // is only reported: the gain stays at 0.5.
    EXPECT_EQ(f.NormalisationGain(), 0.25);
    EXPECT_EQ(f.GetGain(), 0.5);
    f.FillGraph(g); // a zero of the response at DC reads 100
    // At DC the taps sum to 0, whose logarithm has no finite value, so the point reads 100. At
    // half the rate their magnitudes add up to 4, the peak, which reads 0.
    EXPECT_EQ(g[0], 100.0);
    EXPECT_EQ(g[9], 0.0);

    ProfileGraphT<double, double> single(1);
    f.FillGraph(single);
    EXPECT_EQ(single[0], 0.0); // one point at DC, where this response is 0: left alone
}

TEST(ProfileGraph, KeepsCountAndRangeInStep) {
    ProfileGraphT<double, double> g(10);
    EXPECT_EQ(g.GetBinCount(), 10);
    EXPECT_EQ(g.GetCount(), 10);
    EXPECT_EQ(g.GetSampleRate(), 0);
    // Without a sample rate the range ends at the largest 32-bit integer; setting one moves the
    // end to half the rate.
    EXPECT_EQ(g.GetMaximum(), 2147483647.0);
    g.SetSampleRate(44100);
    EXPECT_EQ(g.GetMinimum(), 0.0);
    EXPECT_EQ(g.GetMaximum(), 22050.0);
    // Resizing through the base class must also change the count of the typed graph, and a
    // negative count is taken as 0.
    ProfileWindow &base = g;
    base.SetBinCount(25);
    EXPECT_EQ(g.GetCount(), 25);
    base.SetBinCount(-3);
    EXPECT_EQ(g.GetCount(), 0);
}

} // namespace
