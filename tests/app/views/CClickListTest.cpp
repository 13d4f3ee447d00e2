// The correction list in the main window over a real recording: the rows it shows, its filter, the
// two rows of a track end and the next start at one position, and the selection both ways (clicks
// through the control and the document's own changes).
#include "app/views/CClickList.h"
#include "app/base/CommandTables.h"
#include "app/views/CClickView.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <map>

#include <wx/uiaction.h>

namespace {

class ClickListTest : public guitest::ShellWindowTest {
protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        list_ = frame_->GetClickList();
        ASSERT_NE(list_, nullptr);
        const auto wave = folder_ / "side.wav";
        ASSERT_TRUE(guitest::WriteClickyRecording(wave));
        ASSERT_TRUE(OpenStartFile(*doc_, wave.wstring()));
        guitest::Pump();
    }

    void List(const std::vector<Click> &records) { ReplaceRecords(records); }
    std::vector<std::wstring> Rows() const {
        std::vector<std::wstring> rows;
        for (int row = 0; row < list_->GetItemCount(); ++row)
            rows.push_back(list_->GetModel()->GetText(row));
        return rows;
    }
    int RowOf(const std::wstring &text) const {
        const std::vector<std::wstring> rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].find(text) != std::wstring::npos)
                return int(i);
        return -1;
    }
    CPellar3Doc &Doc() { return doc_->GetDoc(); }
    // A position s seconds after the start of the side.
    int64_t At(double s) { return Doc().GetTrackList().Tracks()[0].start + 4 * int64_t(s * 44100); }

    test_support::TempFolder folder_{"quorvane-list"};
    CClickList *list_ = nullptr;
};

} // namespace

TEST_F(ClickListTest, ScannedRecordingIsListed) {
    EXPECT_GT(list_->GetItemCount(), 5);
    EXPECT_EQ(RowOf(L"Start of Track 1"), 0);
}

TEST_F(ClickListTest, RowsShowTimesMagnitudesAndLabelsAboveTheThreshold) {
    doc_->SetListFilter(21, 1165); // corrections above 20
    EXPECT_EQ(doc_->GetListThreshold(), 20);
    const int64_t p = At(5);
    // The start marker at p and a correction one byte further on once shared a key.
    List({Click(At(1), 8, 20), Click(At(2), 8, 21), Click(At(3), 0, ClickTypeUser), Click(p, -3, 0),
          Click(p, -4, 0), Click(p + 1, 8, 40), Click(At(11.5), 8, 35)});
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{
                          L" 00:02:000     21            ", L" 00:03:000   User            ",
                          L"End of Track 1           ", L"Start of Track 2          ",
                          L" 00:05:000     40            ", L" 00:11:500     35            "}));
    EXPECT_EQ(list_->GetModel()->GetCategory(0), 2);
    EXPECT_EQ(list_->GetModel()->GetCategory(4), 3);
    EXPECT_EQ(CClickList::CategoryColour(3), wxColour(255, 200, 200));
    // Times count from the start of the current track: before it they read with "-".
    const int64_t sideStart = Doc().GetTrackList().Tracks()[0].start;
    Doc().GetTrackList().Tracks()[0].start = At(4);
    EXPECT_EQ(list_->GetModel()->GetText(0), L"-00:02:000     21            ");
    Doc().GetTrackList().Tracks()[0].start = sideStart;
    guitest::SaveScreenshot(frame_, "correction-list");
}

TEST_F(ClickListTest, RowsAreFoundByKeyAndDeletedByIndex) {
    doc_->SetListFilter(0, 1165);
    const int64_t p = At(5);
    List({Click(At(1), 8, 30), Click(At(2), 8, 40), Click(p, -3, 0), Click(p, -4, 0), Click(At(7), 8, 50)});
    const std::vector<std::wstring> before = Rows();
    ASSERT_EQ(before.size(), 5u);

    // A track end and the next start share a position but not a key: each keeps its own row.
    std::map<int64_t, int> rows;
    list_->MapPositionsToRows(rows);
    ASSERT_EQ(rows.size(), before.size());
    for (int row = 0; row < int(before.size()); ++row) {
        const Click *record = list_->GetModel()->GetRecord(row);
        ASSERT_NE(record, nullptr) << row;
        EXPECT_EQ(rows[Selection::GetListKey(*record)], row) << testing::PrintToString(before[size_t(row)]);
    }

    list_->DeleteRow(-1);
    list_->DeleteRow(int(before.size()));
    EXPECT_EQ(Rows(), before);
    list_->DeleteRow(1);
    std::vector<std::wstring> after = before;
    after.erase(after.begin() + 1);
    EXPECT_EQ(Rows(), after);
    EXPECT_EQ(list_->GetItemCount(), int(after.size()));
}

