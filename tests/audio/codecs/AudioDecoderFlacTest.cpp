#include "audio/codecs/AudioDecoderFlac.h"

#include "CodecTestSupport.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "foundation/Progress.h"
#include "records/CTrackArray.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace codec_test;

class StopProgress : public Progress {
public:
    bool UpdatePosition() override { return true; }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
};

class AudioDecoderFlacTest : public ::testing::Test {
protected:
    void SetUp() override { QUORVANE_REQUIRE_TOOL("flac"); }

    // A FLAC file of a tone made by the real flac tool from a WAVE file of the WAVE encoder.
    std::string MakeFlac(const std::string &name, uint32_t rate, int bits, int channels, int64_t frames,
                         const std::vector<std::string> &extra = {}) {
        const std::string wave = folder.Narrow(name + ".wav");
        EXPECT_TRUE(WriteToneWave(wave, MakeTone(rate, bits, channels, frames), rate, bits, channels));
        const std::string flac = folder.Narrow(name + ".flac");
        std::vector<std::string> args = {"flac", "-s", "-f", "-o", flac};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(wave);
        EXPECT_EQ(RunTool(args), 0);
        return flac;
    }

    // Writes the bytes as joined.flac and decodes them into out.wav as the input reader does; the
    // decoder's result (1 decoded), or 0 when the file did not open.
    int DecodeJoined(const Bytes &file, AudioDecoderFlac &decoder) {
        WriteBytes(folder / "joined.flac", file);
        std::filesystem::remove(folder / "out.wav");
        if (decoder.Open(folder.Wide("joined.flac"), false) != 1)
            return 0;
        AudioEncoderWave encoder;
        encoder.SetEndAtWrittenAudio(true);
        return decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, false);
    }

    // The stream in a file of its own, or joined behind the first one, decoded as DecodeJoined does.
    int DecodeBehind(const Bytes *first, const Bytes &stream, AudioDecoderFlac &decoder) {
        Bytes file = first ? *first : Bytes();
        file.insert(file.end(), stream.begin(), stream.end());
        return DecodeJoined(file, decoder);
    }

    // The notices of a file that opens with the audio before damage, or before the file's end.
    static std::wstring DamageNotice(const std::wstring &path) {
        return L"The file " + path + L" is damaged: only the audio up to the damage could be read.";
    }
    static std::wstring CutNotice(const std::wstring &path) {
        return L"The file " + path + L" is cut off: only the audio up to the cut could be read.";
    }

    // The files one after the other in joined.flac, as "cat" joins them.
    void WriteJoined(const std::vector<std::string> &parts) {
        Bytes joined;
        for (const std::string &part : parts) {
            const Bytes bytes = ReadBytes(part);
            joined.insert(joined.end(), bytes.begin(), bytes.end());
        }
        WriteBytes(folder / "joined.flac", joined);
    }

    TempFolder folder;
};

struct FlacFormat {
    uint32_t rate;
    int bits;
    int channels;
    int64_t frames;
};

class AudioDecoderFlacFormats : public AudioDecoderFlacTest,
                                public ::testing::WithParamInterface<FlacFormat> {};

TEST_P(AudioDecoderFlacFormats, DecodesSampleExactIntoTheWaveEncoder) {
    const FlacFormat f = GetParam();
    const std::string flac = MakeFlac("tone", f.rate, f.bits, f.channels, f.frames);
    AudioDecoderFlac decoder;
    ASSERT_EQ(decoder.Open(codepage::FromUtf8(flac), false), 1);
    EXPECT_EQ(decoder.GetTotalFrames(), 0); // known only once decoded
    AudioEncoderWave encoder;
    ASSERT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, false), 1)
        << codepage::ToUtf8(decoder.GetErrorText());
    EXPECT_TRUE(encoder.IsFinished());
    EXPECT_EQ(decoder.GetTotalFrames(), f.frames);
    EXPECT_EQ(decoder.GetFormat().sampleRate, f.rate);
    EXPECT_EQ(decoder.GetFormat().bitsPerSample, f.bits);
    EXPECT_EQ(decoder.GetFormat().channels, f.channels);

    const WaveData out = ReadWave(folder / "out.wav");
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.channels, f.channels);
    EXPECT_EQ(out.sampleRate, f.rate);
    EXPECT_EQ(out.bitsPerSample, f.bits);
    EXPECT_TRUE(out.audio == FlacDecoded(flac));
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioDecoderFlacFormats,
                         ::testing::Values(FlacFormat{44100, 16, 2, 30001}, FlacFormat{48000, 24, 2, 9000},
                                           FlacFormat{96000, 16, 1, 5000}, FlacFormat{88200, 24, 1, 4097}));

