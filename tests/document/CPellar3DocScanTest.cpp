#include "document/CPellar3Doc.h"

#include "DocumentTestSupport.h"
#include "foundation/Progress.h"
#include "resources/StringTable.h"
#include "settings/ScanOptions.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace fs = std::filesystem;
using namespace document_test;

namespace {

// A progress that asks to stop at its n-th position.
class CancellingProgress : public Progress {
public:
    explicit CancellingProgress(int cancelAt, bool once = false) : cancelAt_(cancelAt), once_(once) {
        SetConfirmCancel(0);
    }
    bool UpdatePosition() override { return once_ ? ++positions_ == cancelAt_ : ++positions_ >= cancelAt_; }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}

private:
    int cancelAt_;
    bool once_;
    int positions_ = 0;
};

// A 16-bit stereo (or 24-bit) WAVE of a vibrato tone with clicks at the given frames.
void WriteTone(const fs::path &path, int frames, int bits, const std::vector<int> &clicks, bool same = false,
               int rate = 44100) {
    const int bytes = bits / 8;
    std::vector<uint8_t> audio;
    audio.reserve(size_t(frames) * 2 * size_t(bytes));
    std::srand(5);
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * (440.0 * i / rate + 3.0 * std::sin(2 * M_PI * 5.0 * i / rate));
        int v = static_cast<int>(3000 * std::sin(phase)) + std::rand() % 21 - 10;
        for (int c : clicks)
            if (i == c)
                v += 15000;
        for (int ch = 0; ch < 2; ++ch) {
            const int value = ch == 0 || same ? v : v * 4 / 5;
            if (bits == 32) {
                const float f = static_cast<float>(value / 32768.0);
                uint32_t raw;
                std::memcpy(&raw, &f, 4);
                test_support::PutLe32(audio, raw);
            } else
                test_support::PutLe(audio, bits == 16 ? uint32_t(value) : uint32_t(value) << 8, bytes);
        }
    }
    // 32 bits: float samples.
    test_support::WriteWaveFile(path, bits == 32 ? test_support::kWaveFloat : test_support::kWavePcm, 2, rate,
                                bits, audio);
}

// Progress dialogs that ask to stop at their n-th position once armed.
class CancellingViews : public FakeViews {
public:
    std::unique_ptr<Progress> CreateProgressDialog(const std::wstring &title) override {
        progressTitles.push_back(title);
        return std::make_unique<CancellingProgress>(cancelAt);
    }
    int cancelAt = 1000000;
};

// The records of the main list that are not track boundaries (which every scan inserts), head and
// tail included.
std::vector<Click> Records(const CPellar3Doc &doc) {
    std::vector<Click> records;
    for (const Click &c : doc.GetRecords().Clicks())
        if (!c.IsTrackMarker())
            records.push_back(c);
    return records;
}

class ScanningDocument : public CPellar3Doc {
public:
    using CPellar3Doc::CPellar3Doc;
    using CPellar3Doc::RescanAll;
};

// Opens a tone with clicks in the document and runs Re-Scan All over it.
void OpenAndRescan(ScanningDocument &d, const fs::path &dir, ScanOptions &options) {
    d.SetScanOptions(&options);
    WriteTone(dir / "side.wav", 400000, 16, {50000, 200000});
    ASSERT_TRUE(d.OpenAudioFile(Wide(dir / "side.wav")));
    ASSERT_TRUE(d.RescanAll());
}

class DocumentScanTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "work");
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = Wide(dir / "work");
        doc = std::make_unique<CPellar3Doc>(settings, nullptr, nullptr);
        options.ZoDidok.Sensitivity = 4;
    }
    void TearDown() override { doc.reset(); }
    bool Open(int frames, int bits, const std::vector<int> &clicks) {
        WriteTone(dir / "side.wav", frames, bits, clicks);
        return doc->OpenAudioFile(Wide(dir / "side.wav"));
    }

    test_support::TempFolder temp{"docscan"};
    const fs::path dir = temp.Path();
    FakeSettings settings;
    ScanOptions options;
    std::unique_ptr<CPellar3Doc> doc;
};

