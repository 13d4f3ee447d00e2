#include "dsp/ResampleCore.h"

#include "ResampleCoreBaseline.h"
#include "ResampleTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace resample_test;

namespace {

const int kRates[] = {44100, 48000, 88200, 96000};

// Where output frame k lies on the input's time axis is k s/d + tau (input frames). tau follows from
// the layout: upsampling, the first polyphase value sits (1 - (n1/2 mod phases)/phases) frames before
// input frame 0 and the FFT stage's centre is n2/2 values at fs2; downsampling, the line's value at
// taps + 1 is the FFT stage's output at its centre n1/2, and the polyphase stage's centre is n2/2 at
// fs2.
double ExpectedTimeOffset(const ResampleDesign &r) {
    if (r.upsampling) {
        double centre = static_cast<double>(r.fftTaps / 2);
        double lag = 1.0 - static_cast<double>((r.polyTaps / 2) % r.phases) / r.phases;
        return (r.delay * r.osf - centre) * static_cast<double>(r.s) / r.fs2 - lag;
    }
    double polyCentre = static_cast<double>(r.polyTaps / 2) / r.phases;
    double fftCentre = static_cast<double>(r.fftTaps / 2);
    return r.delay * static_cast<double>(r.s) / r.d + (polyCentre - r.phaseTaps - 1 - fftCentre) / r.osf;
}

// The slow, direct converter the block machinery is checked against: every output frame is the sum of
// the input frames around its time, weighted by a Kaiser-windowed sinc of its own (cut-off half the
// lower rate, transition +-10 % of it, 160 dB). For input whose content stays below 0.4 of the lower
// rate both describe the same band-limited signal.
std::vector<double> ReferenceConvert(const std::vector<double> &x, int s, int d, double tau,
                                     int64_t outFrames) {
    const double low = std::min(s, d);
    const double cutoff = 0.5 * low;
    const double beta = 0.1102 * (160.0 - 8.7);
    const double halfWidth = 0.5 * (160.0 - 7.95) / (14.36 * 0.2 * low / s);
    const double i0beta = std::cyl_bessel_i(0.0, beta);
    auto weight = [&](double u) {
        double r = u / halfWidth;
        if (std::fabs(r) >= 1.0)
            return 0.0;
        double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / i0beta;
        double a = 2.0 * std::numbers::pi * cutoff * u / s;
        return w * (2.0 * cutoff / s) * (a == 0.0 ? 1.0 : std::sin(a) / a);
    };
    // Output frames period apart lie a whole s/g input frames apart, so they share their weights.
    const int64_t g = std::gcd(s, d), period = d / g, hop = s / g;
    const int64_t taps = static_cast<int64_t>(2.0 * halfWidth) + 2;
    std::vector<int64_t> first(period);
    std::vector<double> weights(period * taps);
    for (int64_t j = 0; j < period; ++j) {
        double t = static_cast<double>(j) * s / d + tau;
        first[j] = static_cast<int64_t>(std::ceil(t - halfWidth));
        for (int64_t m = 0; m < taps; ++m)
            weights[j * taps + m] = weight(t - static_cast<double>(first[j] + m));
    }
    const int64_t inFrames = static_cast<int64_t>(x.size());
    std::vector<double> y(outFrames, 0.0);
    for (int64_t k = 0; k < outFrames; ++k) {
        int64_t j = k % period, start = first[j] + (k / period) * hop;
        double sum = 0;
        for (int64_t m = 0; m < taps; ++m)
            if (int64_t n = start + m; n >= 0 && n < inFrames)
                sum += weights[j * taps + m] * x[n];
        y[k] = sum;
    }
    return y;
}

// Band-limited noise: sixteen sines below 0.38 of the lower rate, faded in and out over 4096 frames so
// that neither end splashes energy up to the band edge.
std::vector<double> BandLimitedNoise(int64_t frames, int s, int d, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double top = 0.38 * std::min(s, d);
    std::vector<double> x(frames, 0.0);
    for (int i = 0; i < 16; ++i) {
        double f = 50.0 + uniform(random) * (top - 50.0);
        double phase = uniform(random) * 2.0 * std::numbers::pi;
        for (int64_t n = 0; n < frames; ++n)
            x[n] += std::sin(2.0 * std::numbers::pi * f * n / s + phase) / 16.0;
    }
    const int64_t fade = 4096;
    for (int64_t n = 0; n < fade; ++n) {
        double w = 0.5 - 0.5 * std::cos(std::numbers::pi * n / fade);
        x[n] *= w;
        x[frames - 1 - n] *= w;
    }
    return x;
}

// Full-band noise at +-0.5: frames of channels interleaved.
std::vector<double> Noise(std::mt19937 &random, int64_t frames, int channels) {
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> x(static_cast<size_t>(channels * frames));
    for (double &v : x)
        v = uniform(random);
    return x;
}

// The fast core against the core it replaced on x (frames of channels): both give floor(frames d / s) + 2
// frames, the same samples to within 1e-11 of full scale.
void ExpectTheReplacedCoresSamples(int s, int d, const std::vector<double> &x, int channels) {
    const int64_t frames = static_cast<int64_t>(x.size()) / channels;
    ResampleDesign design;
    ASSERT_TRUE(DesignResampler(s, d, design));
    std::vector<double> fast = Convert(s, d, x, channels);
    BaselineResampleCore baseline(design, channels);
    MemorySource source(x, channels);
    MemorySink sink(channels);
    ASSERT_EQ(baseline.Run(source, sink, frames), BaselineResampleCore::Finished);
    ASSERT_EQ(fast.size(), sink.samples.size());
    ASSERT_EQ(static_cast<int64_t>(fast.size()), channels * (frames * d / s + 2));
    double worst = 0;
    for (size_t i = 0; i < fast.size(); ++i)
        worst = std::max(worst, std::fabs(fast[i] - sink.samples[i]));
    EXPECT_LT(worst, 1e-11);
}

} // namespace

