/*
 * Checks the WAVE encoder by writing small files into a temporary folder and reading them back as
 * raw bytes, through AudioDecoderWave, and through ffprobe, sox and flac. The fixture holds the
 * album and track records that encoders receive by pointer; Signal makes source audio, and
 * CaptureEncoder unpacks or collects samples for comparison. An encoder runs in the order Open,
 * writes, Finish. Many tests give it a block of its own, because its destructor also settles
 * whether the file is completed, removed or left as it was. The byte comparisons rely on audio
 * starting at offset 44, with the tag chunks after it.
 */
#include "audio/codecs/AudioEncoderWave.h"
#include "audio/codecs/AudioDecoderWave.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "foundation/Progress.h"
#include "records/CTrackArray.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/codecs/CaptureEncoder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace audiotest;

namespace {

// Interleaved samples of a quiet sine pair at the format's scale (floats in -1..1).
std::vector<uint8_t> Signal(int bits, int tag, int channels, int frames) {
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Channel 0 is 440 Hz and channel 1 is 550 Hz, so swapped channels would show up in a
            // comparison. The 48000 is fixed: at other file rates the pitch shifts, which does not
            // matter because the tests compare samples.
            double v = 0.5 * std::sin(2 * M_PI * (440.0 + 110 * c) * i / 48000.0);
            uint8_t bytes[4];
            // Format tag 3 means 32-bit floats, stored without scaling. Other tags give signed
            // integers.
            if (tag == 3) {
                float f = float(v);
                std::memcpy(bytes, &f, 4);
            } else {
                // Scales to the largest positive value of the depth, so 0.5 becomes 16384 in 16
                // bits (16383.5 rounded away from zero).
                int32_t s = int32_t(std::lround(v * (bits == 16   ? 32767.0
                                                     : bits == 24 ? 8388607.0
                                                                  : 2147483647.0)));
                // Low byte first, as WAVE stores samples. Shifting the unsigned value keeps the
                // two's complement bytes of negative samples: -2 gives FE FF FF FF.
                for (int k = 0; k < 4; ++k)
                    bytes[k] = uint8_t(uint32_t(s) >> (8 * k));
            }
            // Keeps the low bytes of the sample, 3 of 4 for 24 bits. Nothing is lost, since the
            // scaled value fits the depth.
            out.insert(out.end(), bytes, bytes + bits / 8);
        }
    return out;
}

// gtest builds a new fixture for each test, so a test may change track or meta without affecting
// the others.
class AudioEncoderWaveTest : public ::testing::Test {
protected:
    AudioEncoderWaveTest() : meta(owner) {
        meta.albumTitle = L"Greatest Sides";
        meta.albumArtist = L"The Quorvane Band";
        meta.year = L"1962";
        meta.genre = L"Jazz";
        meta.comment = L"From shellac";
        meta.discNumber = L"2";
        track.title = L"Caf\u00e9 Blues";
        track.artist = L"A. Player";
    }

    // Must stay above meta, which is constructed from it: members are built in declaration order
    // and destroyed in reverse.
    CTrackArray owner;
    Metadata meta;
    Track track;
    TempFolder dir;
};

// Before Open the encoder already holds an error text, and both writing and finishing return 0.
// Destroying it in that state must leave the folder's files alone.
TEST_F(AudioEncoderWaveTest, NewEncoderCountsAsFailed) {
    WriteBytes(dir.Path() / "keep.wav", {1, 2, 3});
    {
        AudioEncoderWave encoder(&meta, &track, 1);
        EXPECT_EQ(encoder.GetErrorText(), L"Encoder not initialized.");
        EXPECT_EQ(encoder.GetDefaultExtension(), L".wav");
        EXPECT_EQ(encoder.WriteInterleaved(nullptr, 0, 2), 0);
        EXPECT_EQ(encoder.Finish(nullptr), 0);
    }
    EXPECT_TRUE(fs::exists(dir.Path() / "keep.wav"));
}

