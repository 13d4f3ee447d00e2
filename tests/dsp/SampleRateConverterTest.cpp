#include "dsp/SampleRateConverter.h"

#include "ResampleTestHelpers.h"
#include "audio/RiffChunkData.h"
#include "audio/SampleBuffer.h"
#include "audio/WaveFile.h"
#include "dsp/Fft.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"
#include "foundation/Random.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include <sys/resource.h>

using namespace resample_test;
namespace fs = std::filesystem;

namespace {

// A progress display whose every position is shown (a clock that jumps a second a call) and which
// asks to stop from a given position on.
class TestProgress : public Progress {
public:
    TestProgress() {
        SetClock([this] { return ticks_ += 1000; });
    }
    bool UpdatePosition() override {
        if (onUpdate)
            onUpdate();
        return stopAt >= 0 && ranges >= stopInRange && GetPosition() >= stopAt;
    }
    void UpdateRange() override { ++ranges; }
    void ShowTask(const ProgressTask &) override {}

    // Stops from this position on once the range was set this many times (the second pass sets its own).
    int64_t stopAt = -1;
    int stopInRange = 0;
    int ranges = 0;
    std::function<void()> onUpdate;

private:
    int64_t ticks_ = 0;
};

using test_support::RecordingPrompter;

struct WaveData {
    int rate = 0, bits = 0, tag = 0, channels = 0;
    std::vector<int> samples; // integer domain (floats as value x 2^31)
};

class SampleRateConverterTest : public ::testing::Test {
protected:
    std::wstring PathOf(const char *name) const { return folder_.Wide(name); }

    // Writes a WAVE file of raw little-endian sample bytes.
    std::wstring WriteBytes(const char *name, int rate, int bits, int tag, int channels,
                            const std::vector<uint8_t> &bytes) {
        std::wstring path = PathOf(name);
        WaveFile file;
        int64_t frames = static_cast<int64_t>(bytes.size()) / (bits / 8 * channels);
        EXPECT_EQ(file.Create(path, frames, rate, bits, tag, channels), 1);
        EXPECT_EQ(file.GetDataChunk()->WriteBytes(bytes.data(), bytes.size()), 1);
        EXPECT_EQ(file.Close(), 1);
        return path;
    }

    // Writes integer samples at full scale +-1 (rounded to the width).
    std::wstring WriteSamples(const char *name, int rate, int bits, int channels,
                              const std::vector<double> &v) {
        std::vector<uint8_t> bytes;
        const double top = std::ldexp(1.0, bits - 1);
        for (double x : v) {
            int64_t i = std::llround(x * (top - 1.0));
            test_support::PutLe(bytes, static_cast<uint64_t>(i), bits / 8);
        }
        return WriteBytes(name, rate, bits, WaveFormat::FormatPcm, channels, bytes);
    }

    static WaveData Read(const std::wstring &path) {
        WaveData data;
        WaveFile file;
        EXPECT_EQ(file.Open(path, false), 1) << file.GetErrorText();
        if (!file.GetDataChunk())
            return data;
        const WaveFormat &format = file.GetFormat();
        data.rate = static_cast<int>(format.sampleRate);
        data.bits = format.bitsPerSample;
        data.tag = format.formatTag;
        data.channels = format.channels;
        SampleBuffer buffer;
        int n = static_cast<int>(file.GetDataChunk()->GetSize() / format.bytesPerSample);
        EXPECT_EQ(file.GetDataChunk()->ReadSamples(buffer, n), 1);
        data.samples.resize(buffer.GetCount());
        for (int i = 0; i < buffer.GetCount(); ++i)
            data.samples[i] = buffer.GetSample(i);
        return data;
    }

    static bool Exists(const std::wstring &path) { return fs::exists(fs::path(path)); }

    RecordingPrompter prompter;

private:
    test_support::TempFolder folder_{"quorvane-resample"};
};

std::vector<double> ToDoubles(const std::vector<int> &v, double scale) {
    std::vector<double> out;
    for (int x : v)
        out.push_back(x * scale);
    return out;
}

} // namespace

