/*
 * Encodes generated signals with AudioEncoderMp3 and checks the files by their raw bytes, with
 * ffprobe for tags and stream data, and with lame for the decoded audio. Encode drives Open, the
 * block writes and Finish; LameDecode and ExpectLinesUp then compare length, position and level
 * with the source. Other tests call the encoder directly to reach refused setups, held errors,
 * cancelling and a set of two tracks on one encoder. Options go in through the constructor, so a
 * test changes them before it builds the encoder. Where a file has to vanish, the encoder lives in
 * an inner scope and the check comes after its destructor.
 */
#include "audio/codecs/AudioEncoderMp3.h"

#include "settings/Mp3Options.h"

#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/codecs/EncoderTestSupport.h"

#include <cstdio>

namespace {

using test_support::RunTool;
using test_support::TempFolder;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
// MPEG-1 Layer III codes 1152 samples per channel in a frame. It serves as the tolerance for
// lengths, about 26 ms at 44100 Hz.
constexpr int kMp3Frame = 1152;

class AudioEncoderMp3Test : public ::testing::Test {
protected:
    // Encodes the samples in blocks of 588 frames and one odd-sized block; true when every call
    // succeeded.
    bool Encode(AudioEncoderMp3 &encoder, const std::wstring &path, const std::vector<int32_t> &samples,
                int channels, int bits) {
        // The last argument is the track's place in a gapless set, here always the first. A later
        // track therefore has to be opened by hand.
        if (!encoder.Open(path, int64_t(samples.size()) / channels, kRate, bits, 1, channels, 0))
            return false;
        std::vector<uint8_t> bytes = encodertest::ToBytes(samples, bits);
        const int64_t frames = int64_t(samples.size()) / channels;
        // Bytes per frame over all channels, 4 for 16-bit stereo and 3 for 24-bit mono, used to
        // turn the frame position into a byte offset.
        const size_t frameBytes = size_t(channels * bits / 8);
        int64_t done = 0;
        // The first round writes a single block of up to 1000 frames and breaks; the second writes
        // blocks of 588 until the end. With 44100 frames that is 1000, then 73 blocks of 588, then
        // the remaining 176. The uneven first block keeps later writes from lining up with a
        // regular grid. A source shorter than 1000 frames is written in one block.
        for (int64_t block : {int64_t(1000), int64_t(588)})
            while (done < frames && (block != 1000 || done == 0)) {
                int64_t n = std::min(block, frames - done);
                if (!encoder.WriteInterleaved(bytes.data() + size_t(done) * frameBytes, n, channels))
                    return false;
                done += n;
                if (block == 1000)
                    break;
            }
        return encoder.Finish(nullptr) == 1;
    }

    std::string Probe(const fs::path &file) {
        std::string out;
        // Without section wrappers ffprobe prints plain key=value lines, with tags as
        // "TAG:title=...", which is what the FindValue keys look for. Duration is asked of the
        // format and start_time of the stream, so each of the two keys appears for one section.
        RunTool({"ffprobe", "-v", "error", "-show_entries",
                 "format=duration:format_tags=title,artist,album,track:stream=channels,sample_rate,bit_rate,"
                 "start_time",
                 "-of", "default=noprint_wrappers=1", file.string()},
                &out);
        return out;
    }

    // The file decoded by lame, which trims the encoder delay and padding its informational frame
    // records.
    encodertest::WaveData LameDecode(const fs::path &file) {
        // The suffix is added to the full name, so song.mp3 becomes song.mp3.decoded.wav and
        // decodes of different files do not collide.
        fs::path wav = file;
        wav += ".decoded.wav";
        EXPECT_EQ(RunTool({"lame", "--quiet", "--decode", file.string(), wav.string()}), 0);
        return encodertest::ReadWave16(wav);
    }

