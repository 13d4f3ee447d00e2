/*
 * Checks the APE encoder by making signals in memory, encoding them and comparing what decoders
 * return with the original bytes. The samples go through Open, WriteInterleaved in one or more
 * pieces, and Finish, and the file is examined after that. Decoding is done by the program's own
 * decoder, by ffmpeg, and by jmac if it is installed. Other tests read header and tag fields
 * straight from the file. The last group provokes refusals, a cancel and write errors, and checks
 * the messages and that the folder is left as it was.
 */
#include "audio/codecs/AudioEncoderApe.h"

#include "CodecTestSupport.h"
#include "audio/codecs/ApeCompressor.h"
#include "audio/codecs/ApeErrorTexts.h"
#include "audio/codecs/AudioDecoderApe.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "records/CTrackArray.h"

#include <climits>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>

namespace {

using namespace codec_test;
namespace fs = std::filesystem;

enum class Signal { Music, Silence, Square, Noise };

// Interleaved little-endian samples: a tune-like mix of partials and a sweep with a little noise,
// digital silence, a full-scale square wave, or full-scale white noise.
Bytes MakeSignal(Signal kind, int bits, int channels, int64_t frames, uint32_t seed = 5) {
    Bytes out;
    // The largest positive sample: 32767 at 16 bits. The lowest one is -top - 1, or -32768.
    const int64_t top = (int64_t(1) << (bits - 1)) - 1;
    // The seed is fixed and the sequence of mt19937 is laid down by the C++ standard, so repeated
    // calls give the same bytes and a failure can be reproduced.
    std::mt19937 random(seed);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = double(i) / 44100;
            int64_t v = 0;
            switch (kind) {
            case Signal::Music:
                // The factors add up to 0.552, so the sum stays clear of full scale and needs no
                // clamping. Using c in the pitch and phase makes the channels differ.
                v = std::llround(double(top) * (0.3 * std::sin(2 * M_PI * (220 + 30 * c) * t) +
                                                0.15 * std::sin(2 * M_PI * 660.5 * t + c) +
                                                0.1 * std::sin(2 * M_PI * (150 + 400 * t) * t) +
                                                0.002 * (double(random() % 1000) / 500 - 1)));
                break;
            case Signal::Silence:
                break;
            case Signal::Square:
                // The level flips after 40 frames in the first channel and 47 in the second, so
                // the edges drift apart. It starts at the negative extreme, since i / 40 is 0 at
                // first.
                v = (i / (40 + 7 * c)) % 2 ? top : -top - 1;
                break;
            case Signal::Noise:
                // Shifting the signed 32-bit number keeps its top bits and its sign, so at 16 bits
                // the values cover -32768 to 32767.
                v = int32_t(random()) >> (32 - bits);
                break;
            }
            // Low byte first. Converting to unsigned keeps the two's complement pattern, so -2 at
            // 16 bits comes out as FE FF.
            for (int b = 0; b < bits / 8; ++b)
                out.push_back(uint8_t(uint64_t(v) >> (8 * b)));
        }
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Our decoder's samples of an APE file (empty when it cannot be read).
Bytes DecodeOurs(const fs::path &ape) {
    AudioDecoderApe decoder;
    // The callers compare the result with samples that are not empty, so returning nothing makes
    // their check fail.
    if (!decoder.Open(ape.wstring(), false))
        return {};
    RecordingEncoder encoder;
    if (!decoder.Decode(L"", encoder, nullptr, false))
        return {};
    return encoder.audio;
}

// ffmpeg's samples, with every frame's CRC checked; empty when ffmpeg reports anything.
Bytes DecodeFfmpeg(const fs::path &ape, int bits) {
    const std::string raw = ape.string() + ".raw";
    std::string messages;
    // The output format follows the bit depth, giving 2 or 3 packed bytes per sample, the same
    // layout as MakeSignal produces.
    const int status = RunTool({"ffmpeg", "-v", "error", "-err_detect", "crccheck+explode", "-y", "-i",
                                ape.string(), "-f", bits == 16 ? "s16le" : "s24le", raw},
                               &messages);
    // ffmpeg can report a problem and still exit with 0, so a message alone counts as a failure
    // too.
    if (status != 0 || !messages.empty()) {
        // FAIL would need a function returning void; this records the failure and lets the
        // function return its empty result.
        ADD_FAILURE() << messages;
        return {};
    }
    return ReadBytes(raw);
}

// Holds a folder, a record and a track for each test. A test fills in record and track before it
// calls Encode, which uses them unless it is given others.
class AudioEncoderApeTest : public ::testing::Test {
protected:
    // Encodes the samples in uneven pieces; every step must succeed.
    void Encode(const fs::path &path, const Bytes &samples, int bits, int channels, int levelSetting,
                const Metadata *metadata = nullptr, const Track *track = nullptr, int trackNumber = 3) {
        // A null record or track is replaced by the fixture's own, so this helper cannot be used
        // to encode without a record. The parameter hides the member track, hence this->.
        AudioEncoderApe encoder(metadata ? metadata : &record, track ? track : &this->track, trackNumber,
                                levelSetting);
        // Derived from the size of the samples, which must be whole frames: 12000 bytes of 24-bit
        // stereo are 2000 frames.
        const int64_t frames = int64_t(samples.size()) / (bits / 8 * channels);
        ASSERT_EQ(encoder.Open(path.wstring(), frames, 44100, bits, 1, channels, 0), 1)
            << codepage::ToUtf8(encoder.GetErrorText());
        int64_t done = 0;
        // The pieces grow as 1, 1007, 8049, 57343 and so on, and the last is cut to what is left.
        // The encoder thus gets input that does not line up with its own frames.
        for (int64_t piece = 1; done < frames; piece = piece * 7 + 1000) {
            const int64_t n = std::min(piece, frames - done);
            ASSERT_EQ(encoder.WriteInterleaved(samples.data() + done * (bits / 8) * channels, n, channels), 1)
                << codepage::ToUtf8(encoder.GetErrorText());
            done += n;
        }
        // The assertions in this helper leave Encode but not the calling test, which then goes on
        // to compare the file. The encoder is destroyed on return, before a caller reads it.
        ASSERT_EQ(encoder.Finish(nullptr), 1) << codepage::ToUtf8(encoder.GetErrorText());
    }