TEST_F(AudioEncoderWaveTest, DefaultEncoderTakesTheDefaultRecord) {
    {
        AudioEncoderWave encoder;
        ASSERT_EQ(encoder.Open(dir.Wide("tmp.wav"), 2, 44100, 16, 1, 2, 0), 1);
        ASSERT_EQ(encoder.WriteInterleaved(Pcm16({1, 2, 3, 4}).data(), 2, 2), 1);
        ASSERT_EQ(encoder.Finish(nullptr), 1);
    }
    AudioDecoderWave decoder;
    ASSERT_EQ(decoder.Open(dir.Wide("tmp.wav"), false), 1);
    Metadata back(owner);
    ASSERT_EQ(decoder.ReadMetadata(back), 1);
    EXPECT_EQ(back.startTrack, 1);
    EXPECT_EQ(back.defaultTrack.title, L"???");
    EXPECT_TRUE(back.defaultTrack.artist.empty());
}

TEST_F(AudioEncoderWaveTest, ChannelConversions) {
    // One conversion: in holds interleaved samples with inChannels per frame. With asChannels set,
    // it is the left channel alone and goes through WriteChannels with a null right.
    struct Case {
        const char *name;
        int outChannels;
        int inChannels;
        std::vector<int16_t> in;
        bool asChannels;
        std::vector<int16_t> expected;
    };
    std::vector<Case> cases = {
        {"stereo into mono keeps left", 1, 2, {1, 2, 3, 4}, false, {1, 3}},
        {"mono into stereo doubles", 2, 1, {5, -6}, false, {5, 5, -6, -6}},
        {"same count passes through", 2, 2, {1, 2, 3, 4}, false, {1, 2, 3, 4}},
        {"channels without right", 2, 1, {7, 8}, true, {7, 7, 8, 8}},
        {"channels into mono", 1, 1, {7, 8}, true, {7, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AudioEncoderWave encoder(nullptr, nullptr, 1);
        // Frames, not samples: {1, 2, 3, 4} with two input channels is 2 frames, and kept as mono
        // it leaves {1, 3}.
        int frames = int(c.in.size()) / c.inChannels;
        ASSERT_EQ(encoder.Open(dir.Wide("c.wav"), frames, 44100, 16, 1, c.outChannels, 0), 1);
        if (c.asChannels) {
            // WriteChannels takes ints at the scale of the output depth, so a 16-bit 7 is passed
            // as plain 7.
            std::vector<int> left(c.in.begin(), c.in.end());
            ASSERT_EQ(encoder.WriteChannels(left.data(), nullptr, frames), 1);
        } else {
            ASSERT_EQ(encoder.WriteInterleaved(Pcm16(c.in).data(), frames, c.inChannels), 1);
        }
        ASSERT_EQ(encoder.Finish(nullptr), 1) << encoder.GetErrorText();
        // Read only after Finish. The exact size also proves that nothing follows the audio: two
        // mono samples make 44 + 4 = 48 bytes.
        auto b = ReadBytes(dir.Path() / "c.wav");
        // No metadata record: no tag chunks, audio at 44.
        ASSERT_EQ(b.size(), 44u + 2 * c.expected.size());
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.end()), Pcm16(c.expected));
    }
}

// Checks sign extension, scaling and clamping in the base's ToInts. With full set, 32-bit input
// keeps its 32-bit scale; without it, the result is at 24-bit scale.
TEST_F(AudioEncoderWaveTest, ToIntsScales) {
    struct Case {
        int bits, tag;
        std::vector<uint8_t> in;
        bool full;
        int expected;
    };
    float big = 1.5f, half = 0.5f;
    std::vector<uint8_t> bigBytes(4), halfBytes(4);
    std::memcpy(bigBytes.data(), &big, 4);
    std::memcpy(halfBytes.data(), &half, 4);
    // The two 32-bit integer cases without full pin down division that truncates toward zero: -255
    // / 256 must give 0, where an arithmetic shift right by 8 would give -1. Float 0.5 becomes
    // 2^30 at full scale and 2^22 at 24-bit scale, and 1.5 is clamped to INT32_MAX instead of
    // overflowing.
    for (const Case &c :
         {Case{24, 1, {0xFF, 0xFF, 0xFF}, true, -1}, Case{24, 1, {0, 0, 0x80}, true, -8388608},
          Case{32, 1, {0x01, 0xFF, 0xFF, 0xFF}, false, 0},  // -255 / 256
          Case{32, 1, {0x00, 0xFF, 0xFF, 0xFF}, false, -1}, // -256 / 256
          Case{32, 3, halfBytes, true, 1 << 30}, Case{32, 3, halfBytes, false, 1 << 22},
          Case{32, 3, bigBytes, true, INT32_MAX}, Case{16, 1, {0x00, 0x80}, true, -32768}}) {
        CaptureEncoder encoder;
        // Sets the depth, tag and channel count that the conversion depends on, so it has to come
        // before Ints.
        encoder.Begin(c.bits, c.tag, 1);
        EXPECT_EQ(encoder.Ints(c.in, 1, 1, c.full), std::vector<int>{c.expected}) << c.bits << " " << c.tag;
    }
}