// A -1 dBFS 1 kHz sine at 24 bits, 44100 -> 48000 Hz with the settings' defaults: the exact length, the
// FFT peak in the 1 kHz bin and THD+N at the floor that 24-bit samples and the dither allow.
TEST_F(SampleRateConverterTest, SineKeepsItsPurityAt24Bits) {
    const double amplitude = std::pow(10.0, -1.0 / 20.0);
    std::wstring path = WriteSamples("sine.wav", 44100, 24, 1, Sine(441000, 1000.0, 44100, amplitude));
    SampleRateConverter converter;
    ASSERT_EQ(converter.ConvertFile(path, 48000, 24, DitherType::Auto, DitherPdf::Rectangular, 0.0, false,
                                    false, nullptr),
              1)
        << converter.GetErrorText();
    EXPECT_EQ(converter.GetShaper().GetType(), 1); // same width: plain dither

    WaveData out = Read(path + L".rsmp");
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.bits, 24);
    EXPECT_EQ(out.tag, 1);
    ASSERT_EQ(out.samples.size(), 480002u);
    std::vector<double> y = ToDoubles(out.samples, 1.0); // in least significant bits

    const int size = 65536;
    std::vector<double> block(size);
    for (int i = 0; i < size; ++i)
        block[i] = y[200000 + i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / size));
    std::vector<int> work(FftWorkAreaSize(size), 0);
    std::vector<double> table(FftTableSize(size));
    RealDft(size, 1, block.data(), work.data(), table.data());
    int peak = 1;
    for (int k = 1; k < size / 2; ++k)
        if (std::hypot(block[2 * k], block[2 * k + 1]) > std::hypot(block[2 * peak], block[2 * peak + 1]))
            peak = k;
    EXPECT_EQ(peak, static_cast<int>(std::lround(1000.0 * size / 48000.0)));

    // Noise in LSB^2: the source's own rounding, the dither (rectangular, 0.7 wide) and the rounding of
    // the output.
    const double floorDb = 10.0 * std::log10((1.0 / 12 + 0.49 / 12 + 1.0 / 12) /
                                             std::pow(amplitude * 8388607.0 / std::sqrt(2.0), 2));
    SineFit fit = FitSine(y, 24000, 456000, 1000.0, 48000.0);
    EXPECT_NEAR(fit.amplitude, amplitude * 8388607.0, 10.0);
    EXPECT_LT(fit.ResidualDb(), floorDb + 1.5);
    EXPECT_GT(fit.ResidualDb(), floorDb - 3.0);
}

TEST_F(SampleRateConverterTest, EverySupportedRatePairConverts) {
    const int rates[] = {44100, 48000, 88200, 96000};
    std::vector<double> stereo;
    for (double v : Sine(4410, 1000.0, 44100, 0.5)) {
        stereo.push_back(v);
        stereo.push_back(-v);
    }
    for (int s : rates) {
        std::wstring path = WriteSamples("pair.wav", s, 16, 2, stereo);
        for (int d : rates) {
            SCOPED_TRACE(testing::Message() << s << " -> " << d);
            SampleRateConverter converter;
            ASSERT_EQ(converter.ConvertFile(path, d, 16, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                            false, nullptr),
                      1)
                << converter.GetErrorText();
            WaveData out = Read(path + L".rsmp");
            EXPECT_EQ(out.rate, d);
            EXPECT_EQ(out.channels, 2);
            int64_t frames = s == d ? 4410 : int64_t(4410) * d / s + 2;
            EXPECT_EQ(static_cast<int64_t>(out.samples.size()), 2 * frames);
            // The channels stay apart: the right one is the left one negated.
            int64_t middle = frames / 2;
            EXPECT_GT(std::abs(out.samples[2 * middle]) + std::abs(out.samples[2 * middle + 2]), 1000);
            EXPECT_NEAR(out.samples[2 * middle], -out.samples[2 * middle + 1], 1);
        }
    }
}