TEST_F(AudioDecoderFlacTest, MonoWithForceStereo) {
    const std::string flac = MakeFlac("mono", 44100, 16, 1, 5000);
    AudioDecoderFlac decoder;
    ASSERT_EQ(decoder.Open(codepage::FromUtf8(flac), false), 1);
    RecordingEncoder encoder;
    ASSERT_EQ(decoder.Decode(L"", encoder, nullptr, true), 1);
    EXPECT_EQ(encoder.opens, 1);
    EXPECT_EQ(encoder.GetChannels(), 2);
    EXPECT_EQ(encoder.openedFrames, 5000);
    EXPECT_EQ(encoder.finishes, 1);
    EXPECT_GT(encoder.channelWrites, 0);
    EXPECT_EQ(encoder.writesWithoutRight, encoder.channelWrites);
    const Bytes mono = FlacDecoded(flac);
    ASSERT_EQ(encoder.audio.size(), mono.size() * 2);
    for (size_t i = 0; i < mono.size() / 2; ++i) {
        EXPECT_EQ(encoder.audio[4 * i], mono[2 * i]);
        EXPECT_EQ(encoder.audio[4 * i + 3], mono[2 * i + 1]);
    }
}

TEST_F(AudioDecoderFlacTest, UnsupportedRateFailsBeforeTheEncoderOpens) {
    const std::string flac = MakeFlac("slow", 22050, 16, 2, 3000);
    AudioDecoderFlac decoder;
    ASSERT_EQ(decoder.Open(codepage::FromUtf8(flac), false), 1);
    RecordingEncoder encoder;
    EXPECT_EQ(decoder.Decode(L"", encoder, nullptr, false), 0);
    EXPECT_EQ(decoder.GetErrorText(),
              L"Unsupported Audio File Format\nOnly 16/24/32 bit 44.1, 48, 88.2 or 96 kHz "
              L"Sampling Rate is supported.");
    EXPECT_EQ(encoder.opens, 0);
}

// A FLAC stream written into a pipe cannot go back to give its length: STREAMINFO keeps 0 ("unknown").
// Such a file is read to its end, sample-exact, and is as long as the audio it holds.
TEST_F(AudioDecoderFlacTest, StreamsOfUnknownLengthAreReadToTheirEnd) {
    constexpr int64_t frames = 30001;
    const std::string reference = MakeFlac("reference", 44100, 16, 2, frames);
    const std::string wave = folder.Narrow("reference.wav");
    struct Case {
        const char *name;
        std::function<bool(const std::string &)> make;
    };
    const Case cases[] = {
        {"length zeroed by hand",
         [&](const std::string &path) {
             Bytes bytes = ReadBytes(reference);
             // STREAMINFO: after "fLaC" and the 4-byte block header, the 36-bit total ends at byte 26.
             bytes[21] &= 0xF0;
             for (size_t i = 22; i < 26; ++i)
                 bytes[i] = 0;
             WriteBytes(path, bytes);
             return true;
         }},
        {"ffmpeg into a pipe",
         [&](const std::string &path) {
             return HaveTool("ffmpeg") &&
                    RunTool({"ffmpeg", "-v", "error", "-i", wave, "-f", "flac", "-"}, path) == 0;
         }},
        {"flac fed through a pipe",
         [&](const std::string &path) {
             // Raw samples through a pipe: flac learns their number only at the end, too late to write.
             return HaveTool("sox") &&
                    RunTool({"sh", "-c",
                             "sox \"$1\" -t raw - | flac -s --force-raw-format --endian=little --sign=signed "
                             "--channels=2 --bps=16 --sample-rate=44100 - > \"$2\"",
                             "sh", wave, path}) == 0;
         }},
    };
    const Bytes audio = FlacDecoded(reference);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string flac = folder.Narrow("streamed.flac");
        std::filesystem::remove(flac);
        if (!c.make(flac))
            continue;
        std::string total;
        ASSERT_EQ(RunTool({"metaflac", "--show-total-samples", flac}, &total), 0);
        ASSERT_EQ(total, "0\n");
        std::string tested;
        EXPECT_EQ(RunTool({"flac", "-t", flac}, &tested), 0) << tested;

        std::filesystem::remove(folder / "out.wav");
        AudioDecoderFlac decoder;
        ASSERT_EQ(decoder.Open(codepage::FromUtf8(flac), false), 1);
        {
            AudioEncoderWave encoder;
            ASSERT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, false), 1)
                << codepage::ToUtf8(decoder.GetErrorText());
        }
        EXPECT_TRUE(decoder.GetWarningText().empty()) << codepage::ToUtf8(decoder.GetWarningText());
        EXPECT_EQ(decoder.GetTotalFrames(), frames);
        const WaveData out = ReadWave(folder / "out.wav");
        ASSERT_TRUE(out.ok);
        EXPECT_TRUE(out.audio == audio);
    }
}

