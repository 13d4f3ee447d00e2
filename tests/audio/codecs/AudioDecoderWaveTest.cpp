/*
 * Checks the wave decoder against audio whose samples are known by another route. The input files
 * come from sox or ffmpeg, or are put together byte by byte with RiffBuilder. A test opens such a
 * file, has Decode push its audio into a CaptureEncoder, and compares the captured bytes with what
 * sox extracts or with the samples the test built itself. Tags are read with ReadMetadata after a
 * successful Open. The remaining tests feed damaged, unsupported or empty files, or cancel through
 * the progress display, and look at the error and warning texts and at what was left on disk.
 */
#include "audio/codecs/AudioDecoderWave.h"
#include "audio/SampleBuffer.h"
#include "audio/codecs/AudioEncoderWave.h"
#include "audio/metadata/Metadata.h"
#include "foundation/Progress.h"
#include "records/CTrackArray.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/codecs/CaptureEncoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace audiotest;

namespace {

// Compared as a whole with GetErrorText, so the line break and the final full stop count too.
const wchar_t *const kUnsupported =
    L"Unsupported Audio File Format\nOnly 16/24/32 bit 44.1, 48, 88.2 or 96 kHz Sampling Rate is supported.";

// A sample of raw little-endian audio as the program's integer domain, read independently of the
// code under test.
int64_t RawSample(const std::vector<uint8_t> &raw, size_t index, int bits, bool isFloat) {
    // The index counts samples over all channels, not frames: in a stereo file, index 3 is the
    // right sample of the second frame.
    const uint8_t *p = raw.data() + index * size_t(bits / 8);
    if (bits == 16)
        return int16_t(p[0] | p[1] << 8);
    // The three bytes go to the top of the word so that the shift back down copies the sign: 00 00
    // 80 becomes 0x80000000 and then -8388608.
    if (bits == 24)
        return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    if (!isFloat)
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    float f;
    // Copying the bytes avoids reading a float through a byte pointer that may not be aligned for
    // it.
    std::memcpy(&f, p, 4);
    // A float is scaled by 2^31 and cut towards zero, so 0.5 gives 1073741824. A sample of 1.0
    // would give 2147483648, one more than an int holds, and is clamped to 2147483647.
    double v = std::trunc(double(f) * 2147483648.0);
    return int64_t(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// Googletest makes a new fixture object for each test, so files written under fixed names in dir
// do not meet those of another test.
class AudioDecoderWaveTest : public ::testing::Test {
protected:
    // A file made by sox with a plain (not extensible) format header.
    std::string Sox(const std::string &name, int rate, int bits, const char *encoding, int channels,
                    const char *seconds = "0.05") {
        // The wavpcm type is what keeps the header plain even at 24 bits, and -R makes sox give
        // the same result on each run. The two sines put a different tone in each channel of a
        // stereo file, so swapped channels would not compare equal.
        std::string path = dir.Narrow(name);
        std::vector<std::string> args{"sox",
                                      "-R",
                                      "-n",
                                      "-r",
                                      std::to_string(rate),
                                      "-b",
                                      std::to_string(bits),
                                      "-e",
                                      encoding,
                                      "-c",
                                      std::to_string(channels),
                                      "-t",
                                      "wavpcm",
                                      path,
                                      "synth",
                                      seconds,
                                      "sine",
                                      "300",
                                      "sine",
                                      "3100",
                                      "gain",
                                      "-1"};
        std::string out;
        // ASSERT_EQ needs a function returning void, so a failing tool is only recorded here and
        // the path still comes back, possibly naming a file that does not exist.
        EXPECT_EQ(RunTool(args, &out), 0) << out;
        return path;
    }
    // The audio of a file as the tool itself extracts it.
    std::vector<uint8_t> SoxRaw(const std::string &path) {
        // No format is given for the output, so sox keeps the encoding of the input and the raw
        // file holds the same samples without a header.
        std::string raw = path + ".raw";
        std::string out;
        EXPECT_EQ(RunTool({"sox", path, "-t", "raw", raw}, &out), 0) << out;
        return ReadBytes(raw);
    }
    int OpenBytes(AudioDecoderWave &decoder, const std::vector<uint8_t> &bytes, bool repair) {
        // The name is the same on each call, so a later call in one test replaces the earlier
        // file. The cancel test counts on finding in.wav here after it has opened it.
        WriteBytes(dir.Path() / "in.wav", bytes);
        return decoder.Open(dir.Wide("in.wav"), repair);
    }

    TempFolder dir;
};

// The encoding is the name sox takes after -e. The test also derives the expected format tag from
// this string, so another spelling of "floating-point" would be taken for PCM.
struct FormatCase {
    int bits;
    const char *encoding;
    int channels;
    int rate;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase. A failing case then prints as "signed-integer 16/2ch/44100".
void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.encoding << " " << c.bits << "/" << c.channels << "ch/" << c.rate;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class SoxFormatTest : public AudioDecoderWaveTest, public ::testing::WithParamInterface<FormatCase> {};

// Reads one file along two paths: through Decode into an encoder, which must get the bytes
// unchanged, and through WaveFile into sample buffers, which must hold the values RawSample works
// out.
TEST_P(SoxFormatTest, ReadsBackSampleExact) {
    QUORVANE_REQUIRE_TOOL("sox");
    const FormatCase &c = GetParam();
    bool isFloat = std::string(c.encoding) == "floating-point";
    std::string path = Sox("s.wav", c.rate, c.bits, c.encoding, c.channels);
    std::vector<uint8_t> raw = SoxRaw(path);
    ASSERT_FALSE(raw.empty());

    AudioDecoderWave decoder;
    ASSERT_EQ(decoder.Open(fs::path(path).wstring(), false), 1) << decoder.GetErrorText();
    const WaveFormat &format = decoder.GetFormat();
    EXPECT_EQ(format.sampleRate, uint32_t(c.rate));
    EXPECT_EQ(format.bitsPerSample, c.bits);
    EXPECT_EQ(format.channels, c.channels);
    // In a plain header tag 1 stands for integer PCM and tag 3 for IEEE float.
    EXPECT_EQ(format.formatTag, isFloat ? 3 : 1);
    // Bytes divided by bytes per frame: 0.05 s of 24-bit stereo at 44100 Hz is 13230 bytes, and
    // 13230 / 6 gives 2205 frames.
    EXPECT_EQ(decoder.GetTotalFrames(), int64_t(raw.size()) / (c.bits / 8 * c.channels));

    CaptureEncoder capture;
    ASSERT_EQ(decoder.Decode(L"", capture, nullptr, false), 1) << decoder.GetErrorText();
    EXPECT_EQ(capture.GetChannels(), c.channels);
    EXPECT_EQ(capture.openedFrames, decoder.GetTotalFrames());
    EXPECT_EQ(capture.openedRate, uint32_t(c.rate));
    EXPECT_EQ(capture.finishes, 1);
    // Comparing inside EXPECT_TRUE keeps the contents of both vectors out of the failure message.
    EXPECT_TRUE(capture.bytes == raw);

    // The same audio through sample buffers, in pieces that do not fall on block boundaries.
    WaveFile file;
    ASSERT_EQ(file.Open(fs::path(path).wstring(), false), 1);
    SampleBuffer buffer;
    // Both total and at count samples over all channels, as GetCount does. The 13230 bytes of the
    // 24-bit stereo case give 4410.
    size_t total = raw.size() / size_t(c.bits / 8), at = 0, mismatches = 0;
    while (at < total) {
        ASSERT_EQ(file.GetDataChunk()->ReadSamples(buffer, 777), 1);
        // An empty buffer would leave at where it is and the loop would never end, so this has to
        // be an ASSERT.
        ASSERT_GT(buffer.GetCount(), 0);
        EXPECT_EQ(buffer.GetChannels(), c.channels);
        // Differences are added up, one per wrong sample, so a broken conversion gives one failure
        // with a count instead of thousands of messages.
        for (int i = 0; i < buffer.GetCount(); ++i)
            mismatches += buffer.GetSample(i) != RawSample(raw, at + size_t(i), c.bits, isFloat);
        at += size_t(buffer.GetCount());
    }
    // The loop ends as soon as at reaches or passes total; equality shows that the last buffer
    // held just the rest of the audio.
    EXPECT_EQ(at, total);
    EXPECT_EQ(mismatches, 0u);
}

// Four rates, two channel counts and four encodings make 32 cases.
std::vector<FormatCase> AllFormats() {
    std::vector<FormatCase> out;
    for (int rate : {44100, 48000, 88200, 96000})
        for (int channels : {1, 2}) {
            out.push_back({16, "signed-integer", channels, rate});
            out.push_back({24, "signed-integer", channels, rate});
            out.push_back({32, "signed-integer", channels, rate});
            out.push_back({32, "floating-point", channels, rate});
        }
    return out;
}

// No name generator is given, so the cases are numbered in the order AllFormats lists them;
// PrintTo supplies the readable part.
INSTANTIATE_TEST_SUITE_P(Sox, SoxFormatTest, ::testing::ValuesIn(AllFormats()));

TEST_F(AudioDecoderWaveTest, FfmpegFilesReadBackWithTheirTags) {
    QUORVANE_REQUIRE_TOOL("ffmpeg");
    QUORVANE_REQUIRE_TOOL("sox");
    // Above 48 kHz ffmpeg writes the extensible header (refused, below).
    for (int rate : {44100, 48000})
        for (int channels : {1, 2}) {
            // Puts rate and channels into one number for the failure message: 480002 is 48000 Hz
            // stereo.
            SCOPED_TRACE(rate * 10 + channels);
            // Both names are used again in each round; -y lets ffmpeg replace the file of the
            // round before without asking.
            std::string path = dir.Narrow("f.wav"), raw = dir.Narrow("f.raw"), out;
            ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "sine=f=440:d=0.1:r=" + std::to_string(rate), "-ac", std::to_string(channels),
                               "-c:a", "pcm_s16le", "-metadata", "title=Side A", "-metadata",
                               "artist=Somebody", path},
                              &out),
                      0)
                << out;
            ASSERT_EQ(RunTool({"sox", path, "-t", "raw", raw}, &out), 0) << out;
            AudioDecoderWave decoder;
            ASSERT_EQ(decoder.Open(fs::path(path).wstring(), false), 1) << decoder.GetErrorText();
            CaptureEncoder capture;
            ASSERT_EQ(decoder.Decode(L"", capture, nullptr, false), 1);
            EXPECT_TRUE(capture.bytes == ReadBytes(raw));
            CTrackArray owner;
            Metadata meta(owner);
            // Set to something other than the expected 1, so that the check below shows that
            // ReadMetadata writes the field and does not just leave it alone.
            meta.startTrack = 9;
            ASSERT_EQ(decoder.ReadMetadata(meta), 1);
            EXPECT_EQ(meta.defaultTrack.title, L"Side A");
            EXPECT_EQ(meta.defaultTrack.artist, L"Somebody");
            EXPECT_EQ(meta.startTrack, 1);
        }
}

// ffmpeg writes INFO text in UTF-8; mutagen adds an ID3v2.4 tag in a chunk named "id3 ".
TEST_F(AudioDecoderWaveTest, TagsOfOtherWritersRead) {
    QUORVANE_REQUIRE_TOOL("ffmpeg");
    const std::string path = dir.Narrow("tagged.wav");
    std::string out;
    // The title and artist are given as UTF-8 bytes: C3 A9 is one accented letter, and the artist
    // is four Greek letters of two bytes each. A reader taking them for a one-byte code page would
    // return twice as many characters for the artist.
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=0.05", "-ac", "2", "-c:a",
                       "pcm_s16le", "-metadata", "title=Caf\xC3\xA9", "-metadata",
                       "artist=\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xAE", path},
                      &out),
              0)
        << out;
    // mid3v2 comes with mutagen, which the system's Python runs.
    const bool mutagen = HaveTool("mid3v2") && HaveTool("/usr/bin/python3");
    // mutagen is optional. Without it the test still covers the INFO text and leaves out the album
    // artist check at the end.
    if (mutagen) {
        // The file path reaches the script as sys.argv[1], so it needs no quoting inside the
        // Python text. Encoding 3 is UTF-8 in mutagen.
        ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                           "import sys, mutagen.wave, mutagen.id3 as id3\n"
                           "f = mutagen.wave.WAVE(sys.argv[1]); f.add_tags()\n"
                           "f.tags.add(id3.TPE2(encoding=3, text='Only In Id3')); f.save()\n",
                           path},
                          &out),
                  0)
            << out;
        // Makes sure that the chunk name really is in lower case; if mutagen wrote it otherwise,
        // the album artist check would pass without testing that spelling.
        const std::vector<uint8_t> bytes = ReadBytes(fs::path(path));
        ASSERT_NE(std::string(bytes.begin(), bytes.end()).find("id3 "), std::string::npos);
    }
    AudioDecoderWave decoder;
    ASSERT_EQ(decoder.Open(fs::path(path).wstring(), false), 1);
    CTrackArray owner;
    Metadata meta(owner);
    ASSERT_EQ(decoder.ReadMetadata(meta), 1);
    EXPECT_EQ(meta.defaultTrack.title, L"Caf\u00e9");
    EXPECT_EQ(meta.defaultTrack.artist, L"\u039A\u03B1\u03BB\u03AE");
    // The album artist has no INFO item: it comes from the lower-case ID3 chunk.
    if (mutagen) {
        EXPECT_EQ(meta.albumArtist, L"Only In Id3");
    }
}

