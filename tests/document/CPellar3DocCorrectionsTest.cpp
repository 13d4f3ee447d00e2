// The document's side of the corrections: its own repair engine, what it tells the views, the
// selection it keeps across edits, and the Block menu's "Remove Corrections".
#include "RepairTestSupport.h"
#include "document/CPellar3Doc.h"
#include "foundation/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using document_test::RecordingPrompter;
using repair_test::RepairDocument;

namespace {

constexpr int64_t Frames = 100000;

class ListViews : public document_test::FakeViews {
public:
    void Notify(const DocumentChange &change) override {
        FakeViews::Notify(change);
        if (const auto *row = std::get_if<change::CorrectionRowUpdated>(&change))
            updated.push_back({row->key, row->index});
        else if (const auto *rows = std::get_if<change::CorrectionRowsRemoved>(&change))
            removed.insert(removed.end(), rows->keys.begin(), rows->keys.end());
        else if (const auto *row = std::get_if<change::CorrectionRowInserted>(&change))
            inserted.push_back(row->index);
        else if (std::holds_alternative<change::SelectionMoved>(change))
            ++selectionChanges;
        else if (const auto *status = std::get_if<change::StatusText>(&change))
            panes[status->kind] = status->text;
    }
    void SetClickViewBusy(bool busy) override { busyLog.push_back(busy); }

    std::vector<std::pair<int64_t, int>> updated;
    std::vector<int64_t> removed;
    std::vector<int> inserted;
    int selectionChanges = 0;
    std::vector<bool> busyLog;
    std::map<change::StatusKind, std::wstring> panes;
};

// Keeps the position format in use when the position is shown.
class FormatProgress : public Progress {
public:
    bool UpdatePosition() override {
        shownFormat = GetPositionFormat();
        return false;
    }
    std::wstring shownFormat;
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
};

struct Fixture {
    Fixture() : file(Frames) { Doc().SetViews(&views); }
    ~Fixture() { Doc().SetViews(nullptr); }
    CPellar3Doc &Doc() { return file.Doc(); }
    ClickArray &Clicks() { return Doc().GetRecords().Clicks(); }
    Click At(int64_t frame, int width, int type, int rank = 1) {
        return Click(file.Position(frame), width, type, rank);
    }
    void SetRecords(const std::vector<Click> &records) {
        Clicks().RemoveAll();
        Clicks().Add(Click());
        for (const Click &c : records)
            Clicks().Add(c);
        Clicks().Add(Click());
        Doc().GetSelection().SetCurrentRecord(0);
    }
    std::vector<int64_t> Positions() {
        std::vector<int64_t> positions;
        for (int i = 1; i + 1 < Clicks().GetCount(); ++i)
            positions.push_back(Clicks()[i].position);
        return positions;
    }