TEST(ResampleDesignTest, LaysOutTheStagesOfKnownPairs) {
    struct Case {
        int s, d;
        int64_t m;
        int osf;
        int64_t fs1, fs2, polyTaps, phases, phaseTaps, fftTaps, fftSize, delay;
    };
    // Polyphase lengths take fs/df in real arithmetic: 44100 -> 48000 gives 7056000/49950 * D + 1 =
    // 1595.1 -> 1595, already odd (a whole-number quotient, 141, would give 1593); 160 phases of 10 taps,
    // the FFT stage's 65535 taps and a delay of 10922 frames.
    const Case cases[] = {
        {44100, 48000, 147, 3, 7056000, 144000, 1595, 160, 10, 65535, 131072, 10922},
        {44100, 96000, 147, 3, 14112000, 288000, 1307, 320, 5, 65535, 131072, 10924},
        {44100, 88200, 1, 1, 88200, 88200, 47, 2, 24, 65535, 131072, 32768},
        {48000, 44100, 147, 3, 144000, 7056000, 1659, 49, 34, 65535, 131072, 10040},
        {88200, 44100, 1, 1, 88200, 88200, 1, 1, 1, 65535, 131072, 16385},
        {44100, 32000, 320, 2, 88200, 14112000, 7223, 160, 46, 65535, 131072, 11897},
        {44100, 44000, 440, 2, 88200, 19404000, 9931, 220, 46, 65535, 131072, 16359},
        {8000, 384000, 1, 1, 384000, 384000, 25, 48, 1, 65535, 131072, 32803},
        {768000, 256000, 1, 1, 768000, 768000, 1, 1, 1, 131071, 262144, 21846},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " -> " << c.d);
        ResampleDesign r;
        ASSERT_TRUE(DesignResampler(c.s, c.d, r));
        EXPECT_EQ(r.m, c.m);
        EXPECT_EQ(r.osf, c.osf);
        EXPECT_EQ(r.fs1, c.fs1);
        EXPECT_EQ(r.fs2, c.fs2);
        EXPECT_EQ(r.polyTaps, c.polyTaps);
        EXPECT_EQ(r.phases, c.phases);
        EXPECT_EQ(r.phaseTaps, c.phaseTaps);
        EXPECT_EQ(r.fftTaps, c.fftTaps);
        EXPECT_EQ(r.fftSize, c.fftSize);
        EXPECT_EQ(r.delay, c.delay);
    }
}

TEST(ResampleDesignTest, RefusesRatiosAndRatesItCannotConvert) {
    ResampleDesign r;
    EXPECT_FALSE(DesignResampler(44100, 44099, r)); // m = 44099: neither even nor divisible by 3
    EXPECT_FALSE(DesignResampler(44100, 44100, r));
    EXPECT_FALSE(DesignResampler(0, 44100, r));
    EXPECT_FALSE(DesignResampler(44100, -1, r));
    EXPECT_FALSE(DesignResampler(44100, 2000000000, r));
    // Allowed by the rule (m = 767998 is even) but would need 17 million polyphase taps.
    EXPECT_FALSE(DesignResampler(767999, 767998, r));
}

