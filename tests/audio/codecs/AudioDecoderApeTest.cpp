/*
 * Tests AudioDecoderApe from opening a file through its tags to the decoded audio, with ffmpeg's
 * output as the reference for exact samples. A decoder is opened, may be asked for metadata, and
 * then decodes into an encoder: either a recording one, whose blocks can be inspected, or the WAVE
 * encoder, whose file is read back. The remaining tests alter good files or plant false sizes in
 * them. Broken headers have to fail in Open, while damage to the audio itself appears in Decode.
 */
#include "audio/codecs/AudioDecoderApe.h"

#include "CodecTestSupport.h"
#include "audio/codecs/ApeDecompressor.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "records/CTrackArray.h"
#include "tests/support/AddressLimitedChild.h"

#include <gtest/gtest.h>

namespace {

using namespace codec_test;

const std::filesystem::path Fixtures = std::filesystem::path(QUORVANE_FIXTURES) / "ape";

// What a fixture file is known to contain. A frame here is one sample for each channel, so stereo
// files do not count double.
struct ApeFixture {
    const char *name;
    uint32_t rate;
    int bits;
    int channels;
    int64_t frames;
};

// ffmpeg's decoding, as raw little-endian samples.
Bytes FfmpegReference(const std::filesystem::path &ape, int bits, const TempFolder &folder) {
    // The depth decides the raw sample format: 16 gives two bytes a sample, and other values are
    // taken as 24 bits in three bytes. A failed ffmpeg run is recorded, but the function still
    // goes on to read its output.
    const std::string raw = folder.Narrow("reference.raw");
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", ape.string(), "-f",
                       bits == 16 ? "s16le" : "s24le", raw}),
              0);
    return ReadBytes(raw);
}

class AudioDecoderApeFixtures : public ::testing::TestWithParam<ApeFixture> {};

TEST_P(AudioDecoderApeFixtures, DecodesSampleExact) {
    QUORVANE_REQUIRE_TOOL("ffmpeg");
    const ApeFixture &f = GetParam();
    TempFolder folder;
    const std::filesystem::path ape = Fixtures / f.name;
    AudioDecoderApe decoder;
    ASSERT_EQ(decoder.Open(ape.wstring(), false), 1) << codepage::ToUtf8(decoder.GetErrorText());
    // Reading the tags first does not disturb the audio.
    CTrackArray owner;
    Metadata record(owner);
    ASSERT_EQ(decoder.ReadMetadata(record), 1);
    EXPECT_EQ(decoder.GetFormat().sampleRate, f.rate);
    EXPECT_EQ(decoder.GetFormat().bitsPerSample, f.bits);
    EXPECT_EQ(decoder.GetFormat().channels, f.channels);
    EXPECT_EQ(decoder.GetFormat().formatTag, 1);
    EXPECT_EQ(decoder.GetTotalFrames(), f.frames);

    RecordingEncoder encoder;
    ASSERT_EQ(decoder.Decode(L"", encoder, nullptr, false), 1) << codepage::ToUtf8(decoder.GetErrorText());
    // The encoder was told the length up front, so it has to agree with what the decoder reports
    // after opening.
    EXPECT_EQ(encoder.openedFrames, f.frames);
    EXPECT_EQ(encoder.GetChannels(), f.channels);
    EXPECT_EQ(encoder.finishes, 1);
    // The decoder passes audio on in pieces of at most 2048 frames, and encoders see a sequence of
    // blocks instead of one large buffer.
    for (int64_t n : encoder.blockFrames)
        EXPECT_LE(n, 2048);
    // Compares the whole decoded stream byte for byte. Written as a truth value, it does not print
    // the samples when it fails.
    EXPECT_TRUE(encoder.audio == FfmpegReference(ape, f.bits, folder));
}

