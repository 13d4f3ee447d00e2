#include "audio/codecs/AudioDecoderMp3.h"

#include "CodecTestSupport.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "foundation/Progress.h"
#include "records/CTrackArray.h"
#include "tests/support/CraftedMp3.h"

#include <gtest/gtest.h>

namespace {

using namespace codec_test;

class StopProgress : public Progress {
public:
    bool UpdatePosition() override { return ++calls > 3; }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
    int calls = 0;
};

class AudioDecoderMp3Test : public ::testing::Test {
protected:
    void SetUp() override { QUORVANE_REQUIRE_TOOL("lame"); }

    std::string MakeMp3(const std::string &name, uint32_t rate, int channels, int64_t frames,
                        const std::vector<std::string> &options = {"-b", "128"}) {
        const std::string wave = folder.Narrow(name + ".wav");
        EXPECT_TRUE(WriteToneWave(wave, MakeTone(rate, 16, channels, frames), rate, 16, channels));
        const std::string mp3 = folder.Narrow(name + ".mp3");
        std::vector<std::string> args = {"lame", "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(wave);
        args.push_back(mp3);
        EXPECT_EQ(RunTool(args), 0);
        return mp3;
    }

    // lame's own decoding, as raw 16-bit samples.
    Bytes LameReference(const std::string &input) {
        const std::string raw = input + ".raw";
        EXPECT_EQ(RunTool({"lame", "--quiet", "--decode", "-t", input, raw}), 0);
        return ReadBytes(raw);
    }

    // Decodes with our decoder into a WAVE file; the audio bytes.
    Bytes Decode(const std::string &input, AudioDecoderMp3 &decoder, int expectedChannels) {
        EXPECT_EQ(decoder.Open(codepage::FromUtf8(input), false), 1)
            << codepage::ToUtf8(decoder.GetErrorText());
        AudioEncoderWave encoder;
        EXPECT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, true), 1)
            << codepage::ToUtf8(decoder.GetErrorText());
        EXPECT_TRUE(encoder.IsFinished());
        const WaveData out = ReadWave(folder / "out.wav");
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.channels, expectedChannels);
        EXPECT_EQ(out.bitsPerSample, 16);
        return out.audio;
    }

    // Pink noise of the given length as lame makes it at 128 kbit/s: the file's bytes, and our decoding
    // of it, which must be whole.
    Bytes PinkNoiseMp3(const std::string &name, int seconds, Bytes &decoded) {
        const std::string wave = folder.Narrow(name + ".wav");
        EXPECT_EQ(RunTool({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wave, "synth",
                           std::to_string(seconds), "pinknoise", "vol", "0.3"}),
                  0);
        const std::string mp3 = folder.Narrow(name + ".mp3");
        EXPECT_EQ(RunTool({"lame", "--quiet", "-b", "128", wave, mp3}), 0);
        AudioDecoderMp3 clean;
        decoded = Decode(mp3, clean, 2);
        EXPECT_EQ(decoded.size(), static_cast<size_t>(seconds) * 44100 * 4);
        return ReadBytes(mp3);
    }

    TempFolder folder;
};

struct Mp3Case {
    const char *name;
    uint32_t rate;
    int channels;
    std::vector<std::string> options;
};

class AudioDecoderMp3Kinds : public AudioDecoderMp3Test, public ::testing::WithParamInterface<Mp3Case> {};