// A file's conversion reuses the buffers of the one before, whatever its widths, channels, rates and
// passes were: converting a file again after others gives the same samples as converting it first.
TEST_F(SampleRateConverterTest, AConversionAfterOthersGivesTheSameSamples) {
    std::vector<double> stereo;
    for (double v : Sine(44100, 1000.0, 44100, 0.5)) {
        stereo.push_back(v);
        stereo.push_back(-0.5 * v);
    }
    const std::wstring first = WriteSamples("first.wav", 44100, 24, 2, stereo);
    const std::wstring other = WriteSamples("other.wav", 96000, 16, 1, Sine(20000, 440.0, 96000, 0.9));
    auto convert = [](const std::wstring &path, int d, int bits, bool twoPass) {
        SampleRateConverter converter;
        EXPECT_EQ(converter.ConvertFile(path, d, bits, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                        twoPass, nullptr),
                  1)
            << converter.GetErrorText();
        return Read(path + L".rsmp").samples;
    };
    const std::vector<int> before = convert(first, 48000, 24, false);
    ASSERT_EQ(before.size(), size_t(2 * (48000 + 2)));
    convert(other, 44100, 24, true);
    convert(other, 48000, 16, false);
    EXPECT_EQ(convert(first, 48000, 24, false), before);
}

// The same samples stored at every width (16-bit values, shifted into 24 and 32 bits, and as floats)
// are the same values at full scale, so every conversion of them writes the same file, whichever way
// each width is read. Long enough for reads of many pieces, with a stray half frame at the end.
TEST_F(SampleRateConverterTest, TheSameSamplesAtEveryWidthConvertAlike) {
    const int frames = 150001;
    std::vector<int> values;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-2000, 2000);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            const double tone =
                30000.0 * std::sin(2.0 * std::numbers::pi * (c ? 997.0 : 3001.0) * i / 44100.0);
            values.push_back(std::clamp(static_cast<int>(tone) + noise(random), -32768, 32767));
        }
    values[10] = -32768;
    values[11] = 32767;
    values.push_back(-1234);
    struct Source {
        const char *name;
        int bits, tag;
    };
    const Source sources[] = {{"w16.wav", 16, WaveFormat::FormatPcm},
                              {"w24.wav", 24, WaveFormat::FormatPcm},
                              {"w32.wav", 32, WaveFormat::FormatPcm},
                              {"wfloat.wav", 32, WaveFormat::FormatFloat}};
    std::vector<std::wstring> paths;
    for (const Source &source : sources) {
        std::vector<uint8_t> bytes;
        for (int v : values) {
            if (source.tag == WaveFormat::FormatFloat) {
                const float f = static_cast<float>(v / 32768.0);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                test_support::PutLe(bytes, u, 4);
            } else {
                test_support::PutLe(bytes,
                                    static_cast<uint64_t>(int64_t(v) * (int64_t(1) << (source.bits - 16))),
                                    source.bits / 8);
            }
        }
        paths.push_back(WriteBytes(source.name, 44100, source.bits, source.tag, 2, bytes));
    }
    struct Target {
        int rate, bits;
    };
    // Downsampling with osf 3 (33075 Hz) and 2 (32000 Hz), where the 16-bit file's samples go to the
    // core as they are, the other files' as doubles.
    for (Target target :
         {Target{48000, 16}, Target{48000, 24}, Target{44100, 24}, Target{33075, 16}, Target{32000, 24}}) {
        SCOPED_TRACE(testing::Message() << target.rate << " Hz, " << target.bits << " bits");
        std::vector<std::vector<int>> outputs;
        for (const std::wstring &path : paths) {
            SampleRateConverter converter;
            ASSERT_EQ(converter.ConvertFile(path, target.rate, target.bits, DitherType::None,
                                            DitherPdf::Rectangular, 0.0, false, false, nullptr),
                      1)
                << converter.GetErrorText();
            outputs.push_back(Read(path + L".rsmp").samples);
        }
        const size_t expected =
            target.rate == 44100 ? 2 * size_t(frames) : 2 * (size_t(frames) * target.rate / 44100 + 2);
        ASSERT_EQ(outputs[0].size(), expected);
        for (size_t k = 1; k < outputs.size(); ++k)
            EXPECT_TRUE(outputs[k] == outputs[0]) << sources[k].name;
    }
}