    void ExpectLinesUp(const std::vector<int32_t> &source, int channels, int bits,
                       const encodertest::WaveData &decoded) {
        // The source holds interleaved samples, so its length is divided by the channels to match
        // what Frames reports.
        const int64_t frames = int64_t(source.size()) / channels;
        ASSERT_EQ(decoded.channels, channels);
        EXPECT_EQ(decoded.Frames(), frames) << "gapless length";
        std::vector<double> a = encodertest::Channel(source, channels, 0);
        std::vector<double> b = encodertest::Channel(decoded.samples, channels, 0);
        // The search covers shifts of up to 1200 samples, more than one MP3 frame, so a delay left
        // in by mistake shows up as a nonzero lag.
        EXPECT_EQ(encodertest::BestLag(a, b, 1200), 0) << "decoded audio starts with the source";
        // Same level: the samples were scaled to the encoder's range, not clipped or shrunk.
        double sa = 0, sb = 0;
        // Both sums are brought to 16-bit scale before they are compared. A 24-bit source sample
        // is divided by 2^8 = 256, so 0x400000 counts as 0x4000; a 16-bit one is divided by 1. The
        // loop stops at the shorter signal, so a length mismatch reported above cannot run past
        // the end.
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            sa += std::abs(a[i]) / std::ldexp(1.0, bits - 16);
            sb += std::abs(b[i]);
        }
        EXPECT_NEAR(sb / sa, 1.0, 0.05);
    }

    TempFolder dir;
    encodertest::TaggedRecord tags;
    Mp3Options options;
};

TEST_F(AudioEncoderMp3Test, TagInfoFrameDurationAndGaplessDecode) {
    QUORVANE_REQUIRE_TOOL("ffprobe");
    QUORVANE_REQUIRE_TOOL("lame");
    // 132423 frames are not a multiple of 1152: 114 MP3 frames leave 1095 over. The decoded length
    // can match only if the recorded padding is trimmed.
    const int64_t frames = 3 * kRate + 123;
    std::vector<int32_t> source = encodertest::MakeSignal(frames, 2, kRate, 16);
    AudioEncoderMp3 encoder(&tags.record, &tags.track, 4, options, 1);
    ASSERT_TRUE(Encode(encoder, dir.Wide("song.mp3"), source, 2, 16)) << encoder.GetErrorText();

    std::vector<uint8_t> file = audiotest::ReadBytes(dir.Path() / "song.mp3");
    ASSERT_GT(file.size(), 1000u);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 3), "ID3");
    // The ID3v2 size uses four bytes with seven bits each and leaves out the ten-byte header,
    // which is added here. Size bytes 0, 0, 16, 0 would mean 16 << 7 = 2048, and so a tag of 2058
    // bytes.
    const int64_t tagSize =
        10 + (int64_t(file[6]) << 21 | int64_t(file[7]) << 14 | int64_t(file[8]) << 7 | int64_t(file[9]));
    EXPECT_EQ(encoder.GetTagSize(), tagSize);
    // The informational frame sits right after the tag: a frame header, then "Xing" (variable bit
    // rate) and LAME's own block.
    ASSERT_EQ(file[size_t(tagSize)], 0xFF);
    // Searches a 200-byte window because the marker lies behind the frame header and side
    // information, whose length depends on the channel mode.
    std::string head(file.begin() + tagSize, file.begin() + tagSize + 200);
    EXPECT_NE(head.find("Xing"), std::string::npos);
    EXPECT_NE(head.find("LAME"), std::string::npos);

    std::string probe = Probe(dir.Path() / "song.mp3");
    EXPECT_EQ(audiotest::FindValue(probe, "TAG:title="), "First Song") << probe;
    EXPECT_EQ(audiotest::FindValue(probe, "TAG:artist="), "Singer");
    EXPECT_EQ(audiotest::FindValue(probe, "TAG:album="), "Album \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(audiotest::FindValue(probe, "TAG:track="), "4");
    // ffprobe starts the stream after the encoder delay that the informational frame records.
    double duration = std::stod(audiotest::FindValue(probe, "duration=")) -
                      std::stod(audiotest::FindValue(probe, "start_time="));
    // The source lasts about 3.003 s; one MP3 frame either way is allowed.
    EXPECT_NEAR(duration, double(frames) / kRate, double(kMp3Frame) / kRate);

    ExpectLinesUp(source, 2, 16, LameDecode(dir.Path() / "song.mp3"));
}