TEST_F(DocumentScanTest, FindsTheClicksOfTheFile) {
    ASSERT_TRUE(Open(200000, 16, {50000, 133000}));
    ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
    const std::vector<Click> clicks = Records(*doc);
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_NEAR(double(clicks[1].position), doc->GetRecording().start + 4.0 * 50000, 8);
    EXPECT_NEAR(double(clicks[2].position), doc->GetRecording().start + 4.0 * 133000, 8);
    EXPECT_EQ(clicks[3], Click());
    // The one track found, with its two markers.
    EXPECT_EQ(doc->GetTrackList().Tracks().GetCount(), 2);
    EXPECT_EQ(doc->GetRecords().Clicks().GetCount(), 6);
    EXPECT_EQ(doc->GetProcessingState(), StateWaveNotCorrected);
    EXPECT_TRUE(doc->IsScanned());
    EXPECT_FALSE(doc->GetFileScan().IsIdenticalChannels());
    EXPECT_GT(doc->GetRecording().blockLevels[10], 0);
    int counted = 0;
    for (int count : doc->GetRecording().clickCounts)
        counted += count;
    EXPECT_EQ(counted, 2);
}

// Views that keep the status panes as the document last set them.
class PaneViews : public FakeViews {
public:
    PaneViews() {
        onStatusText = [this](change::StatusKind kind, const std::wstring &text) { panes[kind] = text; };
    }
    std::map<change::StatusKind, std::wstring> panes;
};

// A progress that keeps the panes as they stand at its first position, in the middle of the scan.
class PaneWatchingProgress : public Progress {
public:
    explicit PaneWatchingProgress(const PaneViews &views) : views_(views) {}
    bool UpdatePosition() override {
        if (seen.empty())
            seen = views_.panes;
        return false;
    }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
    std::map<change::StatusKind, std::wstring> seen;

private:
    const PaneViews &views_;
};

TEST_F(DocumentScanTest, StatusShowsScanningWithoutCountsWhileTheScanRuns) {
    PaneViews views;
    doc->SetViews(&views);
    struct Detach {
        CPellar3Doc &doc;
        ~Detach() { doc.SetViews(nullptr); }
    } detach{*doc};
    ASSERT_TRUE(Open(400000, 16, {50000, 250000}));
    // What an earlier scan left in the panes.
    views.panes = {{change::StatusKind::State, L" Wave Not Corrected"},
                   {change::StatusKind::Clicks, L"Clicks: 12"},
                   {change::StatusKind::Tracks, L"Tracks: 3"}};
    PaneWatchingProgress progress(views);
    ASSERT_TRUE(doc->ScanFile(options, false, &progress));
    EXPECT_EQ(progress.seen,
              (std::map<change::StatusKind, std::wstring>{{change::StatusKind::State, L"Scanning..."},
                                                          {change::StatusKind::Clicks, L""},
                                                          {change::StatusKind::Tracks, L""}}));
}

TEST_F(DocumentScanTest, TwentyFourBitFileScansLikeItsSixteenBitForm) {
    ASSERT_TRUE(Open(200000, 24, {90000}));
    ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
    ASSERT_EQ(Records(*doc).size(), 3u);
    EXPECT_EQ(doc->GetFileScan().GetHighResolutionState(), 1);
}

TEST_F(DocumentScanTest, FloatFileAt96kHz) {
    WriteTone(dir / "side.wav", 400000, 32, {70000, 250000}, false, 96000);
    ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / "side.wav")));
    ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
    const std::vector<Click> clicks = Records(*doc);
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_NEAR(double(clicks[1].position), doc->GetRecording().start + 4.0 * 70000, 8);
    EXPECT_NEAR(double(clicks[2].position), doc->GetRecording().start + 4.0 * 250000, 8);
}

