/*
 * Drives a document through opening, clearing, saving, merging and recording, with fakes standing
 * in for the settings, the views and the dialogs. Tests put sources into a src folder and let the
 * document keep its working copies in a separate work folder, so leftovers are easy to see. Doc()
 * builds the document on first use, which lets a test arrange the settings that construction
 * reads. Two shared checks describe the end states: ExpectOpened for a recording just opened and
 * ExpectCleared for a document with nothing open. The published format is shared by the whole
 * process and not kept per document, so several tests also check that it is set and reset at the
 * right time.
 */
#include "document/CPellar3Doc.h"
#include "document/PublishedFormat.h"
#include "foundation/PathHelpers.h"
#include "platform/File.h"
#include "settings/EqualizerProfile.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace document_test;
namespace fs = std::filesystem;

namespace {

using test_support::ReadBytes;

// Owns the document's surroundings for one test: a temporary folder, the fakes and the document
// itself. The fakes record calls and messages, so a test has to clear those logs itself before a
// step it wants to look at alone.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "work");
        // The document is sent to the test's own work folder, so whatever WorkFiles() finds there
        // was left by this document.
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = Wide(dir / "work");
        views.currentFolder = Wide(dir / "src");
    }
    // The document goes first, while the views, settings and prompts it uses still exist and
    // before the temporary folder is removed.
    void TearDown() override { doc.reset(); }

    // Settings changed before the first call are seen by the constructor, later changes are not.
    // After doc.reset() the next call builds a new document with its counters at their start.
    TestDocument &Doc() {
        if (!doc)
            doc = std::make_unique<TestDocument>(settings, &views, &prompts);
        return *doc;
    }
    // Builds the path without creating a file, so it also serves for inputs that are meant to be
    // missing.
    std::wstring Source(const std::string &name) const { return Wide(dir / "src" / name); }
    std::wstring MakeWave(const std::string &name, const WaveSpec &spec) const {
        const std::wstring path = Source(name);
        WriteWave(path, spec);
        return path;
    }
    // Files of the working folder (working copies and decoded inputs).
    std::vector<fs::path> WorkFiles() const {
        std::vector<fs::path> files;
        for (const auto &entry : fs::directory_iterator(dir / "work"))
            files.push_back(entry.path());
        return files;
    }
    // The state of a document with nothing open.
    void ExpectCleared() {
        TestDocument &d = Doc();
        EXPECT_EQ(d.GetProcessingState(), StateWaveNotLoaded);
        // An empty record list still holds one leading record, so the expected count is 1 and not
        // 0.
        EXPECT_EQ(d.GetRecords().Clicks().GetCount(), 1);
        EXPECT_EQ(d.GetRecording().start, 0);
        EXPECT_EQ(d.GetRecording().end, 0);
        EXPECT_TRUE(d.GetRecording().blockLevels.empty());
        EXPECT_TRUE(d.GetSessionStore().GetPath().empty());
        EXPECT_TRUE(d.GetTitle().empty());
        EXPECT_FALSE(d.IsModified());
        EXPECT_TRUE(d.GetReader().GetSourcePath().empty());
        EXPECT_EQ(views.dataEnd, 0);
        // The published depth must return to 16 after a 24 or 32-bit recording, since it outlives
        // the document's own data.
        EXPECT_EQ(published_format::GetBitsPerSample(), 16);
        // Neither a working copy nor a decoded input may stay behind.
        EXPECT_TRUE(WorkFiles().empty());
    }

    test_support::TempFolder temp{"quorvane-doc"};
    // Taken from temp, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    const fs::path dir = temp.Path();
    RecordingPrompter prompter;
    FakeSettings settings;
    FakeViews views;
    FakePrompts prompts;
    // Declared last and so destroyed first, before the fakes it points to.
    std::unique_ptr<TestDocument> doc;
};

// The facts every successful open publishes, for a recording of the given rate, bits, frames and
// working-copy channels.
void ExpectOpened(TestDocument &d, const FakeViews &views, const std::wstring &path, int rate, int bits,
                  int64_t frames) {
    const InputFileReader &reader = d.GetReader();
    EXPECT_EQ(d.GetProcessingState(), StateWaveNotScanned);
    EXPECT_EQ(d.GetTitle(), path);
    EXPECT_EQ(d.GetRecording().sourcePath, path);
    // The session path is the recording's path with its extension exchanged, so side.wav gives
    // side.ses in the same folder.
    std::wstring session = path;
    ReplaceExtension(session, L"ses");
    EXPECT_EQ(d.GetSessionStore().GetPath(), session);

    EXPECT_EQ(published_format::GetSampleRate(), rate);
    EXPECT_EQ(published_format::GetBitsPerSample(), bits);
    // The transform size doubles above 48 kHz: 44100 and 48000 use 512 points, while 88200 and
    // 96000 use 1024.
    EXPECT_EQ(published_format::GetFftSize(), rate <= 48000 ? 512 : 1024);
    EXPECT_EQ(d.GetTransform().GetSize(), rate <= 48000 ? 512 : 1024);
    EXPECT_EQ(published_format::GetTrackZoomSteps()[4], rate);
    EXPECT_EQ(d.GetFilterState().GetNoiseProfile(0).GetBinCount(), FilterRunner::NoiseProfileBins);
    EXPECT_EQ(d.GetFilterState().GetNoiseProfile(1).GetSampleRate(), rate);
    // The expected rate is read back from a profile that was told the same rate, so the check
    // follows the profile's own handling of it.
    EqualizerProfile told;
    told.SetRateInUse(rate);
    EXPECT_EQ(d.GetSettings().GetFilterOptions().Profile.GetRateInUse(), told.GetRateInUse());

    EXPECT_EQ(reader.GetFrames(), frames);
    // Positions count 4 units a frame at any depth, and the start carries the header's offset.
    // With an origin of 44 and 30000 frames, the start is 44, the end 120000 and the clickable
    // range 20524 to 99520.
    const int64_t origin = reader.GetDataStart();
    EXPECT_EQ(d.GetRecording().start, origin);
    EXPECT_EQ(d.GetRecording().end, 4 * frames);
    EXPECT_EQ(d.GetRecording().alignmentOffset, origin % 4);
    EXPECT_EQ(d.GetRecording().clickableStart, origin + 20480);
    EXPECT_EQ(d.GetRecording().clickableEnd, 4 * frames - 20480);
    EXPECT_EQ(views.dataEnd, 4 * frames);
    EXPECT_EQ(d.GetRecording().clickCountBlockSize, 0x40000);
    // The per-block arrays also cover the offset of the origin. With 44 and 30000 frames this is
    // 120044, which gives 30 blocks of 4096 units and one click count block.
    const int64_t last = origin + 4 * frames;
    EXPECT_EQ(static_cast<int64_t>(d.GetRecording().blockLevels.size()), last / 4096 + 1);
    EXPECT_EQ(static_cast<int64_t>(d.GetRecording().quick.size()), last / 4096 + 1);
    EXPECT_EQ(static_cast<int64_t>(d.GetRecording().clickCounts.size()), last / 0x40000 + 1);

    // The working copy: in the working folder, with the recording's format and length.
    const std::wstring work = reader.GetWorkingPath();
    EXPECT_TRUE(FileExists(work));
    EXPECT_EQ(GetPathFolder(work), d.GetSettings().GetGlobalOptions().TempPath);
    // Here real bytes count, not positions: 30000 frames of two-channel 24-bit audio take 180000
    // bytes after the origin, although the positions end at 120000.
    EXPECT_EQ(reader.GetDataEnd(), origin + frames * reader.GetFormat().bytesPerFrame);
    // The file may be longer than its data, so just the lower bound is checked.
    EXPECT_GE(static_cast<int64_t>(fs::file_size(ToFileSystemPath(work))), reader.GetDataEnd());
    EXPECT_EQ(reader.GetFormat().bitsPerSample, bits);

    const std::wstring folder = GetPathFolder(path);
    // The folder of the opened file is remembered in two places, in the views and in the settings.
    EXPECT_EQ(views.currentFolder, folder);
    EXPECT_EQ(d.GetSettings().GetGlobalOptions().PathName, folder);
}

} // namespace