// Covers refusals by Open, with the exact text for each. Files from sox cover the depth, channel
// and rate limits, and a header built by hand covers the sample type.
TEST_F(AudioDecoderWaveTest, UnsupportedFilesAreRefusedWithTheirReason) {
    QUORVANE_REQUIRE_TOOL("sox");
    struct Case {
        int rate, bits, channels;
        const char *encoding;
        std::wstring error;
    };
    std::vector<Case> cases = {
        {44100, 8, 2, "unsigned-integer", L"Invalid bits per sample."},
        {44100, 16, 5, "signed-integer", L"Unsupported number of channels 5."},
        {22050, 16, 2, "signed-integer", kUnsupported},
        {32000, 24, 1, "signed-integer", kUnsupported},
    };
    for (const auto &c : cases) {
        std::string path = Sox("u.wav", c.rate, c.bits, c.encoding, c.channels);
        AudioDecoderWave decoder;
        // Repair is switched on here on purpose of the check: an unsupported format is refused all
        // the same, as it is not damage.
        EXPECT_EQ(decoder.Open(fs::path(path).wstring(), true), 0);
        EXPECT_EQ(decoder.GetErrorText(), c.error);
    }
    // An extensible header whose sub-format is neither PCM nor float (here ADPCM) keeps the refusal.
    std::vector<uint8_t> fmt;
    // Builds a 40-byte format chunk by hand. These two words are the extensible tag and two
    // channels; the rate and the byte rate follow, with 6 bytes for a frame of two 24-bit samples.
    for (uint16_t v : {0xFFFE, 2})
        PutLe16(fmt, v);
    PutLe32(fmt, 44100);
    PutLe32(fmt, 44100 * 6);
    // In order: frame size 6, 24 bits, 22 bytes of extension, 24 valid bits, the channel mask 3 as
    // two words, and the first four bytes of the sub-format, whose leading 2 is the ADPCM tag.
    for (uint16_t v : {6, 24, 22, 24, 3, 0, 2, 0})
        PutLe16(fmt, v);
    // These twelve bytes complete the 16-byte sub-format identifier begun by the last two words
    // above.
    for (uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
        fmt.push_back(b);
    AudioDecoderWave decoder;
    // The data chunk holds 12 bytes, two whole frames of 6, so the sample type is the one thing to
    // object to.
    EXPECT_EQ(OpenBytes(decoder,
                        RiffBuilder().Chunk("fmt ", fmt).Chunk("data", std::vector<uint8_t>(12)).Build(),
                        false),
              0);
    // The number in the text is the outer tag, 0xFFFE or 65534, and not the 2 of the sub-format.
    EXPECT_EQ(decoder.GetErrorText(), L"Unsupported WAVE sample type (65534).");
}

// ffmpeg and sox write 24-bit and float audio with the extensible header: such files read exactly like
// the same samples under a plain header.
TEST_F(AudioDecoderWaveTest, ExtensibleHeaderReadsLikeItsPlainTwin) {
    QUORVANE_REQUIRE_TOOL("sox");
    // A label and a command line for each writer. ffmpeg adds its two when it is installed; the
    // sox entry is added without a condition, so the loop below has at least one round.
    std::vector<std::pair<std::string, std::vector<std::string>>> makers;
    if (HaveTool("ffmpeg"))
        for (const char *codec : {"pcm_s24le", "pcm_f32le"})
            makers.push_back({codec,
                              {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=0.1", "-ac",
                               "2", "-c:a", codec}});
    makers.push_back({"sox 24", {"sox", "-R", "-n", "-r", "48000", "-b", "24", "-c", "2"}});
    for (auto &[name, args] : makers) {
        SCOPED_TRACE(name);
        const std::string extensible = dir.Narrow("ext.wav"), plain = dir.Narrow("plain.wav");
        // args refers to the entry in makers, so the command is completed in place. ffmpeg wants
        // the output path last, while sox wants its effects after the path, hence the extra step
        // for sox.
        args.push_back(extensible);
        if (args[0] == "sox")
            args.insert(args.end(), {"synth", "0.1", "sine", "300", "gain", "-1"});
        std::string out;
        ASSERT_EQ(RunTool(args, &out), 0) << out;
        // Despite its name this holds the whole file; the samples for the twin are cut out of it
        // further down.
        const std::vector<uint8_t> header = ReadBytes(extensible);
        // The offsets used here assume that the format chunk comes first: its body starts at 20,
        // after 12 bytes of RIFF header and 8 of chunk header. That puts the tag at 20, channels
        // at 22, the rate at 24, bits at 34 and the sub-format's tag at 44.
        ASSERT_EQ(test_support::Le16(header, 20), 0xFFFE) << "written with the extensible header";
        // The twin: the same samples under a plain 16-byte header with the sub-format's tag.
        size_t at = 12, data = 0;
        // Steps from chunk to chunk: 8 bytes of header, the body, and a pad byte after an odd
        // body. A body of 5 bytes moves on by 14.
        for (; at + 8 <= header.size(); at += 8 + Le32(header, at + 4) + (Le32(header, at + 4) & 1))
            if (std::memcmp(&header[at], "data", 4) == 0)
                data = at;
        // Chunks start at offset 12, so 0 can only mean that no data chunk was found.
        ASSERT_GT(data, 0u);
        const uint16_t bits = test_support::Le16(header, 34);
        WriteBytes(
            fs::path(plain),
            RiffBuilder()
                .Fmt(test_support::Le16(header, 44), test_support::Le16(header, 22), Le32(header, 24), bits)
                .Chunk("data", std::vector<uint8_t>(header.begin() + long(data) + 8,
                                                    header.begin() + long(data) + 8 + Le32(header, data + 4)))
                .Build());

        AudioDecoderWave a, b;
        ASSERT_EQ(a.Open(fs::path(extensible).wstring(), false), 1) << a.GetErrorText();
        ASSERT_EQ(b.Open(fs::path(plain).wstring(), false), 1) << b.GetErrorText();
        // The decoder has to report the tag of the sub-format, 1 or 3, and not 0xFFFE; otherwise
        // the two would differ.
        EXPECT_EQ(a.GetFormat().formatTag, b.GetFormat().formatTag);
        EXPECT_EQ(a.GetFormat().bitsPerSample, b.GetFormat().bitsPerSample);
        EXPECT_EQ(a.GetFormat().sampleMax, b.GetFormat().sampleMax);
        EXPECT_EQ(a.GetTotalFrames(), b.GetTotalFrames());
        CaptureEncoder fromExtensible, fromPlain;
        ASSERT_EQ(a.Decode(L"", fromExtensible, nullptr, false), 1);
        ASSERT_EQ(b.Decode(L"", fromPlain, nullptr, false), 1);
        // Two empty captures would be equal as well, so the comparison means something only if
        // there are bytes.
        EXPECT_FALSE(fromPlain.bytes.empty());
        EXPECT_TRUE(fromExtensible.bytes == fromPlain.bytes);
    }
}

// The same cut file is opened twice: strictly, where it is refused, and with repair, where the
// decoder keeps the whole frames and sets a warning.
TEST_F(AudioDecoderWaveTest, TruncatedFileIsRepairedToWholeFrames) {
    QUORVANE_REQUIRE_TOOL("sox");
    QUORVANE_REQUIRE_TOOL("head");
    std::string path = Sox("t.wav", 44100, 24, "signed-integer", 2, "0.1");
    std::vector<uint8_t> raw = SoxRaw(path);
    // head writes the start of the file to its standard output, and RunTool collects that here, so
    // the string holds binary audio.
    std::string cut;
    // 100 frames of 6 bytes, and 4 bytes of the next one.
    ASSERT_EQ(RunTool({"head", "-c", std::to_string(44 + 604), path}, &cut), 0);
    std::vector<uint8_t> bytes(cut.begin(), cut.end());
    // 44 bytes of header and 604 of audio. A different size would mean that the output was not
    // captured byte for byte.
    ASSERT_EQ(bytes.size(), 648u);

    AudioDecoderWave strict;
    EXPECT_EQ(OpenBytes(strict, bytes, false), 0);
    EXPECT_EQ(strict.GetErrorText(),
              L"Size specified in the header does not match the file size. The file is probably truncated.");
    AudioDecoderWave repaired;
    ASSERT_EQ(OpenBytes(repaired, bytes, true), 1) << repaired.GetErrorText();
    EXPECT_EQ(repaired.GetWarningText(),
              L"The file " + dir.Wide("in.wav") + L" is corrupt. A repair has been attempted.");
    // 604 / 6 is 100 with 4 bytes over; those 4 bytes belong to an unfinished frame and are
    // dropped.
    EXPECT_EQ(repaired.GetTotalFrames(), 100);
    CaptureEncoder capture;
    ASSERT_EQ(repaired.Decode(L"", capture, nullptr, false), 1);
    EXPECT_TRUE(capture.bytes == std::vector<uint8_t>(raw.begin(), raw.begin() + 600));
}

TEST_F(AudioDecoderWaveTest, PaddedAndOddlySizedFiles) {
    // 40 samples are 20 stereo frames, or 80 bytes. The values climb from -5000 to 7129 without
    // repeating, so audio read from a shifted offset does not match.
    std::vector<int16_t> samples;
    for (int i = 0; i < 40; ++i)
        samples.push_back(int16_t(i * 311 - 5000));
    auto audio = Pcm16(samples);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool repair;
        int expected;        // 1 open and decode, 0 refused
        const wchar_t *text; // the error or warning
    };
    // Kept as a builder, because its Build result is the base of both appended cases below.
    auto good = RiffBuilder().Fmt(1, 2, 48000, 16).Chunk("data", audio);
    // An INFO list of one title "Abc": 17 bytes.
    const std::vector<uint8_t> kOddInfo = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5,
                                           0,   0,   0,   'A', 'b', 'c', 0,   0};
    std::vector<uint8_t> pad3 = good.Build(), pad64 = good.Build();
    pad3.insert(pad3.end(), 3, 0);
    pad64.insert(pad64.end(), 64, 0);
    std::vector<Case> cases = {
        {"three bytes appended", pad3, true, 1, L"A repair has been attempted."},
        {"three bytes appended, strict", pad3, false, 0, L"Size specified in the header"},
        {"zeros appended", pad64, true, 1, L"A repair has been attempted."},
        {"odd chunk with pad before the data",
         RiffBuilder().Fmt(1, 2, 48000, 16).Chunk("junk", {1, 2, 3}).Chunk("data", audio).Build(), false, 1,
         nullptr},
        // Some writers leave the pad byte out; the next chunk then starts at the odd offset.
        {"odd chunk without its pad",
         RiffBuilder().Fmt(1, 2, 48000, 16).Chunk("junk", {1, 2, 3}, false).Chunk("data", audio).Build(),
         false, 1, nullptr},
        {"odd LIST without its pad",
         RiffBuilder().Fmt(1, 2, 48000, 16).Chunk("LIST", kOddInfo, false).Chunk("data", audio).Build(),
         false, 1, nullptr},
        {"odd LIST with its pad",
         RiffBuilder().Fmt(1, 2, 48000, 16).Chunk("LIST", kOddInfo).Chunk("data", audio).Build(), false, 1,
         nullptr},
        {"no data chunk", RiffBuilder().Fmt(1, 2, 48000, 16).Chunk("LIST", {'I', 'N', 'F', 'O'}).Build(),
         true, 0, L"Audio data is missing from this WAV file."},
        {"odd data size",
         RiffBuilder()
             .Fmt(1, 2, 48000, 16)
             .Chunk("data", std::vector<uint8_t>(audio.begin(), audio.end() - 1))
             .Build(),
         false, 1, nullptr},
    };
    // Runs the whole table through one routine; a refused file ends its round early, since there
    // is nothing to decode.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AudioDecoderWave decoder;
        int result = OpenBytes(decoder, c.bytes, c.repair);
        if (c.expected == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_NE(decoder.GetErrorText().find(c.text), std::wstring::npos) << decoder.GetErrorText();
            continue;
        }
        ASSERT_EQ(result, 1) << decoder.GetErrorText();
        // For a file that opens, a null text means that no warning may be set, so harmless
        // oddities must not be reported as repairs.
        if (c.text)
            EXPECT_NE(decoder.GetWarningText().find(c.text), std::wstring::npos);
        else
            EXPECT_TRUE(decoder.GetWarningText().empty());
        CaptureEncoder capture;
        ASSERT_EQ(decoder.Decode(L"", capture, nullptr, false), 1) << decoder.GetErrorText();
        size_t frames = size_t(decoder.GetTotalFrames());
        // A frame has 4 bytes here. In the odd data size case 79 bytes make 19 whole frames, so 76
        // bytes are expected and the last 3 are left out.
        EXPECT_TRUE(capture.bytes == std::vector<uint8_t>(audio.begin(), audio.begin() + frames * 4));
        // The case name takes part in the test: a readable file with "LIST" in its name must also
        // return the title, which shows that the odd-sized chunk was read and not just skipped.
        if (std::string(c.name).find("LIST") != std::string::npos) {
            CTrackArray owner;
            Metadata tags(owner);
            ASSERT_EQ(decoder.ReadMetadata(tags), 1);
            EXPECT_EQ(tags.defaultTrack.title, L"Abc");
        }
    }
}

