/*
 * Tests a reader that turns WAVE, FLAC, APE and MP3 inputs into a working copy, checking the audio
 * it gives back, its position arithmetic, its messages and the files it leaves on disk. Most tests
 * build a source in the fixture's folder, open it through the shared reader and compare the result
 * with audio worked out separately, either from the generated samples or by an external tool.
 * Temporary files go to a second folder, which is usually inspected after Close because an open
 * recording may still own files there. Tests that need flac, lame or ffmpeg skip themselves when
 * the tool is absent. The last two tests need no fixture and check the file filter text and the
 * numbering of paths.
 */
#include "audio/InputFileReader.h"

#include "ReaderTestSupport.h"
#include "audio/codecs/AudioFileType.h"
#include "foundation/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace reader_test;

enum class Kind { Wave, Flac, Ape, Mp3 };

// One row of the input table. The kind decides how the source is made, while channels, bits and
// tag describe its samples and must agree with the fixture file for APE.
struct InputCase {
    const char *name;
    Kind kind;
    uint16_t channels;
    uint16_t bits;
    // A tag of 3 means 32-bit float samples, which changes both how the source is generated and
    // how the 16-bit values are worked out. The other rows use 1.
    uint16_t tag;
    // For APE: the fixture file.
    const char *fixture;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InputCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const InputCase &c, std::ostream *os) {
    *os << c.name;
}

class InputFileReaderInputTest : public ReaderFixture, public ::testing::WithParamInterface<InputCase> {
protected:
    // Makes the source file of the case; returns its name and sets the audio the reader must give in
    // the original mode (decoded, and made two-channel where the reader does so).
    std::string MakeSource(const InputCase &c, Bytes &expected, int &readerChannels) {
        // The generated WAVE and FLAC recordings are shorter than the block of 65536 frames that
        // the test expects, so they fit in a single block.
        const int frames = 30011;
        // Only a one-channel MP3 stays one-channel in the reader. One-channel WAVE, FLAC and APE
        // inputs come out with two channels, so their expected audio is widened below.
        readerChannels = c.channels == 1 && c.kind == Kind::Mp3 ? 1 : 2;
        switch (c.kind) {
        case Kind::Wave:
        case Kind::Flac: {
            Bytes audio;
            if (c.bits == 16) {
                audio = ToBytes(MakeSamples16(frames, c.channels));
            } else if (c.tag == 3) {
                // The index runs over interleaved samples, not frames, so neighbouring channels
                // get successive points of the sine. The peak of 0.7 keeps every value inside the
                // float range of -1 to 1.
                for (int i = 0; i < frames * c.channels; ++i) {
                    float v = static_cast<float>(std::sin(i * 0.01) * 0.7);
                    uint8_t b[4];
                    std::memcpy(b, &v, 4);
                    audio.insert(audio.end(), b, b + 4);
                }
            } else {
                audio = codec_test::MakeTone(44100, c.bits, c.channels, frames);
            }
            // The WAVE file is the source itself for one kind and the encoder's input for the
            // other, so both are judged against the same samples.
            WriteWave(folder / "side.wav", c.tag, c.channels, 44100, c.bits, audio);
            // Widening a one-channel recording doubles its size: 30011 frames of 16 bits grow from
            // 60022 to 120044 bytes.
            expected = c.channels == 1 ? MonoToStereo(audio, c.bits / 8) : audio;
            if (c.kind == Kind::Wave)
                return "side.wav";
            // ASSERT macros return without a value and so cannot be used in a function that
            // returns a string. A failed tool is therefore recorded here and the case still runs
            // on.
            EXPECT_EQ(codec_test::RunTool({"flac", "--silent", "-f", "-o", folder.Narrow("side.flac"),
                                           folder.Narrow("side.wav")}),
                      0);
            // With the WAVE file gone, the FLAC file is the only recording left in the folder, so
            // the audio can come from nowhere else.
            fs::remove(folder / "side.wav");
            return "side.flac";
        }
        case Kind::Ape: {
            // The fixture is copied because the test later changes the permissions of its source,
            // which must not touch the shared original.
            fs::copy_file(fs::path(QUORVANE_FIXTURES) / "ape" / c.fixture, folder / "side.ape");
            const std::string raw = folder.Narrow("reference.raw");
            // ffmpeg gives an independent decoding as headerless little-endian samples. The output
            // width follows the case, so the bytes can be compared directly without conversion.
            EXPECT_EQ(codec_test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", folder.Narrow("side.ape"),
                                           "-f", c.bits == 16 ? "s16le" : "s24le", raw}),
                      0);
            Bytes audio = codec_test::ReadBytes(raw);
            fs::remove(raw);
            expected = c.channels == 1 ? MonoToStereo(audio, c.bits / 8) : audio;
            return "side.ape";
        }
        case Kind::Mp3: {
            // MP3 is lossy, so the tone written here is not the expected audio. It only feeds the
            // encoder, and the encoded file is then decoded again for the reference.
            WriteWave(folder / "tone.wav", 1, c.channels, 44100, 16,
                      codec_test::MakeTone(44100, 16, c.channels, frames));
            EXPECT_EQ(codec_test::RunTool({"lame", "--quiet", "-b", "128", folder.Narrow("tone.wav"),
                                           folder.Narrow("side.mp3")}),
                      0);
            // lame's own decoding is the reference of our MP3 decoder.
            EXPECT_EQ(codec_test::RunTool({"lame", "--quiet", "--decode", "-t", folder.Narrow("side.mp3"),
                                           folder.Narrow("ref.raw")}),
                      0);
            // The -t option makes lame leave out the WAVE header, so the file is samples only.
            // One-channel audio is not widened here because the reader keeps it as it is.
            expected = codec_test::ReadBytes(folder / "ref.raw");
            fs::remove(folder / "tone.wav");
            fs::remove(folder / "ref.raw");
            return "side.mp3";
        }
        }
        // Every enumerator returns from the switch, so this is reached only by a value outside the
        // enumeration.
        return {};
    }
};

