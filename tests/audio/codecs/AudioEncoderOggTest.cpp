/*
 * Encodes generated signals with AudioEncoderOgg and checks the streams with ogginfo, oggdec and
 * vorbiscomment. Encode runs Open, writes of up to 1000 frames and Finish; Decode turns the file
 * into 16-bit WAVE data that is compared with the source for length, position and level. The
 * remaining tests cover the quality index, a stream without audio, and failures after which no
 * file may remain. Those keep the encoder in an inner scope, since the output is settled by the
 * time its destructor has run.
 */
#include "audio/codecs/AudioEncoderOgg.h"

#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/codecs/EncoderTestSupport.h"

namespace {

using test_support::RunTool;
using test_support::TempFolder;
namespace fs = std::filesystem;

constexpr int kRate = 44100;

class AudioEncoderOggTest : public ::testing::Test {
protected:
    // Encodes the samples in blocks of 1000 frames; true when every call succeeded.
    bool Encode(AudioEncoderOgg &encoder, const std::string &name, const std::vector<int32_t> &samples,
                int channels, int bits, int formatTag = 1) {
        if (!encoder.Open(dir.Wide(name), int64_t(samples.size()) / channels, kRate, bits, formatTag,
                          channels, 0))
            return false;
        std::vector<uint8_t> bytes = encodertest::ToBytes(samples, bits);
        const int64_t frames = int64_t(samples.size()) / channels;
        const size_t frameBytes = size_t(channels * bits / 8);
        // The last block takes what is left: 88277 frames make 88 writes of 1000 and one of 277.
        // With no frames nothing is written, and Finish follows Open directly.
        for (int64_t done = 0; done < frames; done += 1000)
            if (!encoder.WriteInterleaved(bytes.data() + size_t(done) * frameBytes,
                                          std::min<int64_t>(1000, frames - done), channels))
                return false;
        return encoder.Finish(nullptr) == 1;
    }

    // The file decoded by oggdec to 16-bit WAVE.
    encodertest::WaveData Decode(const std::string &name) {
        std::string wav = dir.Narrow(name + ".wav");
        // The output is 16-bit whatever the source width, so tests with wider samples have to
        // scale the source before comparing. The name song.ogg becomes song.ogg.wav.
        EXPECT_EQ(RunTool({"oggdec", "--quiet", "-b", "16", "-o", wav, dir.Narrow(name)}), 0);
        return encodertest::ReadWave16(wav);
    }

    void ExpectValidStream(const std::string &name) {
        std::string report;
        // The exit code alone is not enough, because ogginfo also states problems as WARNING lines
        // in its report; both are checked.
        EXPECT_EQ(RunTool({"ogginfo", dir.Narrow(name)}, &report), 0) << report;
        EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    }

    TempFolder dir;
    encodertest::TaggedRecord tags;
};

TEST_F(AudioEncoderOggTest, StereoStreamPassesOgginfoDecodesAndCarriesComments) {
    QUORVANE_REQUIRE_TOOL("ogginfo");
    QUORVANE_REQUIRE_TOOL("oggdec");
    QUORVANE_REQUIRE_TOOL("vorbiscomment");
    // The odd 77 frames keep the length off the 1000-frame blocks, so the exact frame count below
    // shows that the end of the stream is marked to the sample.
    const int64_t frames = 2 * kRate + 77;
    std::vector<int32_t> source = encodertest::MakeSignal(frames, 2, kRate, 16);
    tags.record.comment = L""; // an empty text gives no comment
    AudioEncoderOgg encoder(&tags.record, &tags.track, 3, 4);
    ASSERT_TRUE(Encode(encoder, "song.ogg", source, 2, 16)) << encoder.GetErrorText();
    ExpectValidStream("song.ogg");

    encodertest::WaveData decoded = Decode("song.ogg");
    ASSERT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.rate, kRate);
    EXPECT_EQ(decoded.Frames(), frames);
    // Each channel is compared with its own source channel, so swapped or shifted channels are
    // noticed.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(encodertest::BestLag(encodertest::Channel(source, 2, c),
                                       encodertest::Channel(decoded.samples, 2, c), 300),
                  0);

    std::string comments;
    ASSERT_EQ(RunTool({"vorbiscomment", "-l", "-e", dir.Narrow("song.ogg")}, &comments), 0);
    // The newline closes each expected value, so "TRACKNUMBER=3" does not match a 30. The album is
    // expected as UTF-8 bytes.
    for (const char *line : {"TRACKNUMBER=3\n", "TITLE=First Song\n", "ARTIST=Singer\n", "GENRE=Jazz\n",
                             "ALBUM=Album \xc3\xa9t\xc3\xa9\n", "ALBUMARTIST=The Band\n", "DATE=1967\n"})
        EXPECT_NE(comments.find(line), std::string::npos) << line << " in\n" << comments;
    EXPECT_EQ(comments.find("COMMENT="), std::string::npos) << comments;
}