// Two FLAC streams joined in one file (as "cat a.flac b.flac" joins them) are read one after the other,
// whether their lengths are known or not; streams of different formats cannot make one recording.
TEST_F(AudioDecoderFlacTest, JoinedStreamsAreReadOneAfterTheOther) {
    const std::string a = MakeFlac("a", 44100, 16, 2, 20000);
    const std::string b = MakeFlac("b", 44100, 16, 2, 7001, {"--blocksize=1152"});
    const std::string other = MakeFlac("other", 48000, 16, 2, 5000);
    // The same streams with a length of 0, as a stream written into a pipe has.
    const auto unknownLength = [&](const std::string &flac, const std::string &name) {
        Bytes bytes = ReadBytes(flac);
        bytes[21] &= 0xF0;
        for (size_t i = 22; i < 26; ++i)
            bytes[i] = 0;
        WriteBytes(folder / name, bytes);
        return folder.Narrow(name);
    };
    const std::string aStreamed = unknownLength(a, "a-streamed.flac");
    const std::string bStreamed = unknownLength(b, "b-streamed.flac");
    Bytes both = FlacDecoded(a);
    const Bytes second = FlacDecoded(b);
    both.insert(both.end(), second.begin(), second.end());
    struct Case {
        const char *name;
        std::vector<std::string> parts;
        bool opens;
    };
    const Case cases[] = {
        {"lengths known", {a, b}, true},
        {"lengths unknown", {aStreamed, bStreamed}, true},
        {"first length unknown", {aStreamed, b}, true},
        {"second length unknown", {a, bStreamed}, true},
        {"different rates", {a, other}, false},
    };
    const std::wstring path = folder.Wide("joined.flac");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteJoined(c.parts);
        std::filesystem::remove(folder / "out.wav");
        AudioDecoderFlac decoder;
        ASSERT_EQ(decoder.Open(path, false), 1);
        {
            AudioEncoderWave encoder;
            encoder.SetEndAtWrittenAudio(true); // as the input reader has it
            EXPECT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, false), c.opens ? 1 : 0)
                << codepage::ToUtf8(decoder.GetErrorText());
        }
        if (!c.opens) {
            EXPECT_EQ(decoder.GetErrorText(), L"Failed to decode " + path +
                                                  L": the FLAC streams joined in it differ in their format.");
            EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
            continue;
        }
        EXPECT_TRUE(decoder.GetWarningText().empty()) << codepage::ToUtf8(decoder.GetWarningText());
        EXPECT_EQ(decoder.GetTotalFrames(), 27001);
        const WaveData out = ReadWave(folder / "out.wav");
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.audio.size(), both.size());
        EXPECT_TRUE(out.audio == both);
    }
}

// Where a stream's first frame starts: after its last metadata block.
size_t AudioStart(const Bytes &flac) {
    size_t at = 4;
    for (bool last = false; !last && at + 4 <= flac.size();) {
        last = (flac[at] & 0x80) != 0;
        at += 4 + (size_t(flac[at + 1]) << 16 | size_t(flac[at + 2]) << 8 | flac[at + 3]);
    }
    return at;
}

