/*
 * Checks the rules that accept or reject a click candidate, and the roughness score that can veto
 * one. A table of cases feeds one parameterised test, which builds the rules, passes in a stub for
 * the spectral measurement, and compares the verdict, the edited candidate and whether the stub
 * was called. Separate tests cover the two-channel rule and run the real measurement on synthetic
 * signals.
 */
#include "document/ClickAcceptance.h"

#include "dsp/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Case {
    const char *name;
    // Lower sensitivity demands a larger magnitude: the rows need 3 at sensitivity 1 and 2 at
    // sensitivity 2.
    int sensitivity;
    int minMagnitude;
    int discriminator;
    // Zero switches the loudness check off. At amplitude 1000 and magnitude 9, a setting of 10
    // rejects and 9 still accepts.
    int agc;
    bool narrow;
    int64_t position;
    int32_t width;
    int32_t magnitude;
    int16_t amplitude; // every given value
    float roughness;   // both channels
    bool accepted;
    // Acceptance moves the position by half the incoming width, rounded down to a multiple of 4:
    // width 10 gives 5, so 4; width 300 gives 150, so 148. The width before widening counts: 28
    // moves by 12, not the 16 that 36 would give.
    int64_t wantPosition;
    // Short spans gain 8 in the silent rows but not at amplitude 500 or 1000. Narrowing comes
    // after widening, so 28 becomes 36 and then 12.
    int32_t wantWidth;
    int32_t wantMagnitude;
    bool wantSpectralTest;
};

// Both ends are inclusive: a candidate exactly on either is accepted, and one position outside is
// rejected.
constexpr int64_t kFirst = 20480, kLast = 1000000;

// Positions, widths and magnitudes after acceptance; a rejected candidate keeps its own.
const Case kCases[] = {
    {"at clickable start", 3, 0, 0, 0, false, kFirst, 10, 20, 0, 0, true, kFirst + 4, 18, 20, false},
    {"before clickable start", 3, 0, 0, 0, false, kFirst - 1, 10, 20, 0, 0, false, kFirst - 1, 10, 20, false},
    {"at clickable end", 3, 0, 0, 0, false, kLast, 0, 5, 0, 0, true, kLast, 8, 5, false},
    {"after clickable end", 3, 0, 0, 0, false, kLast + 1, 0, 5, 0, 0, false, kLast + 1, 0, 5, false},
    {"sensitivity 2 needs 2", 2, 0, 0, 0, false, 40000, 0, 1, 0, 0, false, 40000, 0, 1, false},
    {"sensitivity 2 takes 2", 2, 0, 0, 0, false, 40000, 0, 2, 0, 0, true, 40000, 8, 2, true},
    {"sensitivity 1 needs 3", 1, 0, 0, 0, false, 40000, 0, 2, 0, 0, false, 40000, 0, 2, false},
    {"minimum magnitude", 4, 7, 0, 0, false, 40000, 0, 6, 0, 0, false, 40000, 0, 6, false},
    {"minimum magnitude met", 4, 7, 0, 0, false, 40000, 0, 7, 0, 0, true, 40000, 8, 7, false},
    {"sensitivity 3 discriminator 0: no test", 3, 0, 0, 0, false, 40000, 0, 9, 0, 99.0f, true, 40000, 8, 9,
     false},
    {"sensitivity 1: limit 3.0, above", 1, 0, 0, 0, false, 40000, 0, 9, 0, 3.01f, false, 40000, 0, 9, true},
    {"sensitivity 1: limit 3.0, at", 1, 0, 0, 0, false, 40000, 0, 9, 0, 3.0f, true, 40000, 8, 9, true},
    // Real division: c = 2 gives 1.5, not 1.
    {"discriminator 1 at s 1: limit 1.5", 1, 0, 1, 0, false, 40000, 0, 9, 0, 1.4f, true, 40000, 8, 9, true},
    {"discriminator 2 at s 3: limit 1.5", 3, 0, 2, 0, false, 40000, 0, 9, 0, 1.6f, false, 40000, 0, 9, true},
    {"loudness rejects", 3, 0, 0, 10, false, 40000, 0, 9, 1000, 0, false, 40000, 0, 9, false},
    {"loudness at the limit keeps", 3, 0, 0, 9, false, 40000, 0, 9, 1000, 0, true, 40000, 0, 9, false},
    {"AGC 0 never rejects", 3, 0, 0, 0, false, 40000, 0, 9, 32000, 0, true, 40000, 0, 9, false},
    {"span 10 moves by 4", 3, 0, 0, 0, false, 40000, 10, 9, 1000, 0, true, 40004, 10, 9, false},
    // The code covers the measured span whatever the magnitude; long spans get the codes above 300.
    {"m 60 span 120 keeps it", 3, 0, 0, 0, false, 40000, 120, 60, 0, 0, true, 40060, 120, 60, false},
    {"m 60 span 80 keeps it", 3, 0, 0, 0, false, 40000, 80, 60, 0, 0, true, 40040, 80, 60, false},
    {"m 40 span 120 keeps it", 3, 0, 0, 0, false, 40000, 120, 40, 0, 0, true, 40060, 120, 40, false},
    {"m 40 span 300: 302", 3, 0, 0, 0, false, 40000, 300, 40, 0, 0, true, 40148, 302, 40, false},
    {"m 20 span 300: 302 and m 30", 3, 0, 0, 0, false, 40000, 300, 20, 0, 0, true, 40148, 302, 30, false},
    {"m 30 span 120 unchanged", 3, 0, 0, 0, false, 40000, 120, 30, 0, 0, true, 40060, 120, 30, false},
    {"m 20 span 600: 354", 3, 0, 0, 0, false, 40000, 600, 20, 0, 0, true, 40300, 354, 30, false},
    {"narrow: 36 -> 12", 3, 0, 0, 0, true, 40000, 36, 9, 1000, 0, true, 40016, 12, 9, false},
    {"narrow after widening: 28+8 -> 12", 3, 0, 0, 0, true, 40000, 28, 9, 0, 0, true, 40012, 12, 9, false},
    {"loud keeps width", 3, 0, 0, 0, false, 40000, 20, 9, 500, 0, true, 40008, 20, 9, false},
};