TEST_F(DocumentScanTest, ShortFileHoldsOnlyHeadAndTail) {
    ASSERT_TRUE(Open(3000, 16, {}));
    ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
    EXPECT_EQ(Records(*doc).size(), 2u);
}

TEST_F(DocumentScanTest, SensitivityZeroKeepsStatisticsOnly) {
    options.ZoDidok.Sensitivity = 0;
    ASSERT_TRUE(Open(200000, 16, {50000}));
    ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
    EXPECT_EQ(Records(*doc).size(), 2u);
    EXPECT_GT(doc->GetRecording().blockLevels[10], 0);
}

TEST_F(DocumentScanTest, CancelledFirstScanAsksWhetherToLoadWithoutScanning) {
    // No: the open is abandoned. Yes: the rest loads without detection, with a cancel mark.
    for (int answer : {int(IDNO), int(IDYES)}) {
        RecordingPrompter prompter;
        prompter.answers.push_back(answer);
        ASSERT_TRUE(Open(400000, 16, {50000, 300000}));
        CancellingProgress progress(2, true);
        const bool loaded = doc->ScanFile(options, false, &progress);
        ASSERT_EQ(prompter.texts.size(), 1u);
        EXPECT_EQ(prompter.texts[0].rfind(L"Do you want to continue loading the file\nwithout scanning", 0),
                  0u);
        EXPECT_EQ(prompter.types[0] & 0xF, unsigned(MB_YESNOCANCEL));
        if (answer == IDNO) {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(doc->GetProcessingState(), StateWaveNotLoaded);
        } else {
            EXPECT_TRUE(loaded);
            EXPECT_NE(doc->GetCancelMark(), 0);
            EXPECT_EQ(doc->GetProcessingState(), StateScanIncomplete);
            EXPECT_GT(doc->GetRecording().blockLevels[80], 0); // statistics went on to the end
            EXPECT_EQ(Records(*doc).size(), 2u);
        }
    }
}

TEST_F(DocumentScanTest, CancelledRescanKeepsTheFileWithACancelMark) {
    ASSERT_TRUE(Open(400000, 16, {50000}));
    ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
    RecordingPrompter prompter;
    CancellingProgress progress(2);
    EXPECT_TRUE(doc->ScanFile(options, false, &progress));
    EXPECT_NE(doc->GetCancelMark(), 0);
    EXPECT_EQ(doc->GetProcessingState(), StateScanIncomplete);
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"Re-Scan will be aborted.\nReally Cancel?");
}

TEST_F(DocumentScanTest, CancelledRescanAllDropsTheCorrectionsAndKeepsTheFile) {
    CancellingViews views;
    FakePrompts prompts;
    ScanningDocument d(settings, &views, &prompts);
    OpenAndRescan(d, dir, options);
    EXPECT_EQ(Records(d).size(), 4u);
    EXPECT_EQ(prompts.scanOptionsDialogs, 0);
    EXPECT_EQ(views.progressTitles.back(), L"Scanning ");

    views.cancelAt = 2;
    test_support::RecordingPrompter asked;
    asked.fallback = IDYES;
    EXPECT_TRUE(d.RescanAll());
    ASSERT_FALSE(asked.texts.empty());
    EXPECT_EQ(asked.texts[0],
              L"The Wave File Has already been Processed\nDo You want to Re-Process the current file?");
    EXPECT_EQ(asked.captions[0], L"Re-Scan Current File");
    EXPECT_EQ(prompts.scanOptionsDialogs, 1); // a scanned file shows the options first
    EXPECT_EQ(Records(d).size(), 2u);
    EXPECT_NE(d.GetCancelMark(), 0);
    EXPECT_EQ(d.GetProcessingState(), StateScanIncomplete);
    for (int count : d.GetRecording().clickCounts)
        EXPECT_EQ(count, 0);
    EXPECT_GT(d.GetRecording().end, 0);
    // No repair stays in the working copy without its record, before the stop or after it.
    SampleBuffer work, original;
    const int64_t start = d.GetReader().GetDataStart(), bytes = d.GetReader().GetDataEnd() - start;
    ASSERT_EQ(d.GetReader().ReadSamples(start, bytes, work, AuditionCorrected, true), 1);
    ASSERT_EQ(d.GetReader().ReadSamples(start, bytes, original, AuditionOriginal, true), 1);
    ASSERT_EQ(work.GetCount(), original.GetCount());
    for (int i = 0; i < work.GetCount(); ++i)
        ASSERT_EQ(work.GetSample(i), original.GetSample(i)) << "frame " << i / 2;
}