// A whole stream followed by the start of another that holds no audio is a file cut just after a join:
// it opens with the first stream whole and the notice that the file is cut off.
TEST_F(AudioDecoderFlacTest, AStreamFollowedByAFragmentOpensWhole) {
    const std::string a = MakeFlac("a", 44100, 16, 2, 20000);
    const std::string b = MakeFlac("b", 44100, 16, 2, 7001);
    const Bytes first = ReadBytes(a);
    const Bytes second = ReadBytes(b);
    const auto cutOf = [&](size_t length) {
        return Bytes(second.begin(), second.begin() + std::ptrdiff_t(length));
    };
    const size_t secondAudio = AudioStart(second);
    const struct {
        const char *name;
        Bytes fragment;
    } cases[] = {
        {"the marker alone", cutOf(4)},
        {"cut inside the stream information", cutOf(20)},
        {"headers without audio", cutOf(secondAudio)},
        {"cut inside the first frame", cutOf(secondAudio + 100)},
    };
    const std::wstring path = folder.Wide("joined.flac");
    const std::wstring cutNotice = CutNotice(path);
    const Bytes audio = FlacDecoded(a);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes joined = first;
        joined.insert(joined.end(), c.fragment.begin(), c.fragment.end());
        AudioDecoderFlac decoder;
        const int decoded = DecodeJoined(joined, decoder);
        EXPECT_EQ(decoded, 1) << codepage::ToUtf8(decoder.GetErrorText());
        if (decoded != 1)
            continue;
        EXPECT_EQ(decoder.GetWarningText(), cutNotice);
        EXPECT_EQ(decoder.GetTotalFrames(), 20000);
        const WaveData out = ReadWave(folder / "out.wav");
        ASSERT_TRUE(out.ok);
        EXPECT_TRUE(out.audio == audio);
    }

    // The file as it was found: a stream of 2205 frames and the four bytes "fLaC".
    const Bytes found = ReadBytes(std::filesystem::path(QUORVANE_FIXTURES).parent_path() / "fuzz" /
                                  "crashes" / "FlacDecoder" / "flac-then-bare-marker.flac");
    ASSERT_EQ(found.size(), 1795u);
    WriteBytes(folder / "stream.flac", Bytes(found.begin(), found.end() - 4));
    const Bytes stream = FlacDecoded(folder.Narrow("stream.flac"));
    WriteBytes(folder / "joined.flac", found);
    AudioDecoderFlac decoder;
    ASSERT_EQ(decoder.Open(path, false), 1);
    {
        AudioEncoderWave encoder;
        ASSERT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, false), 1)
            << codepage::ToUtf8(decoder.GetErrorText());
    }
    EXPECT_EQ(decoder.GetWarningText(), cutNotice);
    EXPECT_EQ(decoder.GetTotalFrames(), 2205);
    const WaveData out = ReadWave(folder / "out.wav");
    ASSERT_TRUE(out.ok);
    EXPECT_TRUE(out.audio == stream);
}

// A stream whose headers are whole but whose audio does not read is damaged, not cut: the audio before
// the damage opens with a notice that says so. A stream that ends inside a frame is cut.
TEST_F(AudioDecoderFlacTest, DamagedAudioIsToldFromACut) {
    const std::string a = MakeFlac("a", 44100, 16, 2, 20000);
    const std::string b = MakeFlac("b", 44100, 16, 2, 40000);
    const Bytes first = ReadBytes(a);
    const Bytes second = ReadBytes(b);
    const size_t secondAudio = AudioStart(second);
    // The second stream with its bytes from the offset on changed.
    const auto damagedFrom = [&](size_t from) {
        Bytes bytes = second;
        for (size_t i = from; i < bytes.size(); ++i)
            bytes[i] ^= 0x5A;
        return bytes;
    };
    const auto cutAt = [&](size_t length) {
        return Bytes(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(length));
    };
    const std::wstring path = folder.Wide("joined.flac");
    const std::wstring damageNotice = DamageNotice(path);
    const std::wstring cutNotice = CutNotice(path);
    const struct {
        const char *name;
        bool joined; // behind the first stream, or alone
        Bytes stream;
        std::wstring notice;
    } cases[] = {
        {"joined, every frame damaged", true, damagedFrom(secondAudio), damageNotice},
        {"joined, damaged after its first frames", true, damagedFrom((secondAudio + second.size()) / 2),
         damageNotice},
        {"alone, damaged after its first frames", false, damagedFrom((secondAudio + second.size()) / 2),
         damageNotice},
        {"joined, cut inside a frame", true, cutAt((secondAudio + second.size()) / 2), cutNotice},
        {"alone, cut inside a frame", false, cutAt((secondAudio + second.size()) / 2), cutNotice},
    };
    const Bytes firstAudio = FlacDecoded(a);
    const Bytes secondAudioDecoded = FlacDecoded(b);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AudioDecoderFlac decoder;
        const int decoded = DecodeBehind(c.joined ? &first : nullptr, c.stream, decoder);
        EXPECT_EQ(decoded, 1) << codepage::ToUtf8(decoder.GetErrorText());
        if (decoded != 1)
            continue;
        EXPECT_EQ(decoder.GetWarningText(), c.notice);
        // The first stream whole, then the second up to where it could be read.
        const WaveData out = ReadWave(folder / "out.wav");
        ASSERT_TRUE(out.ok);
        const size_t before = c.joined ? firstAudio.size() : 0;
        ASSERT_GE(out.audio.size(), before);
        EXPECT_TRUE(std::equal(firstAudio.begin(), firstAudio.begin() + static_cast<std::ptrdiff_t>(before),
                               out.audio.begin()));
        ASSERT_LT(out.audio.size() - before, secondAudioDecoded.size());
        EXPECT_TRUE(std::equal(out.audio.begin() + static_cast<std::ptrdiff_t>(before), out.audio.end(),
                               secondAudioDecoded.begin()));
        EXPECT_EQ(decoder.GetTotalFrames(), static_cast<int64_t>(out.audio.size() / 4));
    }
}