TEST_P(AudioDecoderMp3Kinds, MatchesLameDecode) {
    const Mp3Case &c = GetParam();
    const std::string mp3 = MakeMp3(c.name, c.rate, c.channels, 30000, c.options);
    AudioDecoderMp3 decoder;
    const Bytes ours = Decode(mp3, decoder, c.channels);
    const Bytes reference = LameReference(mp3);
    EXPECT_EQ(ours.size(), reference.size());
    EXPECT_TRUE(ours == reference);
    EXPECT_EQ(decoder.GetFormat().sampleRate, c.rate);
    EXPECT_EQ(decoder.GetFormat().channels, c.channels);
    EXPECT_EQ(decoder.GetFormat().bitsPerSample, 16);
    EXPECT_EQ(decoder.GetReader().GetLayer(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioDecoderMp3Kinds,
    ::testing::Values(Mp3Case{"cbr", 44100, 2, {"-b", "128"}}, Mp3Case{"vbr", 48000, 2, {"-V", "4"}},
                      Mp3Case{"mono", 44100, 1, {"-b", "64", "-m", "m"}},
                      // Without the Xing/LAME header: no trims known but the decoder's own delay.
                      Mp3Case{"noheader", 44100, 2, {"-t", "-b", "128"}}),
    [](const ::testing::TestParamInfo<Mp3Case> &info) { return std::string(info.param.name); });

TEST_F(AudioDecoderMp3Test, LameHeaderGivesTheExactLength) {
    const std::string mp3 = MakeMp3("exact", 44100, 2, 30000);
    AudioDecoderMp3 decoder;
    ASSERT_EQ(decoder.Open(codepage::FromUtf8(mp3), false), 1);
    // LAME's delay of 576 and the padding to whole frames are trimmed: the source's own length.
    EXPECT_EQ(decoder.GetTotalFrames(), 30000);
    EXPECT_EQ(decoder.GetReader().GetQueue().GetSkipStart(), 576 + 529);
    EXPECT_EQ(Decode(mp3, decoder, 2).size(), 30000u * 4);
}

TEST_F(AudioDecoderMp3Test, LengthWithoutHeaderIsEstimated) {
    const std::string mp3 = MakeMp3("estimate", 44100, 2, 44100, {"-t", "-b", "128"});
    AudioDecoderMp3 decoder;
    ASSERT_EQ(decoder.Open(codepage::FromUtf8(mp3), false), 1);
    // From the file length at the first frame's bit rate, less the start trim.
    const auto length = static_cast<double>(std::filesystem::file_size(mp3));
    const auto estimate = static_cast<int64_t>(length * 8 / 128000 * 44100);
    EXPECT_EQ(decoder.GetTotalFrames(), estimate - 529);
    EXPECT_EQ(decoder.GetReader().GetQueue().GetSkipEnd(), 0);

    // A tag in front is no audio: at a low bit rate it would otherwise add seconds.
    const std::string low = MakeMp3("low", 44100, 1, 44100, {"-t", "-b", "32", "-m", "m"});
    AudioDecoderMp3 bare;
    ASSERT_EQ(bare.Open(codepage::FromUtf8(low), false), 1);
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x1F, 0x20}; // 4000 bytes of padding
    tagged.resize(10 + 4000, 0);
    const Bytes audio = ReadBytes(low);
    tagged.insert(tagged.end(), audio.begin(), audio.end());
    WriteBytes(folder / "tagged.mp3", tagged);
    AudioDecoderMp3 withTag;
    ASSERT_EQ(withTag.Open(folder.Wide("tagged.mp3"), false), 1);
    EXPECT_EQ(withTag.GetTotalFrames(), bare.GetTotalFrames());
}

TEST_F(AudioDecoderMp3Test, LayerTwoDropsItsDelay) {
    QUORVANE_REQUIRE_TOOL("ffmpeg");
    const std::string wave = folder.Narrow("two.wav");
    ASSERT_TRUE(WriteToneWave(wave, MakeTone(48000, 16, 2, 20000), 48000, 16, 2));
    const std::string mp2 = folder.Narrow("two.mp2");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", wave, "-c:a", "mp2", "-b:a", "192k", mp2}), 0);
    AudioDecoderMp3 decoder;
    const Bytes ours = Decode(mp2, decoder, 2);
    EXPECT_EQ(decoder.GetReader().GetLayer(), 2);
    EXPECT_EQ(decoder.GetReader().GetQueue().GetSkipEnd(), 0);
    EXPECT_TRUE(ours == LameReference(mp2));
}

TEST_F(AudioDecoderMp3Test, TagsOfTheLastId3v2TagBeforeTheFirstFrame) {
    const std::string first = MakeMp3(
        "first", 44100, 2, 5000, {"-b", "128", "--id3v2-only", "--tt", "Old Title", "--ta", "Old Artist"});
    const std::string second = MakeMp3("second", 44100, 2, 5000,
                                       {"-b", "128", "--id3v2-only", "--tt", "Cafe", "--ta", "The Band",
                                        "--tl", "Sides", "--tn", "5", "--ty", "1971"});
    // A tag of the first file before the whole second file: two tags before the first frame.
    const Bytes a = ReadBytes(first);
    const Bytes b = ReadBytes(second);
    const uint32_t firstTag =
        10 + ((a[6] & 0x7Fu) << 21 | (a[7] & 0x7Fu) << 14 | (a[8] & 0x7Fu) << 7 | (a[9] & 0x7Fu));
    Bytes both(a.begin(), a.begin() + firstTag);
    both.insert(both.end(), b.begin(), b.end());
    WriteBytes(folder / "both.mp3", both);

    AudioDecoderMp3 decoder;
    ASSERT_EQ(decoder.Open(folder.Wide("both.mp3"), false), 1);
    CTrackArray owner;
    Metadata record(owner);
    ASSERT_EQ(decoder.ReadMetadata(record), 1);
    EXPECT_EQ(record.defaultTrack.title, L"Cafe");
    EXPECT_EQ(record.defaultTrack.artist, L"The Band");
    EXPECT_EQ(record.albumTitle, L"Sides");
    EXPECT_EQ(record.startTrack, 5);
    EXPECT_EQ(record.year, L"1971");

    // A file without a tag changes nothing.
    const std::string bare = MakeMp3("bare", 44100, 2, 5000);
    AudioDecoderMp3 plain;
    ASSERT_EQ(plain.Open(codepage::FromUtf8(bare), false), 1);
    record.startTrack = 9;
    ASSERT_EQ(plain.ReadMetadata(record), 1);
    EXPECT_EQ(record.startTrack, 9);
}

// A few hundred bytes of junk that start with the given ones.
Bytes Junk(Bytes start) {
    for (size_t i = 0; i < 700; ++i)
        start.push_back(static_cast<uint8_t>(i * 37 + 11));
    return start;
}

TEST_F(AudioDecoderMp3Test, BytesBeforeTheFirstFrame) {
    const std::string mp3 = MakeMp3("tone", 44100, 2, 20000);
    const Bytes audio = ReadBytes(mp3);
    const Bytes reference = LameReference(mp3);
    struct Prefix {
        const char *name;
        Bytes bytes;
    } prefixes[] = {
        {"junk", {'j', 'u', 'n', 'k', 0xFF, 0x00, 0xFF, 0xF0, 0x12}},
        // An album-id block of 10 bytes: 4 bytes of marker, 2 of length, 4 of content.
        {"album id", {'A', 'i', 'D', 1, 10, 0, 0xFF, 0xFB, 0x90, 0x00}},
        // A length below 6 cannot be a block; its bytes are read like any others.
        {"short album id", {'A', 'i', 'D', 1, 2, 0, 'x', 'y'}},
        {"zero album id", {'A', 'i', 'D', 1, 0, 0}},
        // Junk holding four bytes that read as a frame header (of another rate, or another layer)
        // with no frame where that header says the next one starts.
        {"junk with a false header of another rate", Junk({0xFF, 0xF3, 0x84, 0xC4})},
        {"junk with a false header of another layer", Junk({0xFF, 0xFD, 0x94, 0x04})},
    };
    for (const Prefix &p : prefixes) {
        SCOPED_TRACE(p.name);
        Bytes file = p.bytes;
        file.insert(file.end(), audio.begin(), audio.end());
        WriteBytes(folder / "prefixed.mp3", file);
        AudioDecoderMp3 decoder;
        EXPECT_TRUE(Decode(folder.Narrow("prefixed.mp3"), decoder, 2) == reference);
    }
}

// Long junk before a minute of music: random bytes as Python's generator gives them for a seed, and
// junk full of one fake header. Four bytes of junk, or two that happen to chain, pass for frame headers;
// ffmpeg still decodes a minute of 44.1 kHz stereo from each file, and so must we, whole.
TEST_F(AudioDecoderMp3Test, LongJunkBeforeTheFirstFrame) {
    QUORVANE_REQUIRE_TOOL("sox");
    QUORVANE_REQUIRE_TOOL("python3");
    const std::string wave = folder.Narrow("minute.wav");
    ASSERT_EQ(RunTool({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wave, "synth", "60",
                       "pinknoise", "vol", "0.3"}),
              0);
    // The common kind, and one whose headers give no bit rate (free format), so that a frame's length
    // is known only from where the next one starts.
    struct Stream {
        Bytes file;
        Bytes decoded;
    } streams[2];
    const std::vector<std::string> options[2] = {{"-b", "128"}, {"--freeformat", "-b", "400"}};
    for (int i = 0; i < 2; ++i) {
        const std::string mp3 = folder.Narrow("minute" + std::to_string(i) + ".mp3");
        std::vector<std::string> args = {"lame", "--quiet"};
        args.insert(args.end(), options[i].begin(), options[i].end());
        args.insert(args.end(), {wave, mp3});
        ASSERT_EQ(RunTool(args), 0);
        AudioDecoderMp3 clean;
        streams[i] = {ReadBytes(mp3), Decode(mp3, clean, 2)};
        ASSERT_EQ(streams[i].decoded.size(), 60u * 44100 * 4);
    }

    // Python's random bytes for the seed; with a period, the header FF FB 90 44 written over them at
    // every period-th byte.
    const char *script = "import random, sys\n"
                         "random.seed(int(sys.argv[1]))\n"
                         "junk = bytearray(random.getrandbits(8) for _ in range(int(sys.argv[2])))\n"
                         "period = int(sys.argv[3])\n"
                         "for at in range(0, len(junk) - 3 if period else 0, period or 1):\n"
                         "    junk[at:at + 4] = b'\\xff\\xfb\\x90\\x44'\n"
                         "sys.stdout.buffer.write(junk)\n";
    const struct {
        int stream;
        int seed;
        int size;
        int period;
    } cases[] = {
        {0, 205, 65536, 0}, // two junk headers of 32 kHz that chain
        {0, 202, 65536, 0}, {0, 204, 65536, 0}, {0, 101, 3000, 0}, {0, 104, 3000, 0},
        {0, 1, 65536, 97},  {0, 2, 65536, 97},  {1, 0, 20000, 0},  {1, 11, 20000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("stream " + std::to_string(c.stream) + ", seed " + std::to_string(c.seed) + ", " +
                     std::to_string(c.size) + " bytes, period " + std::to_string(c.period));
        const std::string junkPath = folder.Narrow("junk.bin");
        ASSERT_EQ(RunTool({"python3", "-c", script, std::to_string(c.seed), std::to_string(c.size),
                           std::to_string(c.period)},
                          junkPath),
                  0);
        Bytes file = ReadBytes(junkPath);
        ASSERT_EQ(file.size(), static_cast<size_t>(c.size));
        const Stream &stream = streams[c.stream];
        file.insert(file.end(), stream.file.begin(), stream.file.end());
        WriteBytes(folder / "junk.mp3", file);

        AudioDecoderMp3 decoder;
        const Bytes ours = Decode(folder.Narrow("junk.mp3"), decoder, 2);
        EXPECT_EQ(decoder.GetFormat().sampleRate, 44100u);
        EXPECT_NEAR(static_cast<double>(ours.size() / 4), 60.0 * 44100, 1152);
        EXPECT_TRUE(ours == stream.decoded);
    }
}

// Junk dense with free-format headers (one every 8 to 64 bytes) before a minute of music: a header's
// frame length is free, so runs of a few headers chain by chance. The file opens at its real start and
// decodes whole, or is refused; it never opens at the junk's rate, nor as a fragment of junk.
TEST_F(AudioDecoderMp3Test, JunkDenseWithFreeFormatHeaders) {
    QUORVANE_REQUIRE_TOOL("sox");
    Bytes decoded;
    const Bytes audio = PinkNoiseMp3("minute", 60, decoded);
    ASSERT_EQ(decoded.size(), 60u * 44100 * 4);

    // Headers of another rate than the stream's (one kind), of the stream's own kind, of any kind.
    const struct {
        int kind;
        int files;
    } junks[] = {{2, 15}, {0, 5}, {-1, 3}};
    for (const auto &junk : junks) {
        for (uint32_t seed = 1; seed <= static_cast<uint32_t>(junk.files); ++seed) {
            SCOPED_TRACE("kind " + std::to_string(junk.kind) + ", seed " + std::to_string(seed));
            Bytes file = test_support::DenseFreeFormatJunk(65536, seed, junk.kind);
            file.insert(file.end(), audio.begin(), audio.end());
            WriteBytes(folder / "dense.mp3", file);
            AudioDecoderMp3 decoder;
            if (!decoder.Open(folder.Wide("dense.mp3"), false)) {
                EXPECT_EQ(decoder.GetErrorText(), L"Failed to open " + folder.Wide("dense.mp3"));
                continue;
            }
            EXPECT_EQ(decoder.GetFormat().sampleRate, 44100u);
            int result = 0;
            {
                AudioEncoderWave encoder;
                result = decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, true);
            }
            EXPECT_EQ(result, 1) << codepage::ToUtf8(decoder.GetErrorText());
            if (result != 1)
                continue;
            const WaveData out = ReadWave(folder / "out.wav");
            EXPECT_EQ(out.audio.size(), decoded.size());
            EXPECT_TRUE(out.audio == decoded);
        }
    }
}

// Four bytes of junk that pass for a 48 kHz frame header, with the frame's length of junk behind them.
Bytes FakeFrame() {
    Bytes frame = {0xFF, 0xFB, 0x94, 0x44}; // MPEG-1 layer III, 128 kbit/s: 384 bytes
    for (size_t i = 4; i < 384; ++i)
        frame.push_back(static_cast<uint8_t>(i * 37 + 11));
    return frame;
}

// Three free-format frames of 48 kHz, each 417 bytes, one after the other.
Bytes FreeFormatFrames() {
    Bytes frames(3 * 417);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<uint8_t>(i * 29 + 3) & 0x7F;
    for (size_t at = 0; at < frames.size(); at += 417)
        test_support::PutFreeFormatHeader(frames, at, 2);
    return frames;
}

// An ID3v2 tag of 100 bytes of padding.
Bytes Id3v2Tag() {
    Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
    tag.resize(tag.size() + 100, 0);
    return tag;
}

// An APEv2 tag without items: its header and footer.
Bytes ApeTag() {
    Bytes tag;
    for (const uint8_t flags : {0xA0, 0x80}) {
        const Bytes part = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X',   0xD0, 0x07, 0, 0, 32, 0, 0, 0,
                            0,   0,   0,   0,   0,   0,   0,   flags, 0,    0,    0, 0, 0,  0, 0, 0};
        tag.insert(tag.end(), part.begin(), part.end());
    }
    return tag;
}

