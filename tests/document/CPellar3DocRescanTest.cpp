// Block re-scan and super-scan, the merge of their records, the correction edit tool's commit and
// abort, two safety mends (the current record across moves of the array, and Re-Scan All's channel
// gains), and how a Re-Scan All stopped part way ends: cancelled, or unable to read the recording.
#include "document/BlockScanRequest.h"
#include "document/CPellar3Doc.h"

#include "DocumentTestSupport.h"
#include "settings/OutputOptions.h"
#include "settings/ScanOptions.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <regex>

namespace fs = std::filesystem;
using namespace document_test;

namespace {

constexpr int kRate = 44100;

// A 16-bit stereo vibrato tone with low noise and a click of the given height at each listed frame.
void WriteClickedTone(const fs::path &path, int frames, const std::vector<std::pair<int, int>> &clicks) {
    std::vector<uint8_t> audio;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-10, 10);
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * (440.0 * i / kRate + 3.0 * std::sin(2 * M_PI * 5.0 * i / kRate));
        int v = static_cast<int>(3000 * std::sin(phase)) + noise(random);
        for (const auto &[frame, height] : clicks)
            if (i == frame)
                v += height;
        for (int ch = 0; ch < 2; ++ch)
            test_support::PutLe16(audio, uint16_t(int16_t(ch == 0 ? v : v * 4 / 5)));
    }
    test_support::WriteWaveFile(path, test_support::kWavePcm, 2, kRate, 16, audio);
}

// Answers the block scan dialog: keeps the request and hands back the choices set here.
class BlockPrompts : public FakePrompts {
public:
    bool RunBlockScanDialog(BlockScanRequest &request) override {
        asked.push_back(request);
        if (!ok)
            return false;
        request.settings.Sensitivity = sensitivity;
        if (superRepeat)
            request.settings.SuperRepeat = *superRepeat;
        request.keepUser = keepUser;
        request.keepCuts = keepCuts;
        return true;
    }
    std::vector<BlockScanRequest> asked;
    bool ok = true;
    int sensitivity = 4;
    std::optional<int> superRepeat;
    bool keepUser = true;
    bool keepCuts = true;
};

class ScanDoc : public CPellar3Doc {
public:
    using CPellar3Doc::CPellar3Doc;
    using CPellar3Doc::RescanAll;
};

class DocumentRescanTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "work");
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = Wide(dir / "work");
        options.SplitTracks = false;
        options.ZoDidok.Sensitivity = 0;
        doc = std::make_unique<ScanDoc>(settings, &views, &prompts);
        doc->SetScanOptions(&options);
    }
    void TearDown() override { doc.reset(); }
    // Opens the tone and scans it (without looking for clicks unless the sensitivity says so).
    void Open(const std::vector<std::pair<int, int>> &clicks, int frames = 400000) {
        WriteClickedTone(dir / "side.wav", frames, clicks);
        ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / "side.wav")));
        ASSERT_TRUE(doc->RescanAll());
    }
    int64_t Frame(int frame) const { return doc->GetRecording().start + 4 * int64_t(frame); }
    // Positions of the records of a type class: clicks (type > 0) or one negative type.
    std::vector<int64_t> Positions(int type) {
        std::vector<int64_t> found;
        const ClickArray &clicks = doc->GetRecords().Clicks();
        for (int i = 1; i + 1 < clicks.GetCount(); ++i)
            if (type > 0 ? clicks[i].type > 0 && clicks[i].width >= 0 : clicks[i].type == type)
                found.push_back(clicks[i].position);
        return found;
    }
    int IndexAt(int64_t position, int type) {
        const ClickArray &clicks = doc->GetRecords().Clicks();
        for (int i = 1; i + 1 < clicks.GetCount(); ++i)
            if (clicks[i].position == position && clicks[i].type == type)
                return i;
        return 0;
    }
    // A record of the type made by hand at a frame (as the view's insert does), listed.
    int AddRecord(int frame, int type, int width, int rank = 1) {
        EXPECT_TRUE(doc->InsertMarker(Frame(frame)));
        Click &c = doc->GetRecords().Clicks()[doc->GetCurrentIndex()];
        c.type = type;
        c.width = width;
        c.rank = rank;
        if (type == ClickTypeCue)
            doc->GetTrackList().CuePositions().push_back(uint32_t(c.position));
        return doc->GetCurrentIndex();
    }

    test_support::TempFolder temp{"docrescan"};
    const fs::path dir = temp.Path();
    FakeSettings settings;
    FakeViews views;
    BlockPrompts prompts;
    ScanOptions options;
    std::unique_ptr<ScanDoc> doc;
};

bool Near(int64_t a, int64_t b, int64_t within) {
    return std::llabs(a - b) <= within;
}