// A file cut short while it is converted (at the first progress report, past a few blocks' worth of
// the samples) fails alike at 16 and 24 bits when downsampling, where the 16-bit samples go to the core
// as they are and are read in one piece a block: the read error, and no file left.
TEST_F(SampleRateConverterTest, AFileCutShortWhileConvertedFailsAlikeAtEitherWidth) {
    const int frames = 400000;
    std::mt19937 random(9);
    std::uniform_int_distribution<int> u(-32768, 32767);
    std::vector<int> values(2 * frames);
    for (int &v : values)
        v = u(random);
    for (int bits : {16, 24}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        std::vector<uint8_t> bytes;
        for (int v : values)
            test_support::PutLe(bytes, static_cast<uint64_t>(int64_t(v) * (int64_t(1) << (bits - 16))),
                                bits / 8);
        const std::wstring path =
            WriteBytes(bits == 16 ? "cut16.wav" : "cut24.wav", 96000, bits, WaveFormat::FormatPcm, 2, bytes);
        const fs::path file(path);
        TestProgress progress;
        progress.onUpdate = [&] {
            if (fs::file_size(file) > static_cast<uintmax_t>(200000 * 2 * (bits / 8)))
                fs::resize_file(file, 200000 * 2 * (bits / 8) + 3);
        };
        SampleRateConverter converter;
        EXPECT_EQ(converter.ConvertFile(path, 44100, 16, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                        false, &progress),
                  0);
        EXPECT_EQ(converter.GetErrorText(), L"Failed to read file.");
        EXPECT_FALSE(Exists(path + L".rsmp"));
    }
}

TEST_F(SampleRateConverterTest, AutomaticDitherFollowsTheWidths) {
    struct Case {
        int targetBits, sourceBytes;
        DitherType type;
    };
    const Case cases[] = {{16, 3, DitherType::AthShaping},     {24, 2, DitherType::NoNoiseShaping},
                          {16, 2, DitherType::NoNoiseShaping}, {24, 4, DitherType::AthShaping},
                          {-1, 3, DitherType::NoNoiseShaping}, {8, 2, DitherType::LessDitherThanAth},
                          {32, 3, DitherType::NoNoiseShaping}};
    for (const Case &c : cases)
        EXPECT_EQ(SampleRateConverter::ChooseDither(c.targetBits, c.sourceBytes), c.type)
            << c.targetBits << " bits from " << c.sourceBytes << " bytes";

    // Reducing 24 to 16 bits at 44100 Hz shapes by the threshold of hearing.
    std::wstring path = WriteSamples("24.wav", 44100, 24, 1, Sine(1000, 440.0, 44100, 0.3));
    SampleRateConverter converter;
    ASSERT_EQ(converter.ConvertFile(path, -1, 16, DitherType::Auto, DitherPdf::Triangular, 0.0, false, false,
                                    nullptr),
              1);
    EXPECT_EQ(converter.GetShaper().GetType(), 3);
    EXPECT_EQ(converter.GetShaper().GetRow(), 2);
    EXPECT_EQ(Read(path + L".rsmp").bits, 16);
}