// Contrasts two encoders destroyed without Finish: after a cancel the file disappears, otherwise
// the destructor completes it to the length announced in Open.
TEST_F(AudioEncoderWaveTest, CancelDeletesAndPlainDestructionCompletes) {
    auto audio = Signal(16, 1, 2, 100);
    {
        AudioEncoderWave encoder(&meta, &track, 3);
        ASSERT_EQ(encoder.Open(dir.Wide("cancel.wav"), 1000, 44100, 16, 1, 2, 0), 1);
        ASSERT_EQ(encoder.WriteInterleaved(audio.data(), 100, 2), 1);
        // Returns 0, the failure value, and leaves the encoder holding an error.
        EXPECT_EQ(encoder.SetUserCancelled(), 0);
        EXPECT_EQ(encoder.WriteInterleaved(audio.data(), 100, 2), 0); // refuses once an error is held
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "cancel.wav"));
    {
        AudioEncoderWave encoder(&meta, &track, 3);
        // Announces 100 frames but writes only 60, and the block ends without Finish.
        ASSERT_EQ(encoder.Open(dir.Wide("kept.wav"), 100, 44100, 16, 1, 2, 0), 1);
        ASSERT_EQ(encoder.WriteInterleaved(audio.data(), 60, 2), 1);
    }
    AudioDecoderWave decoder;
    ASSERT_EQ(decoder.Open(dir.Wide("kept.wav"), false), 1) << decoder.GetErrorText();
    EXPECT_EQ(decoder.GetTotalFrames(), 100);
    CTrackArray owner2;
    Metadata back(owner2);
    decoder.ReadMetadata(back);
    EXPECT_EQ(back.defaultTrack.title, L"Caf\u00e9 Blues");
    EXPECT_EQ(back.startTrack, 3);
    auto kept = ReadBytes(dir.Path() / "kept.wav");
    // At 4 bytes a frame, 100 frames are 400 bytes. The file must be longer than header plus audio
    // because tags follow.
    ASSERT_GT(kept.size(), 44u + 400);
    // The 60 written frames fill the first 240 bytes of audio. The other 40 frames, 160 bytes,
    // must be silence.
    EXPECT_EQ(std::vector<uint8_t>(kept.begin() + 44, kept.begin() + 44 + 240),
              std::vector<uint8_t>(audio.begin(), audio.begin() + 240));
    EXPECT_EQ(std::vector<uint8_t>(kept.begin() + 44 + 240, kept.begin() + 44 + 400),
              std::vector<uint8_t>(160, 0));
}