INSTANTIATE_TEST_SUITE_P(Files, AudioDecoderApeFixtures,
                         ::testing::Values(ApeFixture{"mono16-c1000.ape", 48000, 16, 1, 20000},
                                           ApeFixture{"stereo16-c2000.ape", 44100, 16, 2, 80000},
                                           ApeFixture{"stereo24-c3000.ape", 44100, 24, 2, 6000},
                                           ApeFixture{"mono24-c4000.ape", 96000, 24, 1, 12000}),
                         [](const ::testing::TestParamInfo<ApeFixture> &info) {
                             // Test names in gtest may not contain '-' or '.', so
                             // "mono16-c1000.ape" becomes "mono16". The part before the dash must
                             // differ between fixtures, because the names have to be unique.
                             std::string name = info.param.name;
                             return name.substr(0, name.find('-'));
                         });

TEST(AudioDecoderApeTest, IntoTheWaveEncoderWithForceStereo) {
    QUORVANE_REQUIRE_TOOL("ffmpeg");
    TempFolder folder;
    const std::filesystem::path ape = Fixtures / "mono24-c4000.ape";
    AudioDecoderApe decoder;
    ASSERT_EQ(decoder.Open(ape.wstring(), false), 1);
    {
        // With stereo forced, the encoder is opened for 2 channels, yet the blocks still arrive
        // with 1. The doubling is left to the encoder, so one that takes forced stereo has to
        // expect this mismatch.
        RecordingEncoder encoder;
        ASSERT_EQ(decoder.Decode(L"", encoder, nullptr, true), 1);
        EXPECT_EQ(encoder.GetChannels(), 2);
        for (int channels : encoder.blockChannels)
            EXPECT_EQ(channels, 1);
    }
    AudioEncoderWave encoder;
    // Second Decode on the same decoder: it has to start again from the first frame, or the size
    // check below fails.
    ASSERT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, true), 1);
    // The encoder is still alive here, so the file must be complete when Decode returns and cannot
    // wait for the destructor.
    const WaveData out = ReadWave(folder / "out.wav");
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.bitsPerSample, 24);
    EXPECT_EQ(out.sampleRate, 96000u);
    const Bytes mono = FfmpegReference(ape, 24, folder);
    ASSERT_EQ(out.audio.size(), mono.size() * 2);
    // Mono sample i sits at byte 3 * i, its stereo frame at 6 * i with the second channel 3 bytes
    // later. For i = 2, bytes 6 to 8 must appear at 12 to 14 and again at 15 to 17.
    for (size_t i = 0; i < mono.size() / 3; ++i)
        for (size_t b = 0; b < 3; ++b) {
            ASSERT_EQ(out.audio[6 * i + b], mono[3 * i + b]);
            ASSERT_EQ(out.audio[6 * i + 3 + b], mono[3 * i + b]);
        }
}

TEST(AudioDecoderApeTest, TagItemsArriveExactly) {
    AudioDecoderApe decoder;
    ASSERT_EQ(decoder.Open((Fixtures / "mono16-c1000.ape").wstring(), false), 1);
    CTrackArray owner;
    Metadata record(owner);
    ASSERT_EQ(decoder.ReadMetadata(record), 1);
    EXPECT_EQ(record.defaultTrack.title, L"Tone");
    EXPECT_EQ(record.defaultTrack.artist, L"Quorvane Tests");
    EXPECT_EQ(record.albumTitle, L"Caf\u00e9 Sessions");
    EXPECT_EQ(record.startTrack, 3);
    EXPECT_EQ(record.discNumber, L"2");
    // Items with a field of their own in the record are not repeated in this list. It holds just
    // the unknown key, with its original name and the scheme it came from.
    ASSERT_EQ(record.items.size(), 1u);
    EXPECT_EQ(record.items[0].nativeId, "Custom Key");
    EXPECT_EQ(record.items[0].text, L"custom value");
    EXPECT_EQ(record.items[0].scheme, TagSchemeApe);

    // Without any tag nothing is added, and the start track stays.
    AudioDecoderApe untagged;
    ASSERT_EQ(untagged.Open((Fixtures / "stereo24-c3000.ape").wstring(), false), 1);
    CTrackArray otherOwner;
    Metadata empty(otherOwner);
    // Set beforehand to a value that a reset to some default would be unlikely to reproduce.
    empty.startTrack = 5;
    ASSERT_EQ(untagged.ReadMetadata(empty), 1);
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.startTrack, 5);
}