TEST(ResampleDesignTest, FilterHelpers) {
    EXPECT_NEAR(resample::KaiserAlpha(170.0), 17.77526, 1e-9);
    EXPECT_EQ(resample::KaiserAlpha(20.0), 0.0);
    EXPECT_NEAR(resample::KaiserAlpha(40.0), 0.5842 * std::pow(19.0, 0.4) + 0.07886 * 19.0, 1e-12);
    EXPECT_DOUBLE_EQ(resample::KaiserWindow(0, 101, 17.0), 1.0);
    EXPECT_NEAR(resample::KaiserWindow(50, 101, 17.0), 1.0 / std::cyl_bessel_i(0.0, 17.0), 1e-15);
    EXPECT_EQ(resample::Sinc(0.0), 1.0);
    EXPECT_EQ(resample::Gcd(44100, 48000), 300);
    EXPECT_EQ(resample::FftFilterLength(144000), 65535);
    EXPECT_EQ(resample::FftFilterLength(576000), 65535);
    EXPECT_EQ(resample::FftFilterLength(1152000), 131071);
    EXPECT_EQ(resample::FftFilterLength(2304000), 262143);
}

// The block machinery against the direct converter, over several blocks, from the first output frame
// to the last, on both channels. Frame counts times rates pass 2^31 here, so 32-bit products would show.
TEST(ResampleCoreTest, MatchesTheDirectConverter) {
    const std::pair<int, int> pairs[] = {{44100, 48000}, {44100, 88200}, {48000, 88200},
                                         {96000, 44100}, {88200, 48000}, {96000, 48000}};
    for (auto [s, d] : pairs) {
        SCOPED_TRACE(testing::Message() << s << " -> " << d);
        const int64_t frames = 150000;
        std::vector<double> left = BandLimitedNoise(frames, s, d, 1),
                            right = BandLimitedNoise(frames, s, d, 2);
        std::vector<double> interleaved;
        for (int64_t n = 0; n < frames; ++n) {
            interleaved.push_back(left[n]);
            interleaved.push_back(right[n]);
        }
        ResampleDesign design;
        ASSERT_TRUE(DesignResampler(s, d, design));
        double tau = ExpectedTimeOffset(design);
        EXPECT_LE(std::fabs(tau) * d / s, 0.5 + 1e-9); // aligned to the nearest frame

        std::vector<double> y = Convert(s, d, interleaved, 2);
        const int64_t outFrames = frames * d / s + 2;
        ASSERT_EQ(static_cast<int64_t>(y.size()), 2 * outFrames);
        for (int c = 0; c < 2; ++c) {
            std::vector<double> expected = ReferenceConvert(c == 0 ? left : right, s, d, tau, outFrames);
            std::vector<double> got = Channel(y, 2, c);
            double worst = 0;
            int64_t at = 0;
            for (int64_t k = 0; k < outFrames; ++k)
                if (double e = std::fabs(got[k] - expected[k]); e > worst || std::isnan(e)) {
                    worst = std::isnan(e) ? INFINITY : e;
                    at = k;
                }
            EXPECT_LT(worst, 1e-7) << "channel " << c << " frame " << at;
        }
    }
}

// The fast core (the FFT stage split into its phases, two channels on two threads) against the core it
// replaced, on full-band noise over several blocks of both, stereo, at every pair of the rates the
// resample dialog offers: the same length and the same samples to within rounding, far inside what
// the 170 dB filters themselves leave (about 3e-9 of full scale).
TEST(ResampleCoreTest, GivesTheSamplesOfTheCoreItReplaced) {
    std::mt19937 random(45);
    const std::vector<double> x = Noise(random, 250001, 2);
    for (int s : kRates)
        for (int d : kRates) {
            if (s == d)
                continue;
            SCOPED_TRACE(testing::Message() << s << " -> " << d);
            ExpectTheReplacedCoresSamples(s, d, x, 2);
        }
}

// Upsampling off the stereo path gives the replaced core's samples as well: mono, three channels (two of
// them on one thread, one after the other, each writing every third output value) and a pair whose
// phases are too many for the grouped table (every sum on its own).
TEST(ResampleCoreTest, UpsamplingGivesTheReplacedCoresSamplesForAnyChannelCount) {
    struct Case {
        int s, d, channels;
    };
    const Case cases[] = {
        {44100, 48000, 1}, {44100, 96000, 3}, {32000, 44100, 3}, {44100, 88200, 3}, {22050, 22067, 2}};
    std::mt19937 random(46);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " -> " << c.d << ", " << c.channels << " channels");
        ExpectTheReplacedCoresSamples(c.s, c.d, Noise(random, 120001, c.channels), c.channels);
    }
}

