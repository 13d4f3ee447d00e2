#include "document/ClickInterpolator.h"

#include "RepairTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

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
        int rate, n, m;
    };
    for (const Case &c :
         {Case{44100, 512, 200}, Case{48000, 512, 200}, Case{48001, 1024, 400}, Case{96000, 1024, 400}}) {
        Fixture f;
        f.engine.Setup(c.rate);
        EXPECT_EQ(f.engine.GetTransformSize(), c.n);
        EXPECT_EQ(f.engine.GetMargin(), c.m);
    }
}

// The short gap lies between the old cubic's anchors: P - a + 2 .. P + a - 1; the anchors stay.
TEST(ClickInterpolatorTest, ShortRepairKeepsItsAnchorsAndWritesOnlyItsSpan) {
    for (int code : {0, 3, 6, 7}) {
        SCOPED_TRACE(code);
        Fixture f;
        const Click click(f.file.Position(ClickFrame), code, 50);
        const int a = click.GetRepairLength();
        // A spike at the far edge of the span: only a span reaching P + a - 1 removes it.
        f.file.WriteFrames(ClickFrame + a - 1, {30000, -30000});
        const std::vector<int> before = f.file.ReadAll();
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

// Every frame outside the gap keeps its value, for short, long, old wide and the longest codes.
TEST(ClickInterpolatorTest, RepairWritesOnlyItsGap) {
    struct Case {
        int code, first, last;
    };
    for (const Case &k : {Case{2, 0, 1}, Case{8, -4, 2}, Case{100, -15, 13}, Case{292, -39, 37},
                          Case{300, -200, 198}, Case{320, -44, 42}, Case{511, -235, 233}}) {
        SCOPED_TRACE(k.code);
        Fixture f;
        const Click click(f.file.Position(ClickFrame), k.code, 50);
        int first = 0, last = 0;
        ClickInterpolator::GetWrittenFrames(click, first, last);
        EXPECT_EQ(first, k.first);
        EXPECT_EQ(last, k.last);
        // The extent that undo and editing restore covers the gap.
        EXPECT_LE(click.GetExtentStart(), click.position + 4 * first);
        EXPECT_GE(click.GetExtentEnd(), click.position + 4 * last);
        // Damage inside the gap, so that the repair has something to change.
        std::vector<int> damage;
        for (int i = first; i <= last; ++i)
            damage.insert(damage.end(), {9000, -9000});
        f.file.WriteFrames(ClickFrame + first, damage);
        const std::vector<int> before = f.file.ReadAll();
        ASSERT_TRUE(f.engine.Repair(click));
        const std::vector<int> after = f.file.ReadAll();
        for (int c = 0; c < 2; ++c) {
            const std::vector<int64_t> changed = ChangedFrames(before, after, c);
            ASSERT_FALSE(changed.empty());
            EXPECT_GE(changed.front(), first);
            EXPECT_LE(changed.back(), last);
        }
    }
}

TEST(ClickInterpolatorTest, RepairAt96kHzWritesOnlyItsGap) {
    RepairDocument file(Frames, 96000);
    ClickInterpolator engine(file.Reader());
    engine.Setup(96000);
    const Click click(file.Position(ClickFrame), 100, 50);
    file.WriteFrames(ClickFrame, {20000, 20000});
    const std::vector<int> before = file.ReadAll();
    ASSERT_TRUE(engine.Repair(click));
    const std::vector<int64_t> changed = ChangedFrames(before, file.ReadAll(), 1);
    ASSERT_FALSE(changed.empty());
    EXPECT_GE(changed.front(), -15);
    EXPECT_LE(changed.back(), 13);
}

// A found correction over music without a click, or over one channel's click, leaves what the
// interpolation would not clearly improve; one marked by hand is written all the same.
TEST(ClickInterpolatorTest, RepairKeepsChannelsItWouldNotImprove) {
    for (int type : {50, int(ClickTypeUser)}) {
        SCOPED_TRACE(type);
        Fixture f;
        f.file.WriteFrames(ClickFrame, {20000});
        const std::vector<int> before = f.file.ReadAll();
        ASSERT_TRUE(f.engine.Repair(Click(f.file.Position(ClickFrame), 30, type)));
        const std::vector<int> after = f.file.ReadAll();
        EXPECT_FALSE(ChangedFrames(before, after, 0).empty());
        EXPECT_EQ(ChangedFrames(before, after, 1).empty(), type != ClickTypeUser);
    }
}

// Over sound the model cannot predict (white noise), filling a long gap would miss by about as much
// as a moderate disturbance in it: that repair is left unwritten, while a loud short click in the same
// noise is removed. (The noise is quiet enough, near -40 dBFS, for a found click to stand out of it
// as the repair asks before it writes anything.)
TEST(ClickInterpolatorTest, RepairIsWrittenOnlyWhenItClearlyBeatsItsMiss) {
    // past: frames the ring goes on after the gap; a gap that holds only the start of a disturbance
    // is not filled.
    struct Case {
        int code, amplitude;
        bool written;
        int past = 0;
    };
    const auto noise = [](int64_t frame, int channel) {
        uint32_t h = uint32_t(frame * 2 + channel) * 2654435761u;
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return int16_t(int(h % 601) - 300);
    };
    for (const Case &k : {Case{7, 30000, true}, Case{200, 2500, false}, Case{200, 20000, true},
                          Case{200, 20000, false, 40}}) {
        SCOPED_TRACE(k.code);
        SCOPED_TRACE(k.amplitude);
        SCOPED_TRACE(k.past);
        RepairDocument file(Frames, 44100, noise);
        ClickInterpolator engine(file.Reader());
        engine.Setup(44100);
        const Click click(file.Position(ClickFrame), k.code, 50);
        int first = 0, last = 0;
        ClickInterpolator::GetWrittenFrames(click, first, last);
        const std::vector<int> clean = file.ReadAll();
        // A slow ring over the whole gap, on both channels.
        std::vector<int> damage;
        for (int i = first; i <= last + k.past; ++i)
            for (int c = 0; c < 2; ++c)
                damage.push_back(
                    std::clamp(At(clean, ClickFrame + i, c) + int(k.amplitude * std::sin(0.05 * (i - first))),
                               -32768, 32767));
        file.WriteFrames(ClickFrame + first, damage);
        const std::vector<int> damaged = file.ReadAll();
        ASSERT_TRUE(engine.Repair(click));
        const std::vector<int> repaired = file.ReadAll();
        EXPECT_EQ(ChangedFrames(damaged, repaired, 0).empty(), !k.written);
        if (!k.written)
            continue;
        double before = 0, after = 0;
        for (int i = first; i <= last; ++i) {
            before += std::pow(At(damaged, ClickFrame + i, 0) - At(clean, ClickFrame + i, 0), 2);
            after += std::pow(At(repaired, ClickFrame + i, 0) - At(clean, ClickFrame + i, 0), 2);
        }
        EXPECT_LT(after, before);
    }
}

// A found gap drawn wider than its click writes the click's frames, not the music around them.
TEST(ClickInterpolatorTest, FoundGapWritesOnlyTheDisturbanceInside) {
    struct Case {
        int code, spikeAt, spikeFrames;
    };
    for (const Case &k : {Case{8, -3, 1}, Case{30, 2, 2}, Case{60, -9, 3}}) {
        SCOPED_TRACE(k.code);
        Fixture f;
        const std::vector<int> clean = f.file.ReadAll();
        std::vector<int> spike;
        for (int i = 0; i < k.spikeFrames; ++i)
            spike.insert(spike.end(), {At(clean, ClickFrame + k.spikeAt + i, 0) + 15000,
                                       At(clean, ClickFrame + k.spikeAt + i, 1) - 12000});
        f.file.WriteFrames(ClickFrame + k.spikeAt, spike);
        const std::vector<int> damaged = f.file.ReadAll();
        int first = 0, last = 0;
        ClickInterpolator::GetWrittenFrames(Click(0, k.code, 50), first, last);
        ASSERT_GT(last - first + 1, k.spikeFrames + 4);
        ASSERT_TRUE(f.engine.Repair(Click(f.file.Position(ClickFrame), k.code, 50)));
        const std::vector<int> repaired = f.file.ReadAll();
        for (int c = 0; c < 2; ++c) {
            const std::vector<int64_t> changed = ChangedFrames(damaged, repaired, c);
            ASSERT_FALSE(changed.empty());
            EXPECT_GE(changed.front(), k.spikeAt - 1);
            EXPECT_LE(changed.back(), k.spikeAt + k.spikeFrames);
            for (int i = 0; i < k.spikeFrames; ++i)
                EXPECT_LT(std::abs(At(repaired, ClickFrame + k.spikeAt + i, c) -
                                   At(clean, ClickFrame + k.spikeAt + i, c)),
                          300);
        }
    }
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

// The code of a span covers it once the record sits at the span's middle; the codes of the old wide
// gap are never chosen.
TEST(ClickInterpolatorTest, CodesCoverTheirSpans) {
    EXPECT_EQ(ClickInterpolator::CodeForSpan(0), 0);
    EXPECT_EQ(ClickInterpolator::CodeForSpan(120), 120);
    EXPECT_EQ(ClickInterpolator::CodeForSpan(291), 291);
    for (int span = 0; span <= 1600; span += 4) {
        const int32_t code = ClickInterpolator::CodeForSpan(span);
        ASSERT_LE(code, ClickInterpolator::MaxWidthCode);
        ASSERT_FALSE(code >= 295 && code <= 301) << span;
        int first = 0, last = 0;
        ClickInterpolator::GetWrittenFrames(Click(0, code, 10), first, last);
        const int middle = span / 8;
        EXPECT_LE(first, -middle) << span;
        EXPECT_GE(last, span / 4 - middle) << span;
    }
    EXPECT_EQ(ClickInterpolator::ClampWidth(Click::LeftChannelOnly | 400), Click::LeftChannelOnly | 400);
    EXPECT_EQ(ClickInterpolator::ClampWidth(-5), -5);
}

TEST(ClickInterpolatorTest, RefusesWindowsOutsideTheRecording) {
    Fixture f;
    const std::vector<int> before = f.file.ReadAll();
    // The model needs its order of frames on both sides of the gap.
    EXPECT_FALSE(f.engine.Repair(Click(f.file.Position(20), 7, 50)));
    EXPECT_FALSE(f.engine.Repair(Click(f.file.Position(Frames - 20), 7, 50)));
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
        int first = 0, last = 0;
        ClickInterpolator::GetWrittenFrames(click, first, last);
        std::vector<int> damage;
        // Inside the gap the repair fills in.
        for (int i = first; i <= last; ++i) {
            const int value = (i % 2 ? 12000 : -9000) * (last + 1 - std::abs(i)) / (last + 1);
            damage.push_back(At(clean, ClickFrame + i, 0) + value);
            damage.push_back(At(clean, ClickFrame + i, 1) - value);
        }
        f.file.WriteFrames(ClickFrame + first, damage);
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

// A long gap is written only where the music after it goes on as before: a disturbance still high
// past the gap's reach (the slow end of a scratch the scan saw only the start of) is left alone, where
// a short gap, filled span by span, is not held back by it.
TEST(ClickInterpolatorTest, LongGapIsDeclinedWhereTheDisturbanceGoesOnPastIt) {
    ClickInterpolator::Evidence strong;
    strong.peak = 400;
    strong.onset = 400;
    strong.concentration = 1.0f;
    strong.level = 20000;
    strong.measured = true;
    struct Case {
        int gap;
        float tail;
        bool click;
    };
    for (const Case &k : {Case{160, 3, true}, Case{160, 16, false}, Case{12, 16, true}}) {
        SCOPED_TRACE(k.gap);
        SCOPED_TRACE(k.tail);
        ClickInterpolator::Evidence e = strong;
        e.tail = k.tail;
        EXPECT_EQ(ClickInterpolator::IsClick(e, k.gap), k.click);
    }
}

// A long gap IsClick declines because the disturbance goes on past it or rises after it may still
// have a damped click's ring taken out, as long as it stands out of the music as any click must and is no
// longer than a ring; a scratch-length gap and a faint one may not.
TEST(ClickInterpolatorTest, RingMayBeTakenFromALongGapTheMusicDoesNotExplain) {
    const ClickInterpolator::Evidence strong{
        .peak = 400, .concentration = 1.0f, .onset = 400, .level = 20000, .tail = 16, .measured = true};
    struct Case {
        const char *what;
        int gap;
        float peak;
        float onset;
        bool ring;
    };
    for (const Case &k :
         {Case{"ring past the gap", 60, 400, 400, true}, Case{"rise after it", 60, 400, 800, true},
          Case{"scratch length", 160, 400, 400, false}, Case{"faint", 60, 24, 24, false}}) {
        SCOPED_TRACE(k.what);
        ClickInterpolator::Evidence e = strong;
        e.peak = k.peak;
        e.onset = k.onset;
        EXPECT_FALSE(ClickInterpolator::IsClick(e, k.gap));
        EXPECT_EQ(ClickInterpolator::MayRing(e, k.gap), k.ring);
    }
}

// Music moves both channels together: a short disturbance of one channel, with the other channel's
// error at the music's own level and the music after it going on as before, is written from a lower
// peak than one the two channels share; a panned sound that rises and stays, a disturbance both
// channels show, and a long gap keep the usual bar.
TEST(ClickInterpolatorTest, OneChannelDisturbanceIsTakenFromALowerPeak) {
    const ClickInterpolator::Evidence faint{.peak = 24,
                                            .concentration = 0.85f,
                                            .balance = 12,
                                            .onset = 24,
                                            .level = 3000,
                                            .single = true,
                                            .measured = true};
    struct Case {
        const char *what;
        bool single;
        float balance;
        float onset;
        int gap;
        bool click;
    };
    for (const Case &k :
         {Case{"one channel", true, 12, 24, 6, true}, Case{"both channels named", false, 12, 24, 6, false},
          Case{"other channel as high", true, 2, 24, 6, false},
          Case{"music rises after it", true, 12, 32, 6, false}, Case{"long gap", true, 12, 24, 60, false}}) {
        SCOPED_TRACE(k.what);
        ClickInterpolator::Evidence e = faint;
        e.single = k.single;
        e.balance = k.balance;
        e.onset = k.onset;
        EXPECT_EQ(ClickInterpolator::IsClick(e, k.gap), k.click);
    }
}

namespace {

// The test music with a little noise under it, as a transfer has: the music's own prediction error
// is then what a ring dies away into.
int16_t NoisyMusic(int64_t frame, int channel) {
    uint64_t h = uint64_t(frame) * 2 + uint64_t(channel) + 0x9e3779b97f4a7c15ull;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    h ^= h >> 31;
    return int16_t(repair_test::MusicSample(frame, channel) + int(h % 81) - 40);
}

} // namespace

// A short impulse inside a long found gap is filled over its own frames only: the music around it in
// the gap keeps its values, where a fill of the whole gap would guess them.
TEST(ClickInterpolatorTest, ShortImpulseInALongGapIsFilledOverItsOwnSpan) {
    struct Case {
        int code, spikeAt, spikeFrames;
    };
    for (const Case &k :
         {Case{100, -9, 1}, Case{100, 6, 2}, Case{200, -20, 2}, Case{200, 12, 1}, Case{280, 25, 2}}) {
        SCOPED_TRACE(k.code);
        SCOPED_TRACE(k.spikeAt);
        RepairDocument file(Frames, 44100, NoisyMusic);
        ClickInterpolator engine(file.Reader());
        engine.Setup(44100);
        const std::vector<int> clean = file.ReadAll();
        std::vector<int> spike;
        for (int i = 0; i < k.spikeFrames; ++i)
            spike.insert(spike.end(), {At(clean, ClickFrame + k.spikeAt + i, 0) + 15000,
                                       At(clean, ClickFrame + k.spikeAt + i, 1) - 12000});
        file.WriteFrames(ClickFrame + k.spikeAt, spike);
        const std::vector<int> damaged = file.ReadAll();
        int first = 0, last = 0;
        ClickInterpolator::GetWrittenFrames(Click(0, k.code, 50), first, last);
        ASSERT_GT(last - first + 1, 24);
        ASSERT_LE(first, k.spikeAt - 4);
        ASSERT_GE(last, k.spikeAt + k.spikeFrames + 3);
        ASSERT_TRUE(engine.Repair(Click(file.Position(ClickFrame), k.code, 50)));
        const std::vector<int> repaired = file.ReadAll();
        for (int c = 0; c < 2; ++c) {
            const std::vector<int64_t> changed = ChangedFrames(damaged, repaired, c);
            ASSERT_FALSE(changed.empty());
            EXPECT_GE(changed.front(), k.spikeAt - 2);
            EXPECT_LE(changed.back(), k.spikeAt + k.spikeFrames + 1);
            for (int i = 0; i < k.spikeFrames; ++i)
                EXPECT_LT(std::abs(At(repaired, ClickFrame + k.spikeAt + i, c) -
                                   At(clean, ClickFrame + k.spikeAt + i, c)),
                          300);
        }
    }
}

// A damped click (a sharp onset and a decaying oscillation) whose ring outlasts the gap the scan drew
// around its onset is taken out over the ring's whole span, not only the gap's; the rest of the
// recording, and a channel the correction leaves alone, keep their values, and nothing past the
// extent that undo restores is written. A ring inside its gap needs no stretch.
TEST(ClickInterpolatorTest, RingThatOutlastsItsGapIsTakenOutWhole) {
    struct Case {
        const char *what;
        int code;
        int start, length;
        double hertz, peak;
        int flags;
        bool stretches;
    };
    for (const Case &k : {Case{"short gap", 60, -7, 50, 3000, 9000, 0, true},
                          Case{"long gap", 100, -12, 60, 6000, 7000, 0, true},
                          Case{"left channel only", 60, -8, 45, 4500, 8000, Click::LeftChannelOnly, true},
                          Case{"ring inside its gap", 100, -12, 20, 5000, 9000, 0, false}}) {
        SCOPED_TRACE(k.what);
        RepairDocument file(Frames, 44100, NoisyMusic);
        ClickInterpolator engine(file.Reader());
        engine.Setup(44100);
        const std::vector<int> clean = file.ReadAll();
        // The injected shape: exp(-i / tau) sin(w i) with a sharp onset, ending at zero.
        std::vector<double> ring(size_t(k.length));
        const double tau = k.length / 4.5;
        for (int i = 0; i < k.length; ++i)
            ring[size_t(i)] = std::exp(-i / tau) * std::sin(2 * std::numbers::pi * k.hertz * i / 44100 + 0.7);
        ring[0] += 0.8;
        ring[1] += 0.4;
        const int fade = std::max(2, k.length / 5);
        for (int i = 0; i < fade; ++i)
            ring[size_t(k.length - 1 - i)] *= 0.5 - 0.5 * std::cos(std::numbers::pi * i / fade);
        double top = 0;
        for (double v : ring)
            top = std::max(top, std::fabs(v));
        const bool damaged[2] = {true, k.flags != Click::LeftChannelOnly};
        std::vector<int> values;
        for (int i = 0; i < k.length; ++i)
            for (int c = 0; c < 2; ++c)
                values.push_back(At(clean, ClickFrame + k.start + i, c) +
                                 (damaged[c] ? int(std::lround(k.peak * ring[size_t(i)] / top)) : 0));
        file.WriteFrames(ClickFrame + k.start, values);
        const std::vector<int> before = file.ReadAll();
        const Click click(file.Position(ClickFrame), k.code | k.flags, 50);
        int first = 0, last = 0;
        ClickInterpolator::GetWrittenFrames(click, first, last);
        ASSERT_LE(first, k.start);
        ASSERT_EQ(k.stretches, k.start + k.length - 1 > last);
        ASSERT_TRUE(engine.Repair(click));
        const std::vector<int> after = file.ReadAll();
        const int64_t reach = (click.GetExtentEnd() - click.position) / 4;
        for (int c = 0; c < 2; ++c) {
            const std::vector<int64_t> changed = ChangedFrames(before, after, c);
            if (!damaged[c]) {
                EXPECT_TRUE(changed.empty());
                continue;
            }
            ASSERT_FALSE(changed.empty());
            EXPECT_GE(changed.front(), first);
            EXPECT_LT(changed.back(), reach);
            if (k.stretches)
                EXPECT_GT(changed.back(), last);
            else
                EXPECT_LE(changed.back(), last);
            double error = 0, left = 0;
            for (int64_t f = ClickFrame + k.start - 88; f < ClickFrame + k.start + k.length + 88; ++f) {
                error += std::pow(At(before, f, c) - At(clean, f, c), 2);
                left += std::pow(At(after, f, c) - At(clean, f, c), 2);
            }
            const double gain = 10 * std::log10(error / std::max(left, 1.0));
            std::printf("%s, channel %d: %.1f dB of the ring's error removed\n", k.what, c, gain);
            EXPECT_GT(gain, 10.0);
        }
    }
}

// A click whose first or last values are small starts before, or ends after, the gap the scan drew
// around its loud part; the repair takes in the whole click, so that no damaged value is left beside
// what it writes for the fill to go on from, and reaches no further into the music around it.
TEST(ClickInterpolatorTest, FillReachesTheClicksFaintEdges) {
    struct Case {
        const char *what;
        int start;
        std::vector<double> shape;
    };
    // Code 8 draws the gap over frames -4 .. 2 of the click's position.
    const Case cases[] = {
        {"ramp in", -7, {0.04, 0.12, 0.35, 1.0, -0.8, 0.6, -0.4, 0.3}},
        {"ramp out", -3, {1.0, -0.7, 0.5, -0.3, 0.15, -0.08, 0.04}},
        {"both ends faint", -6, {0.05, -0.15, 0.5, -1.0, 0.9, -0.5, 0.2, -0.1, 0.05}},
        {"faint start, abrupt end", -6, {-0.06, 0.1, -0.3, 1.0, -0.9, 0.8, -0.7}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        RepairDocument file(Frames, 44100, NoisyMusic);
        ClickInterpolator engine(file.Reader());
        engine.Setup(44100);
        const std::vector<int> clean = file.ReadAll();
        const int length = int(k.shape.size());
        std::vector<int> values;
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                values.push_back(At(clean, ClickFrame + k.start + i, c) +
                                 int(std::lround((c ? -6000 : 9000) * k.shape[size_t(i)])));
        file.WriteFrames(ClickFrame + k.start, values);
        const std::vector<int> before = file.ReadAll();
        const Click click(file.Position(ClickFrame), 8, 50);
        int first = 0, last = 0;
        ClickInterpolator::GetWrittenFrames(click, first, last);
        ASSERT_TRUE(k.start < first || k.start + length - 1 > last);
        ASSERT_TRUE(engine.Repair(click));
        const std::vector<int> after = file.ReadAll();
        for (int c = 0; c < 2; ++c) {
            const std::vector<int64_t> changed = ChangedFrames(before, after, c);
            ASSERT_FALSE(changed.empty());
            // Every damaged frame is written, and past the click's edges nothing outside the found gap
            // but a frame.
            EXPECT_LE(changed.front(), k.start);
            EXPECT_GE(changed.back(), k.start + length - 1);
            EXPECT_GE(changed.front(), std::min(k.start - 1, first));
            EXPECT_LE(changed.back(), std::max(k.start + length, last));
            for (int64_t f = ClickFrame + k.start - 4; f < ClickFrame + k.start + length + 4; ++f)
                EXPECT_LT(std::abs(At(after, f, c) - At(clean, f, c)), 120) << "frame " << f - ClickFrame;
        }
    }
}