// Bytes wiped to zeros are damage, whatever libFLAC takes them for (lost sync, a damaged header, a
// feature it cannot read), and never a cut: the file is as long as it was. Wiped in the middle of the
// audio, the decode fails and says so; a joined stream wiped after its headers, or after its marker and
// stream information, opens with the streams before it and the damage notice.
TEST_F(AudioDecoderFlacTest, ZeroedBytesAreDamageNotAFeatureOrACut) {
    const std::string a = MakeFlac("a", 44100, 16, 2, 20000);
    const std::string b = MakeFlac("b", 44100, 16, 2, 40000);
    // A stream shorter than one frame: its wiped audio is fewer bytes than a frame can hold.
    const std::string shortStream = MakeFlac("short", 44100, 16, 2, 1000);
    const Bytes first = ReadBytes(a);
    const Bytes second = ReadBytes(b);
    const auto zeroed = [](Bytes bytes, size_t from, size_t count) {
        std::fill(bytes.begin() + std::ptrdiff_t(from),
                  bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), from + count)), 0);
        return bytes;
    };
    const auto zeroedFrom = [&](const Bytes &bytes, size_t from) {
        return zeroed(bytes, from, bytes.size());
    };
    const size_t audio = AudioStart(second);
    const size_t audioBytes = second.size() - audio;
    const std::wstring path = folder.Wide("joined.flac");
    const std::wstring zerosText =
        L"Failed to decode " + path + L": part of the file is overwritten with zeros.";
    const std::wstring damageNotice = DamageNotice(path);
    const struct {
        const char *name;
        bool joined;
        Bytes stream;
        std::wstring text; // the error, or the warning when joined
    } cases[] = {
        // Where the zeros start decides what libFLAC reports: each of these was taken for a feature,
        // a damaged header or lost sync.
        {"100 zeros at 40% of the audio", false, zeroed(second, audio + audioBytes * 4 / 10, 100), zerosText},
        {"500 zeros at 45%", false, zeroed(second, audio + audioBytes * 45 / 100, 500), zerosText},
        {"500 zeros at 55%", false, zeroed(second, audio + audioBytes * 55 / 100, 500), zerosText},
        {"2000 zeros at 70%", false, zeroed(second, audio + audioBytes * 7 / 10, 2000), zerosText},
        {"4096 zeros at 30%", false, zeroed(second, audio + audioBytes * 3 / 10, 4096), zerosText},
        {"alone, zeros after the stream information", false, zeroedFrom(second, 42), zerosText},
        {"joined, zeros after the marker", true, zeroedFrom(second, 4), damageNotice},
        {"joined, zeros after the stream information", true, zeroedFrom(second, 42), damageNotice},
        {"joined, zeros after the headers", true, zeroedFrom(second, audio), damageNotice},
        {"joined, zeros after the headers of a short stream", true,
         zeroedFrom(ReadBytes(shortStream), AudioStart(ReadBytes(shortStream))), damageNotice},
        // The stream information's 34 bytes, behind the marker and the block's header; the frames stay.
        {"joined, stream information zeroed", true, zeroed(second, 8, 34), damageNotice},
    };
    const Bytes firstAudio = FlacDecoded(a);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AudioDecoderFlac decoder;
        const int decoded = DecodeBehind(c.joined ? &first : nullptr, c.stream, decoder);
        EXPECT_EQ(decoded, c.joined ? 1 : 0) << codepage::ToUtf8(decoder.GetErrorText());
        EXPECT_EQ(c.joined ? decoder.GetWarningText() : decoder.GetErrorText(), c.text)
            << codepage::ToUtf8(c.joined ? decoder.GetWarningText() : decoder.GetErrorText());
        if (!c.joined) {
            EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
            continue;
        }
        const WaveData out = ReadWave(folder / "out.wav");
        ASSERT_TRUE(out.ok);
        EXPECT_TRUE(out.audio == firstAudio);
    }
}

