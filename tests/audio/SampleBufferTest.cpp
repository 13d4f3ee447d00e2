/*
 * Checks how SampleBuffer stores samples of several formats, converts them to and from int, 16-bit
 * and float values, and changes them by gain or subtraction. Most tests load a buffer through
 * Fill, run one operation and read the result with Values. Both helpers use the buffer's block
 * conversions, which are themselves compared with the one-sample path, down to the raw bytes.
 * Other tests cover who owns the memory: a buffer may refer to the caller's array, and changes
 * then show there, until an operation gives it a block of its own.
 */
#include "audio/SampleBuffer.h"
#include "audio/WaveFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The arguments are rate, bits, channels and format tag, where 1 is integer PCM and 3 is float.
const WaveFormat kStereo16(44100, 16, 2, 1);
const WaveFormat kMono16(44100, 16, 1, 1);
const WaveFormat kStereo24(44100, 24, 2, 1);
const WaveFormat kStereo32(44100, 32, 2, 1);
const WaveFormat kStereoFloat(44100, 32, 2, 3);

SampleBuffer &Fill(SampleBuffer &b, const std::vector<int> &values) {
    b.AllocateZeroed(int(values.size()));
    // PutIntSamples does not go past the current count, so the count has to be set before the
    // values go in. Values outside the format's range are clamped on the way, and the count is in
    // samples, not frames.
    b.Resize(int(values.size()));
    b.PutIntSamples(values.data(), int(values.size()));
    return b;
}

std::vector<int> Values(const SampleBuffer &b) {
    std::vector<int> out(size_t(b.GetCount()));
    b.GetIntSamples(out.data(), b.GetCount());
    return out;
}

TEST(SampleBufferTest, DefaultsAndFormat) {
    SampleBuffer b;
    EXPECT_TRUE(b.OwnsData());
    EXPECT_EQ(b.GetSampleType(), 1);
    EXPECT_EQ(b.GetChannels(), 2);
    // Zero until a format is given, although type and channels already have defaults.
    EXPECT_EQ(b.GetBytesPerSample(), 0);
    EXPECT_EQ(b.DetectUpsampled16(), 0);
    SampleBuffer f(kStereo24, 10);
    EXPECT_EQ(f.GetBytesPerSample(), 3);
    // 2^23 - 1, while the scale divides by 2^23, so that the lowest sample, -8388608, maps to
    // exactly -1.0.
    EXPECT_EQ(f.GetMaximum(), 8388607);
    EXPECT_DOUBLE_EQ(f.GetScale(), 1.0 / 8388608);
    // Capacity is in bytes: 10 samples of 3 bytes.
    EXPECT_GE(f.GetCapacity(), 30u);
}

TEST(SampleBufferTest, ApplyGainClampsAndRounds) {
    SampleBuffer b(kStereo16);
    Fill(b, {1000, 1000, 30000, 30000, -30000, -30000});
    b.ApplyGain(1.5f, 1.5f);
    // 30000 times 1.5 is 45000, which must stop at 32767 instead of wrapping to a negative value.
    EXPECT_EQ(Values(b), (std::vector<int>{1500, 1500, 32767, 32767, -32768, -32768}));

    Fill(b, {100, 100, -7, -7});
    // Samples alternate left and right, so the first gain goes to indexes 0 and 2 and the second
    // to 1 and 3.
    b.ApplyGain(2.0f, 1.0f);
    EXPECT_EQ(Values(b), (std::vector<int>{200, 100, -14, -7}));

    SampleBuffer mono(kMono16);
    Fill(mono, {100, 5, 5, -5});
    // In mono the left gain applies to each sample and the right one, 7 here, is ignored.
    mono.ApplyGain(2.0f, 7.0f);
    EXPECT_EQ(Values(mono), (std::vector<int>{200, 10, 10, -10}));
    Fill(mono, {5, -5});
    mono.ApplyGain(0.5f, 0.5f); // 2.5 and -2.5 round away from zero
    EXPECT_EQ(Values(mono), (std::vector<int>{3, -3}));
}

