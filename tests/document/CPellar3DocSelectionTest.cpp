// Selection, cursor and navigation: what becomes current, the block, the track-marker walks, and
// that the views are told once per change.
#include "RepairTestSupport.h"
#include "document/CPellar3Doc.h"
#include "document/PublishedFormat.h"

#include <gtest/gtest.h>

using repair_test::RepairDocument;

namespace {

constexpr int64_t Frames = 400000;

class SelectionViews : public document_test::FakeViews {
public:
    void Notify(const DocumentChange &change) override {
        FakeViews::Notify(change);
        if (std::holds_alternative<change::SelectionMoved>(change))
            ++selectionChanges;
        else if (const auto *scroll = std::get_if<change::CorrectionListScrolled>(&change))
            scrolledTo.push_back(scroll->key);
    }
    void SetHorizontalScale(int step) override { scales.push_back(step); }
    int GetClientWidth() const override { return 1000; }
    bool IsWaveDisplaySelected() const override { return wave; }
    void SetWaveDisplay(bool on) override {
        wave = on;
        ++displaySwitches;
    }
    int selectionChanges = 0;
    std::vector<int64_t> scrolledTo;
    std::vector<int> scales;
    bool wave = true;
    int displaySwitches = 0;
};

struct Fixture {
    Fixture() : file(Frames) {
        Doc().SetViews(&views);
        Doc().RebuildTrackList();
        // Corrections at 1, 2, 4 and 7 s, a hidden one at 5 s; tracks split at 3 and 6 s.
        ClickArray &clicks = Doc().GetRecords().Clicks();
        clicks.RemoveAll();
        clicks.Add(Click());
        for (int64_t frame : {44100, 88200, 176400, 308700})
            clicks.Add(Click(At(frame), 7, 40));
        clicks.Add(Click());
        clicks.InsertAt(4, Click(At(220500), 7, 40 - Click::HiddenTypeOffset));
        Doc().InsertTrackMarkers();
        Doc().SplitTrackAt(At(132300));
        Doc().SplitTrackAt(At(264600));
        Doc().SelectClick(1);
        views.selectionChanges = 0;
    }
    ~Fixture() { Doc().SetViews(nullptr); }
    CPellar3Doc &Doc() { return file.Doc(); }
    ClickArray &Clicks() { return Doc().GetRecords().Clicks(); }
    int64_t At(int64_t frame) { return file.Position(frame); }
    int IndexOf(int64_t position, int width) {
        for (int i = 1; i + 1 < Clicks().GetCount(); ++i)
            if (Clicks()[i].position == position && Clicks()[i].width == width)
                return i;
        return -1;
    }

    RepairDocument file;
    SelectionViews views;
};

TEST(DocumentSelectionTest, SelectClickClampsSkipsHiddenAndTellsOnce) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    const int last = d.GetLastClickIndex();
    EXPECT_EQ(d.GetClick(last + 1), nullptr);
    EXPECT_EQ(d.GetClick(-1), &d.GetSelection().GetFreeCursor());
    d.SelectClick(0);
    EXPECT_EQ(d.GetCurrentIndex(), 1);
    d.SelectClick(last + 5);
    EXPECT_EQ(d.GetCurrentIndex(), last - 1);
    // The hidden correction is stepped over to the next record.
    const int hidden = f.Clicks().FindPosition(f.At(220500));
    ASSERT_TRUE(f.Clicks()[hidden].IsHidden());
    d.SelectClick(hidden);
    EXPECT_GT(d.GetCurrentIndex(), hidden);
    EXPECT_FALSE(d.GetSelection().Current().get()->IsHidden());
    EXPECT_EQ(f.views.selectionChanges, 3);
    // The read-out follows on the spliced timeline; the track of a correction is found.
    d.SelectClick(f.Clicks().FindPosition(f.At(176400)));
    EXPECT_EQ(d.GetSelection().GetCursorPosition(), f.At(176400));
    EXPECT_EQ(d.GetTrackAt(f.At(176400)), 2);
    // Going to a record scrolls the list to its key.
    const int64_t at = d.GoToClick(f.Clicks().FindPosition(f.At(88200)));
    EXPECT_EQ(at, f.At(88200));
    EXPECT_EQ(f.views.scrolledTo.back(), 2 * f.At(88200));
}

TEST(DocumentSelectionTest, CursorInGapMakesATemporaryMarkerThatGoesAgain) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    const int count = f.Clicks().GetCount();
    d.MoveCursor(f.At(100000));
    ASSERT_NE(d.GetSelection().Current().get(), nullptr);
    EXPECT_TRUE(d.IsTempMarkerCurrent());
    EXPECT_EQ(d.GetSelection().Current().get()->position, f.At(100000));
    EXPECT_EQ(f.Clicks().GetCount(), count + 1);
    EXPECT_EQ(f.views.selectionChanges, 1);
    // On to a correction: the marker disappears.
    d.MoveCursor(f.At(176400));
    EXPECT_EQ(f.Clicks().GetCount(), count);
    EXPECT_EQ(d.GetSelection().Current().get()->position, f.At(176400));
    EXPECT_EQ(d.GetSelection().Current().get()->type, 40);
    EXPECT_EQ(f.views.selectionChanges, 2);
    // Near the data start: the free cursor record, no marker.
    d.MoveCursor(d.GetRecording().start + 4000);
    EXPECT_EQ(d.GetCurrentIndex(), -1);
    EXPECT_EQ(d.GetSelection().GetFreeCursor().type, ClickTypeMarker);
    EXPECT_EQ(f.Clicks().GetCount(), count);
    // Outside the data: nothing at all.
    d.MoveCursor(-4);
    d.MoveCursor(d.GetRecording().end + 4);
    EXPECT_EQ(f.views.selectionChanges, 3);
    // While scrolling the cursor is free; stopping the scroll puts it down.
    d.SetScrolling(true);
    d.MoveCursor(f.At(100000));
    EXPECT_EQ(d.GetCurrentIndex(), -1);
    d.SetScrolling(false);
    EXPECT_TRUE(d.IsTempMarkerCurrent());
}

