#include "document/ClickScanner.h"
#include "document/ClickInterpolator.h"

#include "document/ClickAcceptance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Interleaved stereo 16-bit frames.
using Signal = std::vector<int16_t>;

struct Injected {
    int frame;
    int frames; // span of the click
    int amplitude;
    bool left, right;
};

// Music-like background: a slow vibrato tone and a little noise.
Signal MakeBackground(int frames, unsigned seed, double amplitude = 3000.0) {
    Signal s(2 * static_cast<size_t>(frames));
    std::srand(seed);
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * (440.0 * i / 44100.0 + 3.0 * std::sin(2 * M_PI * 5.0 * i / 44100.0));
        const double v = amplitude * std::sin(phase);
        s[2 * i] = static_cast<int16_t>(v + (std::rand() % 21 - 10));
        s[2 * i + 1] = static_cast<int16_t>(0.8 * v + (std::rand() % 21 - 10));
    }
    return s;
}

void Inject(Signal &s, const Injected &c) {
    for (int i = 0; i < c.frames; ++i) {
        // An impulse for one frame, else a damped oscillation.
        const double v = c.frames == 1
                             ? c.amplitude
                             : c.amplitude * std::exp(-3.0 * i / c.frames) * std::cos(M_PI * i * 0.7);
        for (int ch = 0; ch < 2; ++ch) {
            if ((ch == 0 && !c.left) || (ch == 1 && !c.right))
                continue;
            int16_t &x = s[2 * static_cast<size_t>(c.frame + i) + ch];
            x = static_cast<int16_t>(std::clamp(x + v, -32768.0, 32767.0));
        }
    }
}

struct ScanResult {
    ClickArray clicks;
    std::vector<int> levels;
    std::vector<Quick> quick;
    std::vector<int> heard;
    int identical = -1;
};

// The driver's loop over an in-memory recording that starts at position 0.
ScanResult Scan(const Signal &s, int sensitivity = 4, bool differential = false) {
    ScanResult r;
    const int64_t start = 0, end = 4 * static_cast<int64_t>(s.size() / 2);
    r.levels.assign(static_cast<size_t>(end / 4096 + 2), 0);
    r.quick.assign(r.levels.size(), Quick{});
    r.heard.assign(r.levels.size(), 0);
    r.clicks.Add(Click());
    r.clicks.Add(Click());
    ClickScanner scanner;
    scanner.Begin(sensitivity, differential, 1);
    ClickAcceptance::Rules rules;
    rules.sensitivity = sensitivity;
    rules.first = start + CPellar3Doc::ClickableMargin;
    rules.last = end - CPellar3Doc::ClickableMargin;
    auto accept = [&](int candidate, const int16_t *values) {
        Click &q = r.clicks[candidate];
        if (!ClickAcceptance::Judge(rules, q, values, nullptr))
            return candidate;
        return r.clicks.Add(Click());
    };
    double totalA = 0, totalB = 0;
    for (int64_t c = start + 4096; c < end - 4096; c += ClickScanner::StepPositions) {
        int16_t *block = scanner.GetBlock();
        std::fill(block, block + ClickScanner::BlockValues, int16_t(0));
        const size_t first = static_cast<size_t>((c - start) / 4) * 2;
        const size_t count = std::min<size_t>(ClickScanner::BlockValues, s.size() - first);
        std::copy_n(s.begin() + static_cast<ptrdiff_t>(first), count, block);
        const int n = static_cast<int>(std::min<size_t>(count, ClickScanner::StepValues));
        scanner.Statistics(c, n, r.levels, r.quick, totalA, totalB);
        ClickScanner::HeardLevels(block, c, n, r.heard);
        if (r.identical < 0)
            r.identical = scanner.TestIdenticalChannels(n);
        if (r.identical == 1)
            scanner.DropDifferential();
        scanner.Detect(c, n, r.clicks, accept);
    }
    scanner.Finish(accept);
    r.clicks[r.clicks.GetCount() - 1] = Click();
    return r;
}

