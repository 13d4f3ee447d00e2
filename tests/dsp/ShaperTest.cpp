#include "dsp/Shaper.h"

#include "dsp/Fft.h"
#include "foundation/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <random>
#include <vector>

namespace {

struct RowCase {
    int type, rate, row, length, headroom;
};

// Average power spectrum (Welch, Hann window, half overlap) of y at size points, bins 0 .. size/2 - 1.
std::vector<double> PowerSpectrum(const std::vector<double> &y, int size) {
    std::vector<double> sum(size / 2, 0.0), block(size);
    std::vector<int> work(FftWorkAreaSize(size), 0);
    std::vector<double> table(FftTableSize(size));
    int blocks = 0;
    for (size_t start = 0; start + size <= y.size(); start += size / 2, ++blocks) {
        for (int i = 0; i < size; ++i)
            block[i] = y[start + i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / size));
        RealDft(size, 1, block.data(), work.data(), table.data());
        for (int k = 1; k < size / 2; ++k)
            sum[k] += block[2 * k] * block[2 * k] + block[2 * k + 1] * block[2 * k + 1];
    }
    for (double &v : sum)
        v /= blocks;
    return sum;
}

// |1 + sum c_j z^-(j+1)|^2 at the fraction f of the sample rate: the error-feedback loop's noise shape.
double NoiseShape(int row, double f) {
    std::complex<double> h = 1.0;
    const float *c = Shaper::GetRowCoefficients(row);
    for (int j = 0; j < Shaper::GetRowLength(row); ++j)
        h += static_cast<double>(c[j]) * std::polar(1.0, -2.0 * std::numbers::pi * f * (j + 1));
    return std::norm(h);
}

} // namespace

TEST(ShaperTest, ChoosesTheRowAndHeadroomByTypeAndRate) {
    const RowCase cases[] = {
        {0, 44100, 0, 0, 0},   {1, 44100, 2, 20, 1},  {2, 44100, 0, 1, 8},  {2, 96000, 0, 1, 8},
        {3, 48000, 1, 16, 18}, {3, 44100, 2, 20, 27}, {3, 37800, 3, 16, 8}, {3, 32000, 4, 16, 8},
        {3, 22050, 5, 15, 8},  {4, 48000, 6, 16, 10}, {4, 44100, 7, 15, 9}, {4, 32000, 4, 16, 8},
        {3, 96000, 0, 1, 8},   {4, 88200, 0, 1, 8},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.rate);
        Shaper shaper;
        EXPECT_EQ(shaper.Init(c.rate, 2, -32768, 32767, c.type, 0, 0.7), c.headroom);
        EXPECT_EQ(shaper.GetRow(), c.row);
        EXPECT_EQ(shaper.GetLength(), c.length);
    }
    EXPECT_EQ(Shaper::FindRateRow(22050), 5);
    EXPECT_EQ(Shaper::FindRateRow(96000), Shaper::kRateNotListed);
}

TEST(ShaperTest, WithoutDitherRoundsHalfAwayFromZeroAndClips) {
    Shaper shaper;
    shaper.Init(44100, 1, -32768, 32767, 0, 0, 0.7);
    double peak = 0;
    EXPECT_EQ(shaper.Process(1.5, peak, 0), 2);
    EXPECT_EQ(shaper.Process(-1.5, peak, 0), -2);
    EXPECT_EQ(shaper.Process(2.5, peak, 0), 3);
    EXPECT_EQ(shaper.Process(-0.4, peak, 0), 0);
    EXPECT_DOUBLE_EQ(peak, 2.5);
    EXPECT_EQ(shaper.Process(40000.0, peak, 0), 32767);
    EXPECT_GE(peak, 40000.0 / 32767.0);
    EXPECT_EQ(shaper.Process(-40000.0, peak, 0), -32768);
}

// Sample i of little-endian samples width bytes wide.
static int LittleEndianSample(const uint8_t *bytes, int i, int width) {
    uint32_t u = 0;
    for (int k = 0; k < width; ++k)
        u |= uint32_t(bytes[i * width + k]) << (8 * k);
    const int shift = 32 - 8 * width;
    return static_cast<int32_t>(u << shift) >> shift;
}