// Same rate, 24 -> 16 bits, no dither: each sample is scaled by 32767/8388608 and rounded half away
// from zero.
TEST_F(SampleRateConverterTest, SameRateNarrowingRounds) {
    const int in[] = {256, 128, 129, -129, -128, 8388607, -8388608, 0, 4194304};
    const int expected[] = {1, 0, 1, -1, 0, 32767, -32767, 0, 16384};
    std::vector<uint8_t> bytes;
    for (int v : in)
        for (int b = 0; b < 3; ++b)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    std::wstring path = WriteBytes("narrow.wav", 48000, 24, 1, 1, bytes);
    SampleRateConverter converter;
    ASSERT_EQ(converter.ConvertFile(path, 48000, 16, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                    false, nullptr),
              1);
    WaveData out = Read(path + L".rsmp");
    ASSERT_EQ(out.samples.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(out.samples[i], expected[i]) << "sample " << in[i];
}

// Float samples of +1.0 (and beyond) are full scale positive, not negative; integer output of a float
// source is PCM, 32-bit float output stays float.
TEST_F(SampleRateConverterTest, FloatSourcesSaturateAndGetThePcmTag) {
    const float in[] = {1.0f, -1.0f, 0.5f, 1.5f, -2.0f, 0.0f};
    std::vector<uint8_t> bytes(sizeof in);
    std::memcpy(bytes.data(), in, sizeof in);
    std::wstring path = WriteBytes("float.wav", 48000, 32, WaveFormat::FormatFloat, 1, bytes);

    SampleRateConverter converter;
    ASSERT_EQ(converter.ConvertFile(path, 48000, 24, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                    false, nullptr),
              1)
        << converter.GetErrorText();
    WaveData out = Read(path + L".rsmp");
    EXPECT_EQ(out.tag, WaveFormat::FormatPcm);
    EXPECT_EQ(out.bits, 24);
    EXPECT_EQ(out.samples, (std::vector<int>{8388607, -8388607, 4194304, 8388607, -8388607, 0}));

    ASSERT_EQ(converter.ConvertFile(path, 48000, 32, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                    false, nullptr),
              1);
    out = Read(path + L".rsmp");
    EXPECT_EQ(out.tag, WaveFormat::FormatFloat);
    EXPECT_GT(out.samples[0], 2147483000);
    EXPECT_LT(out.samples[1], -2147483000);
}

TEST_F(SampleRateConverterTest, SecondPassGain) {
    const double m = 32767;
    struct Case {
        double peak, attenuation;
        bool normalise;
        int type, headroom;
        double factor, gain;
    };
    const Case cases[] = {
        {0.5, 0, false, 0, 0, 1.0, m},               // fits: unity gain without dither
        {0.5, 0, false, 3, 27, 1.0, m - 27},         // with dither the headroom is kept
        {1.2, 0, false, 3, 27, 1.2, (m - 27) / 1.2}, // overshoot scaled to M - K
        {1.2, 0, false, 0, 0, 1.2, m / 1.2},
        {0.5, 6, true, 1, 1, 0.5 * std::pow(10.0, 0.3), (m - 1) / (0.5 * std::pow(10.0, 0.3))},
        {0.0, 0, true, 0, 0, 1.0, m}, // silence: nothing to normalise, no division by zero
        {0.0, 0, true, 3, 27, 1.0, m - 27},
    };
    for (const Case &c : cases) {
        double factor = 0;
        double gain = SampleRateConverter::GetSecondPassGain(c.peak, c.attenuation, c.normalise, c.type, m,
                                                             c.headroom, factor);
        EXPECT_NEAR(factor, c.factor, 1e-12) << c.peak;
        EXPECT_NEAR(gain, c.gain, 1e-9) << c.peak;
    }
}

// Two passes bring an overshooting conversion back to full scale instead of clipping it, and the
// intermediate file lives only while the conversion runs.
TEST_F(SampleRateConverterTest, TwoPassesScaleOvershootAndRemoveTheIntermediate) {
    std::vector<double> square;
    for (int n = 0; n < 20000; ++n)
        square.push_back((n / 50) % 2 ? -1.0 : 1.0);
    std::wstring path = WriteSamples("square.wav", 44100, 16, 1, square);
    auto railCount = [](const WaveData &d) {
        int count = 0, largest = 0;
        for (int v : d.samples) {
            count += v >= 32767 || v <= -32768;
            largest = std::max(largest, std::abs(v));
        }
        return std::make_pair(count, largest);
    };

    SampleRateConverter single;
    ASSERT_EQ(single.ConvertFile(path, 48000, 16, DitherType::None, DitherPdf::Rectangular, 0.0, false, false,
                                 nullptr),
              1);
    auto [clipped, singleLargest] = railCount(Read(path + L".rsmp"));
    EXPECT_GT(clipped, 100); // the ringing at every edge overshoots
    EXPECT_EQ(singleLargest, 32768);

    TestProgress progress;
    bool seen = false;
    progress.onUpdate = [&] { seen = seen || Exists(path + L".rsmppass1"); };
    SampleRateConverter twoPass;
    ASSERT_EQ(twoPass.ConvertFile(path, 48000, 16, DitherType::None, DitherPdf::Rectangular, 0.0, false, true,
                                  &progress),
              1)
        << twoPass.GetErrorText();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(Exists(path + L".rsmppass1"));
    WaveData out = Read(path + L".rsmp");
    EXPECT_EQ(out.samples.size(), 20000u * 48000 / 44100 + 2);
    // The converted peak lands exactly on full scale, and nothing goes beyond it (-32768 would be a
    // clipped negative peak).
    auto [lowest, highest] = std::minmax_element(out.samples.begin(), out.samples.end());
    EXPECT_GE(*lowest, -32767);
    EXPECT_LE(*highest, 32767);
    EXPECT_EQ(std::max(-*lowest, *highest), 32767);

    // With dither the peak stays K steps below full scale.
    SeedRand(5);
    ASSERT_EQ(twoPass.ConvertFile(path, 48000, 16, DitherType::AthShaping, DitherPdf::Triangular, 0.0, false,
                                  true, nullptr),
              1);
    EXPECT_LE(railCount(Read(path + L".rsmp")).second, 32767 - 27 + 40);
}

TEST_F(SampleRateConverterTest, NormalisingSilenceKeepsItSilent) {
    std::wstring path = WriteSamples("silence.wav", 44100, 16, 2, std::vector<double>(8820, 0.0));
    for (int rate : {44100, 48000}) {
        SampleRateConverter converter;
        ASSERT_EQ(converter.ConvertFile(path, rate, 16, DitherType::None, DitherPdf::Rectangular, 0.0, true,
                                        true, nullptr),
                  1)
            << converter.GetErrorText();
        WaveData out = Read(path + L".rsmp");
        ASSERT_FALSE(out.samples.empty());
        for (int v : out.samples)
            ASSERT_EQ(v, 0);
    }
}

TEST_F(SampleRateConverterTest, StoppingIsReportedAsCancelledAndLeavesNoFile) {
    std::wstring path = WriteSamples("long.wav", 44100, 16, 1, Sine(400000, 1000.0, 44100, 0.5));
    struct Case {
        bool twoPass;
        int range;
    };
    for (Case c : {Case{false, 1}, Case{true, 1}, Case{true, 2}}) {
        SCOPED_TRACE(testing::Message() << (c.twoPass ? "two passes" : "one pass") << ", pass " << c.range);
        TestProgress progress;
        progress.stopAt = 1;
        progress.stopInRange = c.range;
        SampleRateConverter converter;
        EXPECT_EQ(converter.ConvertFile(path, 48000, 16, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                        c.twoPass, &progress),
                  0);
        EXPECT_EQ(converter.GetErrorText(), L"User cancelled operation.");
        EXPECT_EQ(progress.ranges, c.range);
        EXPECT_FALSE(Exists(path + L".rsmp"));
        EXPECT_FALSE(Exists(path + L".rsmppass1"));
    }
}

// The converted blocks are written behind the conversion: a destination that stops taking them, in
// the middle or only in the last block, still fails the conversion and leaves no file.
TEST_F(SampleRateConverterTest, AFailedWriteFailsTheConversionAndLeavesNoFile) {
    std::wstring path = WriteSamples("long.wav", 44100, 16, 1, Sine(400000, 1000.0, 44100, 0.5));
    // 435376 frames of 16-bit mono come out: 870752 bytes after the header.
    struct Case {
        bool twoPass;
        rlim_t limit;
    };
    for (Case c : {Case{false, 300000}, Case{false, 870000}, Case{true, 300000}}) {
        SCOPED_TRACE(testing::Message() << (c.twoPass ? "two passes" : "one pass") << ", limit " << c.limit);
        SampleRateConverter converter;
        int result = 0;
        {
            // Files over the limit fail to grow, as on a full disk; the signal that would end the
            // process is ignored meanwhile.
            auto handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit previous{};
            getrlimit(RLIMIT_FSIZE, &previous);
            rlimit limit = previous;
            limit.rlim_cur = c.limit;
            setrlimit(RLIMIT_FSIZE, &limit);
            result = converter.ConvertFile(path, 48000, 16, DitherType::None, DitherPdf::Rectangular, 0.0,
                                           false, c.twoPass, nullptr);
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, handler);
        }
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(converter.GetErrorText().empty());
        EXPECT_NE(converter.GetErrorText(), L"User cancelled operation.");
        EXPECT_FALSE(Exists(path + L".rsmp"));
        EXPECT_FALSE(Exists(path + L".rsmppass1"));
    }
    // Without the limit the same conversion goes through.
    SampleRateConverter converter;
    ASSERT_EQ(converter.ConvertFile(path, 48000, 16, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                    false, nullptr),
              1)
        << converter.GetErrorText();
    EXPECT_EQ(Read(path + L".rsmp").samples.size(), 435376u);
}

