/*
 * Encodes generated samples with AudioEncoderFlac and checks the files through the flac and
 * metaflac tools, and in one test by reading the tags back with AudioDecoderFlac. Most tests go
 * through the fixture's Encode, which runs Open, two writes and Finish on one encoder, then
 * compare the decoded bytes with the input. The error tests drive the encoder by hand inside a
 * nested scope, because its destructor decides whether the output stays or goes, so the file can
 * be judged only after the closing brace. Record, track and temporary folder belong to the
 * fixture, so each test starts with untouched ones.
 */
#include "audio/codecs/AudioEncoderFlac.h"

#include "CodecTestSupport.h"
#include "audio/codecs/AudioDecoderFlac.h"
#include "audio/metadata/Metadata.h"
#include "records/CTrackArray.h"
#include "foundation/CodePage.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace codec_test;

// Encode uses ASSERT macros, which need a void function and leave only the function they stand in.
// After a failed Encode the test body therefore runs on and may report further failures that
// follow from the first.
class AudioEncoderFlacTest : public ::testing::Test {
protected:
    void SetUp() override { QUORVANE_REQUIRE_TOOL("flac"); }

    // Encodes the samples with the given level setting; the result of every step must be 1.
    void Encode(const std::string &name, const Bytes &samples, uint32_t rate, int bits, int channels,
                int levelSetting = 1, const Metadata *metadata = nullptr, int formatTag = 1) {
        // A null metadata argument selects the fixture's record. The track number is fixed at 3,
        // which the TRACKNUMBER check relies on.
        AudioEncoderFlac encoder(metadata ? metadata : &record, &track, 3, levelSetting);
        // Frames are counted from bytes: 40000 bytes of 16-bit stereo make 40000 / (2 * 2) = 10000
        // frames.
        const int64_t frames = static_cast<int64_t>(samples.size()) / (bits / 8 * channels);
        ASSERT_EQ(encoder.Open(folder.Wide(name), frames, rate, bits, formatTag, channels, 0), 1)
            << codepage::ToUtf8(encoder.GetErrorText());
        // In two pieces, as a caller writing blocks does.
        const int64_t half = frames / 2;
        // The split is computed from whole frames, so the second write starts on a frame boundary
        // even when the count is odd. With 10000 frames of 16-bit stereo it falls at byte 5000 * 2
        // * 2 = 20000.
        const size_t split = static_cast<size_t>(half * (bits / 8) * channels);
        ASSERT_EQ(encoder.WriteInterleaved(samples.data(), half, channels), 1);
        ASSERT_EQ(encoder.WriteInterleaved(samples.data() + split, frames - half, channels), 1);
        ASSERT_EQ(encoder.Finish(nullptr), 1) << codepage::ToUtf8(encoder.GetErrorText());
    }

    // Every call overwrites the same tool.txt, so the text is read into the returned string at
    // once. A nonzero exit code is recorded as a failure, but the output is still returned.
    std::string ToolOutput(const std::vector<std::string> &args) {
        const std::string out = folder.Narrow("tool.txt");
        EXPECT_EQ(RunTool(args, out), 0);
        const Bytes bytes = ReadBytes(out);
        return std::string(bytes.begin(), bytes.end());
    }

    // Gives the block type names in file order, which lets a test check the order as well as the
    // presence of blocks.
    std::vector<std::string> BlockTypes(const std::string &flac) {
        std::istringstream list(ToolOutput({"metaflac", "--list", flac}));
        std::vector<std::string> types;
        bool blockStart = false;
        for (std::string line; std::getline(list, line);) {
            // Only the line directly after a "METADATA block #" heading counts, so the flag is
            // tested before it is updated. From "  type: 0 (STREAMINFO)" the text between the
            // parentheses is kept: they stand at 10 and 21, which gives 21 - 10 - 1 = 10
            // characters.
            if (blockStart && line.rfind("  type: ", 0) == 0)
                types.push_back(line.substr(line.find('(') + 1, line.find(')') - line.find('(') - 1));
            blockStart = line.rfind("METADATA block #", 0) == 0;
        }
        return types;
    }

    TempFolder folder;
    // Has to be declared before record, which is constructed from it; members are built in
    // declaration order and destroyed in reverse.
    CTrackArray owner;
    Metadata record{owner};
    Track track;
};