// Encodes over an existing 3-byte file three times. A cancelled run and a failed Open must leave
// it as it was; only a finished run replaces it.
TEST_F(AudioEncoderWaveTest, FailedOrCancelledReplacementKeepsTheOldFile) {
    auto audio = Signal(16, 1, 2, 10);
    WriteBytes(dir.Path() / "old.wav", {'o', 'l', 'd'});
    {
        AudioEncoderWave encoder(&meta, &track, 1);
        ASSERT_EQ(encoder.Open(dir.Wide("old.wav"), 10, 44100, 16, 1, 2, 0), 1);
        ASSERT_EQ(encoder.WriteInterleaved(audio.data(), 10, 2), 1);
        encoder.SetUserCancelled();
    }
    // Checked after the block, once the destructor has run and can no longer touch the file.
    EXPECT_EQ(ReadBytes(dir.Path() / "old.wav").size(), 3u);
    {
        AudioEncoderWave encoder(&meta, &track, 1);
        // 2^30 frames of 4 bytes are 2^32 bytes of audio, one more than a 32-bit chunk size can
        // express, so Open has to refuse.
        EXPECT_EQ(encoder.Open(dir.Wide("old.wav"), int64_t(1) << 30, 44100, 16, 1, 2, 0), 0);
        // rfind with position 0 matches only at the start, so a result of 0 means the text begins
        // with this prefix.
        EXPECT_EQ(
            encoder.GetErrorText().rfind(L"Unable to create " + dir.Wide("old.wav") + L". Failed to save", 0),
            0u);
    }
    EXPECT_EQ(ReadBytes(dir.Path() / "old.wav").size(), 3u);
    {
        AudioEncoderWave encoder(&meta, &track, 1);
        ASSERT_EQ(encoder.Open(dir.Wide("old.wav"), 10, 44100, 16, 1, 2, 0), 1);
        ASSERT_EQ(encoder.WriteInterleaved(audio.data(), 10, 2), 1);
        ASSERT_EQ(encoder.Finish(nullptr), 1);
    }
    EXPECT_GT(ReadBytes(dir.Path() / "old.wav").size(), 44u + 40);
    // Exactly one directory entry remains, so none of the three runs left a working file beside
    // old.wav.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Covers EncodeWaveFile with a source that does not exist, then with a mono source that its last
// argument turns into stereo.
TEST_F(AudioEncoderWaveTest, EncodeWaveFileErrorsAndRoundTrip) {
    AudioEncoderWave missing(&meta, &track, 1);
    EXPECT_EQ(missing.EncodeWaveFile(dir.Wide("nope.wav"), dir.Wide("out.wav"), nullptr, false), 0);
    EXPECT_EQ(missing.GetErrorText().rfind(L"Failed to open " + dir.Wide("nope.wav") + L". ", 0), 0u);
    // The operating system's reason must follow the path in the message.
    EXPECT_NE(missing.GetErrorText().find(L"No such file"), std::wstring::npos);

    auto audio = Signal(24, 1, 1, 500);
    {
        AudioEncoderWave encoder(nullptr, nullptr, 1);
        ASSERT_EQ(encoder.Open(dir.Wide("mono.wav"), 500, 96000, 24, 1, 1, 0), 1);
        ASSERT_EQ(encoder.WriteInterleaved(audio.data(), 500, 1), 1);
        ASSERT_EQ(encoder.Finish(nullptr), 1);
    }
    AudioEncoderWave encoder(&meta, &track, 1);
    ASSERT_EQ(encoder.EncodeWaveFile(dir.Wide("mono.wav"), dir.Wide("stereo.wav"), nullptr, true), 1)
        << encoder.GetErrorText();
    AudioDecoderWave decoder;
    ASSERT_EQ(decoder.Open(dir.Wide("stereo.wav"), false), 1);
    EXPECT_EQ(decoder.GetFormat().channels, 2);
    EXPECT_EQ(decoder.GetFormat().sampleRate, 96000u);
    CaptureEncoder capture;
    ASSERT_EQ(decoder.Decode(L"", capture, nullptr, false), 1);
    ASSERT_EQ(capture.bytes.size(), audio.size() * 2);
    // A stereo frame is 6 bytes, two 3-byte samples, and both must equal the mono sample of the
    // same frame. Frame 10 compares output bytes 60 to 65 with source bytes 30 to 32.
    for (size_t f = 0; f < 500; ++f) {
        EXPECT_EQ(std::memcmp(&capture.bytes[f * 6], &audio[f * 3], 3), 0);
        EXPECT_EQ(std::memcmp(&capture.bytes[f * 6 + 3], &audio[f * 3], 3), 0);
    }
}

// INFO text goes out in Windows-1252 where every character has a byte there, as older readers expect,
// and in UTF-8 otherwise, so that other programs show non-Latin text rather than "?".
TEST_F(AudioEncoderWaveTest, InfoTextOtherProgramsRead) {
    // Greek letters have no Windows-1252 byte, so this title must go out as UTF-8. The artist's
    // accented e and euro sign do have one, so both encodings occur in one file.
    track.title = L"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1";
    track.artist = L"Caf\u00e9 \u20ac";
    const std::wstring path = dir.Wide("info.wav");
    {
        AudioEncoderWave encoder(&meta, &track, 7);
        ASSERT_EQ(encoder.Open(path, 100, 44100, 16, 1, 2, 0), 1) << encoder.GetErrorText();
        ASSERT_EQ(encoder.WriteInterleaved(Signal(16, 1, 2, 100).data(), 100, 2), 1);
        ASSERT_EQ(encoder.Finish(nullptr), 1);
    }
    const std::vector<uint8_t> bytes = ReadBytes(fs::path(path));
    const std::string text(bytes.begin(), bytes.end());
    // The size 7 counts six characters and a closing zero. The explicit length 14 keeps the zero
    // bytes in the string, and the literal is split because a C right after \x00 would be read as
    // another hex digit.
    EXPECT_NE(text.find(std::string("IART\x07\x00\x00\x00"
                                    "Caf\xe9 \x80",
                                    14)),
              std::string::npos)
        << "Windows-1252";
    // Eight Greek letters take 16 bytes in UTF-8, and the closing zero makes 17, or 0x11.
    // Comparing the first two letters is enough to tell the encoding.
    EXPECT_NE(text.find(std::string("INAM\x11\x00\x00\x00\xce\x9a\xce\xb1", 12)), std::string::npos)
        << "UTF-8";

    AudioDecoderWave decoder;
    ASSERT_EQ(decoder.Open(path, false), 1);
    CTrackArray readOwner;
    Metadata back(readOwner);
    ASSERT_EQ(decoder.ReadMetadata(back), 1);
    EXPECT_EQ(back.defaultTrack.title, track.title);
    EXPECT_EQ(back.defaultTrack.artist, track.artist);

    // Comes after the checks that need no tool, so those run on every machine.
    if (!HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    std::string out;
    ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-show_format", fs::path(path).string()}, &out), 0) << out;
    EXPECT_EQ(FindValue(out, "TAG:title="), codepage::ToUtf8(track.title));
}

// Files the encoder writes, as the real tools see them.
struct ToolCase {
    int bits;
    // WAVE format tag: 1 for integer PCM, 3 for floats.
    int tag;
    int channels;
    uint32_t rate;
    const char *codec;    // ffprobe's codec name
    const char *encoding; // sox --i's sample encoding
};

// gtest finds this by argument-dependent lookup and uses it to print a parameter, for example
// int24/2ch/96000. It has to stay in the same namespace as ToolCase.
void PrintTo(const ToolCase &c, std::ostream *os) {
    *os << (c.tag == 3 ? "float" : "int") << c.bits << "/" << c.channels << "ch/" << c.rate;
}

// Mixes in WithParamInterface, not TestWithParam, because the base fixture already derives from
// ::testing::Test and a second copy of it would be ambiguous.
class AudioEncoderWaveToolTest : public AudioEncoderWaveTest, public ::testing::WithParamInterface<ToolCase> {
protected:
    // Writes tool.wav through both write methods, checks its audio and returns the path. It uses
    // EXPECT throughout because the ASSERT macros work only in functions that return void.
    std::wstring Write(const ToolCase &c, int frames) {
        std::wstring path = dir.Wide("tool.wav");
        AudioEncoderWave encoder(&meta, &track, 7);
        EXPECT_EQ(encoder.Open(path, frames, c.rate, c.bits, c.tag, c.channels, 0), 1)
            << encoder.GetErrorText();
        auto audio = Signal(c.bits, c.tag, c.channels, frames);
        // In two pieces, the second through the per-channel form.
        // Floats would not come back bit for bit through integers, so they go in one piece.
        int first = c.tag == 3 ? frames : frames / 3;
        EXPECT_EQ(encoder.WriteInterleaved(audio.data(), first, c.channels), 1);
        CaptureEncoder unpack;
        unpack.Begin(c.bits, c.tag, c.channels);
        // Unpacks what the first write left over. With 4410 frames of 16-bit stereo, the first
        // piece is 1470 frames, so this starts at byte 5880. Passing true keeps 32-bit samples at
        // full scale; otherwise their low 8 bits would be lost.
        auto ints =
            unpack.Ints(std::vector<uint8_t>(audio.begin() + first * c.channels * (c.bits / 8), audio.end()),
                        frames - first, c.channels, true);
        std::vector<int> left, right;
        // Splits the interleaved ints by channel. For mono, right stays empty and a null pointer
        // is passed in its place.
        for (int i = 0; i < frames - first; ++i) {
            left.push_back(ints[size_t(i) * c.channels]);
            if (c.channels == 2)
                right.push_back(ints[size_t(i) * 2 + 1]);
        }
        if (first < frames) {
            EXPECT_EQ(
                encoder.WriteChannels(left.data(), c.channels == 2 ? right.data() : nullptr, frames - first),
                1);
        }
        // The file is read back while the encoder still exists, so it must be finished explicitly
        // here and not by the destructor.
        EXPECT_EQ(encoder.Finish(nullptr), 1) << encoder.GetErrorText();
        // What was written is exactly the signal.
        auto b = ReadBytes(fs::path(path));
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.begin() + 44 + audio.size()), audio);
        return path;
    }
};

