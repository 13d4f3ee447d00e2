#include "dsp/EqualizerCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct CurveCase {
    int index;
    const wchar_t *name;
    int treble, turnover, bass, lowCut; // microseconds, -1 absent
};

// The published time constants of every curve.
const CurveCase kCurves[] = {
    {0, L"", -1, -1, -1, -1},
    {1, L"RIAA", 75, 318, 3180, -1},
    {2, L"RIAA + 45>78", 43, 183, 1808, -1},
    {3, L"RIAA + 33>45", 55, 233, 1348, -1},
    {4, L"RIAA + 33>78", 31, 134, 3183, -1},
    {5, L"RIAA IEC", 75, 318, 3180, 7950},
    {6, L"Westrex", -1, 795, -1, -1},
    {7, L"Blumlein", -1, 636, 3183, -1},
    {8, L"ffrr 78", 25, 530, 3978, -1},
    {9, L"Decca 78", 46, 1061, -1, -1},
    {10, L"Columbia", 99, 530, -1, -1},
    {11, L"RCA 1938-47", 31, 318, 3183, -1},
    {12, L"BSI", 50, 450, 3183, -1},
    {13, L"US Mid 30", -1, 397, 2273, -1},
    {14, L"ffrr LP", 53, 318, 1591, -1},
    {15, L"EMI LP", 63, 318, 2273, -1},
    {16, L"NAB", 99, 318, -1, -1},
    {17, L"CCIR", 50, 318, 3183, -1},
};

// The playback magnitude of the time constants in dB, written from the filter sections: a pole at the
// turnover, zeros at the treble and low-cut constants, a pole at the bass; normalised so that the
// turnover section reads 0 dB at high frequencies (and the treble section does too).
double Expected(const CurveCase &c, double f) {
    if (c.turnover < 0 || f == 0)
        return 0;
    const double w = 2 * M_PI * f;
    auto t = [](int us) { return us * 1e-6; };
    double db = 10 * std::log10(1 + std::pow(w * t(c.turnover), -2));
    if (c.treble > 0)
        db -= 10 * std::log10(1 + std::pow(w * t(c.treble), -2));
    if (c.lowCut > 0)
        db -= 10 * std::log10(1 + std::pow(w * t(c.lowCut), -2));
    if (c.bass > 0)
        db -= 10 * std::log10(1 + std::pow(w * t(c.bass), 2));
    return db;
}

TEST(EqualizerCurve, EveryCurveHasItsConstantsAndResponse) {
    for (const CurveCase &c : kCurves) {
        SCOPED_TRACE(c.index);
        const EqualizerCurve &curve = GetEqualizerCurve(c.index);
        EXPECT_EQ(curve.GetName(), c.name);
        EXPECT_EQ(curve.GetTreble(), c.treble);
        EXPECT_EQ(curve.GetTurnover(), c.turnover);
        EXPECT_EQ(curve.GetBass(), c.bass);
        EXPECT_EQ(curve.GetLowCut(), c.lowCut);
        for (float f : {10.0f, 20.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 2122.0f, 5000.0f, 10000.0f, 20000.0f})
            EXPECT_NEAR(curve.Response(1, f), Expected(c, f), 1e-4) << f;
        EXPECT_EQ(curve.Response(1, 0.0f), 0.0f);
        EXPECT_EQ(FindEqualizerCurve(c.name), c.index);
        EXPECT_EQ(GetEqualizerCurveName(c.index), c.name);
    }
}

TEST(EqualizerCurve, RiaaGivesItsPublishedValues) {
    const EqualizerCurve &riaa = GetEqualizerCurve(1);
    EXPECT_NEAR(riaa.Response(1, 20.0f), -13.18, 0.005);
    EXPECT_NEAR(riaa.Response(1, 1000.0f), -32.46, 0.005);
    EXPECT_NEAR(riaa.Response(1, 20000.0f), -52.08, 0.005);
    // relative to 1 kHz: the familiar +19.27 dB at 20 Hz and -19.62 dB at 20 kHz
    EXPECT_NEAR(riaa.Response(1, 20.0f) - riaa.Response(1, 1000.0f), 19.27, 0.01);
    EXPECT_NEAR(riaa.Response(1, 20000.0f) - riaa.Response(1, 1000.0f), -19.62, 0.01);
    EXPECT_NEAR(riaa.Response(-1, 1000.0f), 32.46, 0.005);
    // the IEC form only differs in the deep bass
    const EqualizerCurve &iec = GetEqualizerCurve(5);
    EXPECT_NEAR(iec.Response(1, 1000.0f), riaa.Response(1, 1000.0f), 0.01);
    EXPECT_NEAR(riaa.Response(1, 20.0f) - iec.Response(1, 20.0f), 3.0, 0.1);
}

TEST(EqualizerCurve, RecordCorrectionIsThePlaybackDifferenceRelativeTo1kHz) {
    const EqualizerCurve &flat = GetEqualizerCurve(0), &riaa = GetEqualizerCurve(1);
    for (float f : {20.0f, 1000.0f, 20000.0f})
        EXPECT_NEAR(RecordCurveCorrection(riaa, riaa, f), 0.0, 1e-5) << f;
    EXPECT_NEAR(RecordCurveCorrection(riaa, flat, 20.0f), 19.3, 0.05);
    EXPECT_NEAR(RecordCurveCorrection(riaa, flat, 20000.0f), -19.6, 0.05);
    EXPECT_NEAR(RecordCurveCorrection(riaa, flat, 1000.0f), 0.0, 1e-5);
    // Playing a flat-cut record through an RIAA preamplifier takes the de-emphasis back out.
    EXPECT_NEAR(RecordCurveCorrection(flat, riaa, 20000.0f), 19.6, 0.05);
    EXPECT_EQ(RecordCurveCorrection(riaa, flat, 0.0f), 0.0f);
}

TEST(EqualizerCurve, FlatCurveAndOutOfRangeIndices) {
    for (float f : {20.0f, 1000.0f, 20000.0f})
        EXPECT_EQ(GetEqualizerCurve(0).Response(1, f), 0.0f);
    EXPECT_EQ(&GetEqualizerCurve(-1), &GetEqualizerCurve(0)); // a stored "Custom" selects no curve
    EXPECT_EQ(GetEqualizerCurve(40).GetName(), L"CCIR");
    EXPECT_EQ(GetEqualizerCurveName(99), L"CCIR");
}

TEST(EqualizerCurve, NamesAreFoundCaseSensitively) {
    EXPECT_EQ(FindEqualizerCurve(L"RIAA IEC"), 5);
    EXPECT_EQ(FindEqualizerCurve(L"riaa"), 0);
    EXPECT_EQ(FindEqualizerCurve(L""), 0);
    EXPECT_EQ(FindEqualizerCurve(L"No such curve"), 0);
}

TEST(EqualizerCurve, ListsAppendTheCurvesOfEachKind) {
    const EqualizerCurve *marker = &GetEqualizerCurve(9);
    std::vector<const EqualizerCurve *> list{marker};
    ListEqualizerCurves(list, -1);
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list[0], marker);
    EXPECT_EQ(list[3]->GetName(), L"RIAA IEC"); // third of the appended ones
    for (size_t i = 1; i < list.size(); ++i)
        for (int excluded : {2, 3, 4})
            EXPECT_NE(list[i], &GetEqualizerCurve(excluded));

    std::vector<const EqualizerCurve *> device;
    ListEqualizerCurves(device, 0);
    ASSERT_EQ(device.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(device[i], &GetEqualizerCurve(i));
}

} // namespace