// The document's removals take exactly their records' rows, whatever else shares a position (a block
// edge); an edit repaints its row in place, and a move takes the row to its new place.
TEST_F(ClickListTest, RemovalsTakeTheirRowsAndEditsKeepOrMoveThem) {
    doc_->SetListFilter(0, 1165);
    List({Click(At(2), 8, 40), Click(At(3), 8, 50), Click(At(6.95), 8, 30), Click(At(7), 8, 60)});
    // The block begins exactly at a correction, so its edge row carries that correction's position.
    Doc().SetBlock(At(2), At(4));
    guitest::Pump();
    ASSERT_GE(RowOf(L"Block Start"), 0);
    Doc().RemoveCorrectionsInBlock(false, false, nullptr);
    guitest::Pump();
    EXPECT_EQ(RowOf(L"    40"), -1);
    EXPECT_EQ(RowOf(L"    50"), -1);
    EXPECT_EQ(RowOf(L"Block Start"), 0);
    EXPECT_EQ(RowOf(L"Block End"), 1);
    EXPECT_EQ(RowOf(L"    30"), 2);
    EXPECT_EQ(RowOf(L"    60"), 3);
    EXPECT_EQ(list_->GetItemCount(), 4);

    Doc().ClearBlock();
    Doc().SelectClick(2);
    guitest::Pump();
    ASSERT_EQ(RowOf(L"    60"), 1);
    EXPECT_EQ(list_->GetSelectedRows(), std::vector<int>{1});
    // A wider repair at the same place: the same row, still selected.
    ASSERT_TRUE(Doc().EditCorrection(2, 16, 0));
    guitest::Pump();
    EXPECT_EQ(RowOf(L"    60"), 1);
    EXPECT_EQ(list_->GetItemCount(), 2);
    EXPECT_EQ(list_->GetSelectedRows(), std::vector<int>{1});
    // Moved before the other correction: its row goes first.
    ASSERT_TRUE(Doc().EditCorrection(2, 16, At(6.9)));
    guitest::Pump();
    EXPECT_EQ(RowOf(L"    60"), 0);
    EXPECT_EQ(RowOf(L"    30"), 1);
    EXPECT_EQ(list_->GetItemCount(), 2);
    guitest::SaveScreenshot(frame_, "correction-list-edited");
}

TEST_F(ClickListTest, SelectionFollowsBothWaysRealClick) {
    doc_->SetListFilter(21, 1165);
    const int64_t p = At(5);
    List({Click(At(1), 8, 20), Click(At(2), 8, 21), Click(p, -3, 0), Click(p, -4, 0), Click(At(7), 8, 30),
          Click(At(9), 8, 50)});
    ASSERT_EQ(list_->GetItemCount(), 5);

    // The document's choice selects the row.
    Doc().SelectClick(2);
    EXPECT_EQ(list_->GetSelectedRows(), std::vector<int>{0});
    // A record the filter hides gets a row while current, which goes when another is chosen.
    Doc().SelectClick(1);
    EXPECT_EQ(list_->GetItemCount(), 6);
    EXPECT_EQ(list_->GetSelectedRows(), std::vector<int>{0});
    Doc().SelectClick(5);
    EXPECT_EQ(list_->GetItemCount(), 5);
    EXPECT_EQ(list_->GetSelectedRows(), std::vector<int>{3});

    // Clicks on the rows: the end of track 1, then the start of track 2 at the same position.
    guitest::ClickListRow(*list_, RowOf(L"End of Track 1"));
    EXPECT_EQ(Doc().GetCurrentIndex(), 3);
    guitest::ClickListRow(*list_, RowOf(L"Start of Track 2"));
    EXPECT_EQ(Doc().GetCurrentIndex(), 4);
    EXPECT_EQ(list_->GetSelectedRows(), std::vector<int>{RowOf(L"Start of Track 2")});

    // Shift+click selects the block up to the row, shown between its two edge rows.
    guitest::ClickListRow(*list_, RowOf(L"    50"), true);
    ASSERT_TRUE(Doc().GetSelection().HasBlock());
    EXPECT_LE(Doc().GetSelection().GetBlockStart(), p);
    EXPECT_GE(Doc().GetSelection().GetBlockEnd(), At(9));
    const int first = RowOf(L"Block Start"), last = RowOf(L"Block End");
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    std::vector<int> block;
    for (int row = first; row <= last; ++row)
        block.push_back(row);
    EXPECT_EQ(list_->GetSelectedRows(), block);
    guitest::SaveScreenshot(frame_, "correction-list-block");

    // A plain click drops the block and its edge rows.
    guitest::ClickListRow(*list_, RowOf(L"    21"));
    EXPECT_FALSE(Doc().GetSelection().HasBlock());
    EXPECT_EQ(RowOf(L"Block Start"), -1);
    EXPECT_EQ(Doc().GetCurrentIndex(), 2);
}