TEST_P(AudioEncoderWaveToolTest, FfprobeReadsFormatLengthAndTags) {
    QUORVANE_REQUIRE_TOOL("ffprobe");
    const ToolCase &c = GetParam();
    track.title = L"Cafe Blues"; // ffprobe reads INFO texts as UTF-8, not as the ANSI code page
    std::wstring path = Write(c, 4410);
    std::string out;
    ASSERT_EQ(
        RunTool({"ffprobe", "-v", "error", "-show_streams", "-show_format", fs::path(path).string()}, &out),
        0)
        << out;
    EXPECT_EQ(FindValue(out, "codec_name="), c.codec);
    EXPECT_EQ(FindValue(out, "channels="), std::to_string(c.channels));
    EXPECT_EQ(FindValue(out, "sample_rate="), std::to_string(c.rate));
    // ffprobe counts duration_ts in ticks of one sample for WAVE, so this is the frame count at
    // any rate.
    EXPECT_EQ(FindValue(out, "duration_ts="), "4410");
    // With both tag chunks ffprobe shows the INFO list.
    EXPECT_EQ(FindValue(out, "TAG:title="), "Cafe Blues");
    EXPECT_EQ(FindValue(out, "TAG:artist="), "A. Player");
    EXPECT_EQ(FindValue(out, "TAG:album="), "Greatest Sides");
    EXPECT_EQ(FindValue(out, "TAG:genre="), "Jazz");
    EXPECT_EQ(FindValue(out, "TAG:comment="), "From shellac");
    EXPECT_EQ(FindValue(out, "TAG:date="), "1962");
    EXPECT_EQ(FindValue(out, "TAG:track="), "7");

    // Without the LIST chunk (the last one) it falls back to the ID3 chunk, which also has these.
    auto b = ReadBytes(fs::path(path));
    // Walks the chunks after the 12-byte RIFF header. Each has an 8-byte header and its data,
    // padded to an even length: a size of 7 moves on by 8 + 7 + 1 = 16.
    size_t list = 0;
    for (size_t at = 12; at + 8 <= b.size(); at += 8 + Le32(b, at + 4) + (Le32(b, at + 4) & 1))
        if (std::memcmp(&b[at], "LIST", 4) == 0)
            list = at;
    // Also catches a file without a LIST chunk, where list is still 0.
    ASSERT_GT(list, 44u);
    b.resize(list);
    // Sets the RIFF size, which is the file length less 8, to match the shortened file. Three
    // bytes are enough: the largest case has only 4410 * 8 = 35280 bytes of audio.
    b[4] = uint8_t(list - 8), b[5] = uint8_t((list - 8) >> 8), b[6] = uint8_t((list - 8) >> 16), b[7] = 0;
    WriteBytes(dir.Path() / "id3only.wav", b);
    ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-show_format", dir.Narrow("id3only.wav")}, &out), 0) << out;
    EXPECT_EQ(FindValue(out, "TAG:title="), "Cafe Blues");
    EXPECT_EQ(FindValue(out, "TAG:artist="), "A. Player");
    EXPECT_EQ(FindValue(out, "TAG:disc="), "2");
    EXPECT_EQ(FindValue(out, "TAG:album_artist="), "The Quorvane Band");
    EXPECT_EQ(FindValue(out, "TAG:comment="), "From shellac");
}