// The bar of a file of joined streams goes over the whole file: it rises through every stream, and
// reaches its end with the last.
TEST_F(AudioDecoderFlacTest, ProgressGoesOverEveryJoinedStream) {
    class PositionsProgress : public Progress {
    public:
        bool UpdatePosition() override {
            if (GetRangeMaximum() > 0)
                shown.push_back(static_cast<double>(GetPosition()) / static_cast<double>(GetRangeMaximum()));
            return false;
        }
        void UpdateRange() override {}
        void ShowTask(const ProgressTask &) override {}
        std::vector<double> shown; // each position shown, as a share of the range
    };
    const std::string a = MakeFlac("a", 44100, 16, 2, 100000);
    const std::string b = MakeFlac("b", 44100, 16, 2, 100000);
    for (const auto &parts :
         {std::vector<std::string>{a}, std::vector<std::string>{a, b}, std::vector<std::string>{a, b, a}}) {
        SCOPED_TRACE(std::to_string(parts.size()) + " streams");
        WriteJoined(parts);
        AudioDecoderFlac decoder;
        ASSERT_EQ(decoder.Open(folder.Wide("joined.flac"), false), 1);
        PositionsProgress progress;
        int64_t now = 0;
        progress.SetClock([&now] { return now += 1000; });
        RecordingEncoder encoder;
        ASSERT_EQ(decoder.Decode(L"", encoder, &progress, false), 1)
            << codepage::ToUtf8(decoder.GetErrorText());
        ASSERT_EQ(decoder.GetTotalFrames(), 100000 * static_cast<int64_t>(parts.size()));
        // Every stream as long as the others: each takes its share of the positions and of the bar.
        const std::vector<double> &shown = progress.shown;
        ASSERT_GT(shown.size(), 20u);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        EXPECT_GT(shown.back(), 0.95);
        for (size_t stream = 1; stream < parts.size(); ++stream) {
            const double share = static_cast<double>(stream) / static_cast<double>(parts.size());
            EXPECT_NEAR(shown[static_cast<size_t>(share * static_cast<double>(shown.size()))], share, 0.1);
        }
    }
}