// Frames before a tag with a stream behind it are not that stream, however well they chain up to the
// tag: the stream behind opens at its own rate and length, whole. The same junk alone, or junk dense
// with headers alone, is refused with a message; it never opens as an empty recording.
TEST_F(AudioDecoderMp3Test, JunkBeforeATagNeverHidesTheStreamAndJunkAloneIsRefused) {
    QUORVANE_REQUIRE_TOOL("sox");
    Bytes decoded;
    const Bytes stream = PinkNoiseMp3("clean", 3, decoded);
    ASSERT_EQ(decoded.size(), 3u * 44100 * 4);

    const auto joined = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes &part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const struct {
        const char *name;
        Bytes junk;
    } junks[] = {
        {"a fake frame before ID3", joined({FakeFrame(), Id3v2Tag()})},
        {"three free-format frames before APET", joined({FreeFormatFrames(), ApeTag()})},
        {"three free-format frames before APET and TAG",
         joined({FreeFormatFrames(), ApeTag(), Bytes{'T', 'A', 'G'}, Bytes(125, ' ')})},
    };
    for (const auto &junk : junks) {
        SCOPED_TRACE(junk.name);
        WriteBytes(folder / "junk.mp3", joined({junk.junk, stream}));
        AudioDecoderMp3 decoder;
        const Bytes ours = Decode(folder.Narrow("junk.mp3"), decoder, 2);
        EXPECT_EQ(decoder.GetFormat().sampleRate, 44100u);
        EXPECT_EQ(decoder.GetTotalFrames(), 3 * 44100);
        EXPECT_EQ(ours.size(), decoded.size());
        EXPECT_TRUE(ours == decoded);
    }

    std::vector<std::pair<std::string, Bytes>> alone;
    for (const auto &junk : junks)
        alone.emplace_back(std::string(junk.name) + ", alone", junk.junk);
    for (uint32_t seed = 1; seed <= 6; ++seed)
        alone.emplace_back("dense free-format junk, seed " + std::to_string(seed),
                           test_support::DenseFreeFormatJunk(65536, seed, seed % 2 ? -1 : 2));
    // Free-format layer I and II headers that chain up to the tag: they opened as audio, or as a stream
    // that changes its format where the decoder then met frames of another rate. There was no stream.
    const struct {
        uint32_t seed;
        size_t size;
    } chained[] = {{8, 65536}, {11, 65536}, {536, 42878}};
    for (const auto &junk : chained)
        alone.emplace_back("dense free-format junk before ID3, seed " + std::to_string(junk.seed),
                           joined({test_support::DenseFreeFormatJunk(junk.size, junk.seed, -1), Id3v2Tag()}));
    const std::wstring path = folder.Wide("alone.mp3");
    for (const auto &[name, bytes] : alone) {
        SCOPED_TRACE(name);
        WriteBytes(folder / "alone.mp3", bytes);
        std::filesystem::remove(folder / "out.wav");
        AudioDecoderMp3 decoder;
        if (!decoder.Open(path, false)) {
            EXPECT_EQ(decoder.GetErrorText(), L"Failed to open " + path);
            continue;
        }
        {
            AudioEncoderWave encoder;
            EXPECT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, true), 0);
        }
        EXPECT_EQ(decoder.GetErrorText(),
                  L"Failed to decode " + path + L": it holds no MP3 audio that can be read.");
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    }
}