// Whole 16-bit blocks take their own way through the gain: every 16-bit value, in both channels and in
// mono, comes out as the same value held in a 32-bit buffer does, clamped to the 16-bit range.
TEST(SampleBufferTest, SixteenBitGainAgreesWithTheWiderSamples) {
    std::vector<int> values;
    for (int v = -32768; v <= 32767; ++v)
        values.push_back(v);
    // Unequal pairs reveal swapped channels, 3.3 drives values far into clamping, and 0.5 yields
    // exact halves that test the rounding.
    const std::pair<float, float> gains[] = {{1.25f, 0.8f}, {0.37f, 3.3f}, {1.0001f, 1.0f}, {0.5f, 0.5f}};
    for (const WaveFormat *format : {&kStereo16, &kMono16}) {
        for (auto [left, right] : gains) {
            SCOPED_TRACE(testing::Message() << format->channels << " channel(s), " << left << ", " << right);
            SampleBuffer narrow(*format), wide(kStereo32);
            Fill(narrow, values);
            Fill(wide, values);
            narrow.ApplyGain(left, right);
            // The wide buffer is stereo even when the narrow one is mono, so the mono case needs
            // the left gain on both channels to match.
            wide.ApplyGain(left, format->channels == 2 ? right : left);
            std::vector<int> expected = Values(wide);
            // The 32-bit buffer has room for 32767 times 3.3, about 108131, so the 16-bit limit
            // must be applied here before comparing.
            for (int &v : expected)
                v = std::clamp(v, -32768, 32767);
            EXPECT_EQ(Values(narrow), expected);
        }
    }
}

TEST(SampleBufferTest, FloatSamplesSaturateAtFullScale) {
    float raw[] = {1.0f,
                   -1.0f,
                   1.5f,
                   -2.0f,
                   0.5f,
                   std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::quiet_NaN(),
                   -0.25f};
    // The buffer refers to raw instead of copying it, so the gain below can be checked in the
    // array itself.
    SampleBuffer b(kStereoFloat, raw, 8);
    // Full scale is 2^31. 1.0 would give 2147483648, one more than an int holds, so it saturates;
    // -1.0 fits exactly as INT_MIN.
    EXPECT_EQ(b.GetSample(0), INT_MAX);
    EXPECT_EQ(b.GetSample(1), INT_MIN);
    EXPECT_EQ(b.GetSample(2), INT_MAX);
    EXPECT_EQ(b.GetSample(3), INT_MIN);
    EXPECT_EQ(b.GetSample(4), 1 << 30);
    EXPECT_EQ(b.GetSample(5), INT_MAX);
    // NaN has no int value, and converting it directly is undefined in C++, so it is turned into
    // silence.
    EXPECT_EQ(b.GetSample(6), 0);
    EXPECT_EQ(b.GetSample(7), -(1 << 29));
    // A gain over full-scale audio stays at full scale.
    b.ApplyGain(2.0f, 2.0f);
    EXPECT_FLOAT_EQ(raw[0], 1.0f);
    EXPECT_FLOAT_EQ(raw[1], -1.0f);
    EXPECT_FLOAT_EQ(raw[4], 1.0f);
    int16_t out[8];
    b.GetSamples16(out, 0, 8);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], 32767); // 1.5 after the gain was clamped to full scale
    EXPECT_EQ(FloatToSample32(0.5f), 1 << 30);
}

TEST(SampleBufferTest, DetectUpsampled16) {
    SampleBuffer b(kStereo24);
    // 4608 is 18 times 256 and -256 is -1 times 256: the low byte is zero in both, as in 16-bit
    // audio widened to 24. One sample of 1 is enough to refute that.
    Fill(b, {4608, -256});
    EXPECT_EQ(b.DetectUpsampled16(), 1);
    Fill(b, {4608, -256, 1});
    EXPECT_EQ(b.DetectUpsampled16(), 0);
    Fill(b, {0, 0, 0});
    // Silence and an empty buffer fit either answer, so they get a result of their own, 2, instead
    // of a yes.
    EXPECT_EQ(b.DetectUpsampled16(), 2);
    Fill(b, {});
    EXPECT_EQ(b.DetectUpsampled16(), 2);
    SampleBuffer i32(kStereo32);
    // At 32 bits the low 16 bits must be zero. 256 passes the 24-bit rule but fails this one.
    Fill(i32, {65536, -131072});
    EXPECT_EQ(i32.DetectUpsampled16(), 1);
    Fill(i32, {65536, 256});
    EXPECT_EQ(i32.DetectUpsampled16(), 0);
    SampleBuffer s16(kStereo16);
    Fill(s16, {0, 0});
    // A 16-bit buffer answers 0 even for silence, as it cannot have been widened.
    EXPECT_EQ(s16.DetectUpsampled16(), 0);
}