TEST(AudioDecoderApeTest, Id3v1TagIsReadWhenThereIsNoApeTag) {
    QUORVANE_REQUIRE_TOOL("ffmpeg");
    TempFolder folder;
    // This fixture carries no tag of its own, so the block appended below is the one that gets
    // read.
    Bytes file = ReadBytes(Fixtures / "stereo24-c3000.ape");
    Bytes tag(128, 0);
    auto put = [&](size_t at, const std::string &text) {
        std::copy(text.begin(), text.end(), tag.begin() + at);
    };
    put(0, "TAG");
    put(3, "V1 Title   ");
    put(33, "V1 Artist");
    put(63, "Caf\xE9");
    put(93, "1999");
    // Byte 125 keeps the zero from the fill, which marks byte 126 as a track number instead of the
    // end of a comment.
    tag[126] = 7;
    tag[127] = 8; // Jazz
    file.insert(file.end(), tag.begin(), tag.end());
    WriteBytes(folder / "v1.ape", file);

    AudioDecoderApe decoder;
    ASSERT_EQ(decoder.Open(folder.Wide("v1.ape"), false), 1);
    CTrackArray owner;
    Metadata record(owner);
    ASSERT_EQ(decoder.ReadMetadata(record), 1);
    EXPECT_EQ(record.defaultTrack.title, L"V1 Title");
    EXPECT_EQ(record.defaultTrack.artist, L"V1 Artist");
    EXPECT_EQ(record.albumTitle, L"Caf\u00e9");
    EXPECT_EQ(record.year, L"1999");
    EXPECT_EQ(record.startTrack, 7);
    EXPECT_EQ(record.defaultTrack.genre, L"Jazz");
    // The audio is unchanged by the tag.
    RecordingEncoder encoder;
    ASSERT_EQ(decoder.Decode(L"", encoder, nullptr, false), 1);
    // The reference is made from the file without the tag. If the decoder took the 128 added bytes
    // for audio, the two would differ.
    EXPECT_TRUE(encoder.audio == FfmpegReference(Fixtures / "stereo24-c3000.ape", 24, folder));
}

TEST(AudioDecoderApeTest, AbsurdHeadersFailToOpen) {
    TempFolder folder;
    const Bytes good = ReadBytes(Fixtures / "stereo16-c2000.ape");
    struct Patch {
        const char *name;
        size_t offset;
        uint32_t value;
    } patches[] = {
        {"seek table larger than the file", 16, 0xFFFFFFF0u},
        {"frames beyond the seek table", 64, 0xFFFFFFFFu},
        {"no frames", 64, 0},
        {"no blocks per frame", 56, 0},
        {"final frame larger than a frame", 60, 0xFFFFFFFFu},
        {"descriptor larger than the file", 8, 0x7FFFFFFFu},
        {"magic", 0, 0x2043414Eu},
    };
    for (const Patch &p : patches) {
        SCOPED_TRACE(p.name);
        // Starts from an intact copy each time, so one wrong field alone has to cause the refusal.
        Bytes bad = good;
        for (int b = 0; b < 4; ++b)
            bad[p.offset + static_cast<size_t>(b)] = static_cast<uint8_t>(p.value >> (8 * b));
        WriteBytes(folder / "bad.ape", bad);
        AudioDecoderApe decoder;
        EXPECT_EQ(decoder.Open(folder.Wide("bad.ape"), false), 0);
        EXPECT_EQ(decoder.GetErrorText(), L"Error opening APE file. (error code 1002)\r\n\r\n");
        CTrackArray owner;
        Metadata record(owner);
        // Asking for metadata after a failed Open still reports success, so callers cannot use it
        // to find out whether the file was good.
        EXPECT_EQ(decoder.ReadMetadata(record), 1);
    }
    // An empty file, one that ends inside the header, and one that is long enough but filled with
    // the letter A.
    for (const Bytes &bytes : {Bytes(), Bytes(good.begin(), good.begin() + 40), Bytes(3000, 0x41)}) {
        WriteBytes(folder / "short.ape", bytes);
        AudioDecoderApe decoder;
        EXPECT_EQ(decoder.Open(folder.Wide("short.ape"), false), 0);
        EXPECT_EQ(decoder.GetErrorText(), L"Error opening APE file. (error code 1002)\r\n\r\n");
    }
}