// The offsets of the frames of an MPEG-1 layer III stream with a bit rate, each where the one before
// ends by the length its header gives, from the first.
std::vector<size_t> FrameOffsets(const Bytes &bytes) {
    static const int kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int rates[3] = {44100, 48000, 32000};
    std::vector<size_t> offsets;
    size_t at = 0;
    while (at < bytes.size() && bytes[at] != 0xFF)
        ++at;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xFE) == 0xFA &&
           (bytes[at + 2] >> 4) != 0 && (bytes[at + 2] >> 4) != 15 && ((bytes[at + 2] >> 2) & 3) != 3) {
        offsets.push_back(at);
        at += static_cast<size_t>(144 * kbps[bytes[at + 2] >> 4] * 1000 / rates[(bytes[at + 2] >> 2) & 3] +
                                  ((bytes[at + 2] >> 1) & 1));
    }
    return offsets;
}

// A stream starts at its first frame however short it is, and however soon damage breaks its run of
// frames: its first frame holds the Info header whose length is exact. Frames cut out of a stream's
// middle as they are, without coding them again, open too, though their first frame's audio begins in
// the frames before it: the frames whose audio is not all there are lost, no more.
TEST_F(AudioDecoderMp3Test, StreamsStartAtTheirFirstFrame) {
    const struct {
        const char *name;
        int64_t frames;
        std::vector<std::string> options;
        bool damaged;
        int clip = 0; // frames cut out of the middle of the stream, with tags behind them or not
        bool clipTagged = false;
    } cases[] = {
        {"a few frames", 2000, {"-b", "128"}, false},
        {"a few free-format frames", 3000, {"--freeformat", "-b", "400"}, false},
        // Too few to be certain of, but ended by tags that end the file.
        {"a few frames before an ID3v1 tag", 2000, {"-b", "128", "--tt", "Title", "--id3v1-only"}, false},
        {"a few free-format frames before an ID3v1 tag",
         3000,
         {"--freeformat", "-b", "400", "--tt", "Title", "--id3v1-only"},
         false},
        {"free format", 20000, {"--freeformat", "-b", "400"}, false},
        {"damage in the tenth frame", 30000, {"-b", "128"}, true},
        {"damage in the tenth free-format frame", 30000, {"--freeformat", "-b", "400"}, true},
        {"12 frames cut out of a stream", 220500, {"-b", "128"}, false, 12},
        {"12 frames cut out of a stream, before an ID3v1 tag", 220500, {"-b", "128"}, false, 12, true},
        {"4 frames cut out of a stream", 220500, {"-b", "128"}, false, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mp3 = MakeMp3("short", 44100, 2, c.frames, c.options);
        if (c.clip > 0) {
            const Bytes bytes = ReadBytes(mp3);
            const std::vector<size_t> offsets = FrameOffsets(bytes);
            ASSERT_GT(offsets.size(), 120u);
            Bytes clip(bytes.begin() + std::ptrdiff_t(offsets[100]),
                       bytes.begin() + std::ptrdiff_t(offsets[100 + static_cast<size_t>(c.clip)]));
            // The first frame takes audio from the frames before it: main_data_begin is not 0.
            ASSERT_NE(clip[4] << 1 | clip[5] >> 7, 0);
            if (c.clipTagged) {
                const Bytes tag = {'T', 'A', 'G', 'C', 'l', 'i', 'p'};
                clip.insert(clip.end(), tag.begin(), tag.end());
                clip.resize(clip.size() + 128 - tag.size(), 0);
            }
            WriteBytes(mp3, clip);
        }
        if (c.damaged) {
            // The header of the tenth frame, as the chain of frames from the first finds it.
            Bytes bytes = ReadBytes(mp3);
            size_t at = 0;
            for (int frame = 0; frame < 9; ++frame) {
                const size_t from = at + 4;
                at = from;
                while (at + 1 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == bytes[1]))
                    ++at;
            }
            ASSERT_LT(at + 4, bytes.size());
            bytes[at + 1] = 0x00;
            WriteBytes(folder / "short.mp3", bytes);
        }
        AudioDecoderMp3 decoder;
        const Bytes ours = Decode(mp3, decoder, 2);
        EXPECT_EQ(decoder.GetFormat().sampleRate, 44100u);
        if (c.damaged)
            EXPECT_EQ(decoder.GetTotalFrames(), c.frames);
        else
            EXPECT_TRUE(ours == LameReference(mp3));
        if (c.clip > 0 && HaveTool("ffmpeg")) {
            std::string decoded;
            ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-i", mp3, "-f", "s16le", "-"}, &decoded), 0);
            EXPECT_EQ(decoded.size(), static_cast<size_t>(c.clip) * 1152 * 4);
            // No more lost than the first frame, whose audio lies before the cut, and the start trim
            // of every stream without a LAME header.
            EXPECT_GE(ours.size(), decoded.size() - (1152 + 576 + 529) * 4);
        }
    }
}