// The settings and the published format are given unusual values before Doc() is called. The flags
// must then follow the settings, while the published format must not keep what was set.
TEST_F(DocumentTest, ConstructionLeavesAnEmptyDocument) {
    settings.view.AutoSwitchToTrackView = true;
    settings.view.FindSelection = FindSelectionMode::Cut;
    settings.track.FadeLinear = true;
    settings.externalEncoder = 1;
    // Values other than 44100 and 16, so the expectations below fail if construction does not
    // reset the published format.
    published_format::SetSampleRate(96000);
    published_format::SetBitsPerSample(24);
    TestDocument &d = Doc();
    EXPECT_EQ(settings.loads, 1);
    EXPECT_TRUE(d.Flags().autoSwitchToTrackView);
    EXPECT_EQ(d.Flags().findSelection, 1150);
    EXPECT_TRUE(d.Flags().fadeLinear);
    EXPECT_EQ(d.Flags().externalEncoder, 1);
    EXPECT_EQ(published_format::GetSampleRate(), 44100);
    EXPECT_EQ(published_format::GetBitsPerSample(), 16);
    EXPECT_EQ(d.GetFileScan().GetBlockScanSensitivity(), -10);
    EXPECT_EQ(d.GetFileScan().GetBlockScanDetectMode(), -10);
    EXPECT_EQ(d.Flags().listLimit, 0x7fffffff);
    EXPECT_EQ(d.GetFileScan().GetHighResolutionState(), 2);
    EXPECT_EQ(d.GetFileScan().GetSuperScanPass(), 1);
    EXPECT_EQ(d.GetSelection().GetFreeCursor(), Click());
    ASSERT_EQ(d.GetRecords().Clicks().GetCount(), 1);
    EXPECT_EQ(d.GetRecords().Clicks()[0], Click());
    // The index stands on the leading record, yet there is no current record: the leading one does
    // not count as a selection.
    EXPECT_EQ(d.GetCurrentIndex(), 0);
    EXPECT_EQ(d.GetSelection().Current().get(), nullptr);
    EXPECT_EQ(d.GetProcessingState(), StateWaveNotLoaded);
}

// Without views, clearing still resets the document but sends no calls. Once they exist, the calls
// must come in exactly the listed order.
TEST_F(DocumentTest, ClearingTellsTheViewsOnlyOnceTheyExist) {
    views.hasViews = false;
    TestDocument &d = Doc();
    d.SetModifiedFlag();
    d.DeleteContents();
    EXPECT_TRUE(views.log.empty());
    EXPECT_FALSE(d.IsModified());

    views.hasViews = true;
    d.DeleteContents();
    // The whole log is compared, so a missing, additional or reordered call fails. The redraw
    // comes last, after the display values have been reset.
    const std::vector<std::wstring> expected = {
        L"ResetViews",        L"SetDataEnd",        L"ResetDisplayBar", L"SetSourceChannels",
        L"SelectWaveDisplay", L"RebuildTracksMenu", L"UpdateAllViews"};
    EXPECT_EQ(views.log, expected);
    EXPECT_EQ(views.sourceChannels, 2);
    EXPECT_EQ(views.dataEnd, 0);
}

// One document opens eight files in a row without being cleared in between, so values left from
// the previous file show up as well as errors in reading a format.
TEST_F(DocumentTest, OpensWaveFilesOfEveryFormat) {
    struct Case {
        int rate, bits, channels, tag;
    };
    // The tag is the format tag of the WAVE header: 1 for integer samples, 3 for floating point.
    const Case cases[] = {
        {44100, 16, 2, 1}, {48000, 16, 1, 1}, {88200, 24, 2, 1}, {96000, 24, 1, 1},
        {44100, 32, 2, 1}, {48000, 32, 1, 1}, {96000, 32, 2, 3}, {44100, 32, 1, 3},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz " << c.bits << " bits " << c.channels << " ch tag " << c.tag);
        // The lengths run from 30000 to 30049 frames, so no two files are equally long and a
        // length kept from the previous file is noticed.
        WaveSpec spec{c.rate, c.bits, c.channels, c.tag, 30000 + 7 * n};
        const std::wstring path = MakeWave("take" + std::to_string(n++) + ".wav", spec);
        TestDocument &d = Doc();
        const std::wstring previousWork = d.GetReader().GetWorkingPath();
        // The counter runs on over the cases, so the check is for exactly one more scan and not
        // for a fixed number.
        const int rescans = d.rescans;
        ASSERT_TRUE(d.OnOpenDocument(path));
        EXPECT_TRUE(prompter.texts.empty());
        EXPECT_EQ(d.rescans, rescans + 1);
        ExpectOpened(d, views, path, c.rate, c.bits, spec.frames);
        EXPECT_EQ(d.GetRecording().sourceKind, Recording::SourceWave);
        EXPECT_EQ(d.GetRecording().sourceChannels, c.channels);
        EXPECT_EQ(views.sourceChannels, c.channels);
        EXPECT_EQ(views.progressTitles.back(), L"Open File");
        // Only two-channel files are read in place; the working copy is always two-channel for WAV.
        EXPECT_EQ(d.GetReader().GetFormat().channels, 2);

        // The corrected samples are the source's (a mono source on both channels).
        std::vector<int16_t> values(2 * 64);
        // Frame 1000 lies 4000 units after the start. The 256 units read from there are 64 frames
        // of two 16-bit values, which fill the buffer exactly.
        const int64_t at = d.GetRecording().start + 4 * 1000;
        ASSERT_EQ(d.GetReader().ReadSamples16(values.data(), at, 4 * 64, AuditionCorrected), 1);
        for (int f = 0; f < 64; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                // A mono source has just channel 0, and both channels of the working copy are
                // compared with it.
                const int expected = TestSample(1000 + f, c.channels == 1 ? 0 : ch);
                // Floating-point sources may differ by one step after rounding to 16 bits, integer
                // ones must match exactly.
                EXPECT_NEAR(values[2 * f + ch], expected, c.tag == 3 ? 1 : 0) << f << " " << ch;
            }
        // The previous recording's working copy went with the clearing.
        if (!previousWork.empty()) {
            EXPECT_FALSE(FileExists(previousWork));
        }
    }
    // Clearing after a 24/32-bit file puts the published bits back to 16.
    Doc().DeleteContents();
    ExpectCleared();
}