TEST_F(DocumentRescanTest, BlockRescanAddsTheBlocksClicksAndKeepsWhatTheUserMade) {
    RecordingPrompter prompter;
    Open({{50000, 15000}, {120000, 15000}, {130000, 15000}, {300000, 15000}});
    ASSERT_TRUE(Positions(1).empty());
    AddRecord(115000, ClickTypeCue, 0);
    AddRecord(125000, ClickTypeUser, 20);
    doc->SetBlock(Frame(110000), Frame(140000));

    doc->GetFileScan().OnRescanClicks(false, false);
    ASSERT_EQ(prompts.asked.size(), 1u);
    const BlockScanRequest &asked = prompts.asked[0];
    EXPECT_EQ(asked.caption, L"Re-Scan Block");
    EXPECT_EQ(asked.message,
              L"Corrections in the selected block will be deleted.\nNew corrections will be generated.");
    EXPECT_EQ(asked.settings.SuperRepeat, -1);
    EXPECT_TRUE(asked.userPresent);
    EXPECT_FALSE(asked.cutsPresent);
    EXPECT_EQ(views.progressTitles.back(), L"Re-Scanning Block");

    // Exactly the two clicks inside the block were added, at rank 0 or 1.
    const std::vector<int64_t> found = Positions(1);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(Near(found[0], Frame(120000), 64)) << found[0];
    EXPECT_TRUE(Near(found[1], Frame(130000), 64)) << found[1];
    for (int64_t p : found) {
        EXPECT_LE(doc->GetRecords().Clicks()[doc->GetRecords().Clicks().FindPosition(p)].rank, 1);
    }
    EXPECT_EQ(Positions(ClickTypeCue), std::vector<int64_t>{Frame(115000)});
    EXPECT_EQ(Positions(ClickTypeUser), std::vector<int64_t>{Frame(125000)});
    // The block stays selected, the records in position order.
    EXPECT_EQ(doc->GetSelection().GetBlockStart(), Frame(110000));
    EXPECT_EQ(doc->GetSelection().GetBlockEnd(), Frame(140000));
    const ClickArray &clicks = doc->GetRecords().Clicks();
    for (int i = 2; i + 1 < clicks.GetCount(); ++i)
        EXPECT_LE(clicks[i - 1].position, clicks[i].position);
    // The new clicks were repaired.
    SampleBuffer buffer;
    ASSERT_EQ(doc->GetReader().ReadSamples(Frame(120000 - 8), 4 * 17, buffer, 1, true), 1);
    for (int i = 0; i < buffer.GetCount(); i += 2)
        EXPECT_LT(std::abs(buffer.GetSample(i)), 6000);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocumentRescanTest, CancelledDialogChangesNothing) {
    Open({{120000, 15000}});
    doc->SetBlock(Frame(110000), Frame(140000));
    prompts.ok = false;
    const ClickArray before = doc->GetRecords().Clicks();
    doc->GetFileScan().OnRescanClicks(true, false);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, L"Super-Scan Block");
    EXPECT_TRUE(doc->GetRecords().Clicks() == before);
    EXPECT_EQ(doc->GetFileScan().GetBlockScanSensitivity(), FileScan::BlockScanNotSet);
}

// A super-scan of a block ranks its new records above the block's highest rank; of the whole file, one
// above the pass counter. Either way nothing already there is removed.
TEST_F(DocumentRescanTest, SuperScanRanksAboveWhatIsThere) {
    RecordingPrompter prompter;
    Open({{120000, 1800}, {160000, 1800}, {300000, 1800}});
    AddRecord(112000, ClickTypeUser, 8, 0);
    AddRecord(114000, ClickTypeUser, 8, 1);
    AddRecord(116000, ClickTypeUser, 8, 3);
    doc->SetBlock(Frame(110000), Frame(170000));
    prompts.sensitivity = 5;
    doc->GetFileScan().OnRescanClicks(true, false);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].settings.SuperRepeat, 0);
    EXPECT_EQ(Positions(ClickTypeUser).size(), 3u);
    std::vector<int> ranks;
    for (const Click &c : doc->GetRecords().Clicks())
        if (c.type > 0)
            ranks.push_back(c.type >= 30 ? -1 : c.rank);
    // Weak clicks (below magnitude 30) take the new rank; the strong ones would join the first pass.
    ASSERT_GE(ranks.size(), 2u);
    EXPECT_NE(std::count(ranks.begin(), ranks.end(), 4), 0);
    for (int rank : ranks) {
        if (rank != -1) {
            EXPECT_EQ(rank, 4);
        }
    }
    EXPECT_EQ(doc->GetFileScan().GetSuperScanPass(), 4);

    // The whole file: the counter plus one, stored back; the dialog's texts.
    doc->GetFileScan().OnRescanClicks(true, true);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].caption, L"Super-Scan for Clicks");
    EXPECT_EQ(prompts.asked[1].message,
              L"New corrections will be generated and superimposed on top of existing corrections.");
    EXPECT_EQ(doc->GetFileScan().GetSuperScanPass(), 5);
    EXPECT_FALSE(doc->GetSelection().HasBlock());
    EXPECT_EQ(views.progressTitles.back(), L"Re-Scanning");
}