TEST_F(AudioEncoderOggTest, OneChannelSourceIsEncodedInBothChannels) {
    QUORVANE_REQUIRE_TOOL("oggdec");
    QUORVANE_REQUIRE_TOOL("ogginfo");
    const int64_t frames = kRate;
    std::vector<int32_t> source = encodertest::MakeSignal(frames, 1, kRate, 16);
    AudioEncoderOgg encoder(&tags.record, &tags.track, 1, 5);
    ASSERT_TRUE(Encode(encoder, "mono.ogg", source, 1, 16)) << encoder.GetErrorText();
    ExpectValidStream("mono.ogg");
    encodertest::WaveData decoded = Decode("mono.ogg");
    ASSERT_EQ(decoded.channels, 2);
    // Has to stop the test on a mismatch, because the loop below indexes both signals by this
    // frame count.
    ASSERT_EQ(decoded.Frames(), frames);
    // All three are sums of absolute values, and the first and last are judged relative to the
    // source level. Left is compared with right, and left with the source, which covers right as
    // well without a third sum.
    double difference = 0, level = 0, error = 0;
    for (int64_t f = 0; f < frames; ++f) {
        double l = decoded.samples[size_t(2 * f)], r = decoded.samples[size_t(2 * f + 1)];
        difference += std::abs(l - r);
        level += std::abs(double(source[size_t(f)]));
        error += std::abs(l - double(source[size_t(f)]));
    }
    EXPECT_LT(difference / level, 0.02) << "both channels carry the one channel";
    EXPECT_LT(error / level, 0.1) << "and it is the source, not a mix with what lies beyond it";
}

TEST_F(AudioEncoderOggTest, WiderSamplesKeepTheirLevel) {
    QUORVANE_REQUIRE_TOOL("oggdec");
    struct Case {
        int bits;
        int formatTag;
    } cases[] = {{24, 1}, {32, 1}};
    for (const Case &c : cases) {
        std::vector<int32_t> source = encodertest::MakeSignal(kRate / 2, 2, kRate, c.bits);
        AudioEncoderOgg encoder(&tags.record, &tags.track, 1, 5);
        std::string name = "wide" + std::to_string(c.bits) + ".ogg";
        ASSERT_TRUE(Encode(encoder, name, source, 2, c.bits, c.formatTag)) << encoder.GetErrorText();
        encodertest::WaveData decoded = Decode(name);
        ASSERT_EQ(decoded.Frames(), kRate / 2);
        double a = 0, b = 0;
        for (size_t i = 0; i < decoded.samples.size(); ++i) {
            // Brings the source to the decoder's 16-bit scale: 24-bit samples are divided by 2^8 =
            // 256 and 32-bit ones by 2^16 = 65536. The ratio of the two sums must then be within 5
            // % of 1.
            a += std::abs(double(source[i])) / std::ldexp(1.0, c.bits - 16);
            b += std::abs(double(decoded.samples[i]));
        }
        EXPECT_NEAR(b / a, 1.0, 0.05) << c.bits;
    }
}

TEST_F(AudioEncoderOggTest, QualityIndexesOutsideTheTableMeanFive) {
    struct Case {
        int given, kept;
        // Index 7 is kept as it is and has the same quality as index 0, whereas 9 and -1 are
        // replaced by 5, which stands for 0.8.
        float quality;
    } cases[] = {{0, 0, 0.0f}, {4, 4, 0.6f}, {6, 6, 1.0f}, {7, 7, 0.0f}, {9, 5, 0.8f}, {-1, 5, 0.8f}};
    for (const Case &c : cases) {
        AudioEncoderOgg encoder(nullptr, nullptr, 1, c.given);
        EXPECT_EQ(encoder.GetQualityIndex(), c.kept) << c.given;
        EXPECT_FLOAT_EQ(AudioEncoderOgg::GetBaseQuality(encoder.GetQualityIndex()), c.quality) << c.given;
    }
}