// FLAC and MP3 inputs are made from generated WAV files by outside tools, and the APE inputs come
// from the fixtures. All of them must end in the same state as a WAV file, except where the source
// kind, channel count or length differs.
TEST_F(DocumentTest, OpensFlacApeAndMp3) {
    // Compressed sources are decoded to two-channel working copies; an MP3 file keeps one channel.
    MakeWave("stereo.wav", WaveSpec{44100, 16, 2, 1, 50000});
    MakeWave("mono24.wav", WaveSpec{96000, 24, 1, 1, 40000});
    MakeWave("mono16.wav", WaveSpec{48000, 16, 1, 1, 48000});
    const std::string src = (dir / "src").string();
    using test_support::RunTool;
    // The test is skipped and does not fail where one of the tools is missing or returns an error.
    if (RunTool({"flac", "-s", "-f", "-o", src + "/stereo.flac", src + "/stereo.wav"}) != 0 ||
        RunTool({"flac", "-s", "-f", "-o", src + "/mono24.flac", src + "/mono24.wav"}) != 0 ||
        RunTool({"lame", "--quiet", "-b", "128", src + "/stereo.wav", src + "/stereo.mp3"}) != 0 ||
        RunTool({"lame", "--quiet", "-m", "m", "-b", "64", src + "/mono16.wav", src + "/mono16.mp3"}) != 0)
        GTEST_SKIP() << "flac and lame are needed";
    const std::string fixtures = QUORVANE_FIXTURES;

    struct Case {
        std::wstring path;
        int kind, sourceChannels, workChannels, rate, bits;
        int64_t frames; // 0: not exact (MP3)
    };
    const Case cases[] = {
        {Source("stereo.flac"), Recording::SourceFlac, 2, 2, 44100, 16, 50000},
        {Source("mono24.flac"), Recording::SourceFlac, 1, 2, 96000, 24, 40000},
        {Wide(fixtures + "/ape/stereo16-c2000.ape"), Recording::SourceApe, 2, 2, 44100, 16, 80000},
        {Wide(fixtures + "/ape/mono24-c4000.ape"), Recording::SourceApe, 1, 2, 96000, 24, 12000},
        {Source("stereo.mp3"), Recording::SourceWave, 2, 2, 44100, 16, 0},
        {Source("mono16.mp3"), Recording::SourceWave, 1, 1, 48000, 16, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << ToNativePath(c.path));
        TestDocument &d = Doc();
        ASSERT_TRUE(d.OnOpenDocument(c.path));
        EXPECT_TRUE(prompter.texts.empty());
        const int64_t frames = d.GetReader().GetFrames();
        // MP3 encoding adds padding, so the length is compared with that of the source file, 50000
        // frames at 44.1 kHz or 48000 at 48 kHz, within 3000 frames.
        if (c.frames)
            EXPECT_EQ(frames, c.frames);
        else
            EXPECT_NEAR(static_cast<double>(frames), c.rate == 44100 ? 50000.0 : 48000.0, 3000.0);
        ExpectOpened(d, views, c.path, c.rate, c.bits, frames);
        EXPECT_EQ(d.GetRecording().sourceKind, c.kind);
        EXPECT_EQ(d.GetRecording().sourceChannels, c.sourceChannels);
        // The mono MP3 is the one case with a one-channel working copy. Its positions still count
        // 4 units a frame, as ExpectOpened has just checked.
        EXPECT_EQ(d.GetReader().GetFormat().channels, c.workChannels);
    }
}