TEST_F(AudioEncoderFlacTest, FilesPassFlacTestWithTagsPictureAndPadding) {
    record.albumTitle = L"Caf\u00e9 Sides";
    track.title = L"Opening";
    track.artist = L"Band";
    record.discNumber = L"2";
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 9, 8, 7};
    // Written as the front cover with its size, whatever type it came with.
    record.cover.Set(0, L"image/png", L"Front \u00e9", 16, 9, 24, 0, png, sizeof png);
    const Bytes samples = MakeTone(44100, 16, 2, 10000);
    Encode("tagged.flac", samples, 44100, 16, 2);
    const std::string flac = folder.Narrow("tagged.flac");

    EXPECT_EQ(RunTool({"flac", "-s", "-t", flac}), 0);
    const std::vector<std::string> expected = {"STREAMINFO", "PICTURE", "VORBIS_COMMENT", "PADDING"};
    // The whole list is compared, so an extra block or a changed order fails as well as a missing
    // one.
    EXPECT_EQ(BlockTypes(flac), expected);
    // Vorbis comments are UTF-8, so U+00E9 from the wide title must come out as the two bytes C3
    // A9.
    EXPECT_EQ(ToolOutput({"metaflac", "--show-tag=ALBUM", flac}), "ALBUM=Caf\xC3\xA9 Sides\n");
    EXPECT_EQ(ToolOutput({"metaflac", "--show-tag=TRACKNUMBER", flac}), "TRACKNUMBER=3\n");
    EXPECT_EQ(ToolOutput({"metaflac", "--show-tag=DISCNUMBER", flac}), "DISCNUMBER=2\n");
    EXPECT_EQ(ToolOutput({"metaflac", "--show-total-samples", flac}), "10000\n");
    const std::string list = ToolOutput({"metaflac", "--list", "--block-type=PADDING", flac});
    EXPECT_NE(list.find("length: 2048"), std::string::npos);
    EXPECT_TRUE(FlacDecoded(flac) == samples);

    // Our own decoder reads back what was written.
    AudioDecoderFlac decoder;
    ASSERT_EQ(decoder.Open(folder.Wide("tagged.flac"), false), 1);
    // A second owner and record keep the values read from the file apart from those the encoder
    // was given.
    CTrackArray otherOwner;
    Metadata back(otherOwner);
    ASSERT_EQ(decoder.ReadMetadata(back), 1);
    EXPECT_EQ(back.albumTitle, L"Caf\u00e9 Sides");
    // The title was set on the separate track but comes back in the record's defaultTrack.
    EXPECT_EQ(back.defaultTrack.title, L"Opening");
    EXPECT_EQ(back.cover.description, L"Front \u00e9");
    EXPECT_EQ(back.cover.GetSize(), sizeof png);
    // The cover was set with type 0 and must come back as 3, the front cover.
    EXPECT_EQ(back.cover.pictureType, 3u);
    EXPECT_EQ(back.cover.width, 16u);
    EXPECT_EQ(back.cover.height, 9u);
    EXPECT_EQ(back.cover.mimeType, "image/png");
}

TEST_F(AudioEncoderFlacTest, WithoutPictureCommentsThenPadding) {
    // No cover is set here. The 5000 mono frames take 3 bytes each, so the two writes carry 2500
    // frames or 7500 bytes apiece.
    Encode("plain.flac", MakeTone(48000, 24, 1, 5000), 48000, 24, 1);
    const std::vector<std::string> expected = {"STREAMINFO", "VORBIS_COMMENT", "PADDING"};
    EXPECT_EQ(BlockTypes(folder.Narrow("plain.flac")), expected);
    EXPECT_EQ(RunTool({"flac", "-s", "-t", folder.Narrow("plain.flac")}), 0);
}

TEST_F(AudioEncoderFlacTest, LevelSettings) {
    // "Fast (0)", "Optimum (5)", "Extra High (8)"; anything else is the fast level.
    const std::pair<int, int> levels[] = {{0, 0}, {1, 5}, {2, 8}, {3, 0}, {-1, 0}};
    for (const auto &[setting, level] : levels)
        EXPECT_EQ(AudioEncoderFlac::GetCompressionLevel(setting), level) << setting;

    // Level 0 codes blocks of 1152 frames, levels 5 and 8 blocks of 4096; level 8 searches harder and
    // never writes a larger file than level 5.
    const Bytes samples = MakeTone(44100, 16, 2, 30000);
    // The last argument is the setting, not the FLAC level: settings 0, 1 and 2 select levels 0, 5
    // and 8, as the table above shows.
    Encode("l0.flac", samples, 44100, 16, 2, 0);
    Encode("l5.flac", samples, 44100, 16, 2, 1);
    Encode("l8.flac", samples, 44100, 16, 2, 2);
    EXPECT_EQ(ToolOutput({"metaflac", "--show-max-blocksize", folder.Narrow("l0.flac")}), "1152\n");
    EXPECT_EQ(ToolOutput({"metaflac", "--show-max-blocksize", folder.Narrow("l5.flac")}), "4096\n");
    EXPECT_EQ(ToolOutput({"metaflac", "--show-max-blocksize", folder.Narrow("l8.flac")}), "4096\n");
    EXPECT_LE(std::filesystem::file_size(folder / "l8.flac"), std::filesystem::file_size(folder / "l5.flac"));
    for (const char *name : {"l0.flac", "l5.flac", "l8.flac"})
        EXPECT_TRUE(FlacDecoded(folder.Narrow(name)) == samples) << name;
}

