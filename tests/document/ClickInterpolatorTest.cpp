#include "document/ClickInterpolator.h"

#include "RepairTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using repair_test::RepairDocument;

namespace {

constexpr int64_t Frames = 44100;
constexpr int64_t ClickFrame = 20000;

int At(const std::vector<int> &v, int64_t frame, int channel) {
    return v[size_t(frame) * 2 + channel];
}

// Frames (relative to the click) whose values differ between two copies, per channel.
std::vector<int64_t> ChangedFrames(const std::vector<int> &a, const std::vector<int> &b, int channel) {
    std::vector<int64_t> changed;
    for (int64_t f = 0; f < int64_t(a.size() / 2); ++f)
        if (At(a, f, channel) != At(b, f, channel))
            changed.push_back(f - ClickFrame);
    return changed;
}

struct Fixture {
    RepairDocument file{Frames};
    ClickInterpolator engine{file.Reader()};
    Fixture() { engine.Setup(44100); }
};

TEST(ClickInterpolatorTest, SetupChoosesSizesByRate) {
    struct Case {
        int rate, n, m, buffer, windowFrames;
    };
    for (const Case &c : {Case{44100, 512, 200, 3072, 818}, Case{48000, 512, 200, 3072, 818},
                          Case{48001, 1024, 400, 6144, 1636}, Case{96000, 1024, 400, 6144, 1636}}) {
        Fixture f;
        f.engine.Setup(c.rate);
        EXPECT_EQ(f.engine.GetTransformSize(), c.n);
        EXPECT_EQ(f.engine.GetMargin(), c.m);
        EXPECT_EQ(f.engine.GetBufferSize(), c.buffer);
        EXPECT_EQ(f.engine.GetWindowFrames(), c.windowFrames);
    }
}

// The cubic spans P - a .. P + a + 1 as the algorithm computes it (not the shorter span P - 3 .. P + 4
// once quoted for length 6), passes through its four anchors and replaces everything between them.
TEST(ClickInterpolatorTest, ShortRepairKeepsItsAnchorsAndWritesOnlyItsSpan) {
    for (int code : {0, 3, 6, 7}) {
        SCOPED_TRACE(code);
        Fixture f;
        const Click click(f.file.Position(ClickFrame), code, 50);
        const int a = click.GetRepairLength();
        // A spike at the far edge of the span: only a span reaching P + a - 1 removes it.
        std::vector<int> before = f.file.ReadAll();
        f.file.WriteFrames(ClickFrame + a - 1, {30000, -30000});
        before = f.file.ReadAll();
        ASSERT_TRUE(f.engine.Repair(click));
        const std::vector<int> after = f.file.ReadAll();
        for (int c = 0; c < 2; ++c) {
            for (int64_t d : ChangedFrames(before, after, c)) {
                EXPECT_GE(d, -a + 2);
                EXPECT_LE(d, a - 1);
            }
            for (int64_t anchor : {-a, -a + 1, a, a + 1})
                EXPECT_EQ(At(after, ClickFrame + anchor, c), At(before, ClickFrame + anchor, c));
        }
        EXPECT_LT(std::abs(At(after, ClickFrame + a - 1, 0)), 20000);
    }
}

TEST(ClickInterpolatorTest, QuietSurroundingsStartTheBridgeFlat) {
    RepairDocument file(Frames, 44100, [](int64_t frame, int c) { return int16_t((frame % 7) * 10 + c); });
    ClickInterpolator engine(file.Reader());
    engine.Setup(44100);
    const int a = 6;
    const Click click(file.Position(ClickFrame), 7, 50);
    const std::vector<int> before = file.ReadAll();
    ASSERT_TRUE(engine.Repair(click));
    const std::vector<int> after = file.ReadAll();
    for (int c = 0; c < 2; ++c) {
        // y1 is taken as y0 and y3 as y2: the curve starts and ends level.
        EXPECT_EQ(At(after, ClickFrame - a + 1, c), At(before, ClickFrame - a, c));
        EXPECT_EQ(At(after, ClickFrame + a + 1, c), At(before, ClickFrame + a, c));
    }
}

TEST(ClickInterpolatorTest, LongRepairWritesOnlyItsFrames) {
    for (int code : {8, 50, 100, 292, 300, 319}) {
        SCOPED_TRACE(code);
        Fixture f;
        const Click click(f.file.Position(ClickFrame), code, 50);
        const int a = click.GetRepairLength();
        const std::vector<int> before = f.file.ReadAll();
        ASSERT_TRUE(f.engine.Repair(click));
        const std::vector<int> after = f.file.ReadAll();
        for (int c = 0; c < 2; ++c) {
            const std::vector<int64_t> changed = ChangedFrames(before, after, c);
            ASSERT_FALSE(changed.empty());
            EXPECT_GE(changed.front(), -a - 16);
            EXPECT_LE(changed.back(), a + 14);
        }
    }
}

TEST(ClickInterpolatorTest, LongRepairAt96kHzWritesOnlyItsFrames) {
    RepairDocument file(Frames, 96000);
    ClickInterpolator engine(file.Reader());
    engine.Setup(96000);
    EXPECT_EQ(engine.GetWindowFrames(), 1636);
    const Click click(file.Position(ClickFrame), 300, 50);
    const int a = click.GetRepairLength();
    const std::vector<int> before = file.ReadAll();
    ASSERT_TRUE(engine.Repair(click));
    const std::vector<int> changed = [&] {
        std::vector<int> d;
        for (int64_t f : ChangedFrames(before, file.ReadAll(), 1))
            d.push_back(int(f));
        return d;
    }();
    ASSERT_FALSE(changed.empty());
    EXPECT_GE(changed.front(), -a - 16);
    EXPECT_LE(changed.back(), a + 14);
}

TEST(ClickInterpolatorTest, ChannelFlagsLeaveTheOtherChannelAlone) {
    struct Case {
        int flags, untouched;
    };
    for (int code : {7, 100})
        for (const Case &k : {Case{Click::RightChannelOnly, 0}, Case{Click::LeftChannelOnly, 1}}) {
            SCOPED_TRACE(code);
            Fixture f;
            f.file.WriteFrames(ClickFrame, {25000, 25000});
            const std::vector<int> before = f.file.ReadAll();
            ASSERT_TRUE(f.engine.Repair(Click(f.file.Position(ClickFrame), code | k.flags, 50)));
            const std::vector<int> after = f.file.ReadAll();
            EXPECT_TRUE(ChangedFrames(before, after, k.untouched).empty());
            EXPECT_FALSE(ChangedFrames(before, after, 1 - k.untouched).empty());
        }
}

// Width codes past what the transform covers are bounded, so the repair stays inside the window.
TEST(ClickInterpolatorTest, OversizedWidthCodesAreBounded) {
    EXPECT_EQ(ClickInterpolator::ClampWidth(511), 319);
    EXPECT_EQ(ClickInterpolator::ClampWidth(Click::LeftChannelOnly | 400), Click::LeftChannelOnly | 319);
    EXPECT_EQ(ClickInterpolator::ClampWidth(319), 319);
    EXPECT_EQ(ClickInterpolator::ClampWidth(-5), -5);
    Fixture f;
    const Click click(f.file.Position(ClickFrame), 511, 50);
    EXPECT_EQ(f.engine.GetEffectiveLength(click), 240);
    const std::vector<int> before = f.file.ReadAll();
    ASSERT_TRUE(f.engine.Repair(click));
    const std::vector<int> after = f.file.ReadAll();
    const std::vector<int64_t> changed = ChangedFrames(before, after, 0);
    ASSERT_FALSE(changed.empty());
    EXPECT_GE(changed.front(), -240 - 16);
    EXPECT_LE(changed.back(), 240 + 14);
}

TEST(ClickInterpolatorTest, RefusesWindowsOutsideTheRecording) {
    Fixture f;
    const std::vector<int> before = f.file.ReadAll();
    EXPECT_FALSE(f.engine.Repair(Click(f.file.Position(100), 7, 50)));
    EXPECT_FALSE(f.engine.Repair(Click(f.file.Position(Frames - 100), 7, 50)));
    EXPECT_FALSE(f.engine.Repair(Click(f.file.Position(ClickFrame), -2, 0)));
    EXPECT_EQ(f.file.ReadAll(), before);
    ClickInterpolator unset(f.file.Reader());
    EXPECT_FALSE(unset.Repair(Click(f.file.Position(ClickFrame), 7, 50)));
}

// Clicks injected into the music-like signal come out smaller; the gain per width class is printed
// and held above a floor measured on this signal.
TEST(ClickInterpolatorTest, InjectedClicksAreReduced) {
    struct Case {
        int code;
        double floorDb;
    };
    for (const Case &k : {Case{2, 70.0}, Case{7, 45.0}, Case{30, 15.0}, Case{100, 10.0}, Case{292, 2.5}}) {
        Fixture f;
        const std::vector<int> clean = f.file.ReadAll();
        const Click click(f.file.Position(ClickFrame), k.code, 50);
        const int a = click.GetRepairLength();
        std::vector<int> damage;
        // Inside the stretch the repair replaces (its anchors stay as they are).
        for (int i = -a + 2; i < a; ++i) {
            const int value = (i % 2 ? 12000 : -9000) * (a - std::abs(i)) / a;
            damage.push_back(At(clean, ClickFrame + i, 0) + value);
            damage.push_back(At(clean, ClickFrame + i, 1) - value);
        }
        f.file.WriteFrames(ClickFrame - a + 2, damage);
        const std::vector<int> damaged = f.file.ReadAll();
        ASSERT_TRUE(f.engine.Repair(click));
        const std::vector<int> repaired = f.file.ReadAll();
        double before = 0, after = 0;
        for (int64_t fr = ClickFrame - a - 16; fr <= ClickFrame + a + 14; ++fr)
            for (int c = 0; c < 2; ++c) {
                before += std::pow(At(damaged, fr, c) - At(clean, fr, c), 2);
                after += std::pow(At(repaired, fr, c) - At(clean, fr, c), 2);
            }
        const double gain = 10 * std::log10(before / std::max(after, 1.0));
        std::printf("width code %d (length %d): SNR gain %.1f dB\n", k.code, a, gain);
        EXPECT_GT(gain, k.floorDb) << k.code;
    }
}

} // namespace