TEST_F(AudioDecoderMp3Test, DamagedFilesFailToOpen) {
    Bytes garbage(20000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    const Bytes hugeTag = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0, 0};
    const Bytes shortAlbumId = {'A', 'i', 'D', 1, 0xFF};
    const Bytes nothing;
    for (const Bytes *bytes :
         std::initializer_list<const Bytes *>{&garbage, &hugeTag, &shortAlbumId, &nothing}) {
        WriteBytes(folder / "bad.mp3", *bytes);
        AudioDecoderMp3 decoder;
        EXPECT_EQ(decoder.Open(folder.Wide("bad.mp3"), false), 0);
        EXPECT_EQ(decoder.GetErrorText(), L"Failed to open " + folder.Wide("bad.mp3"));
    }
    AudioDecoderMp3 decoder;
    EXPECT_EQ(decoder.Open(folder.Wide("missing.mp3"), false), 0);
    EXPECT_EQ(decoder.GetErrorText(), L"Failed to open " + folder.Wide("missing.mp3"));
}

TEST_F(AudioDecoderMp3Test, TruncatedAndCorruptedStreamsEndEarly) {
    const std::string mp3 = MakeMp3("tone", 44100, 2, 40000);
    Bytes bytes = ReadBytes(mp3);
    bytes.resize(bytes.size() / 2);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 300; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    WriteBytes(folder / "cut.mp3", bytes);
    AudioDecoderMp3 decoder;
    const Bytes ours = Decode(folder.Narrow("cut.mp3"), decoder, 2);
    EXPECT_GT(ours.size(), 0u);
    EXPECT_LT(ours.size(), 40000u * 4);
}