    // Returns ffprobe's answer as key=value lines without section wrappers, such as
    // duration_ts=4000, so the tests can look for a line's text.
    std::string Probe(const fs::path &file, const std::string &entries) {
        std::string out;
        EXPECT_EQ(RunTool({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=nw=1",
                           file.string()},
                          &out),
                  0);
        return out;
    }

    TempFolder folder;
    CTrackArray owner;
    // Built from owner, so it has to stay below it: members are initialised in the order they are
    // declared.
    Metadata record{owner};
    Track track;
};

// The level here is the setting 0 to 3, not the 1000 to 4000 that the file stores. The unnamed
// namespace keeps this type apart from the FormatCase of other test sources.
struct FormatCase {
    int levelSetting;
    int bits;
    int channels;
};

class AudioEncoderApeFormats : public AudioEncoderApeTest,
                               public ::testing::WithParamInterface<FormatCase> {};

// Music, full-scale squares and white noise over more than one frame (the last one partial), a
// silent file and a one-sample file: each decodes to the same bytes in libavcodec (through our
// decoder and through ffmpeg with the frame CRCs checked).
TEST_P(AudioEncoderApeFormats, DecodesBitExact) {
    QUORVANE_REQUIRE_TOOL("ffmpeg");
    const auto [levelSetting, bits, channels] = GetParam();
    const int64_t frameBlocks =
        ApeCompressor::BlocksPerFrame(AudioEncoderApe::GetCompressionLevel(levelSetting));
    // Three parts of this length come to frameBlocks + 4321, less at most 2 lost in the division.
    // That fills one frame and leaves a second one partly filled.
    const int64_t third = (frameBlocks + 4321) / 3;
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"mixed.ape", Concat({MakeSignal(Signal::Music, bits, channels, third),
                              MakeSignal(Signal::Square, bits, channels, third),
                              MakeSignal(Signal::Noise, bits, channels, third)})},
        {"silence.ape", MakeSignal(Signal::Silence, bits, channels, 3000)},
        {"one.ape", MakeSignal(Signal::Noise, bits, channels, 1, 9)},
    };
    // Both comparisons are EXPECTs, so when one decoder disagrees the other still runs, which
    // helps to tell a bad file from a bad reader.
    for (const auto &[name, samples] : files) {
        SCOPED_TRACE(name);
        const fs::path ape = folder / name;
        Encode(ape, samples, bits, channels, levelSetting);
        EXPECT_TRUE(DecodeOurs(ape) == samples);
        EXPECT_TRUE(DecodeFfmpeg(ape, bits) == samples);
    }
}