TEST_F(DocumentScanTest, CancelledRescanAllKeepsTheCutsUndoable) {
    CancellingViews views;
    FakePrompts prompts;
    ScanningDocument d(settings, &views, &prompts);
    OpenAndRescan(d, dir, options);
    // The end of the scan makes the first track marker current.
    ASSERT_NE(d.GetSelection().Current().get(), nullptr);
    EXPECT_EQ(d.GetSelection().Current().get()->width, -2);

    d.SetBlock(d.GetRecording().start + 4 * 150000, d.GetRecording().start + 4 * 250000);
    ASSERT_TRUE(d.OnCutAndSplice());
    views.cancelAt = 2;
    EXPECT_TRUE(d.RescanAll());
    EXPECT_NE(d.GetCancelMark(), 0);
    // The corrections are gone; the cut marker stays, hiding nothing, and its cut can be undone.
    int markers = 0, index = 0;
    for (int i = 1; i + 1 < d.GetRecords().Clicks().GetCount(); ++i)
        if (d.GetRecords().Clicks()[i].type == ClickTypeExcludeBlock) {
            ++markers;
            index = i;
        }
    ASSERT_EQ(markers, 1);
    EXPECT_EQ(d.GetRecords().Clicks().CountCorrections(), 0);
    d.SelectClick(index);
    EXPECT_TRUE(d.OnUndoCut());
    EXPECT_TRUE(d.GetCuts().BlocksForChange().empty());
}

TEST_F(DocumentScanTest, DifferentialModeOnIdenticalChannelsSwitchesToPerChannel) {
    options.ZoDidok.DetectMode = ClickDetectMode::Differential;
    WriteTone(dir / "side.wav", 200000, 16, {100000}, true);
    ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / "side.wav")));
    // The interactive scan's progress shows the notice once (the batch's writes it to its log).
    test_support::RecordingPrompter prompter;
    CancellingProgress progress(1 << 30);
    ASSERT_TRUE(doc->ScanFile(options, false, &progress));
    EXPECT_EQ(prompter.texts, std::vector<std::wstring>{LoadResourceString(61450)});
    EXPECT_TRUE(doc->GetFileScan().IsIdenticalChannels());
    EXPECT_EQ(options.ZoDidok.DetectMode, ClickDetectMode::PerChannel);
    // Per-channel detection still finds the click that the difference channel would cancel.
    EXPECT_EQ(Records(*doc).size(), 3u);
}

} // namespace

TEST_F(DocumentScanTest, RescanAllRepairsTheClicksItFinds) {
    FakeViews views;
    FakePrompts prompts;
    ScanningDocument d(settings, &views, &prompts);
    d.SetScanOptions(&options);
    WriteTone(dir / "side.wav", 400000, 16, {50000, 200000});
    ASSERT_TRUE(d.OpenAudioFile(Wide(dir / "side.wav")));
    ASSERT_TRUE(d.RescanAll());
    EXPECT_EQ(d.GetProcessingState(), StateReadyToSave);
    EXPECT_EQ(d.GetCancelMark(), 0);
    for (int frame : {50000, 200000}) {
        // 64 frames either side of the click, as removed noise (mode 2) and as corrected audio (mode 1).
        const int64_t at = d.GetRecording().start + 4 * int64_t(frame - 64);
        auto peak = [&](int mode) {
            SampleBuffer buffer;
            EXPECT_EQ(d.GetReader().ReadSamples(at, 4 * 129, buffer, mode, true), 1);
            int most = 0;
            for (int i = 0; i < 2 * 129; i += 2)
                most = std::max(most, std::abs(buffer.GetSample(i)));
            return most;
        };
        EXPECT_LT(peak(1), 6000) << "frame " << frame;
        EXPECT_GT(peak(2), 9000) << "frame " << frame;
    }
}

