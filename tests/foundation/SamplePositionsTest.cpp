/*
 * Checks the split of a byte position into minutes, seconds and milliseconds, the byte range made
 * from a start and a frame count, and a single-precision pi. The expected values rest on frames of
 * 4 bytes, so a position is divided by 4 before the sample rate comes in.
 */
#include "foundation/SamplePositions.h"

#include <gtest/gtest.h>

#include <cmath>

// Milliseconds are cut, not rounded: 47999 frames at 48000 are 999.98 ms and give 999.
TEST(SamplePositions, PositionToTime) {
    struct Case {
        std::int64_t position;
        int rate, minutes, seconds, milliseconds;
    } cases[] = {
        {4ll * 44100 * 61 + 4 * 22050, 44100, 1, 1, 500},
        {0, 44100, 0, 0, 0},
        {3, 44100, 0, 0, 0}, // less than one frame
        {4, 44100, 0, 0, 0},
        {4 * 441, 44100, 0, 0, 10},
        {4ll * 48000 * 59 + 4 * 47999, 48000, 0, 59, 999},
        {4ll * 44100 * 3600, 44100, 60, 0, 0}, // minutes are not wrapped at 60
        {4ll * 96000 * 125 + 4 * 48000, 96000, 2, 5, 500},
        {-(4ll * 44100 * 61 + 4 * 22050), 44100, -1, -1, -500}, // truncation toward zero
        {-3, 44100, 0, 0, 0},
        {4ll * 44100 * 60 * 1000, 44100, 1000, 0, 0}, // beyond 8 GiB: no 32-bit wrap
        {1000, 0, 0, 0, 0},                           // no rate: nothing to divide by
    };
    for (const auto &c : cases) {
        // Preset to 7 so that a part left unwritten fails, also for the rate 0, where zeros are
        // expected.
        TimeParts t{7, 7, 7};
        PositionToTime(c.position, c.rate, t);
        EXPECT_EQ(t.minutes, c.minutes) << c.position << " @ " << c.rate;
        EXPECT_EQ(t.seconds, c.seconds) << c.position << " @ " << c.rate;
        EXPECT_EQ(t.milliseconds, c.milliseconds) << c.position << " @ " << c.rate;
    }
}

TEST(SamplePositions, SampleRange) {
    SampleRange r;
    EXPECT_EQ(r.reserved1, 0);
    EXPECT_EQ(r.reserved2, 0);
    EXPECT_EQ(r.frameCount, 0);
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.end, 0);
    r.Set(1000, 10);
    EXPECT_EQ(r.start, 1000);
    EXPECT_EQ(r.frameCount, 10);
    // 1000 + 10 * 4.
    EXPECT_EQ(r.end, 1040);
    // The length alone, 8000000000 bytes, exceeds 32 bits, so the multiplication has to be done in
    // 64.
    r.Set(5000000000ll, 2000000000);
    EXPECT_EQ(r.end, 5000000000ll + 8000000000ll);
}

TEST(SamplePositions, SinglePrecisionPi) {
    EXPECT_EQ(kSinglePi, static_cast<float>(std::atan(1.0) * 4));
    EXPECT_EQ(kSinglePi, std::atan(1.0f) * 4.0f);
}
