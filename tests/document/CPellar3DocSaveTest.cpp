// Saving tracks end to end: a scanned side with three tracks and two cuts written in every output type,
// each file checked by the real tools, lossless ones sample by sample against the working copy.
#include "FilterTestSupport.h"
#include "audio/ExcludeBlockSamples.h"
#include "document/DocumentPrompts.h"
#include "dsp/SampleRateConverter.h"
#include "settings/OutputOptions.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using filter_test::kRate;
using test_support::HaveTool;
using test_support::RunTool;

namespace {

// Saves the tracks of a generated recording through doc->SaveTracks and compares the files on disk
// with values the tests work out themselves. The fixture builds the same edited document for each
// test, Choose fills the request that the fake save dialog hands over, and Decode, Probe and
// FolderNames turn the result back into samples, tags and file names. The request lives in the
// fixture and keeps its settings between saves, so a test that saves more than once has to reset
// what it changed. In the calls here SaveTracks returns 1 for a finished save, 2 for a declined or
// cancelled one and 0 for one that is refused or fails.
class SavePrompts : public document_test::FakePrompts {
public:
    bool RunSaveTracksDialog(SaveTracksRequest &r) override {
        r = request;
        return dialogOk;
    }
    bool ConfirmOverwrite(const std::wstring &list) override {
        overwriteLists.push_back(list);
        return overwriteOk;
    }
    SaveTracksRequest request;
    bool dialogOk = true;
    bool overwriteOk = true;
    std::vector<std::wstring> overwriteLists;
};

std::string Narrow(const fs::path &p) {
    return p.string();
}

// The decoded file as interleaved 16-bit values (24-bit when bits is 24).
std::vector<int> Decode(const fs::path &file, int bits = 16) {
    // The raw file lies beside the decoded one, so it has to be gone again before a test counts
    // the names in the output folder.
    const fs::path raw = file.string() + ".raw";
    const std::string fmt = bits == 24 ? "s24le" : "s16le";
    // A function that returns a value cannot use ASSERT, so a failed ffmpeg run is only recorded
    // here. With no raw file to read, the result is then empty and the caller's comparison fails
    // too.
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", Narrow(file), "-f", fmt, "-acodec",
                       bits == 24 ? "pcm_s24le" : "pcm_s16le", Narrow(raw)}),
              0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    fs::remove(raw);
    std::vector<int> values;
    const size_t width = bits == 24 ? 3 : 2;
    for (size_t i = 0; i + width <= bytes.size(); i += width) {
        // The bytes are little-endian and carry no sign yet. Shifting left and back right spreads
        // the top bit: FF FF gives 0xFFFF, shifted by 16 it becomes -1; 00 00 80 gives 0x800000,
        // shifted by 8 it becomes -8388608.
        int v = bytes[i] | bytes[i + 1] << 8 | (width == 3 ? bytes[i + 2] << 16 : 0);
        const int shift = 32 - int(width) * 8;
        values.push_back((v << shift) >> shift);
    }
    return values;
}