// The record nearest a frame.
const Click *Nearest(const ClickArray &clicks, int frame) {
    const Click *best = nullptr;
    for (int i = 1; i + 1 < clicks.GetCount(); ++i) {
        const Click &c = clicks[i];
        if (!best || std::llabs(c.position - 4LL * frame) < std::llabs(best->position - 4LL * frame))
            best = &c;
    }
    return best;
}

TEST(ClickScanner, LevelFactorsFollowTheSensitivityTable) {
    const float b[] = {1000, 4.5f, 4.0f, 3.5f, 3.5f, 3.0f, 2.5f, 2.0f};
    const int f[] = {2, 20, 7, 2, 2, 2, 2, 2};
    for (int s = 0; s <= 7; ++s) {
        EXPECT_FLOAT_EQ(ClickScanner::LevelFactor(s, false), b[s]) << s;
        EXPECT_FLOAT_EQ(ClickScanner::LevelFactor(s, true), b[s] + 1) << s;
        EXPECT_EQ(ClickScanner::NeighbourFactor(s), f[s]) << s;
    }
}

TEST(ClickScanner, CleanMusicGivesNoClicks) {
    const ScanResult r = Scan(MakeBackground(300000, 1));
    EXPECT_EQ(r.clicks.GetCount(), 2); // head and tail
}

struct ClickCase {
    Injected click;
};

class SeededClicks : public testing::TestWithParam<Injected> {};

TEST_P(SeededClicks, FoundAtTheirPlaceWithTheirWidthCode) {
    const Injected c = GetParam();
    Signal s = MakeBackground(300000, 7);
    Inject(s, c);
    const ScanResult r = Scan(s);
    ASSERT_EQ(r.clicks.GetCount(), 3) << "frame " << c.frame;
    const Click &found = r.clicks[1];
    // Centred on the span, within the click.
    EXPECT_GE(found.position, 4LL * c.frame - 8);
    EXPECT_LE(found.position, 4LL * (c.frame + c.frames) + 8);
    EXPECT_GT(found.type, 0);
    EXPECT_LE(found.type, 30 + 1000);
    // The gap covers the click; a click on one channel flags that channel.
    int first = 0, last = 0;
    ClickInterpolator::GetWrittenFrames(found, first, last);
    EXPECT_LE(found.position / 4 + first, c.frame);
    EXPECT_GE(found.position / 4 + last, c.frame + c.frames - 1);
    if (c.left != c.right) {
        EXPECT_EQ(found.GetChannelFlags(), c.left ? Click::LeftChannelOnly : Click::RightChannelOnly);
    }
    EXPECT_EQ(r.clicks[2], Click()); // the tail
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeededClicks,
    testing::Values(Injected{100000, 1, 12000, true, true}, Injected{100000, 1, 12000, true, false},
                    Injected{100000, 1, 12000, false, true}, Injected{120000, 5, 15000, true, true},
                    Injected{120000, 20, 15000, true, false}, Injected{120000, 70, 20000, true, true},
                    // Across the step boundary (frame 66560 + 1024) and a window boundary.
                    Injected{66560 + 1024 - 2, 6, 15000, true, true},
                    Injected{1024 + 65536 + 126, 3, 15000, true, true},
                    // Near the clickable ends.
                    Injected{5200, 1, 15000, true, true}, Injected{300000 - 5200, 1, 15000, true, true}));

// A damped click as a worn groove leaves it: a sharp onset, then an oscillation dying away over
// its frames, faded to nothing over the last fifth.
struct Ring {
    // The onset's share of the ring's peak.
    double onset;
    int frames;
    double hz;
    // Time constants within the click's span.
    double decays;
    int amplitude;
    bool left, right;
};

void InjectRing(Signal &s, int frame, const Ring &r) {
    std::vector<double> w(size_t(r.frames));
    double peak = 0;
    for (int i = 0; i < r.frames; ++i) {
        w[size_t(i)] = std::exp(-r.decays * i / r.frames) * std::sin(2 * M_PI * r.hz * i / 44100.0 + 0.4);
        if (i == 0)
            w[0] += r.onset;
        if (i == 1)
            w[1] += 0.5 * r.onset;
    }
    const int fade = std::max(2, r.frames / 5);
    for (int i = 0; i < fade; ++i)
        w[size_t(r.frames - 1 - i)] *= 0.5 - 0.5 * std::cos(M_PI * i / fade);
    for (double v : w)
        peak = std::max(peak, std::fabs(v));
    for (int i = 0; i < r.frames; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            if ((ch == 0 && !r.left) || (ch == 1 && !r.right))
                continue;
            int16_t &x = s[2 * static_cast<size_t>(frame + i) + ch];
            x = static_cast<int16_t>(std::clamp(x + r.amplitude * w[size_t(i)] / peak, -32768.0, 32767.0));
        }
}