// Encodes a tagged file, reads the tags back from it, and then opens a copy that ends inside the
// tag chunk.
TEST_F(AudioDecoderWaveTest, TagChunkCutAfterTheAudioIsDropped) {
    CTrackArray owner;
    Metadata meta(owner);
    meta.albumTitle = L"Album";
    Track track;
    track.title = L"One";
    // 200 samples are 100 stereo frames, or 400 bytes of audio, which is the 400 in the cut below.
    std::vector<int16_t> samples(200, 1234);
    {
        // The 4 passed here is the track number that must come back as startTrack. The block ends
        // the encoder's life before the file is read.
        AudioEncoderWave encoder(&meta, &track, 4);
        ASSERT_EQ(encoder.Open(dir.Wide("tagged.wav"), 100, 44100, 16, 1, 2, 0), 1);
        ASSERT_EQ(encoder.WriteInterleaved(Pcm16(samples).data(), 100, 2), 1);
        ASSERT_EQ(encoder.Finish(nullptr), 1);
    }
    auto bytes = ReadBytes(dir.Path() / "tagged.wav");
    // Full file first: the tags come back.
    {
        AudioDecoderWave decoder;
        ASSERT_EQ(decoder.Open(dir.Wide("tagged.wav"), false), 1);
        CTrackArray owner2;
        Metadata back(owner2);
        ASSERT_EQ(decoder.ReadMetadata(back), 1);
        EXPECT_EQ(back.defaultTrack.title, L"One");
        EXPECT_EQ(back.albumTitle, L"Album");
        EXPECT_EQ(back.startTrack, 4);
        EXPECT_TRUE(back.items.empty());
    }
    // Cut in the middle of the ID3 chunk that follows the audio.
    bytes.resize(44 + 400 + 30);
    // The copy keeps 44 bytes of header, 400 of audio and 30 of the ID3 chunk, so the audio is
    // whole and just the tag is damaged.
    AudioDecoderWave decoder;
    ASSERT_EQ(OpenBytes(decoder, bytes, true), 1) << decoder.GetErrorText();
    EXPECT_EQ(decoder.GetWarningText(),
              L"The file " + dir.Wide("in.wav") +
                  L" is corrupt. A invalid data has been removed from the end of the file.");
    // The repair must not touch the audio: all 100 frames are still there.
    EXPECT_EQ(decoder.GetTotalFrames(), 100);
    CTrackArray owner3;
    Metadata back(owner3);
    ASSERT_EQ(decoder.ReadMetadata(back), 1);
    EXPECT_EQ(back.defaultTrack.title, L"???");
}