// Asks for tags of both the container and the stream, because formats differ in where they keep
// them. The text comes back in lower case, values included, so callers search for "title=one" and
// not "title=One". The exit code is not checked; a failed probe shows up as text that is not
// found.
std::string Probe(const fs::path &file) {
    std::string out;
    RunTool({"ffprobe", "-v", "error", "-show_entries",
             "format=duration:format_tags=title,artist,album:stream=sample_rate,bits_per_sample,channels:"
             "stream_tags=title,artist",
             "-of", "default=nw=1", Narrow(file)},
            &out);
    // Tag keys come in the case of their format.
    for (char &ch : out)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

class DocumentSaveTest : public filter_test::DocumentFixture {
protected:
    DocumentSaveTest() : DocumentFixture("docsave") {}

    void SetUp() override {
        DocumentFixture::SetUp();
        // GTEST_SKIP returns from SetUp, so without the tools neither the recording is opened nor
        // the test body run.
        if (!HaveTool("ffmpeg") || !HaveTool("ffprobe") || !HaveTool("flac"))
            GTEST_SKIP() << "ffmpeg, ffprobe and flac are needed";
        doc->SetPrompts(&prompts);
        // Open -> Re-Scan All on a side of three tunes.
        OpenSamples(filter_test::MakeRecording(
                        {{1, false}, {3, true}, {1, false}, {3, true}, {1, false}, {3, true}, {1, false}}),
                    true);
        // Two cuts: one inside the second track, one whose join the third track starts in.
        ASSERT_TRUE(Cut(6.0, 6.5));
        ASSERT_TRUE(Cut(8.7, 9.0));
        const ExcludeBlock &second = doc->GetCuts().BlocksForChange()[1];
        // The join of a cut occupies the splice bytes just before its start. Track positions count
        // the audio without the cuts, so the file position is converted first.
        const int64_t joinStart = doc->FileToSplicedPosition(second.start - second.splice);
        CTrackArray &tracks = doc->GetTrackList().Tracks();
        // Entry 0 stays in place, which makes the three added tracks entries 1 to 3, the same
        // numbers the request uses.
        tracks.Truncate(1);
        AddTrack(Position(0.5), Position(4.4), L"One");
        AddTrack(Position(4.4), joinStart + 400, L"Two");
        // Starting 400 bytes, or 100 frames, into the join makes the save begin a track in the
        // middle of blended audio. The end lies behind both cuts and needs converting, while 0.5
        // and 4.4 seconds lie before the first cut, where both ways of counting agree.
        AddTrack(joinStart + 400, doc->FileToSplicedPosition(Position(12.5)), L"Three");
        folder = dir / "out";
        prompts.request.folder = document_test::Wide(folder);
        // Set by hand so that a cleared flag after a save can only come from the save.
        doc->SetModifiedFlag(true);
    }

    // Takes seconds in the file, not in the spliced audio, so the second cut's times are not moved
    // by the first.
    bool Cut(double from, double to) {
        doc->SetBlock(Position(from), Position(to));
        return doc->OnCutAndSplice();
    }

    // Start and end are spliced positions; all lengths are in bytes, four to a frame. The 100
    // extra bytes in silenceIn are no whole 2352-byte unit and must be dropped on saving: 7156
    // bytes become 7056.
    void AddTrack(int64_t start, int64_t end, const std::wstring &title) {
        Track t;
        t.start = start;
        t.end = end;
        t.title = title;
        t.artist = L"Band";
        t.fadeIn = 4 * 1000;
        t.fadeOut = 4 * 3000;
        t.silenceIn = 2352 * 3 + 100;
        t.silenceOut = 2352;
        doc->GetTrackList().Tracks().Add(t);
    }

    // Selects every track, named n.ext in the output folder.
    void Choose(OutputFileType type, const std::wstring &ext) {
        prompts.request.output.FileType = static_cast<int>(type);
        prompts.request.tracks.clear();
        prompts.request.numbers.clear();
        prompts.request.paths.clear();
        // The three lists run in parallel: entry k of each describes the same track.
        for (int i = 1; i <= 3; ++i) {
            prompts.request.tracks.push_back(i);
            prompts.request.numbers.push_back(i);
            prompts.request.paths.push_back(document_test::Wide(folder / (std::to_string(i) + ".")) + ext);
        }
    }

    // What track i must hold: silences, the spliced audio with its fades, at 16 bits.
    std::vector<int> Expected(int i) {
        const std::vector<int> work = filter_test::ReadAll(*doc);
        const Track &t = doc->GetTrackList().Tracks()[i];
        const int64_t length = t.end - t.start;
        // Each fade reaches 2352 bytes further than the track's own value: 4000 + 2352 = 6352
        // bytes, or 1588 frames, for the fade in.
        const int64_t fadeIn = t.fadeIn + 2352, fadeOut = t.fadeOut + 2352;
        // The gain is exponential, from 0.001 at the outer edge of a fade to 1 at its inner edge.
        // Halfway through the fade in, at byte 3176, it is 0.001 to the power 0.5, about 0.032.
        // Where both fades overlap, the fade out replaces the fade in instead of multiplying with
        // it.
        const auto gain = [&](int64_t rel) {
            double g = 1;
            if (rel < fadeIn)
                g = std::pow(0.001, double(fadeIn - rel) / double(fadeIn));
            if (rel > length - fadeOut)
                g = std::pow(0.001, double(rel - (length - fadeOut)) / double(fadeOut));
            return g;
        };
        // Integer division keeps whole units only, and two bytes make one value: 7156 / 2352 = 3
        // units, 7056 bytes, 3528 zeros.
        std::vector<int> values(size_t(t.silenceIn / 2352 * 2352 / 2), 0);
        for (int64_t s = t.start; s < t.end; s += 4) {
            // Mapping each frame on its own makes the walk jump over a cut wherever the track
            // crosses one.
            const int64_t p = doc->SplicedToFilePosition(s);
            const int64_t frame = (s - t.start) / 4;
            // The gain changes in steps of 20 frames: frames 20 to 39 all use the gain at byte 80.
            // A gain worked out per frame would differ from the saved samples inside the fades.
            const double g = gain(frame / 20 * 20 * 4);
            for (int c = 0; c < 2; ++c) {
                int v = work[size_t((p - doc->GetRecording().start) / 4 * 2 + c)];
                // Inside a join the saved audio comes from the cut's own corrected samples, not
                // from the working copy. The index counts from the start of the join, two values
                // to a frame.
                for (ExcludeBlock &b : doc->GetCuts().BlocksForChange())
                    if (p >= b.start - b.splice && p < b.start)
                        v = b.GetSamples()
                                ->GetBuffer(AuditionCorrected)
                                .GetSample(int((p - (b.start - b.splice)) / 4 * 2 + c));
                // Samples outside the fades are copied without any arithmetic, so they must match
                // the source exactly.
                if (g < 1)
                    v = int(std::clamp<long long>(std::llround(v * g), -32768, 32767));
                values.push_back(v);
            }
        }
        values.resize(values.size() + size_t(t.silenceOut / 2352 * 2352 / 2), 0);
        return values;
    }

    // Lists whatever lies in the folder, so a count of 3 also proves that no temporary file was
    // left. The iterator throws if the folder does not exist.
    std::set<std::string> FolderNames() {
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }

    SavePrompts prompts;
    fs::path folder;
};

TEST_F(DocumentSaveTest, LosslessOutputsHoldTheWorkingCopySampleForSample) {
    struct Case {
        OutputFileType type;
        const wchar_t *ext;
        bool external;
    };
    const Case cases[] = {{OutputFileType::Wave, L"wav", false},
                          {OutputFileType::Flac, L"flac", false},
                          {OutputFileType::Flac, L"flac", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ext " << fs::path(c.ext).string() << " external " << c.external);
        // With the folder gone, the save has to create it, and files of the previous case cannot
        // pass for new ones.
        fs::remove_all(folder);
        Choose(c.type, c.ext);
        if (c.external) {
            // The external encoder gets only an input and an output name on its command line, no
            // tags, which is why the titles are checked for the built-in encoders alone.
            prompts.request.output.External.Enabled = 1;
            prompts.request.output.External.Encoder =
                Encoder(L"/usr/bin/flac", L"-f -s -o %OUT %IN", L"flac");
        }
        // The previous case's save cleared the flag, so it is set again to make the check below
        // count for each case.
        doc->SetModifiedFlag(true);
        ASSERT_EQ(doc->SaveTracks(false), 1);
        EXPECT_FALSE(doc->IsModified());
        for (int i = 1; i <= 3; ++i) {
            const fs::path file = folder / (std::to_string(i) + "." + fs::path(c.ext).string());
            ASSERT_TRUE(fs::exists(file));
            const std::vector<int> expected = Expected(i), got = Decode(file);
            EXPECT_EQ(filter_test::FirstDifference(got, expected), -1) << "track " << i;
            if (!c.external) {
                const std::string probe = Probe(file);
                EXPECT_NE(probe.find(i == 1   ? "title=one"
                                     : i == 2 ? "title=two"
                                              : "title=three"),
                          std::string::npos)
                    << probe;
            }
            // In test mode flac decodes the whole file and checks it without writing anything.
            if (c.type == OutputFileType::Flac) {
                EXPECT_EQ(RunTool({"flac", "-t", "-s", Narrow(file)}), 0);
            }
        }
        EXPECT_EQ(FolderNames().size(), 3u);
        prompts.request.output.External.Enabled = 0;
    }
}

TEST_F(DocumentSaveTest, LossyOutputsDecodeToTheTrackLengths) {
    struct Case {
        OutputFileType type;
        const wchar_t *ext;
        std::vector<std::string> decoder;
    };
    const Case cases[] = {{OutputFileType::Mp3, L"mp3", {"lame", "--quiet", "--decode"}},
                          {OutputFileType::Ogg, L"ogg", {"oggdec", "--quiet", "-o"}}};
    for (const Case &c : cases) {
        // A missing decoder leaves out its own format only; the other one is still tested.
        if (!HaveTool(c.decoder[0]))
            continue;
        fs::remove_all(folder);
        Choose(c.type, c.ext);
        ASSERT_EQ(doc->SaveTracks(false), 1);
        for (int i = 1; i <= 3; ++i) {
            const fs::path file = folder / (std::to_string(i) + "." + fs::path(c.ext).string());
            const std::string probe = Probe(file);
            const double seconds = double(Expected(i).size() / 2) / kRate;
            const size_t at = probe.find("duration=");
            ASSERT_NE(at, std::string::npos) << probe;
            // Lossy encoders work in blocks and may pad the ends, so the length is compared
            // loosely: 0.08 s at 44100 Hz is 3528 frames, about three MP3 frames of 1152 samples.
            // The 9 skips the characters of "duration=", and stod stops at the line end.
            EXPECT_NEAR(std::stod(probe.substr(at + 9)), seconds, 0.08) << probe;
            EXPECT_NE(probe.find("artist=band"), std::string::npos) << probe;
            const fs::path wav = file.string() + ".dec.wav";
            std::vector<std::string> args = c.decoder;
            // lame takes the input before the output, while oggdec expects the output name right
            // after its -o.
            if (c.type == OutputFileType::Mp3)
                args.insert(args.end(), {Narrow(file), Narrow(wav)});
            else
                args.insert(args.end(), {Narrow(wav), Narrow(file)});
            EXPECT_EQ(RunTool(args), 0);
            fs::remove(wav);
        }
    }
}

TEST_F(DocumentSaveTest, ResamplingLeavesOnlyTheFinalFiles) {
    struct Case {
        OutputFileType type;
        const wchar_t *ext;
        int rate;
        int bits;
    };
    // The first case changes only the rate and the second only the sample width, so each
    // conversion is tested by itself.
    const Case cases[] = {{OutputFileType::Flac, L"flac", 48000, 16},
                          {OutputFileType::Wave, L"wav", 44100, 24}};
    for (const Case &c : cases) {
        fs::remove_all(folder);
        Choose(c.type, c.ext);
        prompts.request.output.Resample.Enabled = true;
        prompts.request.output.Resample.Rate = c.rate;
        prompts.request.output.Resample.Bits = c.bits;
        ASSERT_EQ(doc->SaveTracks(false), 1);
        // Resampling must not leave its intermediate files beside the three tracks.
        EXPECT_EQ(FolderNames().size(), 3u);
        const fs::path file = folder / ("1." + fs::path(c.ext).string());
        const std::string probe = Probe(file);
        EXPECT_NE(probe.find("sample_rate=" + std::to_string(c.rate)), std::string::npos) << probe;
        if (c.bits == 24) {
            // Widening keeps every value: the 16-bit audio moved up by 8 bits.
            const std::vector<int> expected = Expected(1), got = Decode(file, 24);
            ASSERT_EQ(got.size(), expected.size());
            // A step of 997 is odd, so the values compared alternate between left and right. The
            // tolerance is one 16-bit step: 1000 may come back as 256000 plus or minus 256.
            for (size_t k = 0; k < got.size(); k += 997)
                EXPECT_NEAR(got[k], expected[k] * 256, 256) << k;
        }
    }
}

// A stored rate the converter cannot reach from the recording's (the resample dialog never offers it,
// a settings file can hold it): one box that says why, and nothing in the output folder, whether the
// tracks are resampled one by one or as one gapless side.
TEST_F(DocumentSaveTest, AnUnsupportedResamplingPairIsToldOnceAndSavesNoFile) {
    for (const bool gapless : {false, true}) {
        SCOPED_TRACE(gapless ? "gapless side" : "track by track");
        doc->SetGapless(gapless);
        fs::remove_all(folder);
        Choose(OutputFileType::Flac, L"flac");
        prompts.request.output.Resample.Enabled = true;
        prompts.request.output.Resample.Rate = 44099;
        prompts.request.output.Resample.Bits = 16;
        // Emptied before each save, so the single box expected below belongs to this mode.
        prompter.texts.clear();
        EXPECT_NE(doc->SaveTracks(false), 1);
        ASSERT_EQ(prompter.texts.size(), 1u);
        // Neighbouring numbers share no factor, so the gcd is 1 and 44099 stays whole. It is odd
        // and its digits add up to 26, so neither 2 nor 3 divides it.
        EXPECT_EQ(prompter.texts[0], L"Resampling from 44100Hz to 44099Hz is not supported.\n"
                                     L"44099/gcd(44100,44099)=44099 must be divided by 2 or 3.\n");
        // The folder may or may not have been created. Its existence is tested first because
        // FolderNames throws without it.
        EXPECT_TRUE(!fs::exists(folder) || FolderNames().empty());
    }
}

// A gapless side resampled on saving: the tracks played back to back are the side resampled once,
// each cut where its join falls at the new rate; a single track keeps the converter's own length.
TEST_F(DocumentSaveTest, GaplessTracksResampledBackToBackAreTheResampledSide) {
    doc->SetGapless(true);
    // The side at the source rate, as the gapless save writes it, and that side resampled once.
    fs::remove_all(folder);
    Choose(OutputFileType::Wave, L"wav");
    ASSERT_EQ(doc->SaveTracks(false), 1);
    std::vector<int> side;
    std::vector<size_t> sourceFrames;
    for (int i = 1; i <= 3; ++i) {
        const std::vector<int> track = Decode(folder / (std::to_string(i) + ".wav"));
        sourceFrames.push_back(track.size() / 2);
        side.insert(side.end(), track.begin(), track.end());
    }
    std::vector<uint8_t> bytes;
    // Casting through 16 bits keeps the two's complement pattern: -1 becomes 0xFFFF and is written
    // as FF FF.
    for (int v : side)
        test_support::PutLe(bytes, uint32_t(uint16_t(int16_t(v))), 2);
    // Kept outside the output folder, which is removed and counted further down.
    const fs::path whole = dir / "side-44100.wav";
    ASSERT_TRUE(test_support::WriteWaveFile(whole, test_support::kWavePcm, 2, kRate, 16, bytes));
    SampleRateConverter converter;
    ASSERT_EQ(converter.ConvertFile(document_test::Wide(whole), 48000, 16, DitherType::None,
                                    DitherPdf::Triangular, 0, false, false, nullptr),
              1)
        << test_support::Narrow(converter.GetErrorText());
    const std::vector<int> resampledSide = Decode(whole.string() + ".rsmp");
    // Multiplying before dividing keeps the fraction until the end: 44100 source frames give 48000
    // + 2.
    ASSERT_EQ(resampledSide.size() / 2, side.size() / 2 * 48000 / kRate + 2);

    fs::remove_all(folder);
    Choose(OutputFileType::Flac, L"flac");
    prompts.request.output.Resample.Enabled = true;
    prompts.request.output.Resample.Rate = 48000;
    prompts.request.output.Resample.Bits = 16;
    // Must be the same setting as in the direct conversion above, or the two results could not be
    // equal sample by sample.
    prompts.request.output.Resample.Dither = DitherType::None;
    ASSERT_EQ(doc->SaveTracks(false), 1);
    EXPECT_EQ(FolderNames().size(), 3u);
    std::vector<int> backToBack;
    size_t joinIn = 0;
    for (int i = 1; i <= 3; ++i) {
        const fs::path file = folder / (std::to_string(i) + ".flac");
        EXPECT_EQ(RunTool({"flac", "-t", "-s", Narrow(file)}), 0);
        EXPECT_NE(Probe(file).find("sample_rate=48000"), std::string::npos) << Probe(file);
        const std::vector<int> track = Decode(file);
        backToBack.insert(backToBack.end(), track.begin(), track.end());
        // Each join lies within a frame of where the side's ratio puts it.
        joinIn += sourceFrames[size_t(i - 1)];
        if (i < 3) {
            EXPECT_NEAR(double(backToBack.size() / 2), double(joinIn) * 48000 / kRate, 1.0) << "join " << i;
        }
    }
    // Resampling each track separately would fail here: every track would bring its own two extra
    // frames and start its filter afresh at the join.
    EXPECT_EQ(filter_test::FirstDifference(backToBack, resampledSide), -1);

    // One track alone, with its own silences: the converter's length, N x 48000 / 44100 + 2.
    fs::remove_all(folder);
    prompts.request.tracks = {2};
    prompts.request.numbers = {2};
    // The list on the right is built as a copy first, so taking entry 1, the path of track 2, from
    // the vector being replaced is fine.
    prompts.request.paths = {prompts.request.paths[1]};
    ASSERT_EQ(doc->SaveTracks(false), 1);
    const Track &t = doc->GetTrackList().Tracks()[2];
    // Both silences count in whole units: 7056 + 2352 bytes add 2352 frames to the track's audio.
    const int64_t alone = (t.end - t.start + t.silenceIn / 2352 * 2352 + t.silenceOut / 2352 * 2352) / 4;
    EXPECT_EQ(int64_t(Decode(folder / "2.flac").size() / 2), alone * 48000 / kRate + 2);
}

TEST_F(DocumentSaveTest, RefusedFailedAndCancelledSavesKeepFilesAndTheModifiedFlag) {
    Choose(OutputFileType::Wave, L"wav");
    fs::create_directories(folder);
    const std::string old = "old contents";
    for (int i = 1; i <= 3; ++i)
        std::ofstream(folder / (std::to_string(i) + ".wav")) << old;
    // Checks contents and count together, so it notices a replaced file as well as a temporary one
    // left behind.
    const auto unchanged = [&] {
        for (int i = 1; i <= 3; ++i) {
            std::ifstream in(folder / (std::to_string(i) + ".wav"));
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text != old)
                return false;
        }
        return FolderNames().size() == 3;
    };

    // The overwrite list is declined.
    prompts.overwriteOk = false;
    EXPECT_EQ(doc->SaveTracks(false), 2);
    ASSERT_EQ(prompts.overwriteLists.size(), 1u);
    EXPECT_NE(prompts.overwriteLists[0].find(L"* "), std::wstring::npos);
    EXPECT_TRUE(unchanged());
    // From here on overwriting is accepted, so the old files survive only if the save itself keeps
    // them.
    prompts.overwriteOk = true;

    // A cancel in the middle of the first track.
    views.cancelAt = 3;
    EXPECT_EQ(doc->SaveTracks(false), 2);
    // Still set from SetUp, since no save has finished so far in this test.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(unchanged());
    views.cancelAt = 0;

    // A name from tags that climbs out of the folder, and the input itself.
    const std::wstring second = prompts.request.paths[1];
    // The path resolves to escaped.wav in the folder above the output, which is where the check
    // below looks for it.
    prompts.request.paths[1] = document_test::Wide(folder / ".." / "escaped.wav");
    EXPECT_EQ(doc->SaveTracks(false), 0);
    EXPECT_FALSE(fs::exists(dir / "escaped.wav"));
    // Refused when the document stays open; the same target is accepted by SaveTracks(true), as
    // the save-and-close test shows.
    prompts.request.paths[1] = doc->GetRecording().sourcePath;
    EXPECT_EQ(doc->SaveTracks(false), 0);
    prompts.request.paths[1] = second;
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(unchanged());

    // The encoder cannot write the second track: a folder stands where its file would go beside.
    prompts.request.paths[1] = document_test::Wide(folder / "sub" / "2.wav");
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "2.wav") << old;
    fs::permissions(folder / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    // The permission bits do not stop a privileged user such as root, so the failure is only
    // expected where writing is really denied.
    const bool canWriteAnyway = ::access((folder / "sub").c_str(), W_OK) == 0;
    if (!canWriteAnyway) {
        EXPECT_EQ(doc->SaveTracks(false), 0);
        EXPECT_TRUE(doc->IsModified());
    }
    // Write permission is restored so that the folder and its contents can be deleted afterwards.
    fs::permissions(folder / "sub", fs::perms::owner_all);
}

TEST_F(DocumentSaveTest, SaveAndCloseSwapsOnlyWhatThisRunFinished) {
    Choose(OutputFileType::Wave, L"wav");
    const fs::path source = doc->GetRecording().sourcePath;
    prompts.request.folder = document_test::Wide(dir);
    prompts.request.tracks = {2};
    prompts.request.numbers = {2};
    prompts.request.paths = {source.wstring()};
    // Worked out before saving, because a finished save-and-close unloads the document that
    // Expected reads from.
    const std::vector<int> expected = Expected(2);

    // Cancelled: the document stays open and the input as it was, whatever "~~~" file lies there.
    const std::uintmax_t size = fs::file_size(source);
    std::ofstream(source.string() + "~~~") << "stale";
    const auto userFileKept = [&] {
        std::ifstream in(source.string() + "~~~");
        std::string text;
        in >> text;
        return text == "stale";
    };
    views.cancelAt = 3;
    EXPECT_EQ(doc->SaveTracks(true), 2);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(fs::file_size(source), size);
    EXPECT_FALSE(doc->GetRecording().sourcePath.empty());
    // Checked after the cancelled run and again after the finished one: neither may leave a
    // replacement file under this name.
    EXPECT_FALSE(fs::exists(source.string() + "~~~2"));
    views.cancelAt = 0;

    // The user's own "~~~" file is neither taken over nor removed: the replacement gets a name of its own.
    EXPECT_EQ(doc->SaveTracks(true), 1);
    EXPECT_FALSE(doc->IsModified());
    // The state shows that the document was closed, unlike after the cancel, when it still had its
    // source path.
    EXPECT_EQ(doc->GetProcessingState(), StateWaveNotLoaded);
    EXPECT_TRUE(userFileKept());
    EXPECT_FALSE(fs::exists(source.string() + "~~~2"));
    EXPECT_EQ(filter_test::FirstDifference(Decode(source), expected), -1);
}

// The added track is entry 4 and has equal start and end, so it holds no audio, only its leading
// silence. It has no peak to normalise by, which FindTrackPeak reports as -1, while track 1
// returns a real level.
TEST_F(DocumentSaveTest, PeakOfEmptyAndSilentTracksLeavesTheLevel) {
    Track empty;
    empty.start = empty.end = Position(1.0);
    empty.silenceIn = 2 * 2352;
    doc->GetTrackList().Tracks().Add(empty);
    EXPECT_EQ(doc->FindTrackPeak(4, nullptr), -1);
    EXPECT_GT(doc->FindTrackPeak(1, nullptr), 3000);
    OutputOptions output;
    // Normalising is switched on to show that a track without a peak is still written, and that
    // its silence stays zero.
    output.Normalise = true;
    output.Gain = -1;
    fs::create_directories(folder);
    EXPECT_EQ(doc->WriteTrack(4, 4, document_test::Wide(folder / "4.wav"), false, false, output, nullptr), 1);
    EXPECT_TRUE(doc->GetTrackSaver().IsSaveOk());
    const std::vector<int> got = Decode(folder / "4.wav");
    // Two units of 2352 bytes are 4704 bytes, or 2352 values of 16 bits, which is 1176 frames in
    // stereo.
    EXPECT_EQ(got.size(), 2u * 1176u);
    for (int v : got)
        ASSERT_EQ(v, 0);
}

} // namespace