// Three seconds of an orchestral recording, 16-bit stereo (its data chunk starts at byte 44).
Signal Orchestra() {
    std::ifstream in(std::filesystem::path(QUORVANE_FIXTURES) / "music" / "orchestra-3s.wav",
                     std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Signal s;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        s.push_back(int16_t(uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)));
    return s;
}

class RingingClicks : public testing::TestWithParam<Ring> {};

// On real music the end of a damped click's ring sinks into the music's own error long before it
// has died away: the gap still reaches over the ring to its fade, not only over the loud start that
// crosses the threshold, and not far past the click into the music.
TEST_P(RingingClicks, GapReachesTheEndOfTheRing) {
    const Ring ring = GetParam();
    constexpr int at = 40000;
    Signal s = Orchestra();
    ASSERT_GT(s.size(), 2u * 100000);
    InjectRing(s, at, ring);
    const ScanResult r = Scan(s);
    const Click *found = Nearest(r.clicks, at);
    ASSERT_NE(found, nullptr);
    int first = 0, last = 0;
    ClickInterpolator::GetWrittenFrames(*found, first, last);
    const int64_t frame = found->position / 4;
    EXPECT_LE(frame + first, at);
    EXPECT_GE(frame + last, at + ring.frames - 1 - ring.frames / 5);
    EXPECT_LE(frame + last, at + 2 * ring.frames + 8);
    if (ring.left != ring.right) {
        EXPECT_EQ(found->GetChannelFlags(), ring.left ? Click::LeftChannelOnly : Click::RightChannelOnly);
    }
}

// Onsets of a third to all of the ring's peak, rings of 3 to 9 kHz dying away at different rates.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingingClicks,
    testing::Values(Ring{0.3, 45, 9000, 6, 8000, true, true}, Ring{0.6, 60, 9000, 4.5, 8000, true, true},
                    Ring{0.3, 45, 3000, 4.5, 8000, true, true}, Ring{1.0, 60, 6000, 4.5, 8000, true, true},
                    Ring{0.6, 30, 3000, 6, 8000, true, true}, Ring{0.3, 45, 9000, 6, 8000, true, false},
                    Ring{0.6, 45, 9000, 6, 8000, false, true}));

TEST(ClickScanner, ClicksOutsideTheClickableRangeAreDropped) {
    Signal s = MakeBackground(300000, 3);
    Inject(s, {2000, 1, 15000, true, true});
    Inject(s, {300000 - 3000, 1, 15000, true, true});
    EXPECT_EQ(Scan(s).clicks.GetCount(), 2);
}

// A loud wide click gets a code whose gap covers it, not the old wide rebuild's 399 frames.
TEST(ClickScanner, LargerWideClickGetsACodeThatCoversIt) {
    Signal s = MakeBackground(300000, 5, 500.0);
    Inject(s, {150000, 40, 30000, true, true});
    const ScanResult r = Scan(s);
    const Click *found = Nearest(r.clicks, 150000);
    ASSERT_NE(found, nullptr);
    EXPECT_GT(found->type, 50);
    int first = 0, last = 0;
    ClickInterpolator::GetWrittenFrames(*found, first, last);
    const int64_t frame = found->position / 4;
    EXPECT_LE(frame + first, 150000);
    EXPECT_GE(frame + last, 150000 + 39);
    EXPECT_LT(last - first, 120);
}