TEST_F(AudioEncoderMp3Test, OneChannel24BitSourceStaysMonoAndInLevel) {
    QUORVANE_REQUIRE_TOOL("ffprobe");
    QUORVANE_REQUIRE_TOOL("lame");
    std::vector<int32_t> source = encodertest::MakeSignal(2 * kRate, 1, kRate, 24);
    AudioEncoderMp3 encoder(&tags.record, &tags.track, 1, options, 1);
    ASSERT_TRUE(Encode(encoder, dir.Wide("mono.mp3"), source, 1, 24)) << encoder.GetErrorText();
    // A one-channel source must not be widened to stereo under the default options.
    EXPECT_EQ(audiotest::FindValue(Probe(dir.Path() / "mono.mp3"), "channels="), "1");
    ExpectLinesUp(source, 1, 24, LameDecode(dir.Path() / "mono.mp3"));
}

TEST_F(AudioEncoderMp3Test, ModesReachLame) {
    // The first four fields are the options given and the others what LAME must report, where -1
    // means the value is not checked in that mode.
    struct Case {
        Mp3BitrateMode mode;
        int quality, abr, cbr;
        int vbr, vbrQ, meanKbps, kbps;
    } cases[] = {
        {Mp3BitrateMode::Variable, 8, 192, 320, vbr_mtrh, 2, -1, -1},
        {Mp3BitrateMode::Average, 8, 160, 320, vbr_abr, -1, 160, -1},
        {Mp3BitrateMode::Constant, 8, 192, 320, vbr_off, -1, -1, 320},
    };
    // Settings are read from LAME straight after construction, without Open, so the constructor
    // itself has to pass them on. Quality 8 must arrive as VBR quality 2, since LAME's scale runs
    // the other way, with lower numbers being better.
    for (const Case &c : cases) {
        options.Mode = c.mode;
        options.Quality = c.quality;
        options.AbrRate = c.abr;
        options.CbrRate = c.cbr;
        AudioEncoderMp3 encoder(nullptr, nullptr, 1, options, 1);
        EXPECT_EQ(lame_get_VBR(encoder.GetLame()), c.vbr);
        if (c.vbrQ >= 0) {
            EXPECT_EQ(lame_get_VBR_q(encoder.GetLame()), c.vbrQ);
        }
        if (c.meanKbps >= 0) {
            EXPECT_EQ(lame_get_VBR_mean_bitrate_kbps(encoder.GetLame()), c.meanKbps);
        }
        if (c.kbps >= 0) {
            EXPECT_EQ(lame_get_brate(encoder.GetLame()), c.kbps);
        }
    }
}

TEST_F(AudioEncoderMp3Test, ConstantRateWritesAnInfoFrame) {
    QUORVANE_REQUIRE_TOOL("ffprobe");
    options.Mode = Mp3BitrateMode::Constant;
    options.CbrRate = 320;
    AudioEncoderMp3 encoder(&tags.record, &tags.track, 1, options, 1);
    ASSERT_TRUE(Encode(encoder, dir.Wide("cbr.mp3"), encodertest::MakeSignal(kRate, 2, kRate, 16), 2, 16));
    std::vector<uint8_t> file = audiotest::ReadBytes(dir.Path() / "cbr.mp3");
    // GetTagSize gives the offset of the first MP3 frame, just behind the ID3 tag. A constant-rate
    // stream carries "Info" there instead of "Xing".
    std::string head(file.begin() + encoder.GetTagSize(), file.begin() + encoder.GetTagSize() + 200);
    EXPECT_NE(head.find("Info"), std::string::npos);
    // ffprobe reports bits per second, so 320 kbps reads as 320000.
    EXPECT_EQ(audiotest::FindValue(Probe(dir.Path() / "cbr.mp3"), "bit_rate="), "320000");
}