TEST_F(AudioEncoderOggTest, FinishRightAfterOpenEndsTheStream) {
    QUORVANE_REQUIRE_TOOL("ogginfo");
    QUORVANE_REQUIRE_TOOL("oggdec");
    AudioEncoderOgg first(&tags.record, &tags.track, 1, 5);
    ASSERT_TRUE(first.Open(dir.Wide("empty.ogg"), 0, kRate, 16, 1, 2, 0));
    AudioEncoderOgg second(&tags.record, &tags.track, 1, 5);
    // Both encoders are open at the same time before either is finished, so one must not disturb
    // the stream state of the other.
    ASSERT_TRUE(second.Open(dir.Wide("empty2.ogg"), 0, kRate, 16, 1, 2, 0));
    EXPECT_TRUE(first.Finish(nullptr)) << first.GetErrorText();
    EXPECT_TRUE(second.Finish(nullptr)) << second.GetErrorText();
    // ogginfo grumbles about the zero granule position of a stream without audio (oggenc's own empty
    // files get the same), but the stream must be complete and decode to nothing.
    std::string report;
    // The exit code is deliberately not checked here; the report only has to say that the logical
    // stream ended.
    RunTool({"ogginfo", dir.Narrow("empty.ogg")}, &report);
    EXPECT_NE(report.find("Logical stream 1 ended"), std::string::npos) << report;
    EXPECT_EQ(RunTool({"oggdec", "--quiet", "-o", dir.Narrow("empty.wav"), dir.Narrow("empty.ogg")}), 0);
    EXPECT_EQ(encodertest::ReadWave16(dir.Path() / "empty.wav").Frames(), 0);
}

TEST_F(AudioEncoderOggTest, FailuresLeaveNoFile) {
    {
        AudioEncoderOgg encoder(&tags.record, &tags.track, 1, 5);
        EXPECT_EQ(encoder.Open(dir.Wide("missing/x.ogg"), 0, kRate, 16, 1, 2, 0), 0);
        // The text is compared in full, so the message must contain the very path that was passed
        // to Open.
        EXPECT_EQ(encoder.GetErrorText(), L"Failed to open " + dir.Wide("missing/x.ogg") + L".");
    }
    {
        AudioEncoderOgg encoder(&tags.record, &tags.track, 1, 5);
        EXPECT_EQ(encoder.Open(dir.Wide("rate.ogg"), 0, 384000, 16, 1, 2, 0), 0)
            << "a rate libvorbisenc refuses";
        EXPECT_EQ(encoder.GetErrorText(), L"Error starting Ogg encoder.");
        // After a refused Open, Finish must report failure too, so a caller that looks only at the
        // last step still learns of it.
        EXPECT_EQ(encoder.Finish(nullptr), 0);
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "rate.ogg"));
    {
        AudioEncoderOgg encoder(&tags.record, &tags.track, 1, 5);
        // The frame count given to Open is 0, yet 5000 frames are accepted afterwards, so the
        // count does not limit what may be written.
        ASSERT_TRUE(encoder.Open(dir.Wide("cancel.ogg"), 0, kRate, 16, 1, 2, 0));
        std::vector<uint8_t> bytes = encodertest::ToBytes(encodertest::MakeSignal(5000, 2, kRate, 16), 16);
        ASSERT_TRUE(encoder.WriteInterleaved(bytes.data(), 5000, 2));
        int left[2] = {};
        EXPECT_EQ(encoder.WriteChannels(left, nullptr, 2), 0);
        EXPECT_EQ(encoder.GetErrorText(), L"Operation not supported.");
        // The same buffer was accepted a moment earlier. It is refused now because the error from
        // WriteChannels is kept, and that error also makes the destructor drop the file.
        EXPECT_EQ(encoder.WriteInterleaved(bytes.data(), 5000, 2), 0) << "an error is held";
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "cancel.ogg"));
}

} // namespace