// Downsampling takes the sums of one phase index in a group of whole cycles together (twelve with a
// factor of 3, eight with 2) while a group fits in what is left of the block, then neighbouring sums,
// then single ones; the pairs here have cycles of one phase (every sum the same row), of 40 to 147
// phases (many groups a block) and of 11025 (a group at most), with one to three channels: the replaced
// core's samples at every output.
TEST(ResampleCoreTest, DownsamplingOfEveryCycleLengthGivesTheReplacedCoresSamples) {
    struct Case {
        int s, d, channels;
    };
    const Case cases[] = {
        {48000, 32000, 1}, {44100, 8000, 2}, {32000, 22050, 3}, {96000, 88200, 1}, {22067, 22050, 2}};
    std::mt19937 random(48);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " -> " << c.d << ", " << c.channels << " channels");
        ResampleDesign design;
        ASSERT_TRUE(DesignResampler(c.s, c.d, design));
        ASSERT_FALSE(design.upsampling);
        ASSERT_GT(design.osf, 1);
        ExpectTheReplacedCoresSamples(c.s, c.d, Noise(random, 150001, c.channels), c.channels);
    }
}

// Downsampling with a factor of 2 or 3 carries from block to block the history the first sums of the next
// block read and the input frames the next block's transform reads again; sources that end just before,
// at and just after the end of the first block, one block later, and within the frames a block keeps
// for the next (shorter than a phase of the filter), give the replaced core's samples.
TEST(ResampleCoreTest, DownsamplingSourcesEndingAtABlocksEndGiveTheReplacedCoresSamples) {
    const std::pair<int, int> pairs[] = {{96000, 44100}, {44100, 32000}};
    std::mt19937 random(49);
    for (auto [s, d] : pairs) {
        ResampleDesign design;
        ASSERT_TRUE(DesignResampler(s, d, design));
        ASSERT_FALSE(design.upsampling);
        ASSERT_GT(design.osf, 1);
        // Each block reads the input frames that its transform (the whole FFT size at these rates) holds
        // besides a phase of the filter.
        const int64_t block = design.fftSize - (design.fftTaps + design.osf - 1) / design.osf + 1;
        const int64_t kept = (design.fftTaps + design.osf - 1) / design.osf - 1;
        for (int64_t frames : {block - 1, block, block + 1, 2 * block + 1, kept - 1}) {
            SCOPED_TRACE(testing::Message() << s << " -> " << d << ", " << frames << " frames");
            ExpectTheReplacedCoresSamples(s, d, Noise(random, frames, 1), 1);
        }
    }
}

// With a factor of 3 the FFT stage's phases are filtered as mirror images of each other: the filter of
// 65535 taps has its middle phase even about itself, the one of 131071 taps (rates of 384 kHz) its first.
// Both ways round, the replaced core's samples.
TEST(ResampleCoreTest, MirroredPhasesOfEitherFilterLengthGiveTheReplacedCoresSamples) {
    struct Case {
        int s, d, channels;
        int64_t fftTaps, frames;
    };
    const Case cases[] = {{384000, 44100, 2, 131071, 300001},
                          {44100, 384000, 1, 131071, 120001},
                          {96000, 44100, 1, 65535, 250001},
                          {44100, 96000, 2, 65535, 120001}};
    std::mt19937 random(47);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " -> " << c.d << ", " << c.channels << " channels");
        ResampleDesign design;
        ASSERT_TRUE(DesignResampler(c.s, c.d, design));
        ASSERT_EQ(design.osf, 3);
        ASSERT_EQ(design.fftTaps, c.fftTaps);
        ExpectTheReplacedCoresSamples(c.s, c.d, Noise(random, c.frames, c.channels), c.channels);
    }
}