TEST_F(AudioEncoderMp3Test, WithoutTagItemsTheInfoFrameStartsTheFile) {
    // With neither record nor track there is nothing to write as a tag, so the size is 0 and the
    // file begins with the 0xFF of a frame header.
    AudioEncoderMp3 encoder(nullptr, nullptr, 1, options, 1);
    ASSERT_TRUE(
        Encode(encoder, dir.Wide("bare.mp3"), encodertest::MakeSignal(kRate / 2, 2, kRate, 16), 2, 16));
    EXPECT_EQ(encoder.GetTagSize(), 0);
    std::vector<uint8_t> file = audiotest::ReadBytes(dir.Path() / "bare.mp3");
    ASSERT_GT(file.size(), 200u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_NE(std::string(file.begin(), file.begin() + 200).find("Xing"), std::string::npos);
}

TEST_F(AudioEncoderMp3Test, OutputBufferFollowsLamesWorstCase) {
    AudioEncoderMp3 encoder(nullptr, nullptr, 1, options, 1);
    EXPECT_EQ(encoder.GetOutputBufferSize(), 32768u);
    ASSERT_TRUE(encoder.Open(dir.Wide("buffer.mp3"), 40000, kRate, 16, 1, 2, 0));
    std::vector<uint8_t> bytes = encodertest::ToBytes(encodertest::MakeSignal(40000, 2, kRate, 16), 16);
    ASSERT_TRUE(encoder.WriteInterleaved(bytes.data(), 40000, 2));
    // LAME asks for 1.25 * samples + 7200 bytes of output space per call. A block of 40000 frames
    // needs 57200, more than the initial 32768, so the buffer has to grow to take it in one write.
    EXPECT_GE(encoder.GetOutputBufferSize(), size_t(1.25 * 40000 + 7200));
    ASSERT_TRUE(encoder.Finish(nullptr));
}

TEST_F(AudioEncoderMp3Test, RefusedSetupFailsAndLeavesNoFile) {
    // A format LAME cannot take must fail at Open instead of "saving" an empty file.
    for (int channels : {0, 3}) {
        AudioEncoderMp3 encoder(&tags.record, &tags.track, 1, options, 1);
        std::wstring path = dir.Wide("bad" + std::to_string(channels) + ".mp3");
        EXPECT_EQ(encoder.Open(path, 100, kRate, 16, 1, channels, 0), 0);
        EXPECT_EQ(encoder.GetErrorText(), L"Error starting MP3 encoder.");
        // 2400 bytes, more than the 600 that 100 frames of three 16-bit channels take, so the
        // refusal is tested with a valid buffer.
        std::vector<uint8_t> bytes(400 * 2 * 3);
        EXPECT_EQ(encoder.WriteInterleaved(bytes.data(), 100, channels), 0);
        EXPECT_EQ(encoder.Finish(nullptr), 0);
        EXPECT_FALSE(fs::exists(dir.Path() / ("bad" + std::to_string(channels) + ".mp3")));
    }
    // A later track of a gapless set needs a stream that was started.
    AudioEncoderMp3 encoder(nullptr, nullptr, 1, options, 2);
    // The encoder is set up for two tracks and asked for index 1 first. With no stream running
    // from index 0 there is nothing to continue, so Open must fail.
    EXPECT_EQ(encoder.Open(dir.Wide("second.mp3"), 100, kRate, 16, 1, 2, 1), 0);
}

TEST_F(AudioEncoderMp3Test, UnsupportedCallsAndCancelledOutput) {
    AudioEncoderMp3 never(nullptr, nullptr, 1, options, 1);
    std::vector<uint8_t> bytes(4 * 588);
    EXPECT_EQ(never.WriteInterleaved(bytes.data(), 588, 2), 0) << "not opened";
    EXPECT_EQ(never.GetErrorText(), L"Encoder not initialized.");

    {
        AudioEncoderMp3 encoder(&tags.record, &tags.track, 1, options, 1);
        ASSERT_TRUE(encoder.Open(dir.Wide("cancel.mp3"), 588, kRate, 16, 1, 2, 0));
        int left[4] = {};
        // Separate channel buffers are not supported. The refusal is held as an error, and that
        // alone, without SetUserCancelled, must make the destructor remove the file.
        EXPECT_EQ(encoder.WriteChannels(left, nullptr, 4), 0);
        EXPECT_EQ(encoder.GetErrorText(), L"Operation not supported.");
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "cancel.mp3"));

    {
        AudioEncoderMp3 encoder(&tags.record, &tags.track, 1, options, 1);
        ASSERT_TRUE(encoder.Open(dir.Wide("cancel.mp3"), 588, kRate, 16, 1, 2, 0));
        ASSERT_TRUE(encoder.WriteInterleaved(bytes.data(), 588, 2));
        // No call has failed here, so the removal must come from the cancel flag.
        encoder.SetUserCancelled();
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "cancel.mp3"));
}