// A stream whose rate or channels change part way through cannot be decoded to its end as one file:
// the decode fails with a message and leaves no output, rather than hand on its first part as whole.
TEST_F(AudioDecoderMp3Test, FormatChangeInMidStreamFails) {
    const std::string first = MakeMp3("a", 44100, 2, 20000);
    const struct {
        const char *name;
        uint32_t rate;
        int channels;
        std::vector<std::string> options;
    } cases[] = {
        {"rate", 48000, 2, {"-t", "-b", "128"}},
        {"mono", 44100, 1, {"-t", "-b", "64", "-m", "m"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string second = MakeMp3(c.name, c.rate, c.channels, 20000, c.options);
        Bytes joined = ReadBytes(first);
        const Bytes tail = ReadBytes(second);
        joined.insert(joined.end(), tail.begin(), tail.end());
        WriteBytes(folder / "joined.mp3", joined);
        AudioDecoderMp3 decoder;
        ASSERT_EQ(decoder.Open(folder.Wide("joined.mp3"), false), 1);
        {
            AudioEncoderWave encoder;
            EXPECT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, true), 0);
        }
        EXPECT_EQ(decoder.GetErrorText(), L"Failed to decode " + folder.Wide("joined.mp3") +
                                              L": the MP3 stream changes its format part way through.");
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    }
}