TEST(SampleBufferTest, GetSamples16) {
    SampleBuffer b24(kStereo24);
    Fill(b24, {256 * 300 + 17, -256});
    int16_t out[4] = {9, 9, 9, 9};
    // Four samples are asked for and two exist. The result tells how many are real, and the rest
    // of the output is zeroed, so old values don't linger.
    EXPECT_EQ(b24.GetSamples16(out, 0, 4), 2);
    // The 17 is less than one 16-bit step of 256 and is dropped.
    EXPECT_EQ(out[0], 300);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    SampleBuffer b32(kStereo32);
    Fill(b32, {-65537, 65536});
    EXPECT_EQ(b32.GetSamples16(out, 0, 2), 2);
    // -65537 lies just below -65536 and comes out as -1; a plain arithmetic shift by 16 would give
    // -2.
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 1);
    float half = 0.5f;
    SampleBuffer bf(kStereoFloat, &half, 1);
    bf.GetSamples16(out, 0, 1);
    // 0.5 times 32767 is 16383.5, cut to 16383. A scale of 32768 would give 16384.
    EXPECT_EQ(out[0], 16383);
    // A later part: samples from first up to count - first, zeros after.
    SampleBuffer b16(kStereo16);
    Fill(b16, {1, 2, 3, 4, 5, 6});
    int16_t part[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(b16.GetSamples16(part, 2, 6), 4);
    // Samples land at their own index in the output, so what lies before first is left as it was.
    EXPECT_EQ(part[0], 9);
    EXPECT_EQ(part[2], 3);
    EXPECT_EQ(part[3], 4);
    EXPECT_EQ(part[4], 0);
    EXPECT_EQ(part[5], 0);
    // 16-bit values come back as they are, the extremes and the sign included.
    Fill(b16, {-32768, 32767, -1, 0, 256, -257});
    int16_t all[7] = {9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(b16.GetSamples16(all, 0, 7), 6);
    EXPECT_EQ(std::vector<int16_t>(all, all + 7), (std::vector<int16_t>{-32768, 32767, -1, 0, 256, -257, 0}));
}

TEST(SampleBufferTest, PutIntSamplesClampsAndCounts) {
    SampleBuffer b(kStereo16);
    Fill(b, {0, 0, 0});
    int values[] = {40000, -40000, 5, 6};
    b.PutIntSamples(values, 4);
    // Three samples are present, so the fourth value is dropped and the buffer doesn't grow. A
    // shorter put, as below, lowers the count.
    EXPECT_EQ(b.GetCount(), 3);
    EXPECT_EQ(Values(b), (std::vector<int>{32767, -32768, 5}));
    b.PutIntSamples(values, 1);
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_EQ(b.GetFileCount(), 1);
}

// The block conversions work several samples per step; every size, with odd counts and tails, must give
// the same bytes and values as the sample-by-sample path, and leave the samples past the count alone.
TEST(SampleBufferTest, BlockConversionsMatchSingleSamples) {
    // Sizes just below, at and above powers of two, so that whole blocks and leftovers of
    // different lengths both occur.
    const int sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1001};
    for (const WaveFormat *format : {&kStereo16, &kMono16, &kStereo24}) {
        for (int n : sizes) {
            SCOPED_TRACE(testing::Message() << format->bitsPerSample << " bits, " << n << " samples");
            std::vector<int> values(static_cast<size_t>(n));
            uint32_t state = 12345u + uint32_t(n);
            for (int &v : values) {
                state = state * 1664525u + 1013904223u;
                // Beyond full scale now and then, so that the clamping is checked too.
                v = static_cast<int>(state) >> (format->bitsPerSample == 16 ? 14 : 6);
            }
            // Two extra samples behind the data hold a known pattern. A block step that writes
            // past n changes them and fails the byte comparison.
            const int guard = 2;
            SampleBuffer block(*format), single(*format);
            for (SampleBuffer *b : {&block, &single}) {
                b->AllocateZeroed(n + guard);
                b->Resize(n + guard);
                for (int i = 0; i < n + guard; ++i)
                    b->SetSample(i, 0x5A5A5A);
            }
            // Lowers the count from n + 2 to n but must leave the guard bytes in memory as they
            // were.
            block.PutIntSamples(values.data(), n);
            for (int i = 0; i < n; ++i)
                single.SetSample(i, values[i]);
            ASSERT_EQ(block.GetCount(), n);
            ASSERT_EQ(
                std::memcmp(block.GetData(), single.GetData(), size_t(n + guard) * format->bitsPerSample / 8),
                0);

            std::vector<int> read(size_t(n) + guard, -7);
            // Asks for two more than the buffer has. Reading stops at the count and leaves the
            // rest of the output alone, so the -7 stays; GetSamples16 zeroes that part instead.
            block.GetIntSamples(read.data(), n + guard);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(read[size_t(i)], single.GetSample(i)) << "at " << i;
            EXPECT_EQ(read[size_t(n)], -7);
        }
    }
}