TEST_F(DocumentRescanTest, WholeFileRescanRestoresTheOriginalsAndPutsCuesBack) {
    RecordingPrompter prompter;
    options.ZoDidok.Sensitivity = 4;
    Open({{50000, 15000}, {200000, 15000}});
    ASSERT_EQ(Positions(1).size(), 2u);
    AddRecord(100000, ClickTypeCue, 0);
    prompts.keepUser = prompts.keepCuts = false;
    // A re-scan that finds nothing: the clicks are gone and their originals are back.
    prompts.sensitivity = 0;
    doc->GetFileScan().OnRescanClicks(false, true);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, L"Re-Scan for Clicks");
    EXPECT_EQ(prompts.asked[0].message,
              L"All corrections will be deleted.\nThe entire file will be re-scanned for clicks");
    EXPECT_TRUE(Positions(1).empty());
    EXPECT_EQ(Positions(ClickTypeCue), std::vector<int64_t>{Frame(100000)});
    SampleBuffer corrected, original;
    ASSERT_EQ(doc->GetReader().ReadSamples(Frame(50000 - 8), 4 * 17, corrected, 1, true), 1);
    ASSERT_EQ(doc->GetReader().ReadSamples(Frame(50000 - 8), 4 * 17, original, 0, true), 1);
    for (int i = 0; i < corrected.GetCount(); ++i)
        EXPECT_EQ(corrected.GetSample(i), original.GetSample(i)) << i;
    // Found again, and repaired again.
    prompts.sensitivity = 4;
    doc->GetFileScan().OnRescanClicks(false, true);
    EXPECT_EQ(Positions(1).size(), 2u);
    EXPECT_EQ(Positions(ClickTypeCue).size(), 1u);
}