// Failures are tried on a document that already holds a recording, because what happens to that
// recording depends on how the open fails.
TEST_F(DocumentTest, FailuresShowTheirMessageAndLeaveTheDocumentEmpty) {
    const std::wstring good = MakeWave("good.wav", WaveSpec{44100, 24, 2, 1, 30000});
    const std::wstring damaged = Source("damaged.wav");
    {
        std::ofstream out(ToNativePath(damaged), std::ios::binary);
        out << "RIFF\x10\0\0\0WAVEjunk and more junk";
    }
    const std::wstring notWave = Source("text.wav");
    {
        std::ofstream out(ToNativePath(notWave), std::ios::binary);
        out << "this is not audio at all, just some text that is long enough";
    }
    struct Case {
        std::wstring path;
        // A type that is not opened at all changes nothing; a failed open leaves the document empty.
        bool cleared;
    };
    // Types that are not supported are refused before the open recording is touched. With the
    // others the opening has begun, so the old recording is already gone when it fails.
    const Case cases[] = {{Source("missing.wav"), true},
                          {damaged, true},
                          {notWave, true},
                          {Source("missing.mp3"), true},
                          {Source("cover.ogg"), false},
                          {Source("noextension"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << ToNativePath(c.path));
        TestDocument &d = Doc();
        // The recording is a 24-bit one, so ExpectCleared also shows the published depth going
        // back to 16.
        ASSERT_TRUE(d.OnOpenDocument(good));
        prompter.texts.clear();
        // Raises the record count from 1 to 2, which tells a document that was kept from one that
        // was cleared and opened again.
        d.GetRecords().Clicks().InsertAt(1, Click(50000, 4, 40));
        EXPECT_FALSE(d.OnOpenDocument(c.path));
        // Exactly one message: a failure must be neither silent nor reported twice by the reader
        // and the document.
        ASSERT_EQ(prompter.texts.size(), 1u);
        EXPECT_FALSE(prompter.texts[0].empty());
        if (c.cleared) {
            ExpectCleared();
        } else {
            EXPECT_EQ(prompter.texts[0], L"The file type is not supported");
            EXPECT_EQ(d.GetRecords().Clicks().GetCount(), 2);
            EXPECT_EQ(d.GetRecording().sourcePath, good);
            EXPECT_TRUE(FileExists(d.GetReader().GetWorkingPath()));
        }
        prompter.texts.clear();
    }
}

TEST_F(DocumentTest, FailureMessagesAreThoseOfTheReaderAndThePart) {
    TestDocument &d = Doc();
    EXPECT_FALSE(d.OnOpenDocument(Source("cover.ogg")));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"The file type is not supported");

    prompter.texts.clear();
    const std::wstring missing = Source("missing.flac");
    // With a supported extension the refusal comes from the reader, so its text is shown and not
    // the general one about file types.
    EXPECT_FALSE(d.OnOpenDocument(missing));
    ASSERT_EQ(prompter.texts.size(), 1u);
    // The reader's own text names the file.
    EXPECT_NE(prompter.texts[0].find(L"missing.flac"), std::wstring::npos) << ToNativePath(prompter.texts[0]);
}

// Calls the check with plain numbers and needs no files. Two limits apply together: one on the
// bytes, which depends on the bit depth, and one on the last position, which must stay below 2^31.
TEST_F(DocumentTest, LengthLimits) {
    TestDocument &d = Doc();
    struct Case {
        int64_t dataBytes;
        int bits;
        int64_t lastPosition;
        bool accepted;
    };
    // The byte limits stand 64 KB below 2 GB and 3 GB. P is the first position that a signed
    // 32-bit number cannot hold.
    const int64_t L16 = 0x7FFF0000, L24 = 0xBFFF0000, P = int64_t(1) << 31;
    // One-channel 16-bit: 2 bytes but 4 position units a frame.
    const int64_t monoFrames = (L16 - 44) / 2;
    // At the 24-bit limit the last position is 2147440000, still below 2^31 = 2147483648. In the
    // last two cases (P - 44) / 4 is 536870901 frames, which end exactly at 2^31 and are refused,
    // while one frame less ends at 2147483644 and passes.
    const Case cases[] = {
        {L16, 16, 44 + L16, true},
        {L16 + 1, 16, 44 + L16, false},
        {L16 + 1, 24, 44 + (L16 / 6) * 4, true},
        {L24, 24, 44 + (L24 / 6) * 4, true},
        {L24 + 1, 24, 44 + (L24 / 6) * 4, false},
        {L24, 32, 44 + (L24 / 8) * 4, true},
        {L24 + 1, 32, 44 + (L24 / 8) * 4, false},
        // Within the byte limit, yet positions would reach 2^31 and beyond.
        {44 + 2 * monoFrames, 16, 44 + 4 * monoFrames, false},
        {44 + 2 * ((P - 44) / 4 - 1), 16, 44 + 4 * ((P - 44) / 4 - 1), true},
        {44 + 2 * ((P - 44) / 4), 16, 44 + 4 * ((P - 44) / 4), false},
    };
    for (const Case &c : cases) {
        prompter.texts.clear();
        // The check shows the message itself, so a caller has nothing to add when it returns
        // false.
        EXPECT_EQ(d.GetFileOpener().CheckLengthLimit(c.dataBytes, c.bits, c.lastPosition), c.accepted)
            << std::hex << c.dataBytes << " " << c.bits << " " << c.lastPosition;
        if (!c.accepted) {
            ASSERT_EQ(prompter.texts.size(), 1u);
            EXPECT_EQ(prompter.texts[0],
                      L"The file is too long. Files longer than 2GB (3GB if 24-bit) cannot be processed");
        } else {
            EXPECT_TRUE(prompter.texts.empty());
        }
    }
}

// The 24-bit file is opened first on purpose. The published depth is then 24, and a limit taken
// from it would wrongly admit the 16-bit file that follows.
TEST_F(DocumentTest, LimitDependsOnTheDepthOfTheFileBeingOpened) {
    // Sparse files: only their headers take room on disk.
    const uint64_t size = 0x90000000; // above the 16-bit limit, below the other one; whole 24-bit frames
    const std::wstring deep = Source("deep.wav");
    const std::wstring wide16 = Source("wide16.wav");
    WriteSparseWave(deep, WaveSpec{44100, 24, 2, 1, 0}, size);
    WriteSparseWave(wide16, WaveSpec{44100, 16, 2, 1, 0}, size);
    TestDocument &d = Doc();
    // The sources are sparse, but the working copy may need its full size. The check asks for that
    // and 256 MB more.
    if (!HasEnoughDiskSpace(settings.global.TempPath, size + 0x10000000))
        GTEST_SKIP() << "not enough room for the working copy";

    ASSERT_TRUE(d.OnOpenDocument(deep));
    EXPECT_TRUE(prompter.texts.empty());
    EXPECT_EQ(d.GetRecording().end, int64_t(size / 6) * 4);
    EXPECT_EQ(published_format::GetBitsPerSample(), 24);

    // After a 24-bit file, a 16-bit file of the same size is still refused.
    EXPECT_FALSE(d.OnOpenDocument(wide16));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0],
              L"The file is too long. Files longer than 2GB (3GB if 24-bit) cannot be processed");
    // The refusal comes after the previous recording was let go, so the document is empty and the
    // 24-bit working copy is gone.
    ExpectCleared();
}