// Every pair of the usual rates: the exact length, and an impulse at frame k arrives at k d/s +- 1.
TEST(ResampleCoreTest, EverySupportedPairConvertsInLengthAndTime) {
    for (int s : kRates)
        for (int d : kRates) {
            if (s == d)
                continue;
            SCOPED_TRACE(testing::Message() << s << " -> " << d);
            const int64_t frames = 40001, k = 12345;
            std::vector<double> x(frames, 0.0);
            x[k] = 1.0;
            std::vector<double> y = Convert(s, d, x, 1);
            ASSERT_EQ(static_cast<int64_t>(y.size()), frames * d / s + 2);
            int64_t peak = std::max_element(y.begin(), y.end(),
                                            [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                           y.begin();
            EXPECT_NEAR(static_cast<double>(peak), static_cast<double>(k) * d / s, 1.0);
        }
}

TEST(ResampleCoreTest, ShortAndBoundarySourcesGetTheFullLength) {
    struct Case {
        int s, d;
        int64_t frames;
    };
    // 20077 frames fill exactly the first 44100 -> 48000 block; 65536 the first 96000 -> 48000 block.
    const Case cases[] = {{44100, 48000, 300},   {44100, 48000, 0},     {44100, 48000, 1},
                          {44100, 48000, 20076}, {44100, 48000, 20077}, {44100, 48000, 20078},
                          {96000, 48000, 65535}, {96000, 48000, 65536}, {96000, 48000, 65537},
                          {96000, 44100, 7},     {48000, 88200, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " -> " << c.d << ", " << c.frames << " frames");
        std::vector<double> x = Sine(c.frames, 1000.0, c.s, 0.5);
        std::vector<double> y = Convert(c.s, c.d, x, 1);
        EXPECT_EQ(static_cast<int64_t>(y.size()), c.frames * c.d / c.s + 2);
    }
    // The example lengths: 300 frames at 44100 -> 48000 Hz give 328, and 441000 give 480002.
    EXPECT_EQ(Convert(44100, 48000, std::vector<double>(300, 0.0), 1).size(), 328u);
    EXPECT_EQ(Convert(44100, 48000, std::vector<double>(441000, 0.0), 1).size(), 480002u);
}

// In double precision the converter keeps to its 170 dB design: nothing but the tone is left of a
// tone in the pass band, and a tone above the new band edge disappears.
TEST(ResampleCoreTest, KeepsTonesCleanAndRejectsAliases) {
    struct Case {
        int s, d;
        double frequency;
        bool passes;
    };
    const Case cases[] = {{44100, 48000, 1000.0, true},
                          {44100, 96000, 21000.0, true},   // images would appear at 23100 Hz
                          {96000, 44100, 30000.0, false}}; // would alias to 14100 Hz
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " -> " << c.d << " at " << c.frequency << " Hz");
        const double amplitude = std::pow(10.0, -1.0 / 20.0);
        const int64_t frames = c.s * 3;
        std::vector<double> y = Convert(c.s, c.d, Sine(frames, c.frequency, c.s, amplitude), 1);
        // Leave out both ends, where the 65535-tap stage rings on the tone's abrupt start and stop.
        const int64_t begin = c.d / 2, end = static_cast<int64_t>(y.size()) - c.d / 2;
        if (c.passes) {
            SineFit fit = FitSine(y, begin, end, c.frequency, c.d);
            EXPECT_NEAR(fit.amplitude, amplitude, 1e-6);
            EXPECT_LT(fit.ResidualDb(), -170.0);
        } else {
            EXPECT_LT(20.0 * std::log10(Rms(y, begin, end) / (amplitude / std::sqrt(2.0))), -170.0);
        }
    }
}

TEST(ResampleCoreTest, ReportsFailuresAndStops) {
    // Long enough for the stop to be asked twice: every eighth block, of some 40000 input frames each.
    const int64_t frames = 1000000, outFrames = frames * 48000 / 44100 + 2;
    std::vector<double> x = Sine(frames, 1000.0, 44100, 0.5);
    ResampleDesign design;
    ASSERT_TRUE(DesignResampler(44100, 48000, design));
    ResampleCore core(design, 1);
    {
        MemorySource source(x, 1);
        source.FailAfter(30000);
        MemorySink sink(1);
        EXPECT_EQ(core.Run(source, sink, frames), ResampleCore::Failed);
    }
    {
        MemorySource source(x, 1);
        MemorySink sink(1);
        sink.FailAfter(100);
        EXPECT_EQ(core.Run(source, sink, frames), ResampleCore::Failed);
    }
    {
        // Asked after every eighth block with the frames read so far; the first true stops.
        MemorySource source(x, 1);
        MemorySink sink(1);
        std::vector<int64_t> asked;
        auto stop = [&](int64_t read) {
            asked.push_back(read);
            return asked.size() == 2;
        };
        EXPECT_EQ(core.Run(source, sink, frames, stop), ResampleCore::Stopped);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_LT(asked[0], asked[1]);
        EXPECT_LT(sink.Frames(), outFrames);
    }
    {
        // The same core runs again from a clean state.
        MemorySource source(x, 1);
        MemorySink sink(1);
        EXPECT_EQ(core.Run(source, sink, frames), ResampleCore::Finished);
        EXPECT_EQ(sink.Frames(), outFrames);
    }
}