// The merge puts a new record beside what is not a repair; only a repair at the same position takes
// the larger width (and a user correction's type).
TEST_F(DocumentRescanTest, MergeOnlyWidensRepairs) {
    Open({});
    struct Case {
        const char *name;
        Click existing;
        Click incoming;
        int count;
        Click result;
    };
    const int64_t p = Frame(150000);
    const Case cases[] = {
        {"click widened", Click(p, 20, 12), Click(p, 40, 9), 1, Click(p, 40, 12)},
        {"click kept wider", Click(p, 60, 12), Click(p, 40, 9), 1, Click(p, 60, 12)},
        {"user correction wins", Click(p, 20, 12), Click(p, 10, ClickTypeUser), 1,
         Click(p, 20, ClickTypeUser)},
        {"cut marker untouched", Click(p, 4, ClickTypeExcludeBlock), Click(p, 300, 40), 2,
         Click(p, 4, ClickTypeExcludeBlock)},
        {"cue untouched", Click(p, 0, ClickTypeCue), Click(p, 40, 9), 2, Click(p, 0, ClickTypeCue)},
        {"boundary untouched", Click(p, -3, 0), Click(p, 40, 9), 2, Click(p, -3, 0)},
        {"later record inserted", Click(p, 20, 12), Click(p + 400, 40, 9), 2, Click(p, 20, 12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClickArray &main = doc->GetRecords().Clicks();
        main.RemoveAll();
        main.Add(Click());
        main.Add(c.existing);
        main.Add(Click());
        ClickArray &scratch = doc->GetRecords().ScratchClicks();
        scratch.RemoveAll();
        scratch.Add(Click());
        scratch.Add(c.incoming);
        scratch.Add(Click());
        doc->MergeScratchRecords(nullptr);
        ASSERT_EQ(main.GetCount(), c.count + 2);
        const int at = IndexAt(c.result.position, c.result.type);
        ASSERT_NE(at, 0);
        EXPECT_EQ(main[at].width, c.result.width);
        if (c.count == 2) {
            // The new record lies next to it, a boundary keeps the new one before it.
            const int other = at == 1 ? 2 : 1;
            EXPECT_EQ(main[other], c.incoming);
            if (c.existing.IsTrackMarker()) {
                EXPECT_EQ(other, 1);
            }
        }
    }
}

// The current record is found through its index: it follows the array when the array reallocates.
TEST_F(DocumentRescanTest, CurrentRecordSurvivesTheArrayMoving) {
    Open({});
    ClickArray &clicks = doc->GetRecords().Clicks();
    clicks.InsertAt(1, Click(Frame(1000), 8, 7));
    doc->GetSelection().SetCurrentRecord(1);
    for (int i = 0; i < 10000; ++i)
        clicks.InsertAt(clicks.GetCount() - 1, Click(Frame(2000 + i), 8, 5));
    ASSERT_NE(doc->GetSelection().Current().get(), nullptr);
    EXPECT_EQ(doc->GetSelection().Current().get(), &clicks[1]);
    EXPECT_EQ(doc->GetSelection().Current().get()->type, 7);
    // Once the array is shorter than the index, there is no current record rather than a stale one.
    doc->GetSelection().SetCurrentRecord(clicks.GetCount() - 2);
    clicks.RemoveAt(5, clicks.GetCount() - 6);
    EXPECT_EQ(doc->GetSelection().Current().get(), nullptr);
    doc->GetSelection().SetCurrentRecord(-1);
    EXPECT_EQ(doc->GetSelection().Current().get(), &doc->GetSelection().GetFreeCursor());
}

// Re-Scan All sets the channel gains back to 1: the working copy goes back to the originals with them.
TEST_F(DocumentRescanTest, RescanAllBringsTheWorkingCopyBackToUnitGains) {
    RecordingPrompter prompter;
    Open({});
    ASSERT_EQ(doc->Amplify(0.5, nullptr), 1);
    ASSERT_FLOAT_EQ(doc->GetReader().leftGain, 0.5f);
    prompter.answers.push_back(IDYES);
    ASSERT_TRUE(doc->RescanAll());
    EXPECT_FLOAT_EQ(doc->GetReader().leftGain, 1.0f);
    for (int frame : {1000, 200000, 399000}) {
        SampleBuffer work, original;
        ASSERT_EQ(doc->GetReader().ReadSamples(Frame(frame), 4 * 64, work, 1, true), 1);
        ASSERT_EQ(doc->GetReader().ReadSamples(Frame(frame), 4 * 64, original, 0, true), 1);
        for (int i = 0; i < work.GetCount(); ++i)
            ASSERT_EQ(work.GetSample(i), original.GetSample(i)) << frame << " " << i;
    }
}

// Re-Scan All works from the recording as it was opened, not from the working copy the open repaired:
// with the settings unchanged it ends with the open's corrections and the same saved track; at another
// sensitivity, with what opening at that sensitivity gives. Clicks of several heights, so that the
// sensitivities find different sets.
TEST_F(DocumentRescanTest, RescanAllStartsFromTheRecordingAsOpened) {
    RecordingPrompter prompter;
    std::vector<std::pair<int, int>> clicks;
    for (int i = 0; i < 24; ++i)
        clicks.push_back({20000 + 15000 * i, (i % 3 == 0   ? 15000
                                              : i % 3 == 1 ? 4000
                                                           : 1500) *
                                                 (i % 2 ? -1 : 1)});
    int saves = 0;
    const auto savedTrack = [&] {
        const fs::path path = dir / ("track" + std::to_string(++saves) + ".wav");
        EXPECT_EQ(doc->WriteTrack(1, 1, Wide(path), false, false, OutputOptions(), nullptr), 1);
        return test_support::ReadBytes(path);
    };
    options.ZoDidok.Sensitivity = 4;
    Open(clicks);
    const ClickArray opened = doc->GetRecords().Clicks();
    ASSERT_GE(Positions(1).size(), 8u);
    const test_support::Bytes openedTrack = savedTrack();
    ASSERT_FALSE(openedTrack.empty());

    prompter.answers.push_back(IDYES);
    ASSERT_TRUE(doc->RescanAll());
    EXPECT_EQ(prompter.texts.size(), 1u) << "the re-process question";
    EXPECT_TRUE(doc->GetRecords().Clicks() == opened)
        << doc->GetRecords().Clicks().GetCount() << " records after, " << opened.GetCount()
        << " after the open";
    EXPECT_TRUE(savedTrack() == openedTrack);

    options.ZoDidok.Sensitivity = 7;
    prompter.answers.push_back(IDYES);
    ASSERT_TRUE(doc->RescanAll());
    const ClickArray rescanned = doc->GetRecords().Clicks();
    const test_support::Bytes rescannedTrack = savedTrack();
    EXPECT_FALSE(rescanned == opened) << "the sensitivities find the same corrections";
    doc = std::make_unique<ScanDoc>(settings, &views, &prompts);
    doc->SetScanOptions(&options);
    Open(clicks);
    EXPECT_TRUE(doc->GetRecords().Clicks() == rescanned)
        << rescanned.GetCount() << " records after the re-scan, " << doc->GetRecords().Clicks().GetCount()
        << " opened at that sensitivity";
    EXPECT_TRUE(savedTrack() == rescannedTrack);
}

// A progress that asks to stop once, at the first position at or past stopAt while the named task
// runs (onStop runs first); every position is shown, as its clock moves a second at each read.
class StoppingProgress : public Progress {
public:
    StoppingProgress(const std::wstring &title, std::wstring task, int64_t stopAt,
                     std::function<void()> onStop)
        : Progress(title), task_(std::move(task)), stopAt_(stopAt), onStop_(std::move(onStop)) {
        SetClock([now = std::make_shared<int64_t>(0)] { return *now += 1000; });
    }
    bool UpdatePosition() override {
        if (stopped_ || GetCurrentTask().name != task_ || GetPosition() < stopAt_)
            return false;
        stopped_ = true;
        if (onStop_)
            onStop_();
        return true;
    }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}

private:
    std::wstring task_;
    int64_t stopAt_;
    std::function<void()> onStop_;
    bool stopped_ = false;
};

// What the views were last told to list: the records offered after the last reset of the list, and
// how many other changes of its rows came after that reset.
struct Listing {
    size_t resetAt = std::numeric_limits<size_t>::max();
    std::vector<int> offered;
    int otherChanges = 0;
};

Listing LastListing(const FakeViews &views) {
    Listing listing;
    for (size_t i = 0; i < views.notices.size(); ++i) {
        const DocumentChange &change = views.notices[i];
        if (std::holds_alternative<change::CorrectionListReset>(change)) {
            listing = Listing();
            listing.resetAt = i;
        } else if (const auto *offered = std::get_if<change::CorrectionOffered>(&change)) {
            listing.offered.push_back(offered->index);
        } else if (std::holds_alternative<change::CorrectionRowUpdated>(change) ||
                   std::holds_alternative<change::CorrectionRowsRemoved>(change) ||
                   std::holds_alternative<change::CorrectionRecordRemoved>(change) ||
                   std::holds_alternative<change::CorrectionRowInserted>(change)) {
            ++listing.otherChanges;
        }
    }
    return listing;
}

class StoppedRescanTest : public DocumentRescanTest {
protected:
    // Clicks before and after the middle of the side.
    const std::vector<std::pair<int, int>> clicks_{
        {50000, 15000}, {120000, 15000}, {300000, 15000}, {350000, 15000}};
    static constexpr int kFrames = 400000;
    std::map<int, std::vector<int>> repaired_;

    // Opens the side with its four clicks found and repaired; repaired_ keeps what the working copy holds
    // around each.
    void OpenRepaired() {
        options.ZoDidok.Sensitivity = 4;
        Open(clicks_, kFrames);
        ASSERT_EQ(Positions(1).size(), 4u);
        for (const auto &[frame, height] : clicks_)
            repaired_[frame] = Samples(frame, 1);
    }
    // The recording cut short (a stick pulled out, a share gone) to that many frames of its audio.
    void CutRecordingTo(int frames) {
        const fs::path side = dir / "side.wav";
        const uintmax_t header = fs::file_size(side) - 4 * uintmax_t(kFrames);
        fs::resize_file(side, header + 4 * uintmax_t(frames));
    }
    // 33 frames around a frame as the working copy (mode 1) or the originals (mode 0) hold them.
    std::vector<int> Samples(int frame, int mode) {
        SampleBuffer buffer;
        EXPECT_EQ(doc->GetReader().ReadSamples(Frame(frame - 16), 4 * 33, buffer, mode, true), 1);
        std::vector<int> values;
        for (int i = 0; i < buffer.GetCount(); ++i)
            values.push_back(buffer.GetSample(i));
        return values;
    }
    // The main list holds the track boundaries alone, and no click is counted.
    void ExpectOnlyBoundaries() {
        const ClickArray &records = doc->GetRecords().Clicks();
        const int tracks = doc->GetTrackList().Tracks().GetCount() - 1;
        EXPECT_EQ(records.GetCount(), 2 + 2 * tracks);
        for (int i = 1; i + 1 < records.GetCount(); ++i) {
            EXPECT_TRUE(records[i].IsTrackMarker()) << i << ": type " << records[i].type;
        }
        for (int count : doc->GetRecording().clickCounts)
            ASSERT_EQ(count, 0);
    }
    // The list was last filled with every record the document holds, and left so.
    void ExpectListedAsHeld() {
        const Listing listing = LastListing(views);
        std::vector<int> held;
        for (int i = 1; i + 1 < doc->GetRecords().Clicks().GetCount(); ++i)
            held.push_back(i);
        EXPECT_NE(listing.resetAt, std::numeric_limits<size_t>::max());
        EXPECT_EQ(listing.offered, held);
        EXPECT_EQ(listing.otherChanges, 0);
    }
};

// Cancel part way through the scan of a Re-Scan All, Yes to the question: the records of the stopped
// scan are dropped, the boundaries stay, the working copy is the recording throughout (the open's
// repairs gone on both sides of the stop), and the list shows what the document holds, also while the
// question is up.
TEST_F(StoppedRescanTest, ACancelledRescanAllKeepsTheBoundariesOverTheRecording) {
    RecordingPrompter prompter;
    OpenRepaired();
    ASSERT_TRUE(doc->SplitTrackAt(Frame(200000)));
    for (const auto &[frame, height] : clicks_)
        ASSERT_NE(repaired_[frame], Samples(frame, 0)) << "the open repaired frame " << frame;

    const size_t noticesBefore = views.notices.size();
    bool stopped = false;
    views.makeProgress = [&](const std::wstring &title) {
        return std::make_unique<StoppingProgress>(title, L"Scan for Tracks and Clicks", Frame(200000), [&] {
            // The scan has thrown the open's records away: none of their rows is left.
            const Listing listing = LastListing(views);
            EXPECT_TRUE(listing.resetAt != std::numeric_limits<size_t>::max() &&
                        listing.resetAt >= noticesBefore);
            EXPECT_TRUE(listing.offered.empty());
            EXPECT_EQ(listing.otherChanges, 0);
            stopped = true;
        });
    };
    prompter.texts.clear();
    (void)doc->RescanAll();
    views.makeProgress = nullptr;
    ASSERT_TRUE(stopped);
    EXPECT_EQ(prompter.texts,
              (std::vector<std::wstring>{
                  L"The Wave File Has already been Processed\nDo You want to Re-Process the current file?",
                  L"Re-Scan will be aborted.\nReally Cancel?"}));
    EXPECT_EQ(doc->GetProcessingState(), StateScanIncomplete);
    ExpectOnlyBoundaries();
    for (const auto &[frame, height] : clicks_)
        EXPECT_EQ(Samples(frame, 1), Samples(frame, 0)) << frame;
    ExpectListedAsHeld();
}

// The recording cut short after the open (a stick pulled out, a share gone), then Re-Scan All: the
// failure is told with its reason and with the stretch of the working copy that could not be set back,
// the re-scan ends as a stopped one (boundaries only, the list showing them), the working copy is the
// recording where it could be read and keeps the open's repairs where it could not, as told.
TEST_F(StoppedRescanTest, ARescanAllThatCannotReadTheRecordingSaysWhatTheWorkingCopyHolds) {
    struct Case {
        const char *name;
        int keptFrames; // of the recording's audio, after the cut
    };
    const Case cases[] = {
        {"cut short past the middle", 240000},
        {"cut down to its header", 0},
    };
    RecordingPrompter prompter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        doc = std::make_unique<ScanDoc>(settings, &views, &prompts);
        doc->SetScanOptions(&options);
        OpenRepaired();
        CutRecordingTo(c.keptFrames);

        prompter.texts.clear();
        EXPECT_FALSE(doc->RescanAll());
        ASSERT_EQ(prompter.texts.size(), 2u) << "the re-process question, then the failure";
        const std::wstring &told = prompter.texts[1];
        EXPECT_EQ(told.rfind(L"The recording could not be read: Failed to read file.\n", 0), 0u)
            << test_support::Narrow(told);
        std::wsmatch span;
        ASSERT_TRUE(std::regex_search(told, span,
                                      std::wregex(L"from (\\d\\d):(\\d\\d):(\\d\\d\\d) to "
                                                  L"(\\d\\d):(\\d\\d):(\\d\\d\\d)")))
            << test_support::Narrow(told);
        const auto ms = [&](int first) {
            return std::stoi(span[first].str()) * 60000 + std::stoi(span[first + 1].str()) * 1000 +
                   std::stoi(span[first + 2].str());
        };
        // From where the recording ends now (to within the 1024 frames a piece is restored in) to the
        // side's end.
        EXPECT_LE(ms(1), int64_t(c.keptFrames) * 1000 / kRate);
        EXPECT_GE(ms(1), int64_t(c.keptFrames - 1024) * 1000 / kRate - 1);
        EXPECT_EQ(ms(4), int64_t(kFrames) * 1000 / kRate);

        EXPECT_EQ(doc->GetProcessingState(), StateScanIncomplete);
        ExpectOnlyBoundaries();
        for (const auto &[frame, height] : clicks_) {
            if (frame + 16 < c.keptFrames - 1024) {
                EXPECT_EQ(Samples(frame, 1), Samples(frame, 0)) << frame;
            } else if (frame - 16 >= c.keptFrames) {
                EXPECT_EQ(Samples(frame, 1), repaired_[frame]) << frame;
            }
        }
        ExpectListedAsHeld();
    }
}

