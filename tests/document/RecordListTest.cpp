// The records as a part: the inserts and removals that keep the current record and the correction
// list in step, and the cut markers that follow the cuts.
#include "document/RecordList.h"

#include "RepairTestSupport.h"
#include "document/CPellar3Doc.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using repair_test::RepairDocument;

namespace {

constexpr int64_t Frames = 100000;

class RowViews : public document_test::FakeViews {
public:
    void Notify(const DocumentChange &change) override {
        FakeViews::Notify(change);
        if (const auto *rows = std::get_if<change::CorrectionRowsRemoved>(&change))
            removed.insert(removed.end(), rows->keys.begin(), rows->keys.end());
        else if (const auto *row = std::get_if<change::CorrectionRowInserted>(&change))
            inserted.push_back(row->index);
    }
    std::vector<int64_t> removed;
    std::vector<int> inserted;
};

class RecordListTest : public testing::Test {
protected:
    void SetUp() override { file.Doc().SetViews(&views); }
    void TearDown() override { file.Doc().SetViews(nullptr); }

    RecordList &Records() { return file.Doc().GetRecords(); }
    ClickArray &Clicks() { return Records().Clicks(); }
    Selection &Sel() { return file.Doc().GetSelection(); }
    int64_t At(int64_t frame) { return file.Position(frame); }
    // A head record, the records each put in at its place, and a tail record at the end of the data.
    void SetRecords(const std::vector<Click> &records) {
        Clicks().RemoveAll();
        Clicks().Add(Click());
        Clicks().Add(Click(file.Doc().GetRecording().end, 0, ClickTypeMarker));
        Sel().SetCurrentRecord(0);
        for (const Click &c : records)
            Records().InsertRecord(c);
        views.inserted.clear();
    }
    // The records proper: position and width.
    std::vector<std::pair<int64_t, int>> Listed() {
        std::vector<std::pair<int64_t, int>> out;
        for (int i = 1; i + 1 < Clicks().GetCount(); ++i)
            out.push_back({Clicks()[i].position, Clicks()[i].width});
        return out;
    }

    RepairDocument file{Frames};
    RowViews views;
};

// A record goes in after those at its position; the current record stays the same record through
// inserts and removals before it, and is none once it is removed itself; the list hears of each row.
TEST_F(RecordListTest, InsertsAndRemovalsKeepTheCurrentRecordAndTheListInStep) {
    SetRecords({Click(At(20000), 8, ClickTypeClick), Click(At(40000), 8, ClickTypeClick),
                Click(At(60000), 8, ClickTypeClick)});
    Sel().SetCurrentRecord(3);

    EXPECT_EQ(Records().InsertRecord(Click(At(40000), 12, ClickTypeUser)), 3);
    EXPECT_EQ(Records().InsertRecord(Click(At(10000), 4, ClickTypeUser)), 1);
    EXPECT_EQ(Listed(),
              (std::vector<std::pair<int64_t, int>>{
                  {At(10000), 4}, {At(20000), 8}, {At(40000), 8}, {At(40000), 12}, {At(60000), 8}}));
    EXPECT_EQ(views.inserted, (std::vector<int>{3, 1}));
    // The record current before the inserts is still current.
    ASSERT_EQ(Sel().GetCurrentIndex(), 5);
    EXPECT_EQ(Sel().Current()->position, At(60000));

    Records().RemoveRecordAt(2);
    EXPECT_EQ(Sel().GetCurrentIndex(), 4);
    EXPECT_EQ(Sel().Current()->position, At(60000));
    Records().RemoveRecordAt(4);
    EXPECT_EQ(Sel().GetCurrentIndex(), 0);
    EXPECT_EQ(Sel().Current().get(), nullptr);
    EXPECT_EQ(views.removed, (std::vector<int64_t>{2 * At(20000), 2 * At(60000)}));
    EXPECT_EQ(Listed(),
              (std::vector<std::pair<int64_t, int>>{{At(10000), 4}, {At(40000), 8}, {At(40000), 12}}));
}

// Cut markers sit just past their cut's join, numbered 0, 4, ... in position order; corrections under
// a cut are hidden and temporary markers there go. Removing a cut takes its marker and renumbers the
// later ones.
TEST_F(RecordListTest, CutMarkersFollowTheCuts) {
    SetRecords({Click(At(20000), 8, ClickTypeClick), Click(At(30500), 8, ClickTypeClick),
                Click(At(30600), 1, ClickTypeTemp), Click(At(70500), 8, ClickTypeUser)});
    ExcludeBlockArray &blocks = file.Doc().GetCuts().BlocksForChange();
    blocks.push_back(ExcludeBlock(At(30000), At(31000), 400));
    blocks.push_back(ExcludeBlock(At(70000), At(71000), 400));
    blocks.RecomputeTotals();

    Records().InsertCutMarkers();
    std::vector<std::pair<int64_t, int>> markers;
    for (const Click &c : Clicks())
        if (c.type == ClickTypeExcludeBlock)
            markers.push_back({c.position, c.width});
    EXPECT_EQ(markers, (std::vector<std::pair<int64_t, int>>{{At(31000) + 200, 0}, {At(71000) + 200, 4}}));
    int hidden = 0, temp = 0;
    for (const Click &c : Clicks()) {
        hidden += c.IsHidden();
        temp += c.type == ClickTypeTemp;
    }
    EXPECT_EQ(hidden, 2);
    EXPECT_EQ(temp, 0);
    EXPECT_EQ(Clicks()[1].type, ClickTypeClick);

    Records().RemoveCut(0);
    markers.clear();
    for (const Click &c : Clicks())
        if (c.type == ClickTypeExcludeBlock)
            markers.push_back({c.position, c.width});
    EXPECT_EQ(markers, (std::vector<std::pair<int64_t, int>>{{At(71000) + 200, 0}}));
    ASSERT_EQ(file.Doc().GetCuts().Blocks().GetCount(), 1);
    EXPECT_EQ(file.Doc().GetCuts().Blocks()[0].start, At(70000));
}

} // namespace