TEST_F(ClickListTest, SelectedRowsShowTheRecordOrBlockIconAndTheCaptionSitsAbove) {
    ASSERT_GT(list_->GetItemCount(), 2);
    Doc().SelectClick(1);
    guitest::Pump();
    const std::vector<int> rows = list_->GetSelectedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(list_->GetSelectionIcon(rows[0]), CClickList::kRecordIcon);
    const int other = rows[0] == 0 ? 1 : 0;
    EXPECT_EQ(list_->GetSelectionIcon(other), CClickList::kNoIcon);

    Doc().SetBlockAndZoom(Doc().GetRecording().start + 4 * 4410, Doc().GetRecording().start + 4 * 44100 * 8);
    guitest::Pump();
    const std::vector<int> block = list_->GetSelectedRows();
    ASSERT_GE(block.size(), 2u);
    for (int row : block)
        EXPECT_EQ(list_->GetSelectionIcon(row), CClickList::kBlockIcon) << row;

    wxWindow *caption = frame_->GetListCaption();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetLabel(), L"Correction List \nTime         Mag.");
    EXPECT_LE(caption->GetRect().GetBottom(), list_->GetRect().GetTop());
    guitest::SaveScreenshot(frame_, "correction-list-block");
}

TEST_F(ClickListTest, MouseOverTheListClearsTheHoverPosition) {
    Doc().Flags().hoverPosition = Doc().GetRecording().start + 4000;
    wxWindow *inner = list_->GetMainWindowOfCompositeControl();
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetEventObject(inner);
    motion.m_x = 10;
    motion.m_y = 10;
    inner->ProcessWindowEvent(motion);
    EXPECT_EQ(Doc().Flags().hoverPosition, 0);
}

namespace {
// The keys the list shows (block edges aside), and the keys of the records its filter takes.
std::vector<int64_t> ListedKeys(const CClickList &list) {
    std::vector<int64_t> keys;
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (!list.GetModel()->IsBlockEdgeRow(row))
            keys.push_back(list.GetModel()->GetKey(row));
    return keys;
}
std::vector<int64_t> RecordKeys(CPellar3Doc &doc, const CClickList &list) {
    std::vector<int64_t> keys;
    const ClickArray &clicks = doc.GetRecords().Clicks();
    for (int i = 1; i + 1 < clicks.GetCount(); ++i)
        if (list.GetModel()->Passes(clicks[i]))
            keys.push_back(Selection::GetListKey(clicks[i]));
    std::sort(keys.begin(), keys.end());
    return keys;
}
} // namespace