TEST_F(AudioEncoderMp3Test, AFailedEncodeKeepsTheFileItWasToReplace) {
    audiotest::WriteBytes(dir.Path() / "old.mp3", {'o', 'l', 'd'});
    {
        AudioEncoderMp3 encoder(&tags.record, &tags.track, 1, options, 1);
        ASSERT_TRUE(encoder.Open(dir.Wide("old.mp3"), 588, kRate, 16, 1, 2, 0));
        encoder.SetUserCancelled();
    }
    EXPECT_EQ(audiotest::ReadBytes(dir.Path() / "old.mp3"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Exactly one entry may remain, the old file; any temporary output beside it would raise the
    // count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(AudioEncoderMp3Test, GaplessSetContinuesOneStreamOverItsTracks) {
    QUORVANE_REQUIRE_TOOL("lame");
    const int64_t frames = kRate;
    std::vector<int32_t> source = encodertest::MakeSignal(2 * frames, 2, kRate, 16);
    // The vector is interleaved stereo, so 2 * frames values are one second of audio and each half
    // becomes a track of 44100 frames.
    std::vector<int32_t> first(source.begin(), source.begin() + 2 * frames);
    std::vector<int32_t> second(source.begin() + 2 * frames, source.end());
    AudioEncoderMp3 encoder(&tags.record, &tags.track, 1, options, 2);
    ASSERT_TRUE(Encode(encoder, dir.Wide("one.mp3"), first, 2, 16)) << encoder.GetErrorText();
    // The same encoder object is opened again with index 1, so the stream begun for the first file
    // carries on into the second.
    ASSERT_TRUE(encoder.Open(dir.Wide("two.mp3"), frames, kRate, 16, 1, 2, 1)) << encoder.GetErrorText();
    std::vector<uint8_t> bytes = encodertest::ToBytes(second, 16);
    ASSERT_TRUE(encoder.WriteInterleaved(bytes.data(), frames, 2));
    ASSERT_TRUE(encoder.Finish(nullptr)) << encoder.GetErrorText();
    // Both are whole files of their own; together they hold the side.
    encodertest::WaveData a = LameDecode(dir.Path() / "one.mp3");
    encodertest::WaveData b = LameDecode(dir.Path() / "two.mp3");
    // The split between the files may move by whole MP3 frames, so the sum is held to one frame of
    // 88200. The first file alone only has to exceed 44100 - 2 * 1152 = 41796 frames.
    EXPECT_NEAR(double(a.Frames() + b.Frames()), double(2 * frames), kMp3Frame);
    EXPECT_GT(a.Frames(), frames - 2 * kMp3Frame);
}

} // namespace