// A file that ends early opens with the audio up to its end and a notice in words; damage inside the
// audio, or no audio at all, fails in words and leaves no output. No libFLAC status name reaches a text.
TEST_F(AudioDecoderFlacTest, DamagedFilesSayWhatIsWrongInWords) {
    const std::string flac = MakeFlac("whole", 44100, 16, 2, 40000);
    const Bytes whole = ReadBytes(flac);
    const Bytes reference = FlacDecoded(flac);
    Bytes flipped = whole;
    for (size_t i = whole.size() / 2; i < whole.size() / 2 + 64; ++i)
        flipped[i] ^= 0x5A;
    Bytes garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    // Stream information that promises more audio than the frames hold: the file reads as cut.
    Bytes overlong = whole;
    overlong[21] &= 0xF0;
    const uint32_t promised = 50000;
    for (int i = 0; i < 4; ++i)
        overlong[22 + static_cast<size_t>(i)] = static_cast<uint8_t>(promised >> (24 - 8 * i));
    // Stream information (behind the marker and the block's header) wiped, or without its sample rate
    // (20 bits, 18 bytes into the file); the frames give theirs. A padding block of zeros comes after it.
    Bytes wipedInfo = whole;
    std::fill(wipedInfo.begin() + 8, wipedInfo.begin() + 42, 0);
    Bytes rateless = whole;
    rateless[18] = rateless[19] = 0;
    rateless[20] &= 0x0F;
    const size_t audioStart = AudioStart(whole);
    const std::wstring path = folder.Wide("damaged.flac");
    const std::wstring cutNotice = CutNotice(path);
    const std::wstring damagedInfo = L"Failed to decode " + path + L": a metadata block is damaged.";
    struct Damage {
        const char *name;
        Bytes bytes;
        std::wstring text; // the warning of a file that opens, else the error
        bool opens;
    };
    const Damage damages[] = {
        {"overlong", overlong, cutNotice, true},
        {"truncated", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3)),
         cutNotice, true},
        {"cut inside the first frame",
         Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(audioStart + 100)),
         path + L" ends before any of its audio: the file is cut off.", false},
        {"flipped", flipped, L"Failed to decode " + path + L": ", false},
        {"garbage", garbage, path + L" is not a FLAC file, or it is empty.", false},
        {"stream information zeroed", wipedInfo, damagedInfo, false},
        {"no sample rate", rateless, damagedInfo, false},
        {"cut inside its first header", Bytes(whole.begin(), whole.begin() + 20),
         path + L" ends before any of its audio: the file is cut off.", false},
        {"header only", Bytes(whole.begin(), whole.begin() + 42),
         path + L" ends before any of its audio: the file is cut off.", false},
        {"empty", Bytes(), path + L" is not a FLAC file, or it is empty.", false},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        WriteBytes(folder / "damaged.flac", d.bytes);
        std::filesystem::remove(folder / "out.wav");
        AudioDecoderFlac decoder;
        ASSERT_EQ(decoder.Open(path, false), 1);
        {
            AudioEncoderWave encoder;
            encoder.SetEndAtWrittenAudio(true); // as the input reader has it
            EXPECT_EQ(decoder.Decode(folder.Wide("out.wav"), encoder, nullptr, false), d.opens ? 1 : 0);
        }
        const std::wstring text = d.opens ? decoder.GetWarningText() : decoder.GetErrorText();
        EXPECT_EQ(text.substr(0, d.text.size()), d.text) << codepage::ToUtf8(text);
        EXPECT_EQ(text.find(L"FLAC__"), std::wstring::npos) << codepage::ToUtf8(text);
        if (d.opens) {
            // The audio up to the cut, exactly, and the length the recording takes from it.
            const WaveData out = ReadWave(folder / "out.wav");
            ASSERT_TRUE(out.ok);
            ASSERT_GT(out.audio.size(), 0u);
            ASSERT_LE(out.audio.size(), reference.size());
            EXPECT_TRUE(std::equal(out.audio.begin(), out.audio.end(), reference.begin()));
            EXPECT_EQ(decoder.GetTotalFrames(), static_cast<int64_t>(out.audio.size() / 4));
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
        }
        // The tags of a damaged file read as none.
        CTrackArray owner;
        Metadata record(owner);
        EXPECT_EQ(decoder.ReadMetadata(record), 1);
    }
}

TEST_F(AudioDecoderFlacTest, MissingFileAndCancel) {
    AudioDecoderFlac decoder;
    ASSERT_EQ(decoder.Open(folder.Wide("missing.flac"), false), 1);
    RecordingEncoder encoder;
    EXPECT_EQ(decoder.Decode(L"", encoder, nullptr, false), 0);
    EXPECT_EQ(decoder.GetErrorText(), L"Failed to open " + folder.Wide("missing.flac"));

    const std::string flac = MakeFlac("tone", 44100, 16, 2, 20000);
    AudioDecoderFlac second;
    ASSERT_EQ(second.Open(codepage::FromUtf8(flac), false), 1);
    StopProgress progress;
    {
        AudioEncoderWave wave;
        EXPECT_EQ(second.Decode(folder.Wide("cancelled.wav"), wave, &progress, false), 0);
    }
    EXPECT_EQ(second.GetErrorText(), L"User aborted operation.");
    EXPECT_FALSE(std::filesystem::exists(folder / "cancelled.wav"));
}