// A correction taken out inside a block that is then cut and the cut undone: the list holds a row for
// every record it shows, no more and no fewer, whether the correction was removed (leaving the cursor's
// marker) or removed on one channel (leaving a user correction), under a narrow or a wide cut.
TEST_F(ClickListTest, AfterUndoCutTheRowsAreTheRecords) {
    doc_->SetListFilter(0, 1165);
    struct Case {
        const char *name;
        bool wholeRemoval;
        double from, to;
    };
    const Case cases[] = {{"removed, narrow cut", true, 4.0, 4.0},
                          {"one channel, narrow cut", false, 4.0, 4.0},
                          {"removed, wide cut", true, 3.5, 4.5},
                          {"one channel, wide cut", false, 3.5, 4.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        List({Click(At(1), 8, 30), Click(At(3), 8, 40), Click(At(4), 8, 45), Click(At(5), 8, 50),
              Click(At(9), 8, 60)});
        Doc().SelectClick(3);
        guitest::Pump();
        const int64_t p = At(4);
        if (c.wholeRemoval) {
            ASSERT_TRUE(Doc().RemoveCurrentClick());
            Doc().MoveCursor(p);
        } else {
            ASSERT_TRUE(Doc().EditCorrection(3, 8 ^ 0x1000, 0));
            Doc().GetClick(Doc().GetCurrentIndex())->type = ClickTypeUser;
        }
        guitest::Pump();
        Doc().SetBlock(At(c.from) - 80, At(c.to) + 80);
        guitest::Pump();
        ASSERT_TRUE(Doc().OnCutAndSplice());
        guitest::Pump();
        EXPECT_EQ(ListedKeys(*list_), RecordKeys(Doc(), *list_));
        ASSERT_TRUE(Doc().OnUndoCut());
        guitest::Pump();
        EXPECT_EQ(ListedKeys(*list_), RecordKeys(Doc(), *list_));
        EXPECT_EQ(RowOf(L"User") >= 0, !c.wholeRemoval);
    }
}

// A refill of the list is drawn once: while the document offers its records the list does not redraw,
// and afterwards it shows them all.
TEST_F(ClickListTest, ARefillIsDrawnOnceWhenEveryRecordIsOffered) {
    doc_->SetListFilter(0, 1165);
    List({Click(At(1), 8, 30), Click(At(2), 8, 40), Click(At(3), 8, 50)});
    ASSERT_EQ(list_->GetItemCount(), 3);
    DocumentViews &views = *doc_;
    views.Notify(change::CorrectionListReset{5});
    views.Notify(change::CorrectionListUpdating{true, 5});
    EXPECT_TRUE(list_->IsUpdating());
    for (int i = 1; i <= 3; ++i)
        views.Notify(change::CorrectionOffered{i});
    EXPECT_TRUE(list_->IsUpdating());
    views.Notify(change::CorrectionListUpdating{false, 0});
    EXPECT_FALSE(list_->IsUpdating());
    EXPECT_EQ(list_->GetItemCount(), 3);
    // The document's own refill leaves the list drawn, with every record.
    Doc().FillCorrectionList();
    guitest::Pump();
    EXPECT_FALSE(list_->IsUpdating());
    EXPECT_EQ(list_->GetItemCount(), 3);
    // One record's row goes by the record.
    list_->RemoveClick(Doc().GetRecords().Clicks()[2]);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(RowOf(L"    40"), -1);
}

// The waveform view learns from the document whether the free cursor record is current: its edits,
// which need a listed record, are offered only when it is not.
TEST_F(ClickListTest, TheViewLearnsWhenTheFreeCursorIsCurrent) {
    doc_->SetListFilter(0, 1165);
    List({Click(At(1), 8, 30), Click(At(2), 8, 40)});
    CClickView *view = frame_->GetClickView();
    ASSERT_NE(view, nullptr);
    Doc().SelectClick(1);
    guitest::Pump();
    EXPECT_FALSE(view->IsCursorFree());
    EXPECT_TRUE(view->IsCommandEnabled(cmd::RemoveCurrent));
    // Within the first 20480 positions of the data the cursor is the free cursor record.
    Doc().MoveCursor(Doc().GetRecording().start + 400);
    guitest::Pump();
    ASSERT_EQ(Doc().GetCurrentIndex(), -1);
    EXPECT_TRUE(view->IsCursorFree());
    EXPECT_FALSE(view->IsCommandEnabled(cmd::RemoveCurrent));
    EXPECT_FALSE(view->IsCommandEnabled(cmd::AdjustInsert));
    Doc().SelectClick(2);
    guitest::Pump();
    EXPECT_FALSE(view->IsCursorFree());
}