// Cancel while the re-scan's corrections are applied, the recording gone meanwhile: the repairs made
// cannot be undone, so every correction is applied and stays listed, as after a repair run to its end,
// and the failure is told.
TEST_F(StoppedRescanTest, ACancelledRepairThatCannotBeUndoneKeepsItsCorrections) {
    RecordingPrompter prompter;
    OpenRepaired();
    const ClickArray opened = doc->GetRecords().Clicks();
    views.makeProgress = [&](const std::wstring &title) {
        return std::make_unique<StoppingProgress>(title, L"Generate Corrections", 2,
                                                  [&] { CutRecordingTo(0); });
    };
    prompter.texts.clear();
    (void)doc->RescanAll();
    views.makeProgress = nullptr;
    ASSERT_EQ(prompter.texts.size(), 3u);
    EXPECT_EQ(prompter.texts[1], L"Re-Scan will be aborted.\nReally Cancel?");
    EXPECT_EQ(prompter.texts[2], L"Failed to read file.");
    EXPECT_TRUE(doc->GetRecords().Clicks() == opened) << doc->GetRecords().Clicks().GetCount() << " records";
    EXPECT_EQ(doc->GetProcessingState(), StateReadyToSave);
    for (const auto &[frame, height] : clicks_)
        EXPECT_EQ(Samples(frame, 1), repaired_[frame]) << frame;
    ExpectListedAsHeld();
}