// Values of several kinds are planted in the first recording, and each must be gone after the
// second is opened. The files also differ in rate and depth, so a format left over would show.
TEST_F(DocumentTest, OpeningAnotherFileClearsThePrevious) {
    const std::wstring first = MakeWave("first.wav", WaveSpec{96000, 24, 2, 1, 30000});
    const std::wstring second = MakeWave("second.wav", WaveSpec{44100, 16, 2, 1, 25000});
    TestDocument &d = Doc();
    ASSERT_TRUE(d.OnOpenDocument(first));
    // The path has to be kept now, because the reader names another working copy once the second
    // file is open.
    const std::wstring firstWork = d.GetReader().GetWorkingPath();
    d.GetRecords().Clicks().InsertAt(1, Click(40000, 4, 40));
    d.GetTrackList().CuePositions().push_back(40000);
    d.GetCuts().BlocksForChange().emplace_back(50000, 60000, 400);
    d.GetReader().leftGain = 0.5f;
    d.GetReader().GetMetadata().albumArtist = L"Someone";

    ASSERT_TRUE(d.OnOpenDocument(second));
    EXPECT_FALSE(FileExists(firstWork));
    EXPECT_EQ(d.GetRecords().Clicks().GetCount(), 1);
    EXPECT_TRUE(d.GetTrackList().CuePositions().empty());
    EXPECT_TRUE(d.GetCuts().BlocksForChange().empty());
    // The gain returns to its neutral value of 1, so the second recording does not play at half
    // level on the left.
    EXPECT_EQ(d.GetReader().leftGain, 1.0f);
    EXPECT_TRUE(d.GetReader().GetMetadata().albumArtist.empty());
    ExpectOpened(d, views, second, 44100, 16, 25000);
    // 13230000 is 300 times the rate of 44100, so this step follows the rate of the second file
    // and not the 96000 of the first.
    EXPECT_EQ(published_format::GetWaveZoomSteps()[20], 13230000);
}

// The graphic curve drawn at 44.1 kHz is used at the rate of each recording opened, and stays as drawn
// from one recording to the next, whatever their rates.
TEST_F(DocumentTest, RecordingsOfOtherRatesLeaveTheGraphicCurveAsDrawn) {
    // A reference into the shared settings, so the loop sees directly what opening a recording
    // does to the user's own curve.
    EqualizerProfile &profile = settings.filter.Profile;
    ASSERT_EQ(profile.GetSampleRate(), 44100);
    profile.GetPoints().assign(
        {{0, 0, 0}, {40, 0, 0}, {120, 0, 0}, {200, 0, 0}, {236, 0, 3}, {245, 0, -6}, {255, 0, 0}});
    profile.UpdateTable();
    // Copied after UpdateTable, so the copy holds the finished table as well as the points.
    const EqualizerProfile drawn = profile;
    // The curve at 48 kHz as the positions place it there.
    EqualizerProfile at48 = drawn;
    // The expected curve is built from a copy: its points are moved to their places at 48 kHz,
    // something that must not happen to the user's profile.
    at48.RescalePositions(48000);
    at48.SetRateInUse(48000);

    const std::wstring rate48 = MakeWave("48.wav", WaveSpec{48000, 16, 2, 1, 30000});
    const std::wstring rate44 = MakeWave("44.wav", WaveSpec{44100, 16, 2, 1, 30000});
    TestDocument &d = Doc();
    // The rates alternate, so an error that grows with each conversion there and back would show
    // in the later rounds.
    for (const std::wstring &path : {rate48, rate44, rate48, rate44, rate48}) {
        SCOPED_TRACE(test_support::Narrow(path));
        d.DeleteContents();
        ASSERT_TRUE(d.OpenAudioFile(path));
        const int rate = int(d.GetReader().GetFormat().sampleRate);
        // The points and the rate they were drawn at stay the same. What follows the recording is
        // the rate in use and the table computed for it.
        EXPECT_EQ(profile.GetPoints(), drawn.GetPoints());
        EXPECT_EQ(profile.GetSampleRate(), 44100);
        EXPECT_EQ(profile.GetRateInUse(), rate);
        const EqualizerProfile &expected = rate == 48000 ? at48 : drawn;
        EXPECT_TRUE(std::equal(profile.GetTable(), profile.GetTable() + EqualizerProfile::TableSize,
                               expected.GetTable()));
    }
}

// A result of true means that the caller may drop the document. The working copy is deleted in
// exactly those cases and kept in the others, so a cancelled or failed save loses no work.
TEST_F(DocumentTest, SaveModified) {
    const std::wstring path = MakeWave("side.wav", WaveSpec{44100, 16, 2, 1, 30000});
    struct Case {
        bool modified;
        int answer;
        bool sessionSaves;
        bool result;
        bool workDeleted;
        int sessionCalls;
        int saveAndCloseCalls;
    };
    // Choosing to save the wave files gives false although nothing failed: the work is handed to
    // the save-and-close step, and the document is not let go here.
    const Case cases[] = {
        // Unmodified: no question, yet the working copy goes.
        {false, SaveModifiedCancel, true, true, true, 0, 0},
        {true, SaveModifiedDoNotSave, true, true, true, 0, 0},
        {true, SaveModifiedCancel, true, false, false, 0, 0},
        {true, SaveModifiedSaveSession, true, true, true, 1, 0},
        {true, SaveModifiedSaveSession, false, false, false, 1, 0},
        {true, SaveModifiedSaveWaveFiles, true, false, false, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.modified << " " << c.answer << " " << c.sessionSaves);
        // A new document for each case starts its save counters at zero and has no working copy
        // from the case before.
        doc.reset();
        // The prompts belong to the fixture and outlive the document, so their counter is reset by
        // hand.
        prompts.saveModifiedQuestions = 0;
        TestDocument &d = Doc();
        ASSERT_TRUE(d.OnOpenDocument(path));
        const std::wstring work = d.GetReader().GetWorkingPath();
        // Set after the open, because opening a file leaves the document unmodified.
        d.SetModifiedFlag(c.modified);
        d.sessionSaveSucceeds = c.sessionSaves;
        prompts.saveModifiedAnswer = c.answer;
        EXPECT_EQ(d.SaveModified(), c.result);
        EXPECT_EQ(prompts.saveModifiedQuestions, c.modified ? 1 : 0);
        EXPECT_EQ(FileExists(work), !c.workDeleted);
        EXPECT_EQ(d.sessionSaves, c.sessionCalls);
        EXPECT_EQ(d.saveAndCloses, c.saveAndCloseCalls);
        // The flag is cleared together with the release of the document. When the user cancels or
        // the save fails, it stays set and the question comes again next time.
        EXPECT_EQ(d.IsModified(), !c.result);
    }
}