TEST_F(AudioDecoderMp3Test, MonoStaysMonoAndCancelRemovesTheOutput) {
    const std::string mp3 = MakeMp3("mono", 44100, 1, 20000, {"-b", "64", "-m", "m"});
    AudioDecoderMp3 decoder;
    ASSERT_EQ(decoder.Open(codepage::FromUtf8(mp3), false), 1);
    RecordingEncoder encoder;
    ASSERT_EQ(decoder.Decode(L"", encoder, nullptr, true), 1);
    EXPECT_EQ(encoder.GetChannels(), 1);
    EXPECT_EQ(encoder.openedFrames, 0);
    EXPECT_EQ(encoder.writesWithoutRight, 0);
    EXPECT_EQ(encoder.audio.size(), 20000u * 2);

    AudioDecoderMp3 cancelled;
    ASSERT_EQ(cancelled.Open(codepage::FromUtf8(mp3), false), 1);
    StopProgress progress;
    int64_t now = 0;
    progress.SetClock([&now] { return now += 1000; });
    {
        AudioEncoderWave wave;
        EXPECT_EQ(cancelled.Decode(folder.Wide("partial.wav"), wave, &progress, false), 0);
    }
    EXPECT_EQ(cancelled.GetErrorText(), L"User cancelled operation.");
    EXPECT_FALSE(std::filesystem::exists(folder / "partial.wav"));
}