// A header that claims 2^31 - 1 blocks (hours of audio in a file of a few kilobytes) is refused as
// damaged when opened, before any output is made for it.
TEST(AudioDecoderApeTest, AClaimBeyondWhatAWaveFileHoldsIsRefusedAsDamage) {
    TempFolder folder;
    Bytes bad = ReadBytes(Fixtures / "stereo16-c2000.ape");
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            bad[at + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
    };
    // With a single frame, the total is the final frame's block count, 0x7FFFFFFF = 2147483647.
    // That count does not exceed the blocks per frame, so the header is consistent in itself and
    // the refusal comes from the total. At 4 bytes for a 16-bit stereo frame this is about 8.6 GB,
    // beyond a 32-bit size field.
    put32(56, 0x7FFFFFFF); // blocks per frame
    put32(60, 0x7FFFFFFF); // blocks of the final frame
    put32(64, 1);          // frames
    WriteBytes(folder / "claims.ape", bad);
    AudioDecoderApe decoder;
    EXPECT_EQ(decoder.Open(folder.Wide("claims.ape"), false), 0);
    EXPECT_EQ(decoder.GetErrorText(), folder.Wide("claims.ape") +
                                          L" is damaged: it claims 2147483647 frames of audio, more than a "
                                          L"WAVE file can hold.");
}

TEST(AudioDecoderApeTest, DamagedAudioFailsToDecode) {
    TempFolder folder;
    const Bytes good = ReadBytes(Fixtures / "stereo16-c2000.ape");
    Bytes flipped = good;
    // XOR with a non-zero value changes each of the 32 bytes, whatever they were. They lie in the
    // middle of the file, so the header stays intact and Open succeeds.
    for (size_t i = good.size() / 2; i < good.size() / 2 + 32; ++i)
        flipped[i] ^= 0x3C;
    const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // Held as pointers because an initializer list of Bytes would copy both files.
    for (const Bytes *bytes : std::initializer_list<const Bytes *>{&flipped, &truncated}) {
        WriteBytes(folder / "damaged.ape", *bytes);
        AudioDecoderApe decoder;
        ASSERT_EQ(decoder.Open(folder.Wide("damaged.ape"), false), 1);
        {
            AudioEncoderWave encoder;
            EXPECT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, false), 0);
        }
        // Read after the encoder has been destroyed: the message belongs to the decoder and
        // outlives it.
        EXPECT_EQ(decoder.GetErrorText(), L"Failed to read APE file.");
        // The partial output is removed with its encoder.
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    }
}