class DocumentEditTest : public DocumentRescanTest {};

TEST_F(DocumentEditTest, CommittedEditIsTheUsersAndAbortRestoresExactly) {
    RecordingPrompter prompter;
    options.ZoDidok.Sensitivity = 4;
    Open({{50000, 15000}, {200000, 15000}});
    ASSERT_EQ(Positions(1).size(), 2u);
    const int index =
        IndexAt(Positions(1)[1],
                doc->GetRecords().Clicks()[doc->GetRecords().Clicks().FindPosition(Positions(1)[1])].type);
    ASSERT_NE(index, 0);
    doc->SelectClick(index);
    const Click saved = doc->GetRecords().Clicks()[index];
    const size_t block = size_t(saved.position / Recording::ClickCountBlockSize);
    const int counted = doc->GetRecording().clickCounts[block];
    ASSERT_GE(counted, 1);
    SampleBuffer before;
    ASSERT_EQ(doc->GetReader().ReadSamples(saved.position - 400, 800, before, 1, true), 1);

    // Abort: moved and widened in the view, then put back exactly, audio and all.
    ASSERT_TRUE(doc->EditCorrection(doc->GetCurrentIndex(), saved.width + 8, saved.position + 40));
    doc->GetRecords().AbortEdit(saved);
    EXPECT_EQ(doc->GetRecords().Clicks()[doc->GetCurrentIndex()], saved);
    SampleBuffer after;
    ASSERT_EQ(doc->GetReader().ReadSamples(saved.position - 400, 800, after, 1, true), 1);
    for (int i = 0; i < before.GetCount(); ++i)
        ASSERT_EQ(before.GetSample(i), after.GetSample(i)) << i;

    // Commit: a user correction where it was moved to, one detected click fewer in its block.
    ASSERT_TRUE(doc->EditCorrection(doc->GetCurrentIndex(), saved.width + 8, saved.position + 40));
    ASSERT_TRUE(doc->GetRecords().CommitEdit(saved, 0, 0));
    const Click &committed = doc->GetRecords().Clicks()[doc->GetCurrentIndex()];
    EXPECT_EQ(committed.type, ClickTypeUser);
    EXPECT_EQ(committed.position, saved.position + 40);
    EXPECT_EQ(committed.width, ClickInterpolator::ClampWidth(saved.width + 8));
    EXPECT_EQ(doc->GetRecording().clickCounts[block], counted - 1);
    EXPECT_TRUE(doc->IsModified());
}