TEST_F(AudioDecoderWaveTest, ForceStereoEmptyDataAndBlocks) {
    std::vector<int16_t> mono;
    for (int i = 0; i < 2500; ++i)
        mono.push_back(int16_t(i));
    AudioDecoderWave decoder;
    ASSERT_EQ(
        OpenBytes(decoder, RiffBuilder().Fmt(1, 1, 44100, 16).Chunk("data", Pcm16(mono)).Build(), false), 1);
    CaptureEncoder capture;
    // The last argument asks for stereo output from this mono file.
    ASSERT_EQ(decoder.Decode(L"", capture, nullptr, true), 1);
    EXPECT_EQ(capture.GetChannels(), 2);
    // The 2500 frames arrive in three blocks that still have one channel, although the encoder was
    // opened with two; the doubling therefore happens on the encoder's side.
    EXPECT_EQ(capture.blockChannels, (std::vector<int>{1, 1, 1}));
    std::vector<int16_t> doubled;
    // Both channels get the same sample, so 7 becomes 7, 7.
    for (int16_t s : mono)
        doubled.insert(doubled.end(), {s, s});
    EXPECT_TRUE(capture.bytes == Pcm16(doubled));

    AudioDecoderWave empty;
    // A data chunk of zero bytes is a valid file. The encoder must still be opened and finished
    // once each, so that an output without audio is completed like any other.
    ASSERT_EQ(OpenBytes(empty, RiffBuilder().Fmt(1, 2, 44100, 16).Chunk("data", {}).Build(), false), 1);
    CaptureEncoder none;
    ASSERT_EQ(empty.Decode(L"", none, nullptr, false), 1);
    EXPECT_EQ(none.opens, 1);
    EXPECT_EQ(none.finishes, 1);
    EXPECT_TRUE(none.bytes.empty());
}