TEST_P(AudioEncoderWaveToolTest, SoxReadsFormatAndLength) {
    QUORVANE_REQUIRE_TOOL("sox");
    const ToolCase &c = GetParam();
    std::wstring path = Write(c, 4410);
    std::string out;
    ASSERT_EQ(RunTool({"sox", "--i", fs::path(path).string()}, &out), 0) << out;
    // The padding before the colon is part of the label sox prints, so it has to match exactly.
    EXPECT_EQ(FindValue(out, "Channels       : "), std::to_string(c.channels));
    EXPECT_EQ(FindValue(out, "Sample Rate    : "), std::to_string(c.rate));
    EXPECT_NE(FindValue(out, "Duration       : ").find("= 4410 samples"), std::string::npos) << out;
    EXPECT_EQ(FindValue(out, "Sample Encoding: "), c.encoding);
    // sox stops reading at the audio, so it never sees the tag chunks that follow it.
}

// flac takes 16- and 24-bit integer audio.
class AudioEncoderWaveFlacTest : public AudioEncoderWaveToolTest {};

// Encodes the file to FLAC and back to headerless samples, which must equal the audio in the WAVE
// file. Tests declared for the parent fixture do not run again for this one.
TEST_P(AudioEncoderWaveFlacTest, FlacAcceptsIntegerFiles) {
    QUORVANE_REQUIRE_TOOL("flac");
    const ToolCase &c = GetParam();
    std::wstring path = Write(c, 4410);
    std::string out;
    std::string flacPath = dir.Narrow("tool.flac");
    ASSERT_EQ(RunTool({"flac", "-s", "-f", "-o", flacPath, fs::path(path).string()}, &out), 0) << out;
    // Little-endian signed output has the byte layout of WAVE integer audio, so the bytes can be
    // compared directly.
    ASSERT_EQ(RunTool({"flac", "-s", "-d", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                       "-o", dir.Narrow("back.raw"), flacPath},
                      &out),
              0)
        << out;
    auto b = ReadBytes(fs::path(path));
    EXPECT_EQ(ReadBytes(dir.Path() / "back.raw"),
              std::vector<uint8_t>(b.begin() + 44, b.begin() + 44 + 4410 * c.channels * c.bits / 8));
}