    RepairDocument file;
    ListViews views;
};

TEST(DocumentCorrectionsTest, ApplyingShowsStatusAndReselectsTheCurrentRecord) {
    Fixture f;
    f.SetRecords({f.At(30000, 7, 40), f.At(40000, 7, 40), f.At(50000, 7, 40)});
    f.Doc().GetSelection().SetCurrentRecord(2);
    FormatProgress progress;
    ASSERT_TRUE(f.Doc().ApplyCorrections(f.Clicks(), &progress));
    EXPECT_EQ(f.views.panes[change::StatusKind::State], L"Making Corrections...");
    EXPECT_EQ(f.views.panes[change::StatusKind::Clicks], L"Clicks: 3");
    EXPECT_EQ(f.views.panes[change::StatusKind::Tracks], L"Tracks: 0");
    EXPECT_EQ(progress.shownFormat, L"Processing Click Number %u");
    EXPECT_EQ(f.Doc().GetCurrentIndex(), 2);
    EXPECT_GT(f.views.selectionChanges, 0);
}

// An edit that moves a record past its neighbours puts it in its place, the current record follows
// it, the list row is told its old key, and the audio is what applying the new list gives.
TEST(DocumentCorrectionsTest, EditMovingARecordKeepsThePositionOrder) {
    Fixture f, fresh;
    f.SetRecords({f.At(30000, 7, 40), f.At(31000, 7, 40), f.At(32000, 7, 40)});
    ASSERT_TRUE(f.Doc().ApplyCorrections(f.Clicks(), nullptr));
    f.Doc().GetSelection().SetCurrentRecord(1);
    ASSERT_TRUE(f.Doc().EditCorrection(1, 7, f.file.Position(32500)));
    EXPECT_EQ(f.Positions(),
              (std::vector<int64_t>{f.file.Position(31000), f.file.Position(32000), f.file.Position(32500)}));
    EXPECT_EQ(f.Doc().GetCurrentIndex(), 3);
    ASSERT_FALSE(f.views.updated.empty());
    EXPECT_EQ(f.views.updated.back(), std::make_pair(2 * f.file.Position(30000), 3));

    fresh.SetRecords({fresh.At(31000, 7, 40), fresh.At(32000, 7, 40), fresh.At(32500, 7, 40)});
    ASSERT_TRUE(fresh.Doc().ApplyCorrections(fresh.Clicks(), nullptr));
    EXPECT_EQ(f.file.ReadAll(), fresh.file.ReadAll());

    // A track boundary moved backwards past a correction: only its position changes, in order.
    f.SetRecords({f.At(30000, 7, 40), f.At(31000, -2, 0)});
    f.Doc().GetSelection().SetCurrentRecord(1);
    ASSERT_TRUE(f.Doc().EditCorrection(2, -2, f.file.Position(29000)));
    EXPECT_EQ(f.Clicks()[1].width, -2);
    EXPECT_EQ(f.Clicks()[1].position, f.file.Position(29000));
    EXPECT_EQ(f.Doc().GetCurrentIndex(), 2);
}

TEST(DocumentCorrectionsTest, RemovalsTellTheListWhichRowsGo) {
    Fixture f;
    const std::vector<int> originals = f.file.ReadAll();
    f.SetRecords(
        {f.At(30000, 7, 40), f.At(35000, -4, 0), f.At(40000, 7, ClickTypeUser), f.At(45000, 30, 20)});
    ASSERT_TRUE(f.Doc().ApplyCorrections(f.Clicks(), nullptr));
    f.Doc().GetSelection().SetCurrentRecord(4);
    ASSERT_TRUE(f.Doc().RemoveCurrentClick());
    EXPECT_EQ(f.views.removed, std::vector<int64_t>{2 * f.file.Position(45000)});
    EXPECT_EQ(f.Doc().GetCurrentIndex(), 0);

    // The block's corrections go; the track start (its key one above twice its position) stays, the cue
    // inside the block comes back with a row, and the block is selected again.
    f.views.removed.clear();
    f.Doc().GetTrackList().CuePositions().push_back(uint32_t(f.file.Position(32000)));
    f.Doc().SetBlock(f.file.Position(25000), f.file.Position(50000));
    ASSERT_TRUE(f.Doc().GetSelection().HasBlock());
    EXPECT_EQ(f.Doc().GetSelection().GetBlockFirst(), 1);
    EXPECT_EQ(f.Doc().GetSelection().GetBlockLast(), 3);
    f.Doc().RemoveCorrectionsInBlock(true, false, nullptr);
    EXPECT_EQ(f.views.removed,
              (std::vector<int64_t>{2 * f.file.Position(30000), 2 * f.file.Position(40000)}));
    ASSERT_EQ(f.Clicks().GetCount(), 4);
    EXPECT_EQ(f.Clicks()[1].type, ClickTypeCue);
    EXPECT_EQ(f.Clicks()[2].width, -4);
    EXPECT_EQ(f.views.inserted, std::vector<int>{1});
    EXPECT_EQ(f.file.ReadAll(), originals);
    EXPECT_TRUE(f.Doc().GetSelection().HasBlock());
    EXPECT_EQ(f.Doc().GetSelection().GetBlockFirst(), 1);
    EXPECT_EQ(f.Doc().GetSelection().GetBlockLast(), 2);
    EXPECT_EQ(Selection::GetListKey(f.Clicks()[2]), 2 * f.file.Position(35000) + 1);
}

// The views learn of a block's removal from notices in the order the list must apply them: the rows
// go by their keys, the cue inside the block gets its row back at its new index, and only then, with
// the list whole again, does the selection move.
TEST(DocumentCorrectionsTest, RemovingABlockSendsItsNoticesInOrder) {
    Fixture f;
    f.SetRecords({f.At(30000, 7, 40), f.At(35000, -4, 0), f.At(40000, 7, 20), f.At(45000, 30, 20)});
    ASSERT_TRUE(f.Doc().ApplyCorrections(f.Clicks(), nullptr));
    f.Doc().GetTrackList().CuePositions().push_back(uint32_t(f.file.Position(32000)));
    f.Doc().SetBlock(f.file.Position(25000), f.file.Position(42500));
    f.views.notices.clear();
    f.Doc().RemoveCorrectionsInBlock(true, false, nullptr);
    const std::vector<DocumentChange> expected = {
        change::CorrectionRowsRemoved{{2 * f.file.Position(30000), 2 * f.file.Position(40000)}},
        change::CorrectionRowInserted{1},
        change::SelectionMoved{},
    };
    EXPECT_EQ(f.views.notices, expected);
}

TEST(DocumentCorrectionsTest, SelectingARecord) {
    Fixture f;
    f.SetRecords({f.At(30000, 7, 40), f.At(31000, 7, 40 - Click::HiddenTypeOffset), f.At(32000, 7, 40),
                  f.At(33000, 0, ClickTypePreset)});
    struct Case {
        int asked, selected;
    };
    // Below the first record, hidden records skipped, the free cursor record.
    for (const Case &c : {Case{0, 1}, Case{2, 3}, Case{-1, -1}}) {
        f.Doc().SelectClick(c.asked);
        EXPECT_EQ(f.Doc().GetCurrentIndex(), c.selected) << c.asked;
    }
    EXPECT_EQ(f.Doc().GetClick(-1), &f.Doc().GetSelection().GetFreeCursor());
    EXPECT_EQ(f.Doc().GetClick(f.Clicks().GetCount()), nullptr);

    // A preset becomes the temporary marker; moving on removes it without marking the document.
    // Beyond the last record: the last one.
    f.Doc().SetModifiedFlag(false);
    f.Doc().SelectClick(99);
    EXPECT_EQ(f.Doc().GetCurrentIndex(), 4);
    EXPECT_TRUE(f.Doc().IsTempMarkerCurrent());
    f.Doc().SelectClick(3);
    EXPECT_EQ(f.Clicks().GetCount(), 5);
    EXPECT_EQ(f.Doc().GetCurrentIndex(), 3);
    EXPECT_FALSE(f.Doc().IsModified());
    // An index above the removed marker moves down with the records.
    f.SetRecords({f.At(30000, 0, ClickTypeTemp), f.At(32000, 7, 40), f.At(34000, 7, 40)});
    f.Doc().GetSelection().SetCurrentRecord(1);
    f.Doc().SelectClick(3);
    EXPECT_EQ(f.Doc().GetCurrentIndex(), 2);
    EXPECT_EQ(f.Doc().GetSelection().Current().get()->position, f.file.Position(34000));
}

TEST(DocumentCorrectionsTest, BlocksCoverWholeGroups) {
    Fixture f;
    // Records 1 and 2 overlap, as do 3 and 4.
    f.SetRecords({f.At(30000, 100, 40), f.At(30050, 7, 40), f.At(40000, 7, 40), f.At(40010, 100, 40)});
    f.Doc().GetSelection().SetCurrentRecord(3);
    f.Doc().SetBlock(f.file.Position(30040), f.file.Position(40005));
    EXPECT_EQ(f.Doc().GetSelection().GetBlockFirst(), 1);
    EXPECT_EQ(f.Doc().GetSelection().GetBlockLast(), 4);
    // Inside a block the cursor is the free cursor record at the record's place.
    EXPECT_EQ(f.Doc().GetCurrentIndex(), -1);
    EXPECT_EQ(f.Doc().GetSelection().GetFreeCursor().position, f.file.Position(40000));
    // A block ending before its first record selects no record.
    f.Doc().SetBlock(f.file.Position(31000), f.file.Position(32000));
    EXPECT_LT(f.Doc().GetSelection().GetBlockLast(), f.Doc().GetSelection().GetBlockFirst());
    // Dropping the block with a non-zero position re-selects the current record; 0 does not.
    f.Doc().SelectClick(2);
    f.Doc().SetBlock(f.file.Position(31000), f.file.Position(32000));
    f.Doc().GetSelection().SetCurrentRecord(2);
    f.Doc().SetBlock(10, 10);
    EXPECT_FALSE(f.Doc().GetSelection().HasBlock());
    EXPECT_EQ(f.Doc().GetCurrentIndex(), 2);
    const int changes = f.views.selectionChanges;
    f.Doc().SetBlock(0, 0);
    EXPECT_EQ(f.views.selectionChanges, changes + 1);
    EXPECT_EQ(f.Doc().GetCurrentIndex(), 2);
}

TEST(DocumentCorrectionsTest, CountingBetweenSplicedPositionsLeavesOutCutRecords) {
    Fixture f;
    std::vector<Click> records;
    for (int64_t frame = 25000; frame <= 75000; frame += 1000)
        records.push_back(f.At(frame, 7, 40));
    f.SetRecords(records);
    EXPECT_EQ(f.Doc().CountCorrectionsBetween(f.file.Position(30000), f.file.Position(40000)), 10);

    // A cut from frame 50000 to 60000 with a 100-frame splice: 10,100 frames leave the timeline.
    ExcludeBlock cut(f.file.Position(50000), f.file.Position(60000), 400);
    cut.total = cut.end - cut.start + cut.splice;
    f.Doc().GetCuts().BlocksForChange().push_back(cut);
    EXPECT_EQ(f.Doc().SplicedToFilePosition(f.file.Position(40000)), f.file.Position(40000));
    EXPECT_EQ(f.Doc().SplicedToFilePosition(f.file.Position(60000)), f.file.Position(70100));
    // Spliced 40000 .. 60000 is file 40000 .. 70100: records at 40000 .. 70000 less the 11 under
    // the cut and its splices (50000 .. 60000).
    EXPECT_EQ(f.Doc().CountCorrectionsBetween(f.file.Position(40000), f.file.Position(60000)), 31 - 11);
}

TEST(DocumentCorrectionsTest, RemoveCorrectionsAsksFirst) {
    RecordingPrompter prompter;
    Fixture f;
    const std::vector<int> originals = f.file.ReadAll();
    f.SetRecords({f.At(30000, 7, 40), f.At(31000, 7, ClickTypeUser), f.At(40000, 7, 40)});
    ASSERT_TRUE(f.Doc().ApplyCorrections(f.Clicks(), nullptr));
    const std::vector<int> applied = f.file.ReadAll();
    f.Doc().SetBlock(f.file.Position(29000), f.file.Position(35000));
    prompter.answers = {IDCANCEL};
    f.Doc().GetRecords().OnRemoveCorrections();
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"All corrections in the block will be permanently removed and \nthe "
                                 L"original waveform restored.\nReally Remove?");
    EXPECT_EQ(f.Clicks().GetCount(), 5);
    EXPECT_EQ(f.file.ReadAll(), applied);
    // The delete key with a block runs the same command; the user correction stays.
    f.Doc().GetRecords().OnDelete();
    EXPECT_EQ(f.views.busyLog, (std::vector<bool>{true, false}));
    ASSERT_EQ(f.Clicks().GetCount(), 4);
    EXPECT_EQ(f.Clicks()[1].type, ClickTypeUser);
    // Without a block the delete key is the waveform view's Remove Current (which asks first).
    f.Doc().SetBlock(0, 0);
    f.Doc().SelectClick(1);
    f.views.log.clear();
    f.Doc().GetRecords().OnDelete();
    EXPECT_EQ(f.views.log, std::vector<std::wstring>{L"DeleteCurrent"});
    ASSERT_EQ(f.Clicks().GetCount(), 4);
    ASSERT_TRUE(f.Doc().RemoveCurrentClick());
    f.Doc().SelectClick(1);
    ASSERT_TRUE(f.Doc().RemoveCurrentClick());
    EXPECT_EQ(f.Clicks().GetCount(), 2);
    EXPECT_EQ(f.file.ReadAll(), originals);
}