// A display that asks to stop at the first refresh.
class StoppingProgress : public Progress {
public:
    StoppingProgress() : Progress(L"test") {}
    // Returning true is the request to stop, so the decoder must give up at its first call.
    bool UpdatePosition() override {
        ++updates;
        return true;
    }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
    int updates = 0;
};

// Stops a decode directly and then through EncodeWaveFile, and checks the message both times.
TEST_F(AudioDecoderWaveTest, CancelFromTheProgress) {
    AudioDecoderWave decoder;
    ASSERT_EQ(OpenBytes(decoder,
                        RiffBuilder().Fmt(1, 2, 44100, 16).Chunk("data", Pcm16({1, 2, 3, 4})).Build(), false),
              1);
    CaptureEncoder capture;
    StoppingProgress progress;
    EXPECT_EQ(decoder.Decode(L"", capture, &progress, false), 0);
    EXPECT_EQ(decoder.GetErrorText(), L"User cancelled operation.");
    // The range is counted in bytes of audio: four 16-bit samples make 8.
    EXPECT_EQ(progress.GetRangeMaximum(), 8);
    // A cancelled decode must not call Finish, because that would complete an output holding part
    // of the audio.
    EXPECT_EQ(capture.finishes, 0);

    // The same cancel through EncodeWaveFile leaves no output behind.
    AudioEncoderWave encoder(nullptr, nullptr, 1);
    // The second run needs its own progress object, as its title is checked afterwards. Its input
    // is the in.wav that OpenBytes left in the folder.
    StoppingProgress again;
    EXPECT_EQ(encoder.EncodeWaveFile(dir.Wide("in.wav"), dir.Wide("out.wav"), &again, false), 0);
    EXPECT_EQ(encoder.GetErrorText(), L"User cancelled operation.");
    EXPECT_EQ(again.GetTitle(), L"Encoding...");
    // It fails, holding the cancel: what counts is that nothing is left behind.
    (void)encoder.Finish(nullptr);
    EXPECT_FALSE(fs::exists(dir.Path() / "out.wav"));
}

} // namespace