TEST(SampleBufferTest, ResizeOfAReferringBufferCopiesInsteadOfWritingThrough) {
    std::vector<int16_t> mapped(20, 7);
    // Refers to the first 10 of 20 values. Growing in place would expose or overwrite the other
    // 10, which are not the buffer's.
    SampleBuffer b(kStereo16, mapped.data(), 10);
    EXPECT_FALSE(b.OwnsData());
    b.Resize(20);
    EXPECT_TRUE(b.OwnsData());
    EXPECT_EQ(b.GetCount(), 20);
    EXPECT_EQ(b.GetSample(9), 7);
    // Zero, not the 7 that follows in mapped: the new part is cleared, not read from the referred
    // memory.
    EXPECT_EQ(b.GetSample(10), 0);
    EXPECT_EQ(b.GetSample(19), 0);
    EXPECT_EQ(mapped[15], 7); // the referred memory is untouched
    b.SetSample(0, 99);
    EXPECT_EQ(mapped[0], 7);
    uint8_t *data = b.GetData();
    // Shrinking an owned block keeps its address and contents, so no new allocation takes place.
    b.Resize(5);
    EXPECT_EQ(b.GetCount(), 5);
    EXPECT_EQ(b.GetData(), data);
    EXPECT_EQ(b.GetSample(0), 99);
}

TEST(SampleBufferTest, ReferringBufferWritesThrough) {
    std::vector<int16_t> mapped{1, 2, 3, 4};
    SampleBuffer b(kStereo16, mapped.data(), 4);
    b.SetSample(2, -5);
    EXPECT_EQ(mapped[2], -5);
    // The length is in bytes here, 8 for four samples, whereas the constructor above takes
    // samples. The first argument is kept as the origin.
    b.Attach(8, mapped.data(), 8, true); // a copy from now on
    EXPECT_TRUE(b.OwnsData());
    EXPECT_EQ(b.GetOrigin(), 8u);
    EXPECT_EQ(b.GetCount(), 4);
    b.SetSample(0, 42);
    EXPECT_EQ(mapped[0], 1);
    b.Reserve(0, 2, false); // back to referring: the own block is dropped
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCapacity(), 0u);
}

TEST(SampleBufferTest, CopySamplesToTakesFormatAndGrows) {
    SampleBuffer src(kStereo24);
    Fill(src, {1, 2, 3, 4, 5});
    SampleBuffer dst(kStereo16);
    // Copies from index 1 of the source to index 2 of the target. Four samples are left, so the
    // target grows to 6, the gap before them is zeroed, and its format changes to 24 bits.
    src.CopySamplesTo(dst, 1, 10, 2); // n cut to what is there
    EXPECT_EQ(dst.GetBytesPerSample(), 3);
    EXPECT_EQ(dst.GetCount(), 6);
    EXPECT_EQ(Values(dst), (std::vector<int>{0, 0, 2, 3, 4, 5}));
    src.CopySamplesTo(dst, 5, 3, 0); // nothing left to copy
    EXPECT_EQ(dst.GetCount(), 6);
}

TEST(SampleBufferTest, SubtractAndPackSample) {
    SampleBuffer a(kStereo16);
    Fill(a, {30000, -30000, 10});
    SampleBuffer b(kStereo16);
    Fill(b, {-30000, 30000});
    // The differences of 60000 and -60000 are clamped. The second buffer is shorter, so the third
    // sample has nothing to subtract and stays 10.
    a.Subtract(b);
    EXPECT_EQ(Values(a), (std::vector<int>{32767, -32768, 10}));

    uint8_t out[4] = {0, 0, 0, 0};
    // Returns the position after the bytes written, so calls can be chained; a 24-bit sample
    // leaves the fourth byte alone.
    EXPECT_EQ(PackSample(out, -1, 24, 1), out + 3);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0);
    // An unmoved pointer means that this format produced no bytes.
    EXPECT_EQ(PackSample(out, 5, 8, 1), out);
    // For float output the int is divided by 2^31, so 2^30 becomes 0.5.
    EXPECT_EQ(PackSample(out, 1 << 30, 32, 3), out + 4);
    float f;
    std::memcpy(&f, out, 4);
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_EQ(PackSample(out, -2, 16, 1), out + 2);
    // The low byte comes first: -2 is FE FF.
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[1], 0xFF);
}

TEST(SampleBufferTest, EightBitSamples) {
    WaveFormat eight(44100, 8, 1, 1);
    SampleBuffer b(eight);
    // Samples are signed here, from -128 to 127, unlike the unsigned bytes of an 8-bit WAVE file;
    // 300 is clamped to 127.
    Fill(b, {-128, 127, 300});
    EXPECT_EQ(Values(b), (std::vector<int>{-128, 127, 127}));
    int16_t out[3];
    b.GetSamples16(out, 0, 3);
    EXPECT_EQ(out[0], -128); // signed byte, not scaled
}

} // namespace