TEST_F(SampleRateConverterTest, RefusesWhatItCannotConvertBeforeWritingAnything) {
    std::wstring path = WriteSamples("short.wav", 44100, 16, 1, Sine(1000, 1000.0, 44100, 0.5));
    struct Case {
        int rate, bits, dither, pdf;
        const wchar_t *error;
    };
    const Case cases[] = {{0, 16, 0, 0, L"Unsupported sample rate 0 Hz."},
                          {5000000, 16, 0, 0, L"Unsupported sample rate 5000000 Hz."},
                          {48000, 20, 0, 0, L"Unsupported sample width of 20 bits."},
                          {48000, 16, 9, 0, L"Unknown dither type 9."},
                          {48000, 16, 0, 7, L"Unknown dither distribution 7."},
                          // A ratio the cores cannot reduce: the reason for the caller to show, once.
                          {44099, 16, 0, 0,
                           L"Resampling from 44100Hz to 44099Hz is not supported.\n"
                           L"44099/gcd(44100,44099)=44099 must be divided by 2 or 3.\n"}};
    for (const Case &c : cases) {
        SampleRateConverter converter;
        EXPECT_EQ(converter.ConvertFile(path, c.rate, c.bits, static_cast<DitherType>(c.dither),
                                        static_cast<DitherPdf>(c.pdf), 0.0, false, false, nullptr),
                  0);
        EXPECT_EQ(converter.GetErrorText(), c.error);
        EXPECT_FALSE(Exists(path + L".rsmp"));
    }
    EXPECT_TRUE(prompter.texts.empty()) << "the converter shows no box of its own";

    // Not a WAVE file: the WAVE layer's message, and nothing written.
    std::wstring text = PathOf("text.wav");
    std::ofstream(fs::path(text)) << "this is not a wave file, just some text";
    WaveFile probe;
    EXPECT_EQ(probe.Open(text, false), 0);
    SampleRateConverter converter;
    EXPECT_EQ(converter.ConvertFile(text, 48000, 16, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                    false, nullptr),
              0);
    EXPECT_EQ(converter.GetErrorText(), probe.GetErrorText());
    EXPECT_FALSE(Exists(text + L".rsmp"));
}