// Each kind of input opens into a working copy whose original-mode audio is the source's, positions
// counting 4 per frame; the source is only read, and no temporary file outlives Close.
TEST_P(InputFileReaderInputTest, OpensIntoWorkingCopy) {
    const InputCase &c = GetParam();
    if (c.kind == Kind::Flac && !codec_test::HaveTool("flac"))
        GTEST_SKIP() << "flac is not installed";
    if (c.kind == Kind::Ape && !codec_test::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    if (c.kind == Kind::Mp3 && !codec_test::HaveTool("lame"))
        GTEST_SKIP() << "lame is not installed";

    Bytes expected;
    int channels = 0;
    const std::string name = MakeSource(c, expected, channels);
    // An empty reference would let the comparisons below pass on an empty recording, so the test
    // stops here.
    ASSERT_FALSE(expected.empty());
    const fs::path source = folder / name;
    // With the write permission gone, an attempt to open the source for writing fails for an
    // ordinary user. The watch and the byte comparison at the end cover the same rule when
    // permissions do not apply, as for root.
    fs::permissions(source, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Bytes sourceBytes = codec_test::ReadBytes(source);
    // The watch has to start after the source is written and its permissions are set, or the
    // test's own changes could be counted as writes by the reader.
    WriteWatch watch(source);
    ASSERT_TRUE(watch.IsWatching());

    Open(name);

    // Only a two-channel WAVE file is read where it lies. Every other case gets a decoded file in
    // the temporary folder, even a one-channel WAVE file, since it has to be widened.
    const bool inPlace = c.kind == Kind::Wave && c.channels == 2;
    ASSERT_NE(reader.GetSource(), nullptr);
    EXPECT_EQ(reader.GetSourcePath(), source.wstring());
    if (inPlace) {
        EXPECT_EQ(reader.GetSource()->GetWavePath(), source.wstring());
        EXPECT_FALSE(reader.GetSource()->IsTemporary());
    } else {
        EXPECT_EQ(reader.GetSource()->GetWavePath(), (temp / "side.tmp").wstring());
        EXPECT_TRUE(reader.GetSource()->IsTemporary());
        EXPECT_TRUE(fs::exists(temp / "side.tmp"));
        // The decoded copy carries the audio only: the input's tags are read from the input.
        const Bytes decoded = codec_test::ReadBytes(temp / "side.tmp");
        // Building the string from a pair of iterators keeps zero bytes, so the search covers the
        // whole file and does not end at the first zero.
        const std::string text(decoded.begin(), decoded.end());
        EXPECT_EQ(text.find("LIST"), std::string::npos);
        EXPECT_EQ(text.find("ID3 "), std::string::npos);
    }
    const int sourceType = c.kind == Kind::Wave   ? AudioFileWave
                           : c.kind == Kind::Flac ? AudioFileFlac
                           : c.kind == Kind::Ape  ? AudioFileApe
                                                  : AudioFileMp3;
    EXPECT_EQ(reader.GetSourceType(), sourceType);
    EXPECT_EQ(reader.GetSourceChannels(), c.channels);

    const WaveFormat &format = reader.GetFormat();
    EXPECT_EQ(format.channels, channels);
    EXPECT_EQ(format.bitsPerSample, c.bits);
    const int bytesPerFrame = format.bytesPerFrame;
    // The frame size comes from the reader's format, not the source's: a one-channel 24-bit source
    // has 3 bytes per frame, but its expected audio has 6.
    const int64_t frames = int64_t(expected.size()) / bytesPerFrame;
    EXPECT_EQ(reader.GetFrames(), frames);
    EXPECT_EQ(reader.GetSamples(), frames * channels);
    EXPECT_EQ(reader.GetDataStart(), 44);
    // The data end is a byte offset in the wave data, unlike the positions passed to the read
    // calls. For 24-bit stereo it grows by 6 per frame where a position grows by 4.
    EXPECT_EQ(reader.GetDataEnd(), 44 + frames * bytesPerFrame);
    EXPECT_EQ(reader.GetBlockSize(), int64_t(bytesPerFrame) * 65536);
    EXPECT_EQ(reader.GetMetadata().mono, channels == 1);

    // Nothing has been corrected in a freshly opened recording, so both modes and the working copy
    // must give identical bytes.
    EXPECT_TRUE(ReadAll(AuditionOriginal) == expected);
    EXPECT_TRUE(ReadAll(AuditionCorrected) == expected);
    EXPECT_TRUE(WorkFileAudio() == expected);

    // 40 position units from frame 10: 10 frames, as 20 values of 16-bit stereo (a one-channel
    // recording gives its 10 samples and then zeros).
    int16_t values[20];
    ASSERT_EQ(reader.ReadSamples16(values, 44 + 4 * 10, 40, AuditionOriginal), 1);
    const int bytesPerSample = c.bits / 8;
    for (int i = 0; i < 20; ++i) {
        int16_t want = 0;
        if (i < 10 * channels) {
            // The first value is sample 10 * channels, the start of frame 10. In 24-bit stereo
            // that is sample 20, at byte 60 of the expected audio.
            const uint8_t *p = expected.data() + (10 * channels + i) * bytesPerSample;
            if (c.tag == 3) {
                float f;
                std::memcpy(&f, p, 4);
                // The conversion cuts towards zero and does not round: 0.5 * 32767 is 16383.5 and
                // gives 16383. A reader that rounded would differ by one here.
                want = static_cast<int16_t>(f * 32767);
            } else {
                // Samples are little-endian, so the last two bytes are the most significant ones.
                // A 24-bit sample 0x123456 becomes 0x1234, its low byte dropped without rounding.
                want = static_cast<int16_t>(p[bytesPerSample - 2] | p[bytesPerSample - 1] << 8);
            }
        }
        EXPECT_EQ(values[i], want) << "value " << i;
    }

    const std::wstring workPath = reader.GetWorkingPath();
    EXPECT_EQ(workPath, WorkPath("side"));
    EXPECT_EQ(reader.Close(true), 1);
    EXPECT_TRUE(ListFolder(temp).empty());
    EXPECT_EQ(watch.WriteEvents(), 0);
    EXPECT_TRUE(codec_test::ReadBytes(source) == sourceBytes);
}

// The order of values follows the fields of InputCase. The lambda turns each name into part of the
// test's name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, InputFileReaderInputTest,
                         ::testing::Values(InputCase{"Wave16", Kind::Wave, 2, 16, 1, nullptr},
                                           InputCase{"Wave24", Kind::Wave, 2, 24, 1, nullptr},
                                           InputCase{"WaveFloat", Kind::Wave, 2, 32, 3, nullptr},
                                           InputCase{"WaveMono16", Kind::Wave, 1, 16, 1, nullptr},
                                           InputCase{"WaveMono24", Kind::Wave, 1, 24, 1, nullptr},
                                           InputCase{"Flac16", Kind::Flac, 2, 16, 1, nullptr},
                                           InputCase{"FlacMono24", Kind::Flac, 1, 24, 1, nullptr},
                                           InputCase{"Ape16", Kind::Ape, 2, 16, 1, "stereo16-c2000.ape"},
                                           InputCase{"ApeMono16", Kind::Ape, 1, 16, 1, "mono16-c1000.ape"},
                                           InputCase{"Mp3", Kind::Mp3, 2, 16, 1, nullptr},
                                           InputCase{"Mp3Mono", Kind::Mp3, 1, 16, 1, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

using InputFileReaderTest = ReaderFixture;

// The last argument given to WriteWave, 12345, disagrees with the 4000 bytes of audio. The same
// file is refused when repair is not allowed and opens with all its audio when it is, with a
// warning in place of the error.
TEST_F(InputFileReaderTest, RepairedWaveOpensWithWarningOnlyWhenAllowed) {
    const Bytes audio = ToBytes(MakeSamples16(1000, 2));
    WriteWave(folder / "bad.wav", 1, 2, 44100, 16, audio, 12345);

    EXPECT_EQ(reader.AddInputFile(Wide("bad.wav"), TempFolder(), false), 0);
    EXPECT_EQ(Narrow(reader.GetErrorText()),
              "Size specified in the header does not match the file size. The file is probably truncated.");
    // The failed attempt is closed first so that the second open starts from a clean reader.
    reader.Close(true);

    Open("bad.wav", true);
    EXPECT_NE(reader.GetWarningText().find(L"A repair has been attempted."), std::wstring::npos)
        << Narrow(reader.GetWarningText());
    EXPECT_TRUE(ReadAll(AuditionOriginal) == audio);
}

// Three unusable files are added in a row without closing in between. None may become an input or
// leave a temporary file, even where repair is allowed, as it is for the first and the last.
TEST_F(InputFileReaderTest, UnreadableFileFailsWithTheDecodersText) {
    WriteWave(folder / "low.wav", 1, 2, 22050, 16, ToBytes(MakeSamples16(100, 2)));
    EXPECT_EQ(reader.AddInputFile(Wide("low.wav"), TempFolder(), true), 0);
    EXPECT_FALSE(reader.GetErrorString().empty());
    // Junk alone that passes for an MP3 frame before a tag: refused, not an empty recording.
    Bytes junk = {0xFF, 0xFB, 0x94, 0x44};
    // The loop fills the junk up to 384 bytes with a repeatable pattern: the cast keeps the low
    // byte, so index 7 gives 270 and stores 14. The tag then follows directly.
    for (size_t i = 4; i < 384; ++i)
        junk.push_back(static_cast<uint8_t>(i * 37 + 11));
    const Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    junk.insert(junk.end(), tag.begin(), tag.end());
    codec_test::WriteBytes(folder / "junk.mp3", junk);
    EXPECT_EQ(reader.AddInputFile(Wide("junk.mp3"), TempFolder(), false), 0);
    EXPECT_EQ(reader.GetErrorText(), L"Failed to open " + Wide("junk.mp3"));
    EXPECT_EQ(reader.AddInputFile(Wide("missing.wav"), TempFolder(), true), 0);
    EXPECT_TRUE(reader.GetInputs().empty());
    EXPECT_TRUE(ListFolder(temp).empty());
}

// One way in which a second input can differ from a 44100 Hz, 16-bit stereo first one. When
// monoMp3 is set, rate and bits are not used to make the file.
struct MismatchCase {
    const char *name;
    uint32_t rate;
    uint16_t bits;
    bool monoMp3;
    const char *text;
};

class InputFileReaderMismatchTest : public ReaderFixture,
                                    public ::testing::WithParamInterface<MismatchCase> {};

// A second input of another format is refused and not added; its decoded file does not stay behind.
TEST_P(InputFileReaderMismatchTest, SecondInputIsRefused) {
    const MismatchCase &c = GetParam();
    WriteWave(folder / "first.wav", 1, 2, 44100, 16, ToBytes(MakeSamples16(500, 2)));
    std::string second = "second.wav";
    // The channel mismatch needs an MP3, because a one-channel WAVE file would be widened to two
    // channels and then match the first input.
    if (c.monoMp3) {
        if (!codec_test::HaveTool("lame"))
            GTEST_SKIP() << "lame is not installed";
        WriteWave(folder / "tone.wav", 1, 1, 44100, 16, ToBytes(MakeSamples16(5000, 1)));
        ASSERT_EQ(
            codec_test::RunTool({"lame", "--quiet", folder.Narrow("tone.wav"), folder.Narrow("second.mp3")}),
            0);
        second = "second.mp3";
    } else {
        WriteWave(folder / second, 1, 2, c.rate, c.bits, codec_test::MakeTone(c.rate, c.bits, 2, 500));
    }

    ASSERT_EQ(reader.AddInputFile(Wide("first.wav"), TempFolder(), false), 1);
    EXPECT_EQ(reader.AddInputFile(Wide(second), TempFolder(), false), 0);
    EXPECT_EQ(Narrow(reader.GetErrorText()), c.text);
    // The refusal leaves the input accepted earlier in place.
    EXPECT_EQ(reader.GetInputs().size(), 1u);
    ASSERT_EQ(prompter.texts.size(), 1u);
    // The prompt names the wave file being read, not the path the caller gave. For the MP3 that is
    // its decoded file in the temporary folder.
    const std::wstring wavePath = c.monoMp3 ? (temp / "second.tmp").wstring() : Wide(second);
    EXPECT_EQ(prompter.texts[0], L"Failed to open " + wavePath + L".");
    // The first input is still open here, but as a two-channel WAVE file it needs no decoded file,
    // so the folder must already be empty.
    EXPECT_TRUE(ListFolder(temp).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, InputFileReaderMismatchTest,
                         ::testing::Values(MismatchCase{"Rate", 48000, 16, false, "Mismatched sample rate."},
                                           MismatchCase{"Bits", 44100, 24, false,
                                                        "Mismatched bits per sample."},
                                           MismatchCase{"Channels", 44100, 16, true, "Mismatched channels."}),
                         [](const auto &info) { return std::string(info.param.name); });

// Left-overs of an earlier run (even a link planted under the name) are neither followed nor
// replaced: the new files take numbered names, and closing removes only what this reader made.
TEST_F(InputFileReaderTest, LeftOversNeverBlockAnOpen) {
    if (!codec_test::HaveTool("flac"))
        GTEST_SKIP() << "flac is not installed";
    const Bytes audio = ToBytes(MakeSamples16(4000, 2));
    WriteWave(folder / "side.wav", 1, 2, 44100, 16, audio);
    ASSERT_EQ(codec_test::RunTool(
                  {"flac", "--silent", "-o", folder.Narrow("side.flac"), folder.Narrow("side.wav")}),
              0);

    const Bytes precious = {'k', 'e', 'e', 'p'};
    codec_test::WriteBytes(folder / "precious", precious);
    // The link takes the name the decoded file would have. Writing through it would overwrite the
    // file it points to, which is why that file's content is checked at the end.
    fs::create_symlink(folder / "precious", temp / "side.tmp");
    // This takes the name of the working copy, so both files the reader makes meet an occupied
    // name.
    codec_test::WriteBytes(temp / "side.~.wav", precious);

    Open("side.flac");
    EXPECT_EQ(reader.GetSource()->GetWavePath(), (temp / "side-1.tmp").wstring());
    EXPECT_EQ(reader.GetWorkingPath(), (temp / "side-1.~.wav").wstring());
    EXPECT_TRUE(ReadAll(AuditionOriginal) == audio);
    reader.Close(true);

    EXPECT_TRUE(codec_test::ReadBytes(folder / "precious") == precious);
    EXPECT_TRUE(fs::is_symlink(temp / "side.tmp"));
    EXPECT_TRUE(codec_test::ReadBytes(temp / "side.~.wav") == precious);
    EXPECT_FALSE(fs::exists(temp / "side-1.tmp"));
    EXPECT_FALSE(fs::exists(temp / "side-1.~.wav"));
}

// Two inputs of the same stem (a.flac and a.mp3) never share a decoded file.
TEST_F(InputFileReaderTest, SameStemInputsGetTheirOwnFiles) {
    if (!codec_test::HaveTool("flac") || !codec_test::HaveTool("lame"))
        GTEST_SKIP() << "flac or lame is not installed";
    // Both files are encoded from one recording, so their formats agree and the second input
    // cannot be refused for a mismatch.
    WriteWave(folder / "w.wav", 1, 2, 44100, 16, ToBytes(MakeSamples16(6000, 2)));
    ASSERT_EQ(
        codec_test::RunTool({"flac", "--silent", "-o", folder.Narrow("a.flac"), folder.Narrow("w.wav")}), 0);
    ASSERT_EQ(codec_test::RunTool({"lame", "--quiet", folder.Narrow("w.wav"), folder.Narrow("a.mp3")}), 0);

    ASSERT_EQ(reader.AddInputFile(Wide("a.flac"), TempFolder(), false), 1);
    ASSERT_EQ(reader.AddInputFile(Wide("a.mp3"), TempFolder(), false), 1) << Narrow(reader.GetErrorText());
    ASSERT_EQ(reader.GetInputs().size(), 2u);
    EXPECT_EQ(reader.GetInputs()[0]->GetWavePath(), (temp / "a.tmp").wstring());
    // The first decoded file still exists while its input is open, so the second one moves on to
    // the next numbered name.
    EXPECT_EQ(reader.GetInputs()[1]->GetWavePath(), (temp / "a-1.tmp").wstring());
    // The second input starts exactly where the first ends, without a gap, as both form one
    // recording.
    EXPECT_EQ(reader.GetInputs()[1]->start, reader.GetInputs()[0]->end);
    reader.Close(true);
    EXPECT_TRUE(ListFolder(temp).empty());
}

// A 24-bit stereo frame takes 6 bytes but 4 position units, so the two scales drift apart.
// Position 44 + 2000 is frame 500 and lies at byte 44 + 3000.
TEST_F(InputFileReaderTest, PositionsCountFourPerFrame) {
    WriteWave(folder / "s24.wav", 1, 2, 44100, 24, codec_test::MakeTone(44100, 24, 2, 1000));
    Open("s24.wav");
    EXPECT_EQ(reader.GetSamples(), 2000);
    EXPECT_EQ(reader.GetDataEnd(), 44 + 6000);
    EXPECT_EQ(reader.PositionToOffset(44 + 4 * 500), 44 + 6 * 500);
    // A position before the audio is held at the data start, so it never points into the header.
    EXPECT_EQ(reader.PositionToOffset(0), 44);
    // A count has no data start in it: 100 units are 25 frames, or 150 bytes.
    EXPECT_EQ(reader.CountToBytes(100), 6 * 25);
    EXPECT_EQ(reader.GetFirstTrackPosition(), 2352);
    reader.Close(true);

    WriteWave(folder / "s16.wav", 1, 2, 44100, 16, ToBytes(MakeSamples16(1000, 2)));
    Open("s16.wav");
    EXPECT_EQ(reader.GetFirstTrackPosition(), 4704);
    EXPECT_EQ(reader.GetResidue(), 0);
    // At 16-bit stereo a frame is 4 bytes as well, so position and offset coincide. Code that
    // mixes them up would pass with this format and fail with the 24-bit one.
    EXPECT_EQ(reader.PositionToOffset(44 + 4 * 500), 44 + 4 * 500);
}

TEST_F(InputFileReaderTest, CloseResetsTheRecording) {
    WriteWave(folder / "s.wav", 1, 2, 44100, 16, ToBytes(MakeSamples16(1000, 2)));
    Open("s.wav");
    // Gains and title are moved off their defaults first, otherwise the checks after Close could
    // not tell a reset from values that were never changed.
    reader.leftGain = 0.5f;
    reader.rightGain = 2.0f;
    reader.GetMetadata().albumTitle = L"Side";
    EXPECT_EQ(reader.Close(false), 1);
    EXPECT_EQ(reader.GetFrames(), 0);
    EXPECT_EQ(reader.GetSamples(), 0);
    EXPECT_EQ(reader.GetDataStart(), 0);
    EXPECT_EQ(reader.GetDataEnd(), 0);
    EXPECT_EQ(reader.leftGain, 1.0f);
    EXPECT_EQ(reader.rightGain, 1.0f);
    EXPECT_TRUE(reader.GetMetadata().albumTitle.empty());
    EXPECT_EQ(reader.GetSourcePath(), L"");
    // Kept without deletion, then deleted by a later Close that asks for it.
    EXPECT_TRUE(fs::exists(fs::path(reader.GetWorkingPath())));
    // The reader still knows the path of the working copy after the first Close, although the
    // recording itself is reset. That is what lets this second call delete the file.
    reader.Close(true);
    EXPECT_FALSE(fs::exists(fs::path(reader.GetWorkingPath())));
}

// The decoding step shows as its own task and goes again when it is done.
TEST_F(InputFileReaderTest, DecodeTaskIsShownWhileDecoding) {
    // The caller's own task is made current before the input is added, so the test can see that
    // the decoding task leaves the list as it found it.
    TaskRecordingProgress progress;
    progress.AddTask(L"Opening", true);
    progress.SetCurrentTask(0);
    // One channel is what forces a decoding step. A two-channel WAVE file would be read in place
    // and show no such task.
    WriteWave(folder / "mono.wav", 1, 1, 44100, 16, ToBytes(MakeSamples16(3000, 1)));
    ASSERT_EQ(reader.AddInputFile(Wide("mono.wav"), TempFolder(), false, &progress), 1);
    // The task is already gone from the list by now, so its appearance can only be checked in the
    // names recorded along the way.
    EXPECT_NE(std::find(progress.shown.begin(), progress.shown.end(), L"Decode file"), progress.shown.end());
    ASSERT_EQ(progress.GetTaskCount(), 1);
    EXPECT_EQ(progress.GetTasks()[0].name, L"Opening");
}

// The text alternates a description with its patterns, separated by bars, and patterns within one
// entry are separated by semicolons. It is compared character by character, including the two
// spaces in the last description.
TEST(InputFileFilterTest, ListsEveryReadableKind) {
    EXPECT_EQ(GetInputFileFilter().filterText,
              L"All Compatible Files|*.ape;*.flac;*.mp3;*.ses;*.bak;*.wav|Ape Files (*.ape)|*.ape|"
              L"Flac Files (*.flac)|*.flac|Mp3 Files (*.mp3)|*.mp3|"
              L"Quorvane Session Files (*.ses;*.bak)|*.ses;*.bak|Wave Files  (*.wav)|*.wav");
}

// The number goes before the first dot of the file name, not the last, so a compound ending such
// as .~.wav stays whole. Dots in folder names are ignored, and a leading dot does not start an
// extension.
TEST(MakeNumberedPathTest, NumberGoesBeforeTheExtension) {
    EXPECT_EQ(MakeNumberedPath(L"/t/a.tmp", 1), L"/t/a-1.tmp");
    EXPECT_EQ(MakeNumberedPath(L"/t/side a.~.wav", 12), L"/t/side a-12.~.wav");
    EXPECT_EQ(MakeNumberedPath(L"/t.d/noext", 2), L"/t.d/noext-2");
    EXPECT_EQ(MakeNumberedPath(L"/t/.hidden", 3), L"/t/.hidden-3");
}

} // namespace
