/*
 * Checks how WaveFormat and WaveFile parse, refuse, repair, read and write WAVE data. The format
 * tests work on values and raw bytes in memory; the file tests build a RIFF image, write it to a
 * temporary folder through the fixture's Open and then query the opened WaveFile. Opening and
 * validating are separate steps: Open accepts a file without a data chunk, and Validate refuses it
 * afterwards. Samples go through the data chunk the WaveFile hands out, whose read position
 * carries over from one read call to the next. The write test closes the file before it looks at
 * the bytes.
 */
#include "audio/WaveFile.h"
#include "audio/SampleBuffer.h"
#include "tests/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace audiotest;

namespace {

// Compared with the whole error text, so the wording and the line break are both part of what the
// test fixes.
const wchar_t *const kUnsupported =
    L"Unsupported Audio File Format\nOnly 16/24/32 bit 44.1, 48, 88.2 or 96 kHz Sampling Rate is supported.";

TEST(WaveFormatTest, DerivedFieldsAndRanges) {
    struct Case {
        uint16_t bits, channels, tag;
        int bytesPerFrame, min, max;
        uint16_t align;
    };
    // Frame size is channels times bytes per sample: 24-bit stereo gives 2 * 3 = 6. The integer
    // ranges are those of two's complement, so 16 bits give -32768 to 32767. At 32 bits the tag
    // matters: tags 1 and 3 both get the full int range, while tag 5 gets -1 to 1.
    for (const Case &c : {Case{16, 2, 1, 4, -32768, 32767, 4}, Case{24, 2, 1, 6, -8388608, 8388607, 6},
                          Case{32, 1, 1, 4, INT_MIN, INT_MAX, 4}, Case{32, 2, 3, 8, INT_MIN, INT_MAX, 8},
                          Case{32, 2, 5, 8, -1, 1, 8}, Case{8, 1, 1, 1, -128, 127, 1}}) {
        WaveFormat f(44100, c.bits, c.channels, c.tag);
        EXPECT_EQ(f.bytesPerFrame, c.bytesPerFrame);
        EXPECT_EQ(f.blockAlign, c.align);
        EXPECT_EQ(f.bytesPerSecond, 44100u * c.align);
        EXPECT_EQ(f.sampleMin, c.min);
        EXPECT_EQ(f.sampleMax, c.max);
    }
    EXPECT_EQ(WaveFormat(44100, 16, 2, 1).GetFormatName(), L"PCM");
    EXPECT_EQ(WaveFormat(44100, 32, 2, 3).GetFormatName(), L"Floating point");
    EXPECT_EQ(WaveFormat(44100, 32, 2, 7).GetFormatName(), L"Unknown");
}

TEST(WaveFormatTest, ParseFmtBodyRefusals) {
    // Writes the six fields little-endian in file order, 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes. Nothing
    // is derived here, so a case can pass fields that contradict one another.
    auto body = [](uint16_t tag, uint16_t ch, uint32_t rate, uint32_t bps, uint16_t align, uint16_t bits) {
        std::vector<uint8_t> b;
        PutLe16(b, tag);
        PutLe16(b, ch);
        PutLe32(b, rate);
        PutLe32(b, bps);
        PutLe16(b, align);
        PutLe16(b, bits);
        return b;
    };
    struct Case {
        std::vector<uint8_t> body;
        const wchar_t *error;
    };
    // A refused row is otherwise consistent, so that just the rule it names can reject it. Five
    // 16-bit channels, for instance, come with the matching alignment 5 * 2 = 10 and rate 44100 *
    // 10 = 441000. The last row is a body of 4 bytes, too short to hold the fields.
    std::vector<Case> cases = {
        {body(1, 2, 44100, 176400, 4, 16), nullptr},
        {body(0xFFFE, 2, 44100, 176400, 4, 16), L"Unsupported WAVE sample type (65534)."},
        {body(1, 5, 44100, 441000, 10, 16), L"Unsupported number of channels 5."},
        {body(1, 0, 44100, 0, 0, 16), L"Unsupported number of channels 0."},
        {body(1, 2, 44100, 88200, 2, 8), L"Invalid bits per sample."},
        {body(1, 2, 44100, 176400, 6, 16), L"Incorrect block alignment."},
        {body(1, 2, 44100, 176401, 4, 16), L"Incorrect bytes per second."},
        {{1, 0, 2, 0}, L"Invalid format header size."},
    };
    for (const auto &c : cases) {
        // The starting values differ from those in the table: no body has one channel or 24 bits.
        // A parser that stored fields before it had checked them would therefore show up in the
        // last two expectations.
        WaveFormat f(48000, 24, 1, 1);
        int result = f.ParseFmtBody(c.body.data(), c.body.size());
        if (!c.error) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(f.sampleRate, 44100u);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(f.GetErrorText(), c.error);
        // A refused body leaves the format as it was.
        EXPECT_EQ(f.channels, 1);
        EXPECT_EQ(f.bitsPerSample, 24);
    }
}

TEST(WaveFormatTest, IsSupported) {
    for (uint32_t rate : {44100u, 48000u, 88200u, 96000u})
        EXPECT_EQ(WaveFormat(rate, 24, 2, 1).IsSupported(), 1);
    // 22050 Hz is the sole fault here, as 16-bit stereo with tag 1 passes at the listed rates. The
    // lines below then vary the bit depth and the tag in the same way.
    WaveFormat slow(22050, 16, 2, 1);
    EXPECT_EQ(slow.IsSupported(), 0);
    EXPECT_EQ(slow.GetErrorText(), kUnsupported);
    EXPECT_EQ(WaveFormat(44100, 8, 2, 1).IsSupported(), 0);
    EXPECT_EQ(WaveFormat(44100, 16, 2, 2).IsSupported(), 0);
    EXPECT_EQ(WaveFormat(44100, 16, 1, 1).IsSupported(), 1); // channels are not its business
}

class WaveFileTest : public ::testing::Test {
protected:
    // The name is the same for each call, so a later Open in one test replaces the bytes of the
    // earlier one. Tests that expect a warning rely on this name, because the text contains the
    // full path.
    int Open(WaveFile &file, const std::vector<uint8_t> &bytes, bool repair) {
        WriteBytes(dir.Path() / "in.wav", bytes);
        return file.Open(dir.Wide("in.wav"), repair);
    }
    TempFolder dir;
};

// A format chunk may be longer than the 16 bytes that are needed, and the surplus is ignored. A
// shorter one makes Open fail.
TEST_F(WaveFileTest, FmtChunkSizes) {
    std::vector<uint8_t> fmt16;
    PutLe16(fmt16, 1);
    PutLe16(fmt16, 2);
    PutLe32(fmt16, 44100);
    PutLe32(fmt16, 176400);
    PutLe16(fmt16, 4);
    PutLe16(fmt16, 16);
    for (size_t size : {16u, 18u, 40u, 14u}) {
        std::vector<uint8_t> body = fmt16;
        // Sizes 18 and 40 add zero bytes after the known fields. Size 14 cuts off the last field,
        // the bits per sample, which leaves the body incomplete.
        body.resize(size, 0);
        WaveFile file;
        int result =
            Open(file, RiffBuilder().Chunk("fmt ", body).Chunk("data", Pcm16({1, -1})).Build(), false);
        if (size >= 16) {
            EXPECT_EQ(result, 1) << file.GetErrorText();
            EXPECT_EQ(file.GetFormat().blockAlign, 4);
            EXPECT_EQ(file.GetFormat().bytesPerSecond, 176400u);
            EXPECT_EQ(file.GetFormat().sampleMin, -32768);
            EXPECT_NE(file.GetDataChunk(), nullptr);
            EXPECT_EQ(file.Validate(), 1);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(file.GetErrorText(), L"Invalid format header size.");
        }
    }
}

TEST_F(WaveFileTest, ChunkOrderAndValidation) {
    // The data chunk is refused during Open when no format precedes it; a format chunk that
    // follows comes too late.
    WaveFile dataFirst;
    EXPECT_EQ(Open(dataFirst, RiffBuilder().Chunk("data", Pcm16({1})).Fmt(1, 1, 44100, 16).Build(), false),
              0);
    EXPECT_EQ(dataFirst.GetErrorText(), L"Missing format chunk.");

    WaveFile noData;
    // A missing chunk is no reason for Open to fail. Callers that need audio have to call Validate
    // or test GetDataChunk for null.
    EXPECT_EQ(Open(noData, RiffBuilder().Fmt(1, 1, 44100, 16).Build(), false), 1);
    EXPECT_EQ(noData.GetDataChunk(), nullptr);
    EXPECT_EQ(noData.Validate(), 0);
    EXPECT_EQ(noData.GetErrorText(), L"Data chunk is missing.");

    WaveFile nothing;
    EXPECT_EQ(Open(nothing, RiffBuilder().Chunk("junk", {1, 2}).Build(), false), 1);
    EXPECT_EQ(nothing.Validate(), 0);
    EXPECT_EQ(nothing.GetErrorText(), L"Format chunk is missing.");

    // Case does not matter for "fmt " and "data"; the last of each is the one remembered.
    WaveFile twice;
    // The two data chunks differ in length, 2 * 2 = 4 bytes against 4 * 2 = 8, so the size tells
    // which one was kept.
    auto bytes = RiffBuilder()
                     .Fmt(1, 2, 44100, 16)
                     .Chunk("DATA", Pcm16({1, 2}))
                     .Chunk("data", Pcm16({3, 4, 5, 6}))
                     .Build();
    ASSERT_EQ(Open(twice, bytes, false), 1);
    EXPECT_EQ(twice.GetDataChunk()->GetSize(), 8u);

    // Reopening the same object forgets the earlier chunks.
    ASSERT_EQ(Open(twice, RiffBuilder().Fmt(1, 2, 44100, 16).Build(), false), 1);
    EXPECT_EQ(twice.GetDataChunk(), nullptr);
}

TEST_F(WaveFileTest, TruncatedFilesAndRepair) {
    // Stereo 16-bit: 4 bytes a frame. The data chunk claims 40 bytes; 11 are there (2 frames + 3 bytes).
    auto base =
        RiffBuilder().Fmt(1, 2, 44100, 16).ChunkWithSize("data", 40, std::vector<uint8_t>(11, 1), false);
    WaveFile strict;
    // The RIFF size counts "WAVE" (4), the format chunk with its header (8 + 16 = 24), the data
    // chunk header (8) and the claimed 40 bytes: 76 in total, 29 more than there are.
    EXPECT_EQ(Open(strict, base.Build(4 + 24 + 8 + 40), false), 0);
    EXPECT_EQ(strict.GetErrorText(),
              L"Size specified in the header does not match the file size. The file is probably truncated.");
    // Here the RIFF size agrees with the real length, 4 + 24 + 8 + 11 = 47. The first check
    // passes, and the data chunk's own claim of 40 bytes is what gets refused.
    auto full = base.Build(4 + 24 + 8 + 11);
    WaveFile strictSize;
    EXPECT_EQ(Open(strictSize, full, false), 0);
    EXPECT_EQ(strictSize.GetErrorText(), L"Truncated chunk in RIFF file.");
    WaveFile repaired;
    ASSERT_EQ(Open(repaired, full, true), 1) << repaired.GetErrorText();
    // Repair cuts the data to whole frames: 11 / 4 leaves 2 frames, so 8 bytes remain and the odd
    // 3 are given up.
    EXPECT_EQ(repaired.GetDataChunk()->GetSize(), 8u);
    EXPECT_EQ(repaired.GetWarningText(),
              L"The file " + dir.Wide("in.wav") + L" is corrupt. A repair has been attempted.");

    // A truncated fmt chunk cannot be repaired; a truncated tag after the data is dropped.
    WaveFile badFmt;
    EXPECT_EQ(Open(badFmt, RiffBuilder().ChunkWithSize("fmt ", 16, {1, 0, 2, 0}).Build(), true), 0);
    EXPECT_EQ(badFmt.GetErrorText(), L"Truncated chunk in RIFF file.");
    WaveFile badTag;
    // The damaged chunk claims 99 bytes and has one. It goes as a whole, leaving the format and
    // data chunks, and the warning differs from the one for shortened audio.
    ASSERT_EQ(Open(badTag,
                   RiffBuilder()
                       .Fmt(1, 2, 44100, 16)
                       .Chunk("data", Pcm16({1, 2}))
                       .ChunkWithSize("LIST", 99, {'I'})
                       .Build(),
                   true),
              1);
    EXPECT_EQ(badTag.GetDataChunk()->GetSize(), 4u);
    EXPECT_EQ(badTag.GetChunks().size(), 2u);
    EXPECT_EQ(badTag.GetWarningText(),
              L"The file " + dir.Wide("in.wav") +
                  L" is corrupt. A invalid data has been removed from the end of the file.");
    // An overlong data chunk without a format before it is no repair either.
    WaveFile noFmt;
    EXPECT_EQ(Open(noFmt, RiffBuilder().ChunkWithSize("data", 99, {1, 2}).Build(), true), 0);
    EXPECT_EQ(noFmt.GetErrorText(), L"Truncated chunk in RIFF file.");
}

TEST_F(WaveFileTest, ReadSamplesAndBlocks) {
    std::vector<int16_t> samples;
    // 2500 stereo frames, 5000 samples. The values climb from -9000 to 4999 * 7 - 9000 = 25993,
    // which fits 16 bits without repeating, so a read from the wrong position cannot match by
    // chance.
    for (int i = 0; i < 2500 * 2; ++i)
        samples.push_back(int16_t(i * 7 - 9000));
    WaveFile file;
    ASSERT_EQ(Open(file, RiffBuilder().Fmt(1, 2, 44100, 16).Chunk("data", Pcm16(samples)).Build(), false), 1);
    RiffChunkData *data = file.GetDataChunk();
    uint64_t bytes = 0;
    const uint8_t *block = data->ReadBlock(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes, 4000u); // 1000 frames
    SampleBuffer buffer;
    // The position counts samples, not frames: 5000 - 4990 leaves 10 of the 100 asked for. A short
    // read at the end still counts as success.
    ASSERT_EQ(data->ReadSamplesAt(4990, 100, buffer), 1);
    EXPECT_EQ(buffer.GetCount(), 10); // only what is left
    EXPECT_EQ(buffer.GetFileCount(), 10);
    EXPECT_EQ(buffer.GetSample(0), samples[4990]);
    EXPECT_EQ(buffer.GetSample(9), samples[4999]);
    // Continues where ReadSamplesAt stopped, not after the 1000 frames of the first block. At the
    // end ReadSamples succeeds with an empty buffer, whereas ReadBlock returns null and sets the
    // byte count to 0.
    ASSERT_EQ(data->ReadSamples(buffer, 5), 1);
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(data->ReadBlock(bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
}

TEST_F(WaveFileTest, WriteSampleRangeChecks) {
    WaveFile file;
    // Six frames are announced, which matches what is written below: 2 from the range and 4 from
    // the whole buffer.
    ASSERT_EQ(file.Create(dir.Wide("out.wav"), 6, 44100, 16, 1, 1), 1);
    WaveFormat format(44100, 16, 1, 1);
    int16_t values[4] = {1, 2, 3, 4};
    SampleBuffer buffer(format, values, 4);
    RiffChunkData *data = file.GetDataChunk();
    // A start equal to the count is allowed as long as nothing is asked for; 5 lies past the end.
    // The start and the count are checked together, so 2 + 3 = 5 is refused for a buffer of 4.
    EXPECT_EQ(data->WriteSampleRange(buffer, 4, 0), 1);
    EXPECT_EQ(data->WriteSampleRange(buffer, 5, 0), 0);
    EXPECT_EQ(data->GetErrorText(), L"Invalid start frame 5.");
    EXPECT_EQ(data->WriteSampleRange(buffer, 2, 3), 0);
    EXPECT_EQ(data->GetErrorText(), L"Invalid frame count 3.");
    EXPECT_EQ(data->WriteSampleRange(buffer, 1, -1), 0);
    EXPECT_EQ(data->WriteSampleRange(buffer, 1, 2), 1);
    EXPECT_EQ(data->WriteSamples(buffer), 1);
    ASSERT_EQ(file.Close(), 1);
    auto b = ReadBytes(dir.Path() / "out.wav");
    // A 44-byte header and 6 samples of 2 bytes. The refused calls have added nothing, or the file
    // would be longer.
    ASSERT_EQ(b.size(), 44u + 12);
    // Low bytes of the samples: the range from index 1 gave 2 and 3, then the whole buffer starts
    // again with 1.
    EXPECT_EQ(b[44], 2);
    EXPECT_EQ(b[46], 3);
    EXPECT_EQ(b[48], 1);
}

} // namespace