// Playback is stopped before anything else. A running adjustment then refuses the request without
// asking the save question.
TEST_F(DocumentTest, QuerySaveModified) {
    const std::wstring path = MakeWave("side.wav", WaveSpec{44100, 16, 2, 1, 30000});
    TestDocument &d = Doc();
    ASSERT_TRUE(d.OnOpenDocument(path));
    d.SetModifiedFlag();
    // Opening the file has already logged calls, and the comparison below expects just the one
    // made here.
    views.log.clear();
    views.adjusting = true;
    EXPECT_FALSE(d.QuerySaveModified());
    EXPECT_EQ(views.log, std::vector<std::wstring>{L"StopPlayback"});
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"Cannot Proceed while adjustment is in progress.");
    EXPECT_EQ(prompts.saveModifiedQuestions, 0);

    views.adjusting = false;
    prompts.saveModifiedAnswer = SaveModifiedDoNotSave;
    EXPECT_TRUE(d.QuerySaveModified());
    // The question is asked once the adjustment is over, which shows that the refusal above left
    // the document modified.
    EXPECT_EQ(prompts.saveModifiedQuestions, 1);
    EXPECT_FALSE(FileExists(d.GetReader().GetWorkingPath()));

    // Without anybody to ask, the default button (Cancel) keeps the corrections.
    TestDocument alone(settings);
    alone.SetModifiedFlag();
    EXPECT_FALSE(alone.QuerySaveModified());
}

// One document goes through the whole command in order: a cancelled dialog, a recording, a
// session, a missing file and a refusal by the user. Each step starts from what the step before
// left behind.
TEST_F(DocumentTest, OpenCommand) {
    const std::wstring path = MakeWave("side.wav", WaveSpec{48000, 16, 2, 1, 30000});
    TestDocument &d = Doc();

    // Cancelled, with and without a dialog failure.
    prompts.openError = 12;
    d.GetFileOpener().OnFileOpen();
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"error number: 12");
    // The dialog is offered the folder that the views hold as the current one.
    EXPECT_EQ(prompts.openFolderAsked, views.currentFolder);
    prompts.openError = 0;
    prompter.texts.clear();
    d.GetFileOpener().OnFileOpen();
    EXPECT_TRUE(prompter.texts.empty());
    EXPECT_TRUE(views.recent.empty());

    prompts.openPath = path;
    d.GetFileOpener().OnFileOpen();
    // The cancelled attempts added nothing to the list of recent files, the successful one adds
    // its path.
    EXPECT_EQ(views.recent, std::vector<std::wstring>{path});
    ExpectOpened(d, views, path, 48000, 16, 30000);
    EXPECT_EQ(d.rescans, 1);

    // A session by its extension, whatever its case.
    prompts.openPath = Source("side.SES");
    d.GetFileOpener().OnFileOpen();
    // The test document notes the session's path and does not read it, so no side.SES has to
    // exist.
    EXPECT_EQ(d.sessionsOpened, std::vector<std::wstring>{Source("side.SES")});
    // The recording opened before is closed even though the session did not load.
    EXPECT_EQ(d.GetProcessingState(), StateWaveNotLoaded);

    // A recording that cannot be opened leaves the document cleared.
    prompts.openPath = Source("absent.wav");
    d.GetFileOpener().OnFileOpen();
    // One message in total since the texts were last cleared, so the steps in between reported
    // nothing.
    EXPECT_EQ(prompter.texts.size(), 1u);
    ExpectCleared();

    // A modified document that the user does not let go of stays as it is.
    prompts.openPath = path;
    d.GetFileOpener().OnFileOpen();
    d.SetModifiedFlag();
    prompts.saveModifiedAnswer = SaveModifiedCancel;
    prompts.openPath = Source("other.wav");
    // The cancel answer stops the command before the new path is tried, so it does not matter that
    // other.wav does not exist.
    d.GetFileOpener().OnFileOpen();
    EXPECT_EQ(d.GetRecording().sourcePath, path);
    EXPECT_TRUE(FileExists(d.GetReader().GetWorkingPath()));

    // Opening by path sends a session the same way as the command does, and the false result of
    // the faked session read is passed on.
    EXPECT_EQ(d.OnOpenDocument(Source("again.ses")), false);
    EXPECT_EQ(d.sessionsOpened.back(), Source("again.ses"));
}

// Merges the inputs into a new file and opens the result as a recording. Whether the inputs may be
// deleted depends on the scan that follows, because that is what reads them to the end.
TEST_F(DocumentTest, MergeOpen) {
    const std::wstring a = MakeWave("a.wav", WaveSpec{44100, 16, 2, 1, 30000});
    const std::wstring b = MakeWave("b.wav", WaveSpec{44100, 16, 2, 1, 20000});
    const std::wstring out = Source("merged.wav");
    prompts.mergeOk = true;
    prompts.merge.inputs = {a, b};
    prompts.merge.output = out;
    prompts.merge.asTracks = false;
    // The stored choice differs from the dialog's answer, so the test sees both directions: the
    // old value is shown in the dialog and the new one is saved.
    settings.mergeAsTracks = true;

    TestDocument &d = Doc();
    // The scan is faked. This flag lets it report that it read the whole recording, which finishes
    // the merge.
    d.rescanCompletes = true;
    d.GetFileOpener().OnMergeOpen();
    EXPECT_TRUE(prompts.mergeAsTracksShown);
    EXPECT_FALSE(settings.mergeAsTracks);
    EXPECT_EQ(settings.scanSaves, 1);
    ASSERT_TRUE(prompter.texts.empty()) << ToNativePath(prompter.texts[0]);
    EXPECT_EQ(views.progressTitles.back(), L"Merging");
    EXPECT_EQ(d.GetRecording().sourceKind, Recording::SourceMerged);
    // The merged recording has 30000 + 20000 = 50000 frames and meets the same checks as a file
    // opened directly.
    ExpectOpened(d, views, out, 44100, 16, 50000);
    EXPECT_EQ(d.rescans, 1);
    // A cue marker where the second file begins.
    EXPECT_EQ(views.cues, std::vector<int64_t>{d.GetRecording().start + 4 * 30000});
    // The merge is finished: the merged file holds both inputs.
    EXPECT_EQ(fs::file_size(ToFileSystemPath(out)), 44u + 4u * 50000u);

    // As tracks: one track per file and no cue markers; the inputs go when the dialog asks for it.
    views.cues.clear();
    prompts.merge.asTracks = true;
    prompts.merge.deleteInputs = true;
    prompts.merge.output = Source("merged as tracks.wav");
    d.GetFileOpener().OnMergeOpen();
    ASSERT_TRUE(prompter.texts.empty()) << ToNativePath(prompter.texts[0]);
    EXPECT_TRUE(settings.mergeAsTracks);
    EXPECT_TRUE(views.cues.empty());
    // The leading entry and one track for each of the two inputs.
    EXPECT_EQ(d.GetTrackList().Tracks().GetCount(), 3);
    EXPECT_FALSE(FileExists(a));
    EXPECT_FALSE(FileExists(b));

    // Until the scan has read everything the merge is not finished, so no input is deleted.
    WriteWave(a, WaveSpec{44100, 16, 2, 1, 30000});
    // The step before deleted both inputs, so they are written again. The request to delete them
    // is still set, which is what makes their survival below meaningful.
    WriteWave(b, WaveSpec{44100, 16, 2, 1, 20000});
    d.rescanCompletes = false;
    prompts.merge.output = Source("merged late.wav");
    d.GetFileOpener().OnMergeOpen();
    EXPECT_TRUE(FileExists(a));
    EXPECT_TRUE(FileExists(b));
    EXPECT_EQ(d.GetRecording().sourceKind, Recording::SourceMerged);

    // A failing merge shows the reader's text and leaves nothing open.
    prompts.merge.inputs = {a, Source("absent.wav")};
    // The first input is good and the second is missing, so the failure comes from an input other
    // than the first.
    prompts.merge.output = Source("merged2.wav");
    d.GetFileOpener().OnMergeOpen();
    ASSERT_FALSE(prompter.texts.empty());
    EXPECT_NE(prompter.texts.back().find(L"absent.wav"), std::wstring::npos);
    // Nothing of the failed merge stays in the work folder, and the recording merged before it is
    // closed too.
    ExpectCleared();
}