// Long recordings: the 8-byte intermediate of 50 minutes at 96 kHz stereo passes 4 GiB, and so does a
// destination at twice the rate and 32 bits. Both are refused before anything is written. (The source
// is a sparse file: its audio is never read.)
TEST_F(SampleRateConverterTest, RefusesResultsBeyondTheWaveSizeLimit) {
    std::wstring path = PathOf("long96.wav");
    {
        WaveFile file;
        ASSERT_EQ(file.Create(path, int64_t(96000) * 60 * 50, 96000, 24, 1, 2), 1);
        ASSERT_EQ(file.Close(), 1);
    }
    SampleRateConverter converter;
    EXPECT_EQ(converter.ConvertFile(path, 96000, 24, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                    true, nullptr),
              0);
    EXPECT_EQ(
        converter.GetErrorText(),
        L"This file is too long for a two-pass conversion: its intermediate file would be larger than the 4 "
        L"GB a WAVE file can hold. Convert it in a single pass.");
    EXPECT_EQ(converter.ConvertFile(path, 192000, 32, DitherType::None, DitherPdf::Rectangular, 0.0, false,
                                    false, nullptr),
              0);
    EXPECT_EQ(converter.GetErrorText(),
              L"The converted file would be larger than the 4 GB a WAVE file can hold.");
    EXPECT_FALSE(Exists(path + L".rsmp"));
    EXPECT_FALSE(Exists(path + L".rsmppass1"));
}