// A merge whose scan does not finish never leaves a half-filled output in place of the file that was
// at the output path: a scan abandoned by the user gives the output up, and a scan whose options dialog
// was cancelled completes it from the inputs.
TEST_F(DocumentScanTest, MergeWithAnUnfinishedScanLeavesNoIncompleteOutput) {
    class ScanCancellingViews : public FakeViews {
    public:
        std::unique_ptr<Progress> CreateProgressDialog(const std::wstring &title) override {
            if (title != L"Scanning ")
                return FakeViews::CreateProgressDialog(title);
            progressTitles.push_back(title);
            return std::make_unique<CancellingProgress>(2, true);
        }
    };
    WriteTone(dir / "a.wav", 150000, 16, {});
    WriteTone(dir / "b.wav", 120000, 16, {60000});
    const std::vector<uint8_t> before = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    const fs::path out = dir / "merged.wav";

    {
        // "No" to loading without scanning: the document closes and the old file stays as it was.
        test_support::WriteBytes(out, before);
        RecordingPrompter prompter;
        prompter.answers.push_back(IDNO);
        ScanCancellingViews views;
        FakePrompts prompts;
        prompts.mergeOk = true;
        prompts.merge = MergeRequest{{Wide(dir / "a.wav"), Wide(dir / "b.wav")}, Wide(out), false, true};
        ScanningDocument d(settings, &views, &prompts);
        d.SetScanOptions(&options);
        d.GetFileOpener().OnMergeOpen();
        EXPECT_EQ(d.GetProcessingState(), StateWaveNotLoaded);
        d.DeleteContents();
        EXPECT_EQ(test_support::ReadBytes(out), before);
        EXPECT_TRUE(fs::exists(dir / "a.wav"));
        EXPECT_TRUE(fs::exists(dir / "b.wav"));
        // Without a file there before, nothing is left at the path.
        fs::remove(out);
        prompter.answers.push_back(IDNO);
        d.GetFileOpener().OnMergeOpen();
        d.DeleteContents();
        EXPECT_FALSE(fs::exists(out));
    }
    {
        // The scan options dialog cancelled: the document stays open over a complete merged output,
        // which replaces the old file when the document closes; the inputs stay.
        test_support::WriteBytes(out, before);
        RecordingPrompter prompter;
        FakeViews views;
        FakePrompts prompts;
        prompts.mergeOk = true;
        prompts.scanOptionsOk = false;
        prompts.merge = MergeRequest{{Wide(dir / "a.wav"), Wide(dir / "b.wav")}, Wide(out), false, true};
        options.ScanDialog = true;
        ScanningDocument d(settings, &views, &prompts);
        d.SetScanOptions(&options);
        d.GetFileOpener().OnMergeOpen();
        EXPECT_EQ(prompts.scanOptionsDialogs, 1);
        EXPECT_TRUE(prompter.texts.empty());
        EXPECT_EQ(d.GetProcessingState(), StateWaveNotScanned);
        d.DeleteContents();
        const std::vector<uint8_t> a = test_support::ReadBytes(dir / "a.wav");
        const std::vector<uint8_t> b = test_support::ReadBytes(dir / "b.wav");
        const std::vector<uint8_t> merged = test_support::ReadBytes(out);
        ASSERT_EQ(merged.size(), 44 + (a.size() - 44) + (b.size() - 44));
        EXPECT_TRUE(std::equal(a.begin() + 44, a.end(), merged.begin() + 44));
        EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), merged.begin() + long(a.size())));
    }
}
