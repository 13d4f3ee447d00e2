/*
 * Feeds well-formed, damaged and hostile ID3 tags to the safety check, to the tag parser and to
 * whole WAVE and MP3 files. Small tags are assembled byte by byte so that one field at a time can
 * be made wrong, while the hostile set comes from the shared test support. The file tests compare
 * the decoded audio with that of an untagged source, so a tag may be dropped but must not alter a
 * sample. The MP3 half runs only where the lame tool is found.
 */
#include "audio/Id3TagCheck.h"
#include "audio/RiffChunkId3.h"
#include "audio/WaveFile.h"
#include "audio/codecs/AudioDecoderMp3.h"
#include "audio/codecs/AudioDecoderWave.h"
#include "audio/metadata/Id3Tag.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "records/CTrackArray.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/codecs/CodecTestSupport.h"
#include "tests/support/HostileId3Tags.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace audiotest;
using test_support::Bytes;

namespace {

// An ID3v2.3 tag of the given frames (id, flags, body).
std::vector<uint8_t> Tag(std::vector<std::tuple<std::string, uint16_t, std::vector<uint8_t>>> frames,
                         uint8_t tagFlags = 0, int declaredExtra = 0) {
    std::vector<uint8_t> body;
    for (auto &[id, flags, data] : frames) {
        body.insert(body.end(), id.begin(), id.end());
        uint32_t n = uint32_t(data.size());
        // In version 2.3 a frame's size is a plain big-endian 32-bit number, unlike the tag's own
        // size below, and it leaves out the 10-byte frame header.
        body.insert(body.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        body.insert(body.end(), {uint8_t(flags >> 8), uint8_t(flags)});
        body.insert(body.end(), data.begin(), data.end());
    }
    // Shifts the declared size alone; the bytes stay as they are. A TIT2 frame with 5 bytes of
    // data makes a body of 15: an extra of -2 declares 13, so the frame overruns the tag, and 40
    // declares 55, so the tag overruns the buffer.
    uint32_t size = uint32_t(int(body.size()) + declaredExtra);
    // The tag size carries seven bits per byte with the top bit clear, and does not count these
    // ten header bytes.
    std::vector<uint8_t> tag{'I',
                             'D',
                             '3',
                             3,
                             0,
                             tagFlags,
                             uint8_t((size >> 21) & 0x7F),
                             uint8_t((size >> 14) & 0x7F),
                             uint8_t((size >> 7) & 0x7F),
                             uint8_t(size & 0x7F)};
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

TEST(Id3TagCheckTest, RefusesWhatTheTagLibraryCannotTakeSafely) {
    std::vector<uint8_t> title{0, 'S', 'o', 'n', 'g'};
    struct Case {
        const char *name;
        std::vector<uint8_t> tag;
        bool safe;
    };
    MetadataItemArray items;
    items.emplace_back(nullptr, TagSchemeId3, "TIT2", L"Song");
    items.emplace_back(nullptr, TagSchemeId3, "TPE1", L"Band");
    std::vector<uint8_t> built = BuildId3Tag(items).bytes;
    std::vector<uint8_t> wrongVersion = Tag({{"TIT2", 0, title}});
    // Byte 3 is the major version, which Tag sets to 3.
    wrongVersion[3] = 5;
    // In the low byte of a 2.3 frame's flags, 0x80 marks compression and 0x40 encryption. A
    // compressed frame's data starts with its unpacked size, here 9.
    std::vector<Case> cases = {
        {"as the program writes it", built, true},
        {"plain frame", Tag({{"TIT2", 0, title}}), true},
        {"compressed frame", Tag({{"TIT2", 0x0080, {0, 0, 0, 9, 1, 2, 3}}}), false},
        {"encrypted frame", Tag({{"TIT2", 0x0040, title}}), false},
        {"frame past the tag", Tag({{"TIT2", 0, title}}, 0, -2), false},
        {"tag past the buffer", Tag({{"TIT2", 0, title}}, 0, 40), false},
        {"bad frame id", Tag({{"ti t", 0, title}}), false},
        {"unknown version", wrongVersion, false},
        {"too short", {'I', 'D', '3'}, false},
        {"not a tag", std::vector<uint8_t>(20, 'x'), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsId3TagSafeToParse(c.tag.data(), c.tag.size()), c.safe) << c.name;
}

TEST(Id3TagCheckTest, DamagedTagInAWaveFileReadsAsNoTag) {
    TempFolder dir;
    // The compressed frame claims to unpack to 0xFFFFFFFF bytes, though only four bytes of data
    // follow.
    auto tag = Tag({{"TIT2", 0x0080, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}}});
    WriteBytes(dir.Path() / "t.wav",
               RiffBuilder().Fmt(1, 2, 44100, 16).Chunk("data", Pcm16({1, 2})).Chunk("ID3 ", tag).Build());
    WaveFile file;
    ASSERT_EQ(file.Open(dir.Wide("t.wav"), false), 1) << file.GetErrorText();
    // The tag chunk was written last, so it is the last one in the list.
    auto *id3 = dynamic_cast<RiffChunkId3 *>(file.GetChunks().back().get());
    ASSERT_NE(id3, nullptr);
    EXPECT_TRUE(id3->GetItems().empty());
}

long PeakKilobytes() {
    // On Linux ru_maxrss is in kilobytes and is the high-water mark of the whole process, so it
    // never falls.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The audio a decoder gives, through the WAVE encoder; its tag items go into the record.
Bytes DecodeAll(AudioDecoder &decoder, const fs::path &input, const fs::path &output, Metadata &record) {
    // A function that returns a value cannot use the ASSERT macros, so a failure here is recorded
    // and the remaining steps still run.
    EXPECT_EQ(decoder.Open(input.wstring(), false), 1) << codepage::ToUtf8(decoder.GetErrorText());
    EXPECT_EQ(decoder.ReadMetadata(record), 1);
    AudioEncoderWave encoder;
    EXPECT_EQ(decoder.Decode(output.wstring(), encoder, nullptr, true), 1);
    return codec_test::ReadWave(output).audio;
}

// Tags crafted to crash, exhaust or hang a tag parser, carried the two ways files carry them: the
// file opens, its audio is whole, and the tag is read or dropped within a small amount of memory.
TEST(Id3TagCheckTest, HostileTagsInWaveAndMp3FilesLeaveTheAudioIntact) {
    TempFolder dir;
    const Bytes pcm = Pcm16({100, -100, 2000, -2000, 30000, -30000, 7, 8});
    WriteBytes(dir.Path() / "plain.wav", RiffBuilder().Fmt(1, 2, 44100, 16).Chunk("data", pcm).Build());
    const bool haveLame = HaveTool("lame");
    Bytes bareMp3;
    if (haveLame) {
        ASSERT_TRUE(codec_test::WriteToneWave(dir.Path() / "tone.wav",
                                              codec_test::MakeTone(44100, 16, 2, 20000), 44100, 16, 2));
        ASSERT_EQ(RunTool({"lame", "--quiet", "-b", "128", (dir.Path() / "tone.wav").string(),
                           (dir.Path() / "bare.mp3").string()}),
                  0);
        bareMp3 = ReadBytes(dir.Path() / "bare.mp3");
    }
    CTrackArray owner;
    Metadata plainRecord(owner);
    AudioDecoderMp3 plainMp3;
    // The reference is the untagged MP3 through the same decoder, not the tone itself, because the
    // encoding is lossy.
    const Bytes mp3Audio =
        haveLame ? DecodeAll(plainMp3, dir.Path() / "bare.mp3", dir.Path() / "bare-out.wav", plainRecord)
                 : Bytes();

    for (const auto &hostile : test_support::HostileId3Tags()) {
        SCOPED_TRACE(hostile.name);
        // Taken before the first parse, so the limit below covers the direct parse and the decodes
        // of both file kinds.
        const long peakBefore = PeakKilobytes();
        MetadataItemArray items;
        EXPECT_TRUE(ParseId3Tag(Id3TagBuffer(hostile.bytes.data(), hostile.bytes.size()), items));

        // The chunk id is tried in both spellings, since chunk ids are case-sensitive bytes.
        for (const char *chunkId : {"ID3 ", "id3 "}) {
            WriteBytes(
                dir.Path() / "tagged.wav",
                RiffBuilder().Fmt(1, 2, 44100, 16).Chunk("data", pcm).Chunk(chunkId, hostile.bytes).Build());
            AudioDecoderWave wave;
            Metadata record(owner);
            EXPECT_EQ(DecodeAll(wave, dir.Path() / "tagged.wav", dir.Path() / "wave-out.wav", record), pcm);
        }
        if (haveLame) {
            // In an MP3 file the tag stands in front of the audio frames, so the decoder must get
            // past it to reach the first one.
            Bytes file = hostile.bytes;
            file.insert(file.end(), bareMp3.begin(), bareMp3.end());
            WriteBytes(dir.Path() / "tagged.mp3", file);
            AudioDecoderMp3 mp3;
            Metadata record(owner);
            EXPECT_EQ(DecodeAll(mp3, dir.Path() / "tagged.mp3", dir.Path() / "mp3-out.wav", record),
                      mp3Audio);
        }
        // The limit is 100 MB for each tag. As the peak never falls, a tag is charged only for
        // growth beyond the highest mark reached before it.
        EXPECT_LT(PeakKilobytes() - peakBefore, 100 * 1024) << "kilobytes more at the peak";
    }
}

} // namespace