// After the cues between the merged files are inserted (each made current), the first record is
// selected and the views are told so.
TEST_F(DocumentTest, MergeOpenSelectsTheFirstRecordAfterItsCues) {
    // Three inputs give two cues. With just one, the first cue would also be the last one
    // inserted, and a selection left on it would go unnoticed.
    prompts.mergeOk = true;
    prompts.merge.inputs = {MakeWave("a.wav", WaveSpec{44100, 16, 2, 1, 60000}),
                            MakeWave("b.wav", WaveSpec{44100, 16, 2, 1, 60000}),
                            MakeWave("c.wav", WaveSpec{44100, 16, 2, 1, 60000})};
    prompts.merge.output = Source("merged.wav");
    prompts.merge.asTracks = false;
    TestDocument &d = Doc();
    d.rescanCompletes = true;
    // Marks how many notices had been sent when the last cue was inserted, so those caused by the
    // insertions themselves are not counted later.
    size_t noticesAfterCues = 0;
    views.onInsertCue = [&](int64_t position) {
        // The scan is faked: its head and tail records are laid out here.
        ClickArray &clicks = d.GetRecords().Clicks();
        // Runs for the first cue. By the second one the list already has its head, its tail and a
        // cue, and is left as it is.
        if (clicks.GetCount() < 2) {
            clicks.RemoveAll();
            clicks.Add(Click());
            clicks.Add(Click(d.GetRecording().end, 0, ClickTypeMarker));
        }
        // As the waveform view does: the marker becomes a cue and stays current.
        d.MoveCursor(0);
        // A failed ASSERT returns from this lambda and not from the test, so the checks after the
        // merge still run.
        ASSERT_TRUE(d.InsertMarker(position));
        ASSERT_NE(d.GetSelection().Current().get(), nullptr);
        ASSERT_EQ(d.GetSelection().Current()->position, position);
        // The marker is current right after the insertion, so the type is changed through the
        // selection and needs no search.
        d.GetSelection().Current()->type = ClickTypeCue;
        noticesAfterCues = views.notices.size();
    };
    d.GetFileOpener().OnMergeOpen();
    ASSERT_TRUE(prompter.texts.empty()) << ToNativePath(prompter.texts[0]);
    ASSERT_EQ(views.cues.size(), 2u);
    // The head, two cues and the tail make four records. If an insertion had failed there would be
    // fewer.
    ASSERT_GT(d.GetRecords().Clicks().GetCount(), 3);
    // Index 0 is the head record, so the first one that can be selected is the first cue at index
    // 1.
    EXPECT_EQ(d.GetSelection().GetCurrentIndex(), 1);
    ASSERT_NE(d.GetSelection().Current().get(), nullptr);
    EXPECT_EQ(d.GetSelection().Current()->position, views.cues[0]);
    bool told = false;
    // Looks just at notices sent after the last insertion, since moving the selection silently
    // would leave the views on the second cue.
    for (size_t i = noticesAfterCues; i < views.notices.size(); ++i)
        told = told || std::holds_alternative<change::SelectionMoved>(views.notices[i]);
    EXPECT_TRUE(told) << "the views still show the last cue inserted";
}

namespace {

// Views that keep the list filters and the horizontal scale they are given.
class SettingsViews : public FakeViews {
public:
    void SetListFilter(int magnitude, int selection) override { filters.push_back({magnitude, selection}); }
    int GetHorizontalScale() const override { return horizontal; }
    void SetHorizontalScale(int step) override { horizontal = step; }
    // A list and not the last value, so a filter that is set twice is noticed.
    std::vector<std::pair<int, int>> filters;
    // Differs from both scales used in the test, 9 and 6, so it has to be set for the check to
    // pass.
    int horizontal = 4;
};

} // namespace

// Settings loaded from a file are in force at once: the display's scale, the correction list's filter
// and, with a recording open, the list itself; every view is redrawn.
TEST_F(DocumentTest, LoadedSettingsTakeEffectAtOnce) {
    TestDocument &d = Doc();
    ASSERT_TRUE(d.OpenAudioFile(MakeWave("side.wav", WaveSpec{44100, 16, 2, 1, 60000})));
    SettingsViews shown;
    // The views are exchanged after the recording was opened, so their logs are free of the calls
    // that opening makes.
    d.SetViews(&shown);
    // The open state comes first, because the second round closes the recording. The values change
    // between the rounds, so a scale or filter kept from the first cannot pass in the second.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "a recording open" : "nothing open");
        if (!open)
            d.DeleteContents();
        shown.notices.clear();
        shown.log.clear();
        shown.filters.clear();
        // What the loaded file says.
        settings.view.ClickListMagnitude = open ? 12 : 7;
        settings.view.ClickListSelection = ListSelectionMode::View15;
        settings.view.WaveScale = open ? 9 : 6;
        const int loads = settings.loads;
        d.ReloadSettings();
        EXPECT_EQ(settings.loads, loads + 1);
        EXPECT_EQ(shown.horizontal, settings.view.WaveScale);
        const std::vector<std::pair<int, int>> filter = {
            {settings.view.ClickListMagnitude, int(ListSelectionMode::View15)}};
        EXPECT_EQ(shown.filters, filter);
        // The list is rebuilt when there is a recording to list. With nothing open, the filter and
        // scale are still applied but no reset is announced.
        EXPECT_EQ(shown.NoticesOf<change::CorrectionListReset>().size(), open ? 1u : 0u);
        ASSERT_FALSE(shown.log.empty());
        // The redraw comes after the new values are in place, otherwise the views would be drawn
        // with the old ones.
        EXPECT_EQ(shown.log.back(), L"UpdateAllViews");
    }
    // These views are local to the test while the document lives until TearDown, so the fixture's
    // views are put back before they go out of scope.
    d.SetViews(&views);
}