TEST_F(AudioDecoderFlacTest, TagsAndPictureBecomeMetadata) {
    const Bytes picture = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4, 5};
    WriteBytes(folder / "cover.png", picture);
    const std::string flac =
        MakeFlac("tagged", 44100, 16, 2, 3000,
                 {"-T", "TITLE=Caf\xC3\xA9 Blue", "-T", "ARTIST=The Band", "-T", "ALBUM=Sides", "-T",
                  "TRACKNUMBER=4", "-T", "DISCNUMBER=2", "-T", "MOOD=calm",
                  "--picture=3|image/png|Front side|10x20x24/0|" + folder.Narrow("cover.png")});
    AudioDecoderFlac decoder;
    ASSERT_EQ(decoder.Open(codepage::FromUtf8(flac), false), 1);
    CTrackArray owner;
    Metadata record(owner);
    record.AddTextItem(TagSchemeVorbisComment, "STALE", L"left over");
    ASSERT_EQ(decoder.ReadMetadata(record), 1);
    EXPECT_EQ(record.defaultTrack.title, L"Caf\u00e9 Blue");
    EXPECT_EQ(record.defaultTrack.artist, L"The Band");
    EXPECT_EQ(record.albumTitle, L"Sides");
    EXPECT_EQ(record.startTrack, 4);
    EXPECT_EQ(record.discNumber, L"2");
    ASSERT_EQ(record.items.size(), 1u);
    EXPECT_EQ(record.items[0].nativeId, "MOOD");
    EXPECT_EQ(record.items[0].text, L"calm");
    EXPECT_EQ(record.items[0].scheme, TagSchemeVorbisComment);
    ASSERT_FALSE(record.cover.IsEmpty());
    EXPECT_EQ(Bytes(record.cover.GetBytes(), record.cover.GetBytes() + record.cover.GetSize()), picture);
    EXPECT_EQ(record.cover.mimeType, "image/png");
    EXPECT_EQ(record.cover.description, L"Front side");
    EXPECT_EQ(record.cover.pictureType, 3u);
    EXPECT_EQ(record.cover.width, 10u);
    EXPECT_EQ(record.cover.height, 20u);
    EXPECT_EQ(record.cover.depth, 24u);
}

// A picture type outside the known ones (files carry any 32-bit value) is kept as the number it is.
TEST_F(AudioDecoderFlacTest, PictureTypeOutsideTheKnownOnesIsKept) {
    WriteBytes(folder / "cover.png", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    const std::string flac = MakeFlac("odd picture", 44100, 16, 2, 3000,
                                      {"--picture=3|image/png||1x1x24/0|" + folder.Narrow("cover.png")});
    Bytes bytes = ReadBytes(flac);
    // The metadata blocks after "fLaC": a header byte (last flag, type), a 24-bit length, the data.
    size_t at = 4;
    while (at + 4 <= bytes.size() && (bytes[at] & 0x7F) != 6)
        at += 4 + (size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    ASSERT_LT(at + 8, bytes.size());
    bytes[at + 7] = 47; // the picture type, a big-endian 32-bit number
    WriteBytes(flac, bytes);
    AudioDecoderFlac decoder;
    ASSERT_EQ(decoder.Open(codepage::FromUtf8(flac), false), 1);
    CTrackArray owner;
    Metadata record(owner);
    ASSERT_EQ(decoder.ReadMetadata(record), 1);
    ASSERT_FALSE(record.cover.IsEmpty());
    EXPECT_EQ(record.cover.pictureType, 47u);
}

TEST_F(AudioDecoderFlacTest, NoCommentsStillResetsTheRecord) {
    const std::string flac = MakeFlac("bare", 44100, 16, 2, 3000, {"--no-seektable"});
    ASSERT_EQ(RunTool({"metaflac", "--remove", "--block-type=VORBIS_COMMENT", flac}), 0);
    AudioDecoderFlac decoder;
    ASSERT_EQ(decoder.Open(codepage::FromUtf8(flac), false), 1);
    CTrackArray owner;
    Metadata record(owner);
    record.startTrack = 9;
    record.AddTextItem(TagSchemeVorbisComment, "STALE", L"left over");
    ASSERT_EQ(decoder.ReadMetadata(record), 1);
    EXPECT_TRUE(record.items.empty());
    EXPECT_EQ(record.startTrack, 1);
}

} // namespace