// Track boundaries: limits against the neighbours (the side's ends one position beyond), the
// neighbour pulled along, and gapless boundaries kept together.
TEST_F(DocumentEditTest, BoundaryMovesStayWithinTheirNeighbours) {
    RecordingPrompter prompter;
    struct Case {
        const char *name;
        int marker; // width code of the marker moved
        int64_t to; // offset from the side's end (end markers of the last track) or a frame
        bool fromEnd;
        bool gapless;
        bool accepted;
    };
    const Case cases[] = {
        {"last end to the side's end", -5, 0, true, false, true},
        {"last end one beyond", -5, 1, true, false, false},
        {"start of track 1 moved", -2, 2000, false, false, true},
        {"start of track 2 before track 1's end", -4, 100000, false, false, true},
        {"start of track 2 before track 1's start", -4, 1000, false, false, false},
        {"end of track 1 onto track 2's end", -3, 0, true, false, false},
        {"gapless end of track 1 later", -3, 180000, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.texts.clear();
        doc = std::make_unique<ScanDoc>(settings, &views, &prompts);
        doc->SetScanOptions(&options);
        Open({});
        const CTrackArray &tracks = doc->GetTrackList().Tracks();
        ASSERT_EQ(tracks.GetCount(), 2);
        ASSERT_TRUE(doc->SplitTrackAt(Frame(150000)));
        ASSERT_EQ(tracks.GetCount(), 3);
        doc->SetGapless(c.gapless);
        const int64_t track1Start = tracks[1].start;
        const int64_t track2End = tracks[2].end;
        int index = 0;
        for (int i = 1; i + 1 < doc->GetRecords().Clicks().GetCount(); ++i)
            if (doc->GetRecords().Clicks()[i].width == c.marker)
                index = i;
        ASSERT_NE(index, 0);
        doc->SelectClick(index);
        const Click saved = doc->GetRecords().Clicks()[index];
        const int64_t to = c.fromEnd ? tracks[0].end + c.to : Frame(int(c.to));
        doc->EditCorrection(doc->GetCurrentIndex(), saved.width, to);
        // The fade lies inside the track, the silence outside.
        const bool isStart = c.marker % 2 == 0;
        const bool ok =
            doc->GetRecords().CommitEdit(saved, isStart ? to + 400 : to - 400, isStart ? to - 400 : to + 400);
        EXPECT_EQ(ok, c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(prompter.texts.size(), 1u);
            EXPECT_EQ(prompter.texts[0],
                      L"Track Boundary Move Failed.\nTrack has moved into adjacent track space");
            EXPECT_EQ(doc->GetRecords().Clicks()[doc->GetCurrentIndex()], saved);
            continue;
        }
        EXPECT_EQ(doc->GetSelection().Current().get()->width, c.marker);
        EXPECT_EQ(doc->GetSelection().Current().get()->position, to);
        // Markers and tracks agree, one start and one end per track.
        for (int t = 1; t <= 2; ++t) {
            EXPECT_EQ(IndexAt(tracks[t].start, 0) != 0, true);
            int starts = 0, ends = 0;
            for (const Click &k : doc->GetRecords().Clicks()) {
                starts += k.width == -2 * t && k.position == tracks[t].start;
                ends += k.width == -2 * t - 1 && k.position == tracks[t].end;
            }
            EXPECT_EQ(starts, 1) << t;
            EXPECT_EQ(ends, 1) << t;
        }
        if (c.marker == -2) {
            EXPECT_EQ(tracks[1].start, to);
        }
        if (c.marker == -4) {
            EXPECT_EQ(tracks[2].start, to);
            EXPECT_EQ(tracks[1].end, std::min(to, Frame(150000)));
            EXPECT_EQ(tracks[1].start, track1Start);
        }
        if (c.marker == -3 && c.gapless) {
            EXPECT_EQ(tracks[2].start, tracks[1].end);
        }
        if (c.marker == -5) {
            EXPECT_EQ(tracks[2].end, to);
        }
        EXPECT_EQ(tracks[1].fadeOut + tracks[2].fadeOut + tracks[1].fadeIn + tracks[2].fadeIn, 400);
        EXPECT_EQ(tracks[1].silenceOut + tracks[2].silenceOut + tracks[1].silenceIn + tracks[2].silenceIn,
                  400);
        if (c.marker != -5) {
            EXPECT_EQ(tracks[2].end, track2End);
        }
    }
}

// The fade and silence handles come from the view, on the timeline with the cuts taken out: with a cut
// before the boundary the lengths are still the handles' distances from it.
TEST_F(DocumentEditTest, BoundaryCommitAfterACutMeasuresOnOneTimeline) {
    RecordingPrompter prompter;
    Open({});
    const CTrackArray &tracks = doc->GetTrackList().Tracks();
    ASSERT_TRUE(doc->SplitTrackAt(Frame(150000)));
    ASSERT_EQ(tracks.GetCount(), 3);
    doc->SetBlock(Frame(20000), Frame(30000));
    ASSERT_TRUE(doc->OnCutAndSplice());
    ASSERT_EQ(doc->GetCuts().BlocksForChange().GetCount(), 1);
    for (const int marker : {-3, -4}) {
        SCOPED_TRACE(marker);
        int index = 0;
        for (int i = 1; i + 1 < doc->GetRecords().Clicks().GetCount(); ++i)
            if (doc->GetRecords().Clicks()[i].width == marker)
                index = i;
        ASSERT_NE(index, 0);
        doc->SelectClick(index);
        const Click saved = doc->GetRecords().Clicks()[index];
        const int64_t to = saved.position - 4 * 2000;
        doc->EditCorrection(doc->GetCurrentIndex(), saved.width, to);
        const int64_t shown = doc->FileToSplicedPosition(to);
        ASSERT_LT(shown, to);
        const bool isStart = marker == -4;
        ASSERT_TRUE(doc->GetRecords().CommitEdit(saved, isStart ? shown + 400 : shown - 400,
                                                 isStart ? shown - 400 : shown + 400));
        if (isStart) {
            EXPECT_EQ(tracks[2].fadeIn, 400);
            EXPECT_EQ(tracks[2].silenceIn, 400);
            EXPECT_EQ(tracks[2].start, shown);
        } else {
            EXPECT_EQ(tracks[1].fadeOut, 400);
            EXPECT_EQ(tracks[1].silenceOut, 400);
            EXPECT_EQ(tracks[1].end, shown);
        }
    }
}

} // namespace