// The path chosen for the new recording is the source of the open document. It must be refused
// before the dialog appears, and its bytes must not change.
TEST_F(DocumentTest, RecordRefusesTheRecordingBeingRestored) {
    const std::wstring path = MakeWave("side.wav", WaveSpec{44100, 16, 2, 1, 30000});
    const std::vector<uint8_t> before = ReadBytes(ToFileSystemPath(path));
    TestDocument &d = Doc();
    ASSERT_TRUE(d.OnOpenDocument(path));
    prompts.recordPath = path;
    // Would overwrite the start of the file if it ran, so the comparison at the end is a real
    // check.
    prompts.recorder = [](File &file) { return file.Write("RIFF", 4); };
    d.GetFileOpener().OnRecordNewWaveFile();
    EXPECT_EQ(prompts.recordDialogs, 0);
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_NE(prompter.texts[0].find(L"is the recording being restored"), std::wstring::npos);
    EXPECT_EQ(ReadBytes(ToFileSystemPath(path)), before);
}

// An existing file may be replaced when two things come together: the user says yes, and the
// dialog delivers a complete recording. In the other cases the old bytes must survive.
TEST_F(DocumentTest, RecordAsksBeforeReplacingAFile) {
    const std::wstring existing = MakeWave("old take.wav", WaveSpec{44100, 16, 2, 1, 1000});
    const std::vector<uint8_t> before = ReadBytes(ToFileSystemPath(existing));
    const std::wstring replacement = Source("replacement.wav");
    WriteWave(replacement, WaveSpec{44100, 16, 2, 1, 30000});
    const std::vector<uint8_t> recorded = ReadBytes(ToFileSystemPath(replacement));
    // The file was needed just to obtain its bytes. It is removed so that the count at the end
    // finds the old take alone in the folder.
    fs::remove(ToFileSystemPath(replacement));
    prompts.recordPath = existing;

    struct Case {
        int answer;        // to the replace question; 0: the default button
        bool recordsAudio; // the record dialog wrote audio
        bool replaced;
    };
    // The third case says yes but records nothing, which separates the permission to replace from
    // the replacement itself.
    const Case cases[] = {{0, true, false}, {IDNO, true, false}, {IDYES, false, false}, {IDYES, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << " " << c.recordsAudio);
        // The last case replaces the file, so it is written anew each time. The same specification
        // gives the same bytes again, which is what the comparison relies on.
        WriteWave(existing, WaveSpec{44100, 16, 2, 1, 1000});
        prompter.texts.clear();
        prompter.answers.clear();
        // With no answer queued, the prompter falls back on the default button, which must not be
        // the one that replaces the file.
        if (c.answer)
            prompter.answers.push_back(c.answer);
        prompts.recordDialogs = 0;
        prompts.recorder = [&](File &file) {
            // Even a dialog that wrote part of a file and then gave up leaves the old file whole.
            file.Write(recorded.data(), 100);
            // With no audio the function returns false after 100 bytes, like a dialog left
            // halfway. Otherwise it adds the rest, so the file equals the recorded bytes.
            return c.recordsAudio && file.Write(recorded.data() + 100, recorded.size() - 100);
        };
        Doc().GetFileOpener().OnRecordNewWaveFile();
        ASSERT_GE(prompter.texts.size(), 1u);
        EXPECT_NE(prompter.texts[0].find(L"already exists"), std::wstring::npos);
        EXPECT_EQ(prompter.types[0] & MB_YESNO, unsigned(MB_YESNO));
        // The record dialog opens after a yes. Without it the user would record a take that could
        // not be stored.
        EXPECT_EQ(prompts.recordDialogs, c.answer == IDYES ? 1 : 0);
        EXPECT_EQ(ReadBytes(ToFileSystemPath(existing)), c.replaced ? recorded : before);
        // Nothing is left beside the file.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "src"), fs::directory_iterator()), 1);
    }
}

// Records to a new path, first with the scan requested and then without. The first run must end
// like any other open, the second must leave just the file.
TEST_F(DocumentTest, RecordNewFileThenScan) {
    const std::wstring target = Source("new side.wav");
    WriteWave(target, WaveSpec{44100, 16, 2, 1, 30000});
    const std::vector<uint8_t> recorded = ReadBytes(ToFileSystemPath(target));
    fs::remove(ToFileSystemPath(target));
    // Set to a folder other than the target's, so the checks can tell the folder offered by the
    // dialog from the one remembered afterwards.
    settings.global.RecordPath = Wide(dir);
    prompts.recordPath = target;
    prompts.recorder = [&](File &file) { return file.Write(recorded.data(), recorded.size()); };
    prompts.scanNow = true;

    TestDocument &d = Doc();
    d.GetFileOpener().OnRecordNewWaveFile();
    EXPECT_EQ(prompts.recordFolderAsked, Wide(dir));
    EXPECT_EQ(settings.global.RecordPath, Wide(dir / "src"));
    // The target does not exist yet, so there is no question about replacing it.
    EXPECT_TRUE(prompter.texts.empty());
    EXPECT_EQ(prompts.scanOptionsDialogs, 1);
    ExpectOpened(d, views, target, 44100, 16, 30000);
    EXPECT_EQ(d.rescans, 1);

    // Without "Scan Now" the file is kept and nothing is opened.
    fs::remove(ToFileSystemPath(target));
    prompts.scanNow = false;
    d.GetFileOpener().OnRecordNewWaveFile();
    EXPECT_EQ(ReadBytes(ToFileSystemPath(target)), recorded);
    // The recording opened by the first run is closed by the second, although nothing new is
    // opened in its place.
    EXPECT_EQ(d.GetProcessingState(), StateWaveNotLoaded);
    // The count stays at 1 from the first run: without a scan the options are not asked for.
    EXPECT_EQ(prompts.scanOptionsDialogs, 1);
}