TEST_F(AudioEncoderFlacTest, ThirtyTwoBitInputBecomesTwentyFourBits) {
    // The values sit around the rounding and range limits of the step to 24 bits. Both -255 and
    // 255 must become 0, -256 and 256 become -1 and 1, and the lowest 32-bit value becomes
    // -0x800000.
    const int32_t values[] = {0x7FFFFF00, -256, -255, 255, 256, -0x7FFFFFFF - 1, 123456789, -987654321};
    Bytes samples;
    // Writes each value as four little-endian bytes. Shifting the unsigned form keeps the bit
    // pattern of negative values. Eight values repeated 100 times give 800 samples, or 400 stereo
    // frames.
    for (int repeat = 0; repeat < 100; ++repeat)
        for (int32_t v : values)
            for (int b = 0; b < 4; ++b)
                samples.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    Encode("wide.flac", samples, 44100, 32, 2);
    const std::string flac = folder.Narrow("wide.flac");
    EXPECT_EQ(ToolOutput({"metaflac", "--show-bps", flac}), "24\n");
    const Bytes decoded = FlacDecoded(flac);
    // Four bytes per sample become three, so 3200 input bytes must decode to 2400. The loop below
    // relies on this size.
    ASSERT_EQ(decoded.size(), samples.size() / 4 * 3);
    for (size_t i = 0; i < decoded.size() / 3; ++i) {
        // Joins three little-endian bytes and then extends the sign by hand, since bit 23 is the
        // sign bit: FF FF FF reads as 16777215, and taking away 0x1000000 gives -1.
        int32_t v = decoded[3 * i] | decoded[3 * i + 1] << 8 | decoded[3 * i + 2] << 16;
        if (v & 0x800000)
            v -= 0x1000000;
        // Integer division rounds toward zero, unlike an arithmetic right shift. For -255 the
        // division gives 0 where the shift would give -1, so the encoder must not simply drop the
        // low byte.
        EXPECT_EQ(v, values[i % std::size(values)] / 256) << i;
    }
}