TEST(ClickScanner, StatisticsOfOneBlock) {
    // Frames 1024..2047 of the recording make statistics block 1 (positions 4096..8191).
    Signal s(2 * 300000, 0);
    for (int j = 1024; j < 2048; ++j) {
        s[2 * j] = static_cast<int16_t>((j - 1024) / 100 % 2 == 0 ? 1000 : -1000);
        s[2 * j + 1] = static_cast<int16_t>(-300);
    }
    const ScanResult r = Scan(s);
    EXPECT_EQ(r.quick[1].leftMin, -3);
    EXPECT_EQ(r.quick[1].leftMax, 3);
    EXPECT_EQ(r.quick[1].rightMin, -1);
    EXPECT_EQ(r.quick[1].rightMax, 0);
    // Left: sum 1024 * 1000, less the partial sums before the first crossing (100 * 1000) and
    // between the first and second (-100 * 1000). Right never crosses: all of it is its first sum.
    EXPECT_EQ(r.levels[1], 1024 * 1000 - 100 * 1000 - 100 * 1000 + 1024 * 300 - 1024 * 300);
    EXPECT_EQ(r.levels[2], 0);
}

// The level of what is heard reads a bass swing slower than a block and soft music over a DC offset,
// which the block levels (whose sums start at each channel's second crossing of +-20) read as silence;
// a warped record's slow swing reads as nothing; a tone that crosses often reads the same in both.
TEST(ClickScanner, HeardLevelsReadBassSwingsAndMusicOverAnOffset) {
    struct Case {
        const char *name;
        double hz, amplitude, leftOffset, rightOffset;
        // Per frame: the heard |left| + |right| expected, at least and at most, and whether the block
        // levels read silence.
        double heardLow, heardHigh;
        bool blockLevelSilent;
    };
    const double tone = 2 * 2 / M_PI; // mean |sin| of both channels
    const Case cases[] = {
        {"a 20 Hz swing at +-10000", 20, 10000, 0, 0, 1000, 20000, true},
        {"a soft tone over a DC offset of 130", 440, 60, 130, 108, 60 * tone * 0.95, 60 * tone * 1.05, true},
        {"a warp's 0.55 Hz swing at +-3000", 0.55, 3000, 0, 0, 0, 5, true},
        {"a loud tone", 440, 3000, 0, 0, 3000 * tone * 0.95, 3000 * tone * 1.05, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Signal s(2 * 300000);
        for (size_t j = 0; j < s.size() / 2; ++j) {
            const double v = c.amplitude * std::sin(2 * M_PI * c.hz * double(j) / 44100.0);
            s[2 * j] = static_cast<int16_t>(std::lround(v + c.leftOffset));
            s[2 * j + 1] = static_cast<int16_t>(std::lround(v + c.rightOffset));
        }
        const ScanResult r = Scan(s);
        for (size_t k = 10; k < 250; ++k) {
            SCOPED_TRACE(k);
            if (c.blockLevelSilent)
                EXPECT_LT(r.levels[k] / 1024, 60);
            else // less what comes before the second crossing
                EXPECT_NEAR(r.levels[k] / 1024, c.heardLow / 0.95, c.heardLow * 0.12);
            EXPECT_GE(r.heard[k] / 1024, c.heardLow);
            EXPECT_LE(r.heard[k] / 1024, c.heardHigh);
        }
    }
}

TEST(ClickScanner, IdenticalChannels) {
    Signal same = MakeBackground(200000, 2);
    for (size_t i = 0; i < same.size(); i += 2)
        same[i + 1] = same[i];
    EXPECT_EQ(Scan(same).identical, 1);
    EXPECT_EQ(Scan(MakeBackground(200000, 2)).identical, 0);
    EXPECT_EQ(Scan(Signal(2 * 200000, 0)).identical, -1);
}

TEST(ClickScanner, DifferentialModeFindsAOneChannelClick) {
    Signal s = MakeBackground(300000, 11);
    Inject(s, {140000, 1, 12000, true, false});
    const ScanResult r = Scan(s, 4, true);
    const Click *found = Nearest(r.clicks, 140000);
    ASSERT_NE(found, nullptr);
    EXPECT_LE(std::llabs(found->position - 4LL * 140000), 16);
}

TEST(ClickScanner, ShortFileRunsNoStep) {
    const ScanResult r = Scan(MakeBackground(2000, 1));
    EXPECT_EQ(r.clicks.GetCount(), 2);
}

} // namespace