TEST(DocumentSelectionTest, BlockSetClearAndZoom) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    const int current = f.Clicks().FindPosition(f.At(88200));
    d.SelectClick(current);
    f.views.selectionChanges = 0;
    d.SetBlock(f.At(80000), f.At(200000));
    EXPECT_EQ(f.views.selectionChanges, 1);
    EXPECT_TRUE(d.GetSelection().HasBlock());
    EXPECT_EQ(d.GetCurrentIndex(), -1);
    EXPECT_EQ(d.GetSelection().GetFreeCursor().position, f.At(88200));
    EXPECT_EQ(f.Clicks()[d.GetSelection().GetBlockFirst()].position, f.At(88200));
    EXPECT_EQ(f.Clicks()[d.GetSelection().GetBlockLast()].position, f.At(176400));
    // A block dropped with x = x (x not 0) keeps nothing re-selected here: the free cursor stays.
    d.SelectClick(current);
    d.SetBlock(f.At(80000), f.At(200000));
    d.SelectClick(current);
    f.views.selectionChanges = 0;
    d.SetBlock(10, 10);
    EXPECT_FALSE(d.GetSelection().HasBlock());
    EXPECT_EQ(d.GetCurrentIndex(), current);
    EXPECT_EQ(f.views.selectionChanges, 1);
    d.SetBlock(0, 0);
    EXPECT_EQ(d.GetCurrentIndex(), current);
    // A block before every record leaves the selection empty.
    d.SetBlock(d.GetRecording().start + 4, d.GetRecording().start + 400);
    EXPECT_LT(d.GetSelection().GetBlockLast(), d.GetSelection().GetBlockFirst());
    // Zoom: the first step (from 2) whose width of steps holds the block.
    published_format::LoadZoomTables(44100);
    const auto &steps = published_format::GetWaveZoomSteps();
    const int64_t width = 1000 / 50;
    const int64_t length = width * steps[5] - 4;
    d.ClearBlock();
    f.views.selectionChanges = 0;
    d.SetBlockAndZoom(f.At(100000), f.At(100000) + length);
    EXPECT_EQ(f.views.selectionChanges, 1);
    ASSERT_FALSE(f.views.scales.empty());
    int expected = 2;
    while (expected < 20 && length >= width * steps[size_t(expected)])
        ++expected;
    EXPECT_EQ(f.views.scales.back(), expected - 1);
    EXPECT_EQ(d.GetSelection().GetFreeCursor().position,
              (f.At(100000) / 8 + (f.At(100000) + length) / 8) * 4 + d.GetRecording().alignmentOffset);
}

TEST(DocumentSelectionTest, TrackMarkerWalks) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    const CTrackArray &tracks = d.GetTrackList().Tracks();
    ASSERT_EQ(tracks.GetCount(), 4);
    const int end1 = f.IndexOf(tracks[1].end, -3), start2 = f.IndexOf(tracks[2].start, -4);
    const int end2 = f.IndexOf(tracks[2].end, -5), start3 = f.IndexOf(tracks[3].start, -6);
    ASSERT_GT(end1, 0);
    ASSERT_GT(start3, 0);
    struct Case {
        bool gapless;
        int from, next, previous;
    };
    const int correction2 = f.Clicks().FindPosition(f.At(176400));
    const Case cases[] = {
        // Without gapless every boundary marker ends the walk.
        {false, correction2, end2, start2},
        // With gapless, only end markers (and track 1's) do.
        {true, correction2, end2, end1},
    };
    for (const Case &c : cases) {
        d.SetGapless(c.gapless);
        d.SelectClick(c.from);
        EXPECT_EQ(d.FindNextTrackMarker(), c.next) << c.gapless;
        EXPECT_EQ(d.FindPreviousTrackMarker(), c.previous) << c.gapless;
    }
    // After the last boundary: none.
    d.SetGapless(false);
    d.SelectClick(d.GetLastClickIndex() - 1);
    EXPECT_EQ(d.FindNextTrackMarker(), 0);
    // The Tracks menu's items select the start marker of their track.
    d.GetTrackList().OnSelectTrack(35003);
    EXPECT_EQ(d.GetCurrentIndex(), start3);
    EXPECT_EQ(d.GetTrackList().GetCurrentTrack(), 3);
}

TEST(DocumentSelectionTest, AutoSwitchFollowsTheCurrentRecord) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    f.file.Doc().GetSettings().GetViewOptions().AutoSwitchToTrackView = true;
    d.LoadSettings();
    const int marker = f.IndexOf(d.GetTrackList().Tracks()[2].start, -4);
    d.SelectClick(marker);
    EXPECT_FALSE(f.views.wave);
    EXPECT_EQ(d.GetSelection().GetFadeEditorRecord(), d.GetSelection().Current().get());
    d.SelectClick(f.Clicks().FindPosition(f.At(88200)));
    EXPECT_TRUE(f.views.wave);
    EXPECT_EQ(d.GetSelection().GetFadeEditorRecord(), nullptr);
}

} // namespace