// The filters are built once per pair of rates and shared: cores made one after the other for
// alternating pairs, and cores of two pairs made at the same time on two threads, each convert exactly
// as a core of its own pair made alone.
TEST(ResampleCoreTest, CoresOfEveryPairGetTheirOwnPairsFilters) {
    const std::vector<double> x = BandLimitedNoise(60000, 44100, 48000, 7);
    const std::pair<int, int> pairs[] = {{44100, 48000}, {48000, 44100}, {44100, 96000}};
    std::vector<std::vector<double>> first;
    for (auto [s, d] : pairs)
        first.push_back(Convert(s, d, x, 1));
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(pairs); ++i)
            EXPECT_EQ(Convert(pairs[i].first, pairs[i].second, x, 1), first[i]) << i;
    std::vector<double> a, b;
    std::thread other([&] { a = Convert(48000, 44100, x, 1); });
    b = Convert(44100, 96000, x, 1);
    other.join();
    EXPECT_EQ(a, first[1]);
    EXPECT_EQ(b, first[2]);
}

// Beyond two channels a thread takes several in turn, with one set of work buffers: what each channel
// carries from block to block (the line's history, the filter's overlap) must stay its own. Over more
// than two blocks, every channel of a three-channel conversion is to the bit what the same signal
// gives alone, for each way of filtering (osf 3, 2 and 1 downsampling, and upsampling).
TEST(ResampleCoreTest, ChannelsSharingAThreadKeepTheirOwnCarriedValues) {
    const std::pair<int, int> pairs[] = {{96000, 44100}, {88200, 48000}, {96000, 48000}, {44100, 96000}};
    const int64_t frames = 240000;
    for (auto [s, d] : pairs) {
        SCOPED_TRACE(testing::Message() << s << " -> " << d);
        std::vector<std::vector<double>> alone;
        std::vector<double> interleaved(3 * frames);
        for (int c = 0; c < 3; ++c) {
            const std::vector<double> x = BandLimitedNoise(frames, s, d, 11 + c);
            for (int64_t i = 0; i < frames; ++i)
                interleaved[3 * i + c] = x[i];
            alone.push_back(Convert(s, d, x, 1));
        }
        const std::vector<double> together = Convert(s, d, interleaved, 3);
        ASSERT_EQ(together.size(), 3 * alone[0].size());
        for (int c = 0; c < 3; ++c) {
            size_t differing = 0;
            for (size_t i = 0; i < alone[c].size(); ++i)
                differing += together[3 * i + c] != alone[c][i];
            EXPECT_EQ(differing, 0u) << "channel " << c;
        }
    }
}

// A core's buffers are handed on to the next core of the same pair, and a core may run more than once:
// neither may let what a previous run left in them reach the output. Two different signals of
// different lengths, each converted by a core with fresh buffers, are converted again, crosswise, by a
// core that takes the buffers the other signal left and then by the same core a second time, for each
// way of filtering (upsampling, osf 3, 2 and 1 downsampling).
TEST(ResampleCoreTest, HandedOnBuffersAndSecondRunsGiveWhatFreshCoresGive) {
    const std::pair<int, int> pairs[] = {
        {44100, 48000}, {44100, 96000}, {96000, 44100}, {88200, 48000}, {96000, 48000}};
    for (auto [s, d] : pairs) {
        SCOPED_TRACE(testing::Message() << s << " -> " << d);
        ResampleDesign design;
        ASSERT_TRUE(DesignResampler(s, d, design));
        const std::vector<double> signals[2] = {BandLimitedNoise(2 * 150001, s, d, 21),
                                                BandLimitedNoise(2 * 70003, s, d, 22)};
        auto run = [](ResampleCore &core, const std::vector<double> &x) {
            MemorySource source(x, 2);
            MemorySink sink(2);
            EXPECT_EQ(core.Run(source, sink, static_cast<int64_t>(x.size()) / 2), ResampleCore::Finished);
            return sink.samples;
        };
        std::vector<double> fresh[2];
        {
            // The first core takes whatever buffers are spare, so the next two get fresh ones; the
            // last of them to finish (with the second signal) hands its buffers on.
            ResampleCore holder(design, 2), first(design, 2), second(design, 2);
            fresh[0] = run(first, signals[0]);
            fresh[1] = run(second, signals[1]);
        }
        ResampleCore core(design, 2);
        EXPECT_EQ(run(core, signals[0]), fresh[0]);
        EXPECT_EQ(run(core, signals[1]), fresh[1]);
        EXPECT_EQ(run(core, signals[0]), fresh[0]);
    }
}