TEST_F(AudioDecoderMp3Test, FrameHeaderTest) {
    struct Case {
        uint8_t b[4];
        int layerBefore;
        bool accepted;
        int layerAfter;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, 4, true, 3},  // MPEG-1 layer III
        {{0xFF, 0xFB, 0x90, 0x00}, 2, false, 2}, // another layer than the one found
        {{0xFF, 0xFD, 0x90, 0x00}, 4, true, 2},  // layer II
        {{0xFF, 0xFF, 0x90, 0x00}, 1, true, 1},  // layer I
        {{0xFF, 0xF9, 0x90, 0x00}, 4, false, 4}, // reserved layer
        {{0xFF, 0xEB, 0x90, 0x00}, 4, false, 4}, // reserved version
        {{0xFF, 0xFB, 0xF0, 0x00}, 4, false, 3}, // bad bit rate
        {{0xFF, 0xFB, 0x9C, 0x00}, 4, false, 3}, // bad sample rate
        {{0xFF, 0xFB, 0x90, 0x02}, 4, false, 3}, // reserved emphasis
        {{0xFF, 0xFD, 0x10, 0x00}, 4, false, 2}, // layer II 32 kbit/s stereo is not allowed
        {{0xFF, 0xFD, 0x10, 0xC0}, 4, true, 2},  // but mono is
        {{0xFE, 0xFB, 0x90, 0x00}, 4, false, 4},
    };
    for (const Case &c : cases) {
        int layer = c.layerBefore;
        EXPECT_EQ(Mp3FileReader::IsFrameHeader(c.b, layer), c.accepted)
            << std::hex << int(c.b[1]) << " " << int(c.b[2]) << " " << int(c.b[3]);
        EXPECT_EQ(layer, c.layerAfter);
    }
}

TEST(DecodedSampleQueueTest, SkipsAtBothEnds) {
    std::vector<int32_t> left(1152), right(1152), outLeft(1152), outRight(1152);
    for (int i = 0; i < 1152; ++i) {
        left[static_cast<size_t>(i)] = i;
        right[static_cast<size_t>(i)] = -i;
    }
    // A LAME header with delay 576 and padding 1200.
    DecodedSampleQueue queue;
    queue.SetSkips(576 + 529, 1200 - 529);
    EXPECT_EQ(queue.Add(left.data(), right.data(), 1152), 47 - 671);
    EXPECT_EQ(queue.GetSkipStart(), 0);
    EXPECT_EQ(queue.Add(left.data(), right.data(), 1152), 1199 - 671);
    EXPECT_EQ(queue.Take(outLeft.data(), outRight.data(), 528), 528);
    EXPECT_EQ(outLeft[0], 1105);
    EXPECT_EQ(outRight[46], -1151);
    EXPECT_EQ(outLeft[47], 0);
    EXPECT_EQ(outLeft[527], 480);
    // The padding stays behind.
    EXPECT_EQ(queue.GetCount(), 671);
    EXPECT_EQ(queue.Add(nullptr, nullptr, -1), 0);
    EXPECT_EQ(queue.Take(outLeft.data(), outRight.data(), 0), 0);

    // A start skip longer than one frame spans frames; negative skips count as none.
    DecodedSampleQueue layerTwo;
    layerTwo.SetSkips(2000, -5);
    EXPECT_EQ(layerTwo.GetSkipEnd(), 0);
    EXPECT_EQ(layerTwo.Add(left.data(), right.data(), 1152), 0);
    EXPECT_EQ(layerTwo.GetSkipStart(), 848);
    EXPECT_EQ(layerTwo.Add(left.data(), right.data(), 1152), 304);
    EXPECT_EQ(layerTwo.Take(outLeft.data(), outRight.data(), 5000), 304);
    EXPECT_EQ(outLeft[0], 848);
}

} // namespace