// A block without shaping comes out as its samples one at a time would: rounded half away from zero
// (ties of both signs, and the largest values of a 32-bit range), clipped, and with the same peak, with
// and without plain dither.
TEST(ShaperTest, BlocksRoundAndClipAsSingleSamples) {
    struct Range {
        int minimum, maximum;
    };
    const Range ranges[] = {{-32768, 32767}, {-8388608, 8388607}, {INT32_MIN, INT32_MAX}};
    const double values[] = {0.0,     -0.0,     0.5,          -0.5,         0.49999999999999994,
                             1.5,     -1.5,     2.5,          -2.5,         32766.5,
                             32767.4, -32767.5, -32768.5,     40000.0,      -40000.0,
                             1e6,     -1e6,     2147483646.5, 2147483647.0, -2147483647.5,
                             3e9,     -3e9,     7.25,         -1234.5,      0.75};
    for (const Range &range : ranges)
        for (int type : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "range " << range.minimum << " dither type " << type);
            Shaper block, single;
            SeedRand(5);
            block.Init(44100, 1, range.minimum, range.maximum, type, 0, 0.7);
            SeedRand(5);
            single.Init(44100, 1, range.minimum, range.maximum, type, 0, 0.7);
            // Both draw the same noise, from the same place.
            for (int i = 0; i < Shaper::kNoiseSize; i += 4097)
                ASSERT_EQ(block.GetNoise(i), single.GetNoise(i));
            const int n = static_cast<int>(std::size(values));
            std::vector<int> out(n);
            double blockPeak = 0.0, singlePeak = 0.0;
            int channel = 0;
            block.ProcessBlock(values, n, 1.0, out.data(), blockPeak, channel);
            for (int i = 0; i < n; ++i) {
                const double v = values[i] + (type == 1 ? single.GetNoise(i) : 0.0);
                const double clipped = std::clamp<double>(v, range.minimum, range.maximum);
                const double rounded = clipped < 0 ? -std::floor(-clipped + 0.5) : std::floor(clipped + 0.5);
                EXPECT_EQ(out[i], static_cast<int>(rounded)) << "value " << values[i];
                EXPECT_EQ(out[i], single.Process(values[i], singlePeak, 0)) << "value " << values[i];
            }
            EXPECT_EQ(blockPeak, singlePeak);
            // Within the 16- and 24-bit ranges the shaper also writes the samples' bytes itself: the
            // same values and peak, little-endian.
            const int width = range.minimum == -32768 ? 2 : range.minimum == -8388608 ? 3 : 0;
            if (width != 0) {
                Shaper bytes;
                SeedRand(5);
                bytes.Init(44100, 1, range.minimum, range.maximum, type, 0, 0.7);
                std::vector<uint8_t> packed(width * n);
                double bytesPeak = 0.0;
                int bytesChannel = 0;
                if (width == 2)
                    bytes.ProcessBlock16(values, n, 1.0, packed.data(), bytesPeak, bytesChannel);
                else
                    bytes.ProcessBlock24(values, n, 1.0, packed.data(), bytesPeak, bytesChannel);
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(LittleEndianSample(packed.data(), i, width), out[i]) << "value " << values[i];
                EXPECT_EQ(bytesPeak, blockPeak);
            }
        }
}

// A dithered block longer than the noise table, mostly within the range with stretches that clip, from
// a point near the table's end: the same ints and peak as sample by sample, through the wrap.
TEST(ShaperTest, LongDitheredBlocksMatchSingleSamplesThroughTheNoiseTable) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const int n = Shaper::kNoiseSize + 1001;
    std::vector<double> values(n);
    for (int i = 0; i < n; ++i)
        values[i] = uniform(random) * ((i / 997) % 5 == 0 ? 40000.0 : 30000.0);
    // At 24 bits the same values 256 times larger, so that every byte of a sample counts.
    for (int width : {2, 3}) {
        SCOPED_TRACE(testing::Message() << width << " bytes");
        const int minimum = width == 2 ? -32768 : -8388608, maximum = -minimum - 1;
        const double gain = width == 2 ? 1.0 : 256.0;
        Shaper block, single;
        SeedRand(9);
        block.Init(44100, 2, minimum, maximum, 1, 0, 0.7);
        SeedRand(9);
        single.Init(44100, 2, minimum, maximum, 1, 0, 0.7);
        // A third writes the samples' bytes: the same values, also for a block that starts off the
        // four-value grid.
        Shaper bytes;
        SeedRand(9);
        bytes.Init(44100, 2, minimum, maximum, 1, 0, 0.7);
        double blockPeak = 0.0, singlePeak = 0.0, bytesPeak = 0.0;
        int channel = 0, bytesChannel = 0;
        // The first part leaves both 5 values before the table's end; the second runs through it.
        std::vector<int> out(n);
        std::vector<uint8_t> packed(width * n);
        const int lead = Shaper::kNoiseSize - 5;
        for (int count : {lead, n - lead}) {
            block.ProcessBlock(values.data(), count, gain, out.data(), blockPeak, channel);
            if (width == 2)
                bytes.ProcessBlock16(values.data(), count, gain, packed.data(), bytesPeak, bytesChannel);
            else
                bytes.ProcessBlock24(values.data(), count, gain, packed.data(), bytesPeak, bytesChannel);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(out[i], single.Process(values[i] * gain, singlePeak, 0))
                    << "count " << count << " value " << i;
                ASSERT_EQ(LittleEndianSample(packed.data(), i, width), out[i])
                    << "count " << count << " value " << i;
            }
            EXPECT_EQ(blockPeak, singlePeak);
            EXPECT_EQ(bytesPeak, singlePeak);
            EXPECT_EQ(bytesChannel, channel);
        }
        EXPECT_GT(blockPeak, 1.0);
    }
}