// Four level settings, two depths and two channel counts make 16 cases.
std::vector<FormatCase> AllFormats() {
    std::vector<FormatCase> cases;
    for (int level = 0; level < 4; ++level)
        for (int bits : {16, 24})
            for (int channels : {1, 2})
                cases.push_back({level, bits, channels});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllLevels, AudioEncoderApeFormats, ::testing::ValuesIn(AllFormats()),
                         [](const ::testing::TestParamInfo<FormatCase> &info) {
                             // Gives names such as Level0_16bit_mono. Googletest wants them
                             // unique, so a further field in FormatCase has to appear here as
                             // well.
                             return "Level" + std::to_string(info.param.levelSetting) + "_" +
                                    std::to_string(info.param.bits) + "bit_" +
                                    (info.param.channels == 1 ? "mono" : "stereo");
                         });

TEST_F(AudioEncoderApeTest, HeaderNamesTheLevel) {
    // Level settings 0..3, and any other value compressing as "Fast".
    const std::vector<std::pair<int, int>> levels = {{0, 1000}, {1, 2000}, {2, 3000}, {3, 4000}, {7, 1000}};
    // Checks the mapping itself and then the file, so a right level that is not written to the
    // header shows up too.
    for (const auto &[setting, level] : levels) {
        EXPECT_EQ(AudioEncoderApe::GetCompressionLevel(setting), level);
        const fs::path ape = folder / ("level" + std::to_string(setting) + ".ape");
        Encode(ape, MakeSignal(Signal::Music, 16, 2, 5000), 16, 2, setting);
        const Bytes bytes = ReadBytes(ape);
        // The fields below are read at fixed offsets, up to byte 53, so the file must be long
        // enough first.
        ASSERT_GT(bytes.size(), 80u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MAC ");
        EXPECT_EQ(test_support::Le16(bytes, 4), ApeCompressor::FileVersion);
        // The compression level is the first field after the 52-byte descriptor that starts the
        // file.
        EXPECT_EQ(test_support::Le16(bytes, 52), uint32_t(level));
    }
}

// jmac, the independent decoder the APE fixtures were checked with, when it is installed.
TEST_F(AudioEncoderApeTest, JmacDecodesBitExact) {
    // A machine without jmac skips the test instead of failing it.
    if (!HaveTool("jmac"))
        GTEST_SKIP() << "jmac is not installed: the second, independent decoder was not run";
    for (int levelSetting = 0; levelSetting < 4; ++levelSetting)
        for (int bits : {16, 24}) {
            // 26000 stereo frames that change from music to squares to noise within one file.
            const Bytes samples =
                Concat({MakeSignal(Signal::Music, bits, 2, 20000), MakeSignal(Signal::Square, bits, 2, 3000),
                        MakeSignal(Signal::Noise, bits, 2, 3000)});
            const fs::path ape = folder / "jmac.ape";
            const fs::path wav = folder / "jmac.wav";
            Encode(ape, samples, bits, 2, levelSetting);
            ASSERT_EQ(RunTool({"jmac", "d", ape.string(), wav.string()}), 0);
            const WaveData wave = ReadWave(wav);
            EXPECT_TRUE(wave.ok && wave.audio == samples) << "level setting " << levelSetting << ", " << bits;
        }
}

TEST_F(AudioEncoderApeTest, TagsReachFfprobe) {
    // The track number 3 comes from the default argument of Encode; the disc number must show up
    // under two names.
    QUORVANE_REQUIRE_TOOL("ffprobe");
    record.albumTitle = L"Caf\u00e9 Sides";
    record.discNumber = L"2";
    track.title = L"Opening";
    track.artist = L"Band";
    const fs::path ape = folder / "tagged.ape";
    Encode(ape, MakeSignal(Signal::Music, 16, 2, 4000), 16, 2, 1);
    const std::string tags = Probe(ape, "format_tags");
    // ffprobe prints UTF-8, so the accented letter is looked for as its two bytes C3 A9.
    EXPECT_NE(tags.find("TAG:Album=Caf\xC3\xA9 Sides"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:Title=Opening"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:Artist=Band"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:Track=3"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:Disc=2"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:DiscNumber=2"), std::string::npos) << tags;
    // The duration is counted in sample frames, so it must equal the 4000 that were encoded.
    EXPECT_NE(Probe(ape, "stream=duration_ts").find("duration_ts=4000"), std::string::npos);
    // Our own reader gets the accented letter back.
    AudioDecoderApe decoder;
    ASSERT_EQ(decoder.Open(ape.wstring(), false), 1);
    CTrackArray otherOwner;
    Metadata back(otherOwner);
    ASSERT_EQ(decoder.ReadMetadata(back), 1);
    EXPECT_EQ(back.albumTitle, L"Caf\u00e9 Sides");
}

// The items as the footer counts them, read back from the end of the file.
std::vector<std::pair<std::string, std::string>> TagItems(const Bytes &file) {
    std::vector<std::pair<std::string, std::string>> items;
    // A tag ends in a 32-byte footer, so a shorter file cannot have one.
    if (file.size() < 32)
        return items;
    const size_t footer = file.size() - 32;
    if (std::string(file.begin() + footer, file.begin() + footer + 8) != "APETAGEX")
        return items;
    // The size in the footer counts the items and the footer itself, so going back by it from the
    // end lands on the first item.
    size_t at = file.size() - test_support::Le32(file, footer + 12);
    // Bounded by the count and by the footer's position, so a count that is too high does not make
    // the loop read the footer as an item.
    for (uint32_t i = 0; i < test_support::Le32(file, footer + 16) && at + 8 < footer; ++i) {
        // An item is a 4-byte value size, 4 bytes of flags, the key with a closing zero, and the
        // value. For Disc=4 the size is 1, the key starts at 8, its zero is at 12, the value is at
        // 13 and the next item starts at 14.
        const uint32_t size = test_support::Le32(file, at);
        const size_t key = at + 8;
        size_t zero = key;
        while (zero < footer && file[zero])
            ++zero;
        items.emplace_back(std::string(file.begin() + key, file.begin() + zero),
                           std::string(file.begin() + zero + 1, file.begin() + zero + 1 + size));
        at = zero + 1 + size;
    }
    return items;
}

TEST_F(AudioEncoderApeTest, DiscNumberGoesUnderBothNamesAndNoItemsWriteNoTag) {
    record.discNumber = L"4";
    const Bytes samples = MakeSignal(Signal::Music, 16, 1, 3000);
    const fs::path tagged = folder / "disc.ape";
    Encode(tagged, samples, 16, 1, 0);
    const Bytes bytes = ReadBytes(tagged);
    ASSERT_GT(bytes.size(), 32u);
    // Counted from the end of the file: 24 bytes back is offset 8 of the footer, the version,
    // where 2000 means APEv2.
    EXPECT_EQ(test_support::Le32(bytes, bytes.size() - 24), 2000u);
    EXPECT_EQ(test_support::Le32(bytes, bytes.size() - 12), 0x40000000u);
    const auto items = TagItems(bytes);
    // TagItems stops early if the items do not fill the space before the footer as counted, so
    // equal numbers show that the count and the item sizes agree.
    EXPECT_EQ(items.size(), test_support::Le32(bytes, bytes.size() - 16));
    const auto has = [&](const std::string &key) {
        return std::find(items.begin(), items.end(), std::make_pair(key, std::string("4"))) != items.end();
    };
    EXPECT_TRUE(has("Disc") && has("DiscNumber"));

    // Without a record there are no items: no tag, and the file is still complete.
    const fs::path bare = folder / "bare.ape";
    // Written out by hand because Encode would put the fixture's record in place of the null one.
    AudioEncoderApe encoder(nullptr, nullptr, 1, 0);
    ASSERT_EQ(encoder.Open(bare.wstring(), 3000, 44100, 16, 1, 1, 0), 1);
    ASSERT_EQ(encoder.WriteInterleaved(samples.data(), 3000, 1), 1);
    ASSERT_EQ(encoder.Finish(nullptr), 1);
    const Bytes bareBytes = ReadBytes(bare);
    EXPECT_TRUE(TagItems(bareBytes).empty());
    // TagItems would also be empty for a footer with no items, so the absence of the footer is
    // checked separately.
    EXPECT_EQ(std::string(bareBytes.end() - 32, bareBytes.end()).find("APETAGEX"), std::string::npos);
    EXPECT_TRUE(DecodeOurs(bare) == samples);
}

TEST_F(AudioEncoderApeTest, RefusedFormatsLeaveNothing) {
    struct Refused {
        int bits;
        int channels;
        const wchar_t *text;
    };
    const Refused cases[] = {
        {8, 2, L"Failed to start APE encoder. input file unsupported bit depth."},
        {16, 3, L"Failed to start APE encoder. input file unsupported channel count."},
    };
    // Open itself must refuse these. Finish is called anyway, and it has to fail too and create no
    // file.
    for (const Refused &c : cases) {
        AudioEncoderApe encoder(&record, &track, 1, 1);
        EXPECT_EQ(encoder.Open(folder.Wide("refused.ape"), 100, 44100, c.bits, 1, c.channels, 0), 0);
        EXPECT_EQ(encoder.GetErrorText(), c.text);
        EXPECT_EQ(encoder.Finish(nullptr), 0);
        EXPECT_FALSE(fs::exists(folder / "refused.ape"));
    }
    AudioEncoderApe encoder(&record, &track, 1, 1);
    ASSERT_EQ(encoder.Open(folder.Wide("x.ape"), 100, 44100, 16, 1, 2, 0), 1);
    // This encoder takes interleaved samples only; the call for separate channels is answered with
    // an error before the pointers matter.
    EXPECT_EQ(encoder.WriteChannels(nullptr, nullptr, 0), 0);
    EXPECT_EQ(encoder.GetErrorText(), L"Operation not supported.");
    // No audio at all makes no file that decoders would refuse.
    AudioEncoderApe empty(&record, &track, 1, 1);
    // Open accepts a length of 0, so the error appears in Finish.
    ASSERT_EQ(empty.Open(folder.Wide("empty.ape"), 0, 44100, 16, 1, 2, 0), 1);
    EXPECT_EQ(empty.Finish(nullptr), 0);
    EXPECT_EQ(empty.GetErrorText(), L"Failed to finish APE encoder. input file too small.");
    EXPECT_FALSE(fs::exists(folder / "empty.ape"));
}

// 32-bit recordings (float or integer) are written as 24 bits, as the FLAC encoder writes them;
// ffmpeg reads the file back with its frame checks.
TEST_F(AudioEncoderApeTest, ThirtyTwoBitInputIsWrittenAsTwentyFourBits) {
    QUORVANE_REQUIRE_TOOL("ffmpeg");
    // The three tables hold the same six levels: 0.5 is 0x40000000 as a 32-bit integer and
    // 0x400000 with the low 8 bits dropped. Those low bits are zero in all six, so rounding plays
    // no part.
    const float floats[] = {0.5f, -0.25f, 0.0f, -1.0f, 0.125f, 0.75f};
    const int32_t ints[] = {0x40000000, -0x20000000, 0, INT32_MIN, 0x10000000, 0x60000000};
    const int32_t expected[] = {0x400000, -0x200000, 0, -0x800000, 0x100000, 0x600000};
    for (const int formatTag : {3, 1}) {
        Bytes samples;
        const int frames = 3000;
        // The six values repeat over interleaved stereo, so the left channel gets entries 0, 2 and
        // 4 and the right one 1, 3 and 5.
        for (int i = 0; i < frames * 2; ++i) {
            uint32_t bits;
            if (formatTag == 3)
                std::memcpy(&bits, &floats[i % 6], 4);
            else
                bits = static_cast<uint32_t>(ints[i % 6]);
            for (int b = 0; b < 4; ++b)
                samples.push_back(static_cast<uint8_t>(bits >> (8 * b)));
        }
        const fs::path path = folder / (formatTag == 3 ? "float.ape" : "int32.ape");
        {
            // The inner block destroys the encoder before ffprobe and ffmpeg open the file.
            AudioEncoderApe encoder(&record, &track, 1, 1);
            ASSERT_EQ(encoder.Open(path.wstring(), frames, 44100, 32, formatTag, 2, 0), 1)
                << codepage::ToUtf8(encoder.GetErrorText());
            ASSERT_EQ(encoder.WriteInterleaved(samples.data(), frames, 2), 1);
            ASSERT_EQ(encoder.Finish(nullptr), 1) << codepage::ToUtf8(encoder.GetErrorText());
        }
        EXPECT_NE(Probe(path, "stream=bits_per_raw_sample").find("24"), std::string::npos);
        const Bytes decoded = DecodeFfmpeg(path, 24);
        // 3000 frames of two 3-byte samples are 18000 bytes. The loop below relies on whole
        // samples.
        ASSERT_EQ(decoded.size(), size_t(frames) * 2 * 3) << path;
        for (size_t i = 0; i < decoded.size() / 3; ++i) {
            int32_t v = decoded[3 * i] | decoded[3 * i + 1] << 8 | decoded[3 * i + 2] << 16;
            // Extends the sign from bit 23: the bytes 00 00 80 give 0x800000, and taking away
            // 0x1000000 leaves -0x800000.
            if (v & 0x800000)
                v -= 0x1000000;
            ASSERT_EQ(v, expected[i % 6]) << path << " sample " << i;
        }
    }
}

// The known texts carry no full stop, as the encoder's messages add one after them. A code without
// a text is named by its number.
TEST(ApeErrorTexts, KnownAndUnknownCodes) {
    EXPECT_EQ(ApeErrorText(1001), L"I/O write error");
    EXPECT_EQ(ApeErrorText(6000), L"APE compress too much data");
    EXPECT_EQ(ApeErrorText(-1), L"undefined");
    EXPECT_EQ(ApeErrorText(77), L"Error code 77.");
}

// More audio than Open announced (the seek table is sized from it) is refused, not written past.
TEST_F(AudioEncoderApeTest, TooMuchDataIsRefused) {
    AudioEncoderApe encoder(&record, &track, 1, 0);
    // Announces 10 frames, while the write below brings 147456.
    ASSERT_EQ(encoder.Open(folder.Wide("short.ape"), 10, 44100, 16, 1, 1, 0), 1);
    const Bytes samples = MakeSignal(Signal::Music, 16, 1, 73728 * 2);
    EXPECT_EQ(encoder.WriteInterleaved(samples.data(), 73728 * 2, 1), 0);
    EXPECT_EQ(encoder.GetErrorText(), L"Failed to compress samples. APE compress too much data.");
    // After the failed write Finish must fail as well and leave no file, so a caller that ignores
    // the first error gets no short recording.
    EXPECT_EQ(encoder.Finish(nullptr), 0);
    EXPECT_FALSE(fs::exists(folder / "short.ape"));
}

// Files over a size limit fail to write, as on a full disk; the signal that would stop the
// process is ignored meanwhile.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so an object of this class should live just as long
    // as the write that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. It is ignored before the limit drops, so that a
        // write past the limit returns an error instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
        // limit again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Undone in reverse order: the limit goes back up while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

std::vector<std::string> FolderNames(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

// A cancel, a write error while compressing and a full disk at the end: no partial file, and the
// file that was there before is kept as it was.
TEST_F(AudioEncoderApeTest, FailuresKeepTheExistingFile) {
    const fs::path target = folder / "keep.ape";
    const Bytes old = {'o', 'l', 'd'};
    // Noise hardly compresses, so these 147556 stereo frames, 590224 bytes, are sure to run into
    // the size limits below.
    const Bytes samples = MakeSignal(Signal::Noise, 16, 2, 73728 * 2 + 100);
    const int64_t frames = 73728 * 2 + 100;
    enum class Fault { Cancel, WriteError, DiskFullAtFinish };
    for (Fault fault : {Fault::Cancel, Fault::WriteError, Fault::DiskFullAtFinish}) {
        // Written anew for each fault, so damage from one round cannot carry over into the next.
        WriteBytes(target, old);
        {
            AudioEncoderApe encoder(&record, &track, 1, 1);
            ASSERT_EQ(encoder.Open(target.wstring(), frames, 44100, 16, 1, 2, 0), 1);
            if (fault == Fault::Cancel) {
                ASSERT_EQ(encoder.WriteInterleaved(samples.data(), frames, 2), 1);
                // Finish is not called here: the encoder goes out of scope cancelled, and that
                // alone must leave the old file in place.
                encoder.SetUserCancelled();
            } else if (fault == Fault::WriteError) {
                // The limit is set after Open, so the failure falls into the compression. 64 KiB
                // is far less than the compressed noise needs.
                FileSizeLimit limit(64 * 1024);
                EXPECT_EQ(encoder.WriteInterleaved(samples.data(), frames, 2), 0);
                EXPECT_EQ(encoder.GetErrorText(), L"Failed to compress samples. I/O write error.");
                EXPECT_EQ(encoder.Finish(nullptr), 0);
            } else {
                // Less than a frame: nothing reaches the disk before Finish.
                ASSERT_EQ(encoder.WriteInterleaved(samples.data(), 60000, 2), 1);
                // Set after the write has succeeded, so that the error can come from Finish alone.
                FileSizeLimit limit(1024);
                EXPECT_EQ(encoder.Finish(nullptr), 0);
                EXPECT_EQ(encoder.GetErrorText(), L"Failed to finish APE encoder. I/O write error.");
            }
        }
        EXPECT_TRUE(ReadBytes(target) == old);
        // Looking at the whole folder also catches a temporary file left under another name.
        EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"keep.ape"});
    }
}

} // namespace