// Each integer depth and the float format run in mono and stereo, at varying sample rates.
INSTANTIATE_TEST_SUITE_P(
    Formats, AudioEncoderWaveToolTest,
    ::testing::Values(ToolCase{16, 1, 1, 44100, "pcm_s16le", "16-bit Signed Integer PCM"},
                      ToolCase{16, 1, 2, 48000, "pcm_s16le", "16-bit Signed Integer PCM"},
                      ToolCase{24, 1, 1, 88200, "pcm_s24le", "24-bit Signed Integer PCM"},
                      ToolCase{24, 1, 2, 96000, "pcm_s24le", "24-bit Signed Integer PCM"},
                      ToolCase{32, 1, 1, 48000, "pcm_s32le", "32-bit Signed Integer PCM"},
                      ToolCase{32, 1, 2, 44100, "pcm_s32le", "32-bit Signed Integer PCM"},
                      ToolCase{32, 3, 1, 96000, "pcm_f32le", "32-bit Floating Point PCM"},
                      ToolCase{32, 3, 2, 44100, "pcm_f32le", "32-bit Floating Point PCM"}));

// A separate list, without the 32-bit formats. The flac test does not read codec or encoding.
INSTANTIATE_TEST_SUITE_P(Formats, AudioEncoderWaveFlacTest,
                         ::testing::Values(ToolCase{16, 1, 1, 44100, "", ""},
                                           ToolCase{16, 1, 2, 48000, "", ""},
                                           ToolCase{24, 1, 1, 88200, "", ""},
                                           ToolCase{24, 1, 2, 96000, "", ""}));

} // namespace