// Shaped blocks written as bytes: the values of Process sample by sample, channel by channel, over
// more than one of the pieces the bytes are made in, clipping now and then.
TEST(ShaperTest, ShapedBlocksAsBytesMatchSingleSamples) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const int n = 1501;
    std::vector<double> values(n);
    for (int i = 0; i < n; ++i)
        values[i] = uniform(random) * (i % 211 < 5 ? 34000.0 : 20000.0);
    for (int width : {2, 3}) {
        for (int type : {2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "dither type " << type << ", " << width << " bytes");
            // The 24-bit range takes the same values 256 times larger.
            const int minimum = width == 2 ? -32768 : -8388608, maximum = -minimum - 1;
            const double gain = width == 2 ? 1.0 : 256.0;
            Shaper bytes, single;
            SeedRand(3);
            bytes.Init(48000, 2, minimum, maximum, type, 1, 0.9);
            SeedRand(3);
            single.Init(48000, 2, minimum, maximum, type, 1, 0.9);
            std::vector<uint8_t> packed(width * n);
            double bytesPeak = 0.0, singlePeak = 0.0;
            int channel = 0;
            if (width == 2)
                bytes.ProcessBlock16(values.data(), n, gain, packed.data(), bytesPeak, channel);
            else
                bytes.ProcessBlock24(values.data(), n, gain, packed.data(), bytesPeak, channel);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(LittleEndianSample(packed.data(), i, width),
                          single.Process(values[i] * gain, singlePeak, i % 2))
                    << "value " << i;
            EXPECT_EQ(bytesPeak, singlePeak);
            EXPECT_GT(bytesPeak, 1.0);
            EXPECT_EQ(channel, n % 2);
        }
    }
}

TEST(ShaperTest, ValidateNoiseShapingFallsBackToTriangularWhereNoShapeExists) {
    int type = 3;
    EXPECT_EQ(ValidateNoiseShaping(type, 96000),
              L"Warning: ATH based noise shaping for destination frequency 96000Hz is not available, using "
              L"triangular dither\n");
    EXPECT_EQ(type, 2);
    type = 4;
    EXPECT_EQ(ValidateNoiseShaping(type, 44100), L"");
    EXPECT_EQ(type, 4);
    type = 2;
    EXPECT_EQ(ValidateNoiseShaping(type, 96000), L"");
    EXPECT_EQ(type, 2);
}

TEST(ShaperTest, NoiseFollowsItsDistributionAndSeed) {
    struct Case {
        int pdf;
        double amplitude, limit, variance;
    };
    const Case cases[] = {
        {0, 0.7, 0.35, 0.7 * 0.7 / 12.0}, {1, 0.9, 0.9, 2.0 * 0.9 * 0.9 / 12.0}, {2, 0.18, 1.0, 0.18 * 0.18}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pdf " << c.pdf);
        SeedRand(7);
        Shaper shaper;
        shaper.Init(44100, 1, -32768, 32767, 1, c.pdf, c.amplitude);
        double sum = 0, squares = 0, largest = 0;
        for (int i = 0; i < Shaper::kNoiseSize; ++i) {
            double v = shaper.GetNoise(i);
            sum += v;
            squares += v * v;
            largest = std::max(largest, std::fabs(v));
        }
        double mean = sum / Shaper::kNoiseSize;
        EXPECT_NEAR(mean, 0.0, 0.01 * c.amplitude);
        EXPECT_NEAR(squares / Shaper::kNoiseSize - mean * mean, c.variance, 0.03 * c.variance);
        EXPECT_LE(largest, c.limit);
        // The generator's range is 0 .. 32767: anything wider would blow the noise up far beyond this.
        EXPECT_GT(largest, 0.9 * std::min(c.limit, 0.5));

        SeedRand(7);
        Shaper again;
        again.Init(48000, 1, -32768, 32767, 1, c.pdf, c.amplitude);
        SeedRand(8);
        Shaper other;
        other.Init(48000, 1, -32768, 32767, 1, c.pdf, c.amplitude);
        int same = 0;
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(again.GetNoise(i), shaper.GetNoise(i));
            same += other.GetNoise(i) == shaper.GetNoise(i);
        }
        EXPECT_LT(same, 10);
    }
}