TEST_F(AudioEncoderFlacTest, FloatInputIsScaledToTwentyFourBits) {
    const float values[] = {0.5f, -0.25f, 0.0f, -1.0f};
    Bytes samples;
    for (float v : values) {
        uint32_t bits;
        // Copies the bit pattern of the float; a cast to an integer would convert the value
        // instead.
        std::memcpy(&bits, &v, 4);
        for (int b = 0; b < 4; ++b)
            samples.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
    // Format tag 3 marks the 32-bit samples as IEEE float; with the default tag 1 the same bytes
    // would be taken as integers.
    Encode("float.flac", samples, 48000, 32, 1, 1, nullptr, 3);
    const Bytes decoded = FlacDecoded(folder.Narrow("float.flac"));
    // Full scale is 0x800000, so 0.5 becomes 0x400000 and -1.0 becomes -0x800000, the lowest
    // 24-bit value.
    const int32_t expected[] = {0x400000, -0x200000, 0, -0x800000};
    ASSERT_EQ(decoded.size(), 12u);
    for (size_t i = 0; i < 4; ++i) {
        int32_t v = decoded[3 * i] | decoded[3 * i + 1] << 8 | decoded[3 * i + 2] << 16;
        if (v & 0x800000)
            v -= 0x1000000;
        EXPECT_EQ(v, expected[i]);
    }
}

TEST_F(AudioEncoderFlacTest, ErrorsAndCleanUp) {
    {
        AudioEncoderFlac encoder(&record, nullptr, 1, 1);
        EXPECT_EQ(encoder.GetErrorText(), L"Encoder not initialized.");
        const int left[] = {1, 2};
        // A write before Open is refused, yet it does not spoil the encoder: the Open that follows
        // must still succeed.
        EXPECT_EQ(encoder.WriteChannels(left, nullptr, 2), 0);
        EXPECT_EQ(encoder.GetErrorText(), L"Encoder not initialized.");
        ASSERT_EQ(encoder.Open(folder.Wide("x.flac"), 2, 44100, 16, 1, 2, 0), 1);
        EXPECT_EQ(encoder.WriteChannels(left, nullptr, 2), 0);
        EXPECT_EQ(encoder.GetErrorText(), L"Operation not supported.");
        // The held error refuses every later write and removes the output.
        const Bytes frame(8, 0);
        EXPECT_EQ(encoder.WriteInterleaved(frame.data(), 2, 2), 0);
        EXPECT_EQ(encoder.Finish(nullptr), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "x.flac"));

    {
        // Formats libFLAC refuses.
        AudioEncoderFlac encoder(&record, nullptr, 1, 1);
        // FLAC allows at most eight channels, so nine make the setup fail, and the error text is
        // libFLAC's own status name.
        EXPECT_EQ(encoder.Open(folder.Wide("bad.flac"), 10, 44100, 16, 1, 9, 0), 0);
        EXPECT_EQ(encoder.GetErrorText(), L"FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.flac"));

    {
        AudioEncoderFlac encoder(&record, nullptr, 1, 1);
        EXPECT_EQ(encoder.Open(folder.Wide("missing/folder/x.flac"), 10, 44100, 16, 1, 2, 0), 0);
        EXPECT_NE(encoder.GetErrorText().find(L"missing/folder/x.flac"), std::wstring::npos)
            << codepage::ToUtf8(encoder.GetErrorText());
    }

    // Deleted after some audio without an error: the stream is finished and complete.
    {
        AudioEncoderFlac encoder(&record, nullptr, 1, 1);
        // Announces 1000 frames but writes 600 and never calls Finish. The total in the finished
        // file must be the 600 really written, not the number given to Open.
        ASSERT_EQ(encoder.Open(folder.Wide("kept.flac"), 1000, 44100, 16, 1, 2, 0), 1);
        const Bytes samples = MakeTone(44100, 16, 2, 600);
        ASSERT_EQ(encoder.WriteInterleaved(samples.data(), 600, 2), 1);
    }
    EXPECT_EQ(RunTool({"flac", "-s", "-t", folder.Narrow("kept.flac")}), 0);
    EXPECT_EQ(ToolOutput({"metaflac", "--show-total-samples", folder.Narrow("kept.flac")}), "600\n");

    // Cancelled: the output goes.
    {
        AudioEncoderFlac encoder(&record, nullptr, 1, 1);
        ASSERT_EQ(encoder.Open(folder.Wide("cancelled.flac"), 1000, 44100, 16, 1, 2, 0), 1);
        const Bytes samples = MakeTone(44100, 16, 2, 600);
        ASSERT_EQ(encoder.WriteInterleaved(samples.data(), 600, 2), 1);
        encoder.SetUserCancelled();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "cancelled.flac"));
}

TEST_F(AudioEncoderFlacTest, ReplacingKeepsTheOldFileUntilTheNewOneIsComplete) {
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes(folder / "track.flac", old);
    {
        AudioEncoderFlac encoder(&record, nullptr, 1, 1);
        ASSERT_EQ(encoder.Open(folder.Wide("track.flac"), 1000, 44100, 16, 1, 2, 0), 1);
        const Bytes samples = MakeTone(44100, 16, 2, 600);
        ASSERT_EQ(encoder.WriteInterleaved(samples.data(), 600, 2), 1);
        // While the encode is running, the final path must still show the old bytes, so the new
        // data cannot be going into that file directly.
        EXPECT_TRUE(ReadBytes(folder / "track.flac") == old);
        encoder.SetUserCancelled();
    }
    EXPECT_TRUE(ReadBytes(folder / "track.flac") == old);

    const Bytes samples = MakeTone(44100, 16, 2, 700);
    // This time Finish succeeds, and the new stream must take the place of the old file under the
    // same name.
    Encode("track.flac", samples, 44100, 16, 2);
    EXPECT_TRUE(FlacDecoded(folder.Narrow("track.flac")) == samples);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / ""),
                            std::filesystem::directory_iterator()),
              2); // track.flac and its decoded .raw
}

TEST_F(AudioEncoderFlacTest, EncodeWaveFileRoundTrip) {
    const Bytes samples = MakeTone(96000, 24, 2, 7000);
    ASSERT_TRUE(WriteToneWave(folder / "in.wav", samples, 96000, 24, 2));
    AudioEncoderFlac encoder(&record, nullptr, 1, 2);
    // EncodeWaveFile does the whole job, so there is no Open, write or Finish here. The format
    // comes from the WAVE file, and setting 2 selects level 8.
    ASSERT_EQ(encoder.EncodeWaveFile(folder.Wide("in.wav"), folder.Wide("out.flac"), nullptr, false), 1);
    EXPECT_TRUE(FlacDecoded(folder.Narrow("out.flac")) == samples);
}

} // namespace