// The second channel thread goes on with the buffers: a four-channel conversion (two channels each) by a core
// that takes them from a stereo one still gives every channel what it gives alone, and the stereo core after
// it gives what it gave first.
TEST(ResampleCoreTest, TheChannelThreadFollowsTheChannelCountOfEachRun) {
    const int s = 96000, d = 44100;
    ResampleDesign design;
    ASSERT_TRUE(DesignResampler(s, d, design));
    const int64_t frames = 120000;
    std::vector<double> interleaved(4 * frames), stereo(2 * frames);
    std::vector<std::vector<double>> alone;
    for (int c = 0; c < 4; ++c) {
        const std::vector<double> x = BandLimitedNoise(frames, s, d, 31 + c);
        for (int64_t i = 0; i < frames; ++i) {
            interleaved[4 * i + c] = x[i];
            if (c < 2)
                stereo[2 * i + c] = x[i];
        }
        alone.push_back(Convert(s, d, x, 1));
    }
    const std::vector<double> first = Convert(s, d, stereo, 2);
    const std::vector<double> together = Convert(s, d, interleaved, 4);
    ASSERT_EQ(together.size(), 4 * alone[0].size());
    for (int c = 0; c < 4; ++c)
        for (size_t i = 0; i < alone[c].size(); ++i)
            ASSERT_EQ(together[4 * i + c], alone[c][i]) << "channel " << c << " frame " << i;
    EXPECT_EQ(Convert(s, d, stereo, 2), first);
}

// A process forked from one whose stereo conversions left the channel thread parked with the buffers
// (a child that goes on to act as another user, say) has the thread's object but not the thread. Its
// own conversions, of the pair whose buffers hold it and of another (which drops them), give what the
// parent's give, in the upsampling and the downsampling paths.
TEST(ResampleCoreTest, AForkedProcessConvertsWithoutItsParentsChannelThread) {
    const std::pair<int, int> pairs[] = {{44100, 48000}, {96000, 44100}};
    std::vector<double> signals[2], converted[2];
    for (int i = 0; i < 2; ++i) {
        auto [s, d] = pairs[i];
        signals[i] = BandLimitedNoise(2 * 60001, s, d, 41 + i);
        converted[i] = Convert(s, d, signals[i], 2);
    }
    for (int first = 0; first < 2; ++first) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(testing::Message() << "the parent last converted " << pairs[first].first << " -> "
                                            << pairs[first].second << ", the child " << pairs[i].first
                                            << " -> " << pairs[i].second);
            // The parent's last conversion decides which buffers (and thread) stay for the child.
            ASSERT_EQ(Convert(pairs[first].first, pairs[first].second, signals[first], 2), converted[first]);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // A child that waits for the missing thread would never end: the alarm ends it instead,
                // long after any conversion here would have.
                ::alarm(60);
                const bool same = Convert(pairs[i].first, pairs[i].second, signals[i], 2) == converted[i];
                ::_exit(same ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status)) << "the child hung or crashed (signal "
                                           << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "the child's samples differ";
        }
    }
}

namespace {

// Integer samples of 16 or 24 bits in memory, read as doubles (x 2^-15 or 2^-23) or, when it offers
// them, as they are (16 or 32 bits); it may hold fewer frames than the run is told (a truncated file),
// and fail from a frame on.
class IntegerSource : public ResampleSource {
public:
    IntegerSource(const std::vector<int32_t> &samples, int bits, int channels, bool offers)
        : samples_(samples), bits_(bits), channels_(channels), offers_(offers),
          scale_(std::ldexp(1.0, 1 - bits)) {}
    int64_t Read(double *interleaved, int64_t frames) override {
        const int64_t n = Take(frames);
        for (int64_t i = 0; n > 0 && i < n * channels_; ++i)
            interleaved[i] = samples_[static_cast<size_t>((position_ - n) * channels_ + i)] * scale_;
        return n;
    }
    double Int16Scale() const override { return offers_ && bits_ == 16 ? scale_ : 0.0; }
    double Int32Scale() const override { return offers_ && bits_ == 24 ? scale_ : 0.0; }
    int64_t ReadInt16(int16_t *interleaved, int64_t frames) override { return Copy(interleaved, frames); }
    int64_t ReadInt32(int32_t *interleaved, int64_t frames) override { return Copy(interleaved, frames); }
    int64_t failAfter = -1;
    bool usedIntegers = false;

private:
    int64_t Take(int64_t frames) {
        if (failAfter >= 0 && position_ >= failAfter)
            return -1;
        const int64_t n = std::min(frames, static_cast<int64_t>(samples_.size()) / channels_ - position_);
        position_ += n;
        return n;
    }
    template <typename T> int64_t Copy(T *interleaved, int64_t frames) {
        usedIntegers = true;
        const int64_t n = Take(frames);
        for (int64_t i = 0; n > 0 && i < n * channels_; ++i)
            interleaved[i] = static_cast<T>(samples_[static_cast<size_t>((position_ - n) * channels_ + i)]);
        return n;
    }
    const std::vector<int32_t> &samples_;
    int bits_, channels_;
    bool offers_;
    double scale_;
    int64_t position_ = 0;
};

} // namespace