TEST(ShaperTest, NoiseRepeatsAfterItsTable) {
    SeedRand(3);
    Shaper shaper;
    shaper.Init(44100, 2, -32768, 32767, 1, 1, 0.9);
    std::vector<int> first;
    double peak = 0;
    for (int i = 0; i < Shaper::kNoiseSize; ++i)
        first.push_back(shaper.Process(100.0 + 0.37 * (i % 5), peak, i % 2));
    int differences = 0;
    for (int i = 0; i < Shaper::kNoiseSize; ++i) {
        int v = shaper.Process(100.0 + 0.37 * (i % 5), peak, i % 2);
        differences += v != first[i];
        ASSERT_EQ(v, first[i]) << i;
    }
    EXPECT_EQ(differences, 0);
}

TEST(ShaperTest, ClippingKeepsTheFeedbackWithinOneStep) {
    Shaper shaper;
    shaper.Init(44100, 1, -32768, 32767, 3, 0, 0.7);
    double peak = 0;
    EXPECT_EQ(shaper.Process(1e6, peak, 0), 32767);
    EXPECT_GE(shaper.GetHistory(0, 0), -1.0);
    EXPECT_LE(shaper.GetHistory(0, 0), 1.0);
    EXPECT_GE(peak, 1e6 / 32767.0 * 0.99);
    EXPECT_EQ(shaper.Process(-1e6, peak, 0), -32768);
    EXPECT_GE(shaper.GetHistory(0, 0), -1.0);
    EXPECT_LE(shaper.GetHistory(0, 0), 1.0);
    EXPECT_EQ(shaper.GetHistory(0, 1), -1.0);
}

// Dithered silence: the written noise takes the spectrum of its row's error-feedback filter (flat
// without shaping), dither and rounding error alike. Triangular dither reaches past half a step, so
// silence does get noise; rectangular dither of 0.7 never does and silence stays silent.
TEST(ShaperTest, DitheredSilenceHasTheSpectrumOfItsRow) {
    struct Case {
        int type, rate;
    };
    const Case cases[] = {{1, 44100}, {2, 44100}, {3, 44100}, {3, 48000},
                          {4, 48000}, {4, 44100}, {3, 32000}, {3, 22050}};
    const int size = 4096;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.rate);
        SeedRand(11);
        Shaper shaper;
        shaper.Init(c.rate, 1, -32768, 32767, c.type, 1, 0.9);
        std::vector<double> y(1 << 18);
        double peak = 0;
        for (double &v : y)
            v = shaper.Process(0.0, peak, 0);
        std::vector<double> spectrum = PowerSpectrum(y, size);

        // Deviations from the row's shape, in dB, over bands of 32 bins; they must all agree.
        std::vector<double> deviations;
        for (int band = 1; band < size / 2 / 32; ++band) {
            double measured = 0, shaped = 0;
            for (int k = band * 32; k < band * 32 + 32; ++k) {
                measured += spectrum[k];
                shaped += c.type == 1 ? 1.0 : NoiseShape(shaper.GetRow(), static_cast<double>(k) / size);
            }
            deviations.push_back(10.0 * std::log10(measured / shaped));
        }
        double mean = 0;
        for (double v : deviations)
            mean += v / deviations.size();
        for (size_t b = 0; b < deviations.size(); ++b)
            EXPECT_NEAR(deviations[b], mean, 1.5) << "band " << b + 1;

        Shaper rectangular;
        rectangular.Init(c.rate, 1, -32768, 32767, c.type, 0, 0.7);
        int loud = 0;
        for (int i = 0; i < 10000; ++i)
            loud += rectangular.Process(0.0, peak, 0) != 0;
        EXPECT_EQ(loud, 0);
    }
}