class ClickAcceptanceTable : public testing::TestWithParam<Case> {};

TEST_P(ClickAcceptanceTable, JudgesAsTheRulesSay) {
    const Case &tc = GetParam();
    ClickAcceptance::Rules rules;
    rules.sensitivity = tc.sensitivity;
    rules.minMagnitude = tc.minMagnitude;
    rules.discriminator = tc.discriminator;
    rules.agc = tc.agc;
    rules.narrow = tc.narrow;
    rules.first = kFirst;
    rules.last = kLast;
    std::vector<int16_t> values(ClickAcceptance::ValueCount, tc.amplitude);
    bool tested = false;
    // Replaces the real measurement, so a row can set an exact score such as 3.0 or 3.01 around
    // the limit. The flag shows whether the judge asked for it; candidates too small in magnitude
    // must be rejected before that.
    auto roughness = [&](int64_t position, float &left, float &right) {
        tested = true;
        EXPECT_EQ(position, tc.position);
        left = right = tc.roughness;
        return true;
    };
    Click q(tc.position, tc.width, tc.magnitude);
    EXPECT_EQ(ClickAcceptance::Judge(rules, q, values.data(), roughness), tc.accepted);
    EXPECT_EQ(q.position, tc.wantPosition);
    EXPECT_EQ(q.width, tc.wantWidth);
    // The candidate carries its magnitude in the type member.
    EXPECT_EQ(q.type, tc.wantMagnitude);
    EXPECT_EQ(tested, tc.wantSpectralTest);
}

INSTANTIATE_TEST_SUITE_P(Rules, ClickAcceptanceTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs unique names, so other characters become underscores and the
                             // row index is appended: "sensitivity 2 needs 2" becomes
                             // "sensitivity_2_needs_2_4".
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name + "_" + std::to_string(info.index);
                         });

TEST(ClickAcceptance, OneRoughChannelDoesNotReject) {
    ClickAcceptance::Rules rules{1, 0, 0, 0, false, kFirst, kLast};
    std::vector<int16_t> values(ClickAcceptance::ValueCount, 0);
    Click q(40000, 0, 9);
    // Left is far above the 3.0 limit and right is below it, so acceptance shows that one rough
    // channel is not enough to reject.
    auto roughness = [](int64_t, float &left, float &right) {
        left = 10.0f;
        right = 1.0f;
        return true;
    };
    EXPECT_TRUE(ClickAcceptance::Judge(rules, q, values.data(), roughness));
}

// Clears the whole buffer first so nothing remains from an earlier measurement. The samples must
// not outnumber the buffer's elements, because the copy does not check.
void FillTransform(CTransform &transform, const std::vector<double> &samples) {
    std::fill(transform.buffer.begin(), transform.buffer.end(), 0.0);
    std::copy(samples.begin(), samples.end(), transform.buffer.begin());
}

TEST(SpectralRoughness, ImpulseIsSmoothAndToneIsRough) {
    CTransform transform(512);
    std::vector<double> impulse(512, 0.0);
    // A single non-zero sample has equal magnitude at every frequency, hence a score near zero.
    impulse[256] = 10000;
    FillTransform(transform, impulse);
    const float click = ClickAcceptance::MeasureSpectralRoughness(transform);

    // Both sines complete whole cycles in 512 samples, 20 and 61, which concentrates their energy
    // in a few bins and makes the spectrum very uneven.
    std::vector<double> tones(512);
    for (int i = 0; i < 512; ++i)
        tones[i] = 8000 * std::sin(2 * M_PI * 20.0 * i / 512) + 6000 * std::sin(2 * M_PI * 61.0 * i / 512);
    FillTransform(transform, tones);
    const float music = ClickAcceptance::MeasureSpectralRoughness(transform);
    EXPECT_LT(click, 0.05f);
    // 3.0 is the highest limit used in the table, so this signal would exceed all of them.
    EXPECT_GT(music, 3.0f);
}

TEST(SpectralRoughness, SilenceScoresZero) {
    CTransform transform(512);
    std::fill(transform.buffer.begin(), transform.buffer.end(), 0.0);
    // An all-zero spectrum has no level to compare against. The equality also fails on NaN, so a
    // zero-by-zero division could not pass unnoticed.
    EXPECT_EQ(ClickAcceptance::MeasureSpectralRoughness(transform), 0.0f);
}

} // namespace