// When the originals cannot be read the records stay with their repairs, and the user hears why.
TEST(DocumentCorrectionsTest, RemovingWithUnreadableOriginalsKeepsTheRecords) {
    for (int records : {3, 60}) { // restored extent by extent, and as a whole span
        SCOPED_TRACE(records);
        RecordingPrompter prompter;
        Fixture f;
        std::vector<Click> list;
        for (int i = 0; i < records; ++i)
            list.push_back(f.At(30000 + 500 * i, 7, 40));
        f.SetRecords(list);
        ASSERT_TRUE(f.Doc().ApplyCorrections(f.Clicks(), nullptr));
        const std::vector<int> applied = f.file.ReadAll();
        f.Doc().GetReader().CloseSourceFile();
        f.Doc().SetBlock(f.file.Position(20000), f.file.Position(70000));
        f.Doc().RemoveCorrectionsInBlock(true, true, nullptr);
        EXPECT_EQ(f.Clicks().GetCount(), records + 2);
        EXPECT_TRUE(f.views.removed.empty());
        EXPECT_EQ(f.file.ReadAll(), applied);
        ASSERT_EQ(prompter.texts.size(), 1u);
        EXPECT_FALSE(prompter.texts[0].empty());
    }
}

TEST(DocumentCorrectionsTest, CuePositionsAreRemovedByTheirLow32Bits) {
    Fixture f;
    f.Doc().GetTrackList().CuePositions() = {100, 0x1234, 0x1234, 500};
    EXPECT_TRUE(f.Doc().RemoveCuePosition(0x100001234));
    EXPECT_EQ(f.Doc().GetTrackList().CuePositions(), (std::vector<uint32_t>{100, 0x1234, 500}));
    EXPECT_FALSE(f.Doc().RemoveCuePosition(7));
}

} // namespace