TEST(AudioDecoderApeTest, MissingFileAndHeaderChecks) {
    TempFolder folder;
    AudioDecoderApe decoder;
    EXPECT_EQ(decoder.Open(folder.Wide("missing.ape"), false), 0);
    // For a missing file the message names the path, unlike the fixed text with code 1002 for a
    // bad header.
    EXPECT_NE(decoder.GetErrorText().find(L"missing.ape"), std::wstring::npos);

    // The header check alone: a plausible 3990 header and its absurd variants.
    Bytes header(76, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            header[at + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
    };
    std::copy_n("MAC ", 4, header.begin());
    // The version, low byte first: 0x0F96 is 3990.
    header[4] = 0x96;
    header[5] = 0x0F;
    put32(8, 52);
    put32(16, 8);     // seek table: two entries
    put32(56, 73728); // blocks per frame
    put32(60, 100);   // final frame blocks
    put32(64, 2);     // frames
    // Success is 0 here, whereas Open returns 1. The second call passes 4 as the last argument,
    // less than the 76 bytes of the header, and is refused.
    EXPECT_EQ(ApeDecompressor::CheckHeader(header.data(), header.size(), 1000), 0);
    EXPECT_EQ(ApeDecompressor::CheckHeader(header.data(), header.size(), 4),
              ApeDecompressor::ErrorInvalidInputFile);
    // Three frames need three seek table entries, but 8 bytes hold two of 4 bytes each.
    put32(64, 3);
    EXPECT_EQ(ApeDecompressor::CheckHeader(header.data(), header.size(), 1000),
              ApeDecompressor::ErrorInvalidInputFile);
    // Put back to a valid count first, so that the next refusal is due to the blocks per frame
    // alone. 0x80000000 is one more than a signed 32-bit number can hold.
    put32(64, 2);
    put32(56, 0x80000000);
    EXPECT_EQ(ApeDecompressor::CheckHeader(header.data(), header.size(), 1000),
              ApeDecompressor::ErrorInvalidInputFile);
    // Only 20 bytes of the header are offered, too few for the 52-byte descriptor.
    EXPECT_EQ(ApeDecompressor::CheckHeader(header.data(), 20, 1000), ApeDecompressor::ErrorInvalidInputFile);
}

// A small file whose header, seek table or tag claims sizes it cannot hold: the library would reserve
// them whole (the file as found, 552 bytes, had it reserve 1.85 GB for one tag item). Each variant is
// opened in a child process that cannot map 200 MB more than it holds, and must be refused as invalid;
// the same file with sizes that fit opens.
TEST(AudioDecoderApeTest, SizesTheFileCannotHoldAreRefusedBeforeTheLibrarySeesThem) {
    const std::filesystem::path reproducer = std::filesystem::path(QUORVANE_FIXTURES).parent_path() / "fuzz" /
                                             "crashes" / "ApeDecoder" / "huge-tag-item.ape";
    const Bytes found = ReadBytes(reproducer);
    // The patches below use fixed offsets into this very file. With another file they would hit
    // other fields, so a change of size stops the test here.
    ASSERT_EQ(found.size(), 552u);
    // Offset of the oversized item's 32-bit length, not the length itself.
    constexpr size_t TagItemSize = 498;
    constexpr uint32_t Huge = 0x6E44C280u; // 1.85 GB
    // Apart from the first, the rows set the tag item to 8 bytes, so the size planted beside it is
    // what decides. The second row shows that this correction is enough for the file to open. The
    // last two share the patch at offset 32: alone it opens, and with the huge block counts added
    // it is refused.
    struct Case {
        const char *name;
        std::vector<std::pair<size_t, uint32_t>> patches;
        int expected; // the child's exit code: 0 refused as invalid, 1 opened
    } cases[] = {
        {"the file as found: a tag item larger than the file", {}, 0},
        {"sizes that fit", {{TagItemSize, 8}}, 1},
        {"a frame larger than the file", {{TagItemSize, 8}, {80, Huge}}, 0},
        {"header data larger than the file", {{TagItemSize, 8}, {12, Huge}}, 0},
        {"a stored WAV header larger than the file", {{TagItemSize, 8}, {20, Huge}}, 0},
        {"a last frame with nothing behind it and a huge block count",
         {{TagItemSize, 8}, {32, Huge}, {56, 0x40000000u}, {60, 0x0E000000u}},
         0},
        {"a last frame with nothing behind it", {{TagItemSize, 8}, {32, Huge}}, 1},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = found;
        for (const auto &[at, value] : c.patches)
            for (int b = 0; b < 4; ++b)
                bytes[at + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
        WriteBytes(folder / "planted.ape", bytes);
#if defined(__SANITIZE_ADDRESS__)
        // An address-space limit does not go with the address sanitizer: the result alone.
        AudioDecoderApe decoder;
        // The expected column works for both branches, since 0 and 1 are also what Open returns
        // for refused and opened.
        EXPECT_EQ(decoder.Open(folder.Wide("planted.ape"), false), c.expected);
#else
        // The limit is 200 * 2^20 = 209715200 bytes. The child reports through its exit code,
        // which tells the expected message (0) from another one (2), so a refusal for the wrong
        // reason does not pass. Code 3 stands for an Open result that is neither 0 nor 1.
        const int code = test_support::RunWithAddressLimit(200ul << 20, [&] {
            AudioDecoderApe decoder;
            const int opened = decoder.Open(folder.Wide("planted.ape"), false);
            if (opened == 0)
                return decoder.GetErrorText() == L"Error opening APE file. (error code 1002)\r\n\r\n" ? 0 : 2;
            return opened == 1 ? 1 : 3;
        });
        EXPECT_EQ(code, c.expected)
            << "0: refused as invalid, 1: opened, 2: another error, below 0: a signal";
#endif
    }
}

} // namespace