// A source of 16- or 24-bit samples that hands them as they are is converted to the same bits as when
// it hands them as doubles: every way of downsampling (osf 3, 2 and, which reads doubles, 1) and
// upsampling, one to three channels (one, two and any number apart in the block), sources that end
// exactly at a block, inside one or before the frames the run was told (a truncated file), with the
// extremes of the range among the samples; and a stop, a failed read and a second run of the core come
// out as they do.
TEST(ResampleCoreTest, IntegerSamplesHandedAsTheyAreGiveTheBitsOfTheirDoubles) {
    struct Case {
        int s, d, channels;
        int64_t frames, told;
    };
    // Frames: many blocks, one block or a few samples; told: as many, or more (the input ends early).
    const Case cases[] = {{96000, 44100, 2, 200000, 200000},
                          {96000, 44100, 1, 43691, 43691},
                          {96000, 44100, 3, 90001, 120000},
                          {48000, 44100, 2, 70001, 70001},
                          {192000, 44100, 2, 150000, 150000},
                          {88200, 48000, 2, 100000, 130000},
                          {88200, 48000, 1, 5, 5},
                          {96000, 48000, 2, 65536, 65536},
                          {44100, 96000, 2, 30000, 30000}};
    for (int bits : {16, 24})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << c.s << " -> " << c.d << ", " << c.channels
                                            << " channels, " << c.frames << " of " << c.told << " frames");
            ResampleDesign design;
            ASSERT_TRUE(DesignResampler(c.s, c.d, design));
            std::vector<int32_t> x(static_cast<size_t>(c.frames * c.channels));
            std::mt19937 rng(static_cast<unsigned>(c.frames));
            const int top = 1 << (bits - 1);
            std::uniform_int_distribution<int> u(-top, top - 1);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = i % 97 == 3 ? -top : i % 97 == 4 ? top - 1 : u(rng);
            ResampleCore core(design, c.channels);
            IntegerSource doubles(x, bits, c.channels, false), ints(x, bits, c.channels, true);
            MemorySink fromDoubles(c.channels), fromInts(c.channels);
            ASSERT_EQ(core.Run(doubles, fromDoubles, c.told), ResampleCore::Finished);
            ASSERT_EQ(core.Run(ints, fromInts, c.told), ResampleCore::Finished);
            EXPECT_EQ(ints.usedIntegers, !design.upsampling && design.osf > 1);
            ASSERT_EQ(fromInts.samples.size(), fromDoubles.samples.size());
            EXPECT_EQ(std::memcmp(fromInts.samples.data(), fromDoubles.samples.data(),
                                  fromInts.samples.size() * sizeof(double)),
                      0);
        }
    // Stopped at the second question and failing reads, with either source.
    ResampleDesign design;
    ASSERT_TRUE(DesignResampler(96000, 44100, design));
    ResampleCore core(design, 2);
    const int64_t frames = 1500000;
    std::vector<int32_t> x(2 * frames);
    for (int64_t i = 0; i < frames; ++i)
        x[2 * i] = x[2 * i + 1] = static_cast<int32_t>(std::lround(20000.0 * std::sin(0.01 * i)));
    std::vector<int64_t> asked[2];
    std::vector<double> stopped[2];
    for (int offers = 0; offers < 2; ++offers) {
        SCOPED_TRACE(offers ? "as they are" : "as doubles");
        IntegerSource source(x, 16, 2, offers);
        MemorySink sink(2);
        auto stop = [&](int64_t read) {
            asked[offers].push_back(read);
            return asked[offers].size() == 2;
        };
        EXPECT_EQ(core.Run(source, sink, frames, stop), ResampleCore::Stopped);
        stopped[offers] = sink.samples;
        IntegerSource failing(x, 16, 2, offers);
        failing.failAfter = 200000;
        MemorySink failed(2);
        EXPECT_EQ(core.Run(failing, failed, frames), ResampleCore::Failed);
    }
    EXPECT_EQ(asked[1], asked[0]);
    EXPECT_TRUE(stopped[1] == stopped[0]);
    EXPECT_FALSE(stopped[0].empty());
    // The next run of the core that failed mid-stream gives what a core with fresh buffers gives:
    // nothing the failed run left among the samples it kept for its next block reaches the output.
    ResampleCore fresh(design, 2);
    std::vector<double> again[2];
    ResampleCore *cores[2] = {&core, &fresh};
    for (int i = 0; i < 2; ++i) {
        IntegerSource source(x, 16, 2, true);
        MemorySink sink(2);
        EXPECT_EQ(cores[i]->Run(source, sink, 300000), ResampleCore::Finished);
        again[i] = sink.samples;
    }
    EXPECT_TRUE(again[0] == again[1]);
}
