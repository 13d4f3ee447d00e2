#include "document/Selection.h"

#include "DocumentTestSupport.h"
#include "settings/ViewOptions.h"

#include <gtest/gtest.h>

namespace {

class CountingViews : public document_test::FakeViews {
public:
    void Notify(const DocumentChange &change) override {
        FakeViews::Notify(change);
        if (std::holds_alternative<change::SelectionMoved>(change))
            ++changes;
    }
    bool IsWaveDisplaySelected() const override { return wave; }
    void SetWaveDisplay(bool on) override { wave = on; }
    int GetHorizontalScale() const override { return scale; }
    void SetHorizontalScale(int s) override { scale = s; }

    int changes = 0;
    bool wave = true;
    int scale = 0;
};

class SelectionTest : public ::testing::Test {
protected:
    SelectionTest() {
        // Head, track 1 (start -2, a correction, end -3), track 2 (-4 .. -5) joined to it at 3000,
        // track 3 (-6 .. -7), tail.
        clicks.Add(Click());
        clicks.Add(Click(1000, -2, ClickTypeMarker));
        clicks.Add(Click(2000, 10, ClickTypeClick));
        clicks.Add(Click(3000, -3, ClickTypeMarker));
        clicks.Add(Click(3000, -4, ClickTypeMarker));
        clicks.Add(Click(5000, -5, ClickTypeMarker));
        clicks.Add(Click(6000, -6, ClickTypeMarker));
        clicks.Add(Click(9000, -7, ClickTypeMarker));
        clicks.Add(Click(20000, 0, ClickTypeMarker));
    }

    ClickArray clicks;
    CountingViews fakeViews;
    DocumentViews *views = &fakeViews;
    ViewOptions viewOptions;
    bool gapless = false;
    Selection selection{{clicks, [this] { return views; }, [this]() -> ViewOptions & { return viewOptions; },
                         [this] { return gapless; }}};
};

// The current record is an index, so it stays valid while the array changes under it; addresses
// outside the array select nothing.
TEST_F(SelectionTest, CurrentRecordIsKeptByIndex) {
    struct Case {
        int asked, current;
    };
    for (const Case c : {Case{-1, -1}, Case{0, 0}, Case{1, 1}, Case{8, 8}, Case{9, 0}, Case{-5, 0}}) {
        SCOPED_TRACE(c.asked);
        selection.SetCurrentRecord(c.asked);
        EXPECT_EQ(selection.GetCurrentIndex(), c.current);
    }
    selection.Current() = &clicks[2];
    EXPECT_EQ(selection.GetCurrentIndex(), 2);
    clicks.InsertAt(1, Click(500, 4, ClickTypeClick), 40);
    EXPECT_EQ(selection.Current()->position, 500);
    selection.Current() = &selection.GetFreeCursor();
    EXPECT_EQ(selection.GetCurrentIndex(), -1);
    EXPECT_EQ(selection.GetClick(-1), &selection.GetFreeCursor());
    Click stranger;
    selection.Current() = &stranger;
    EXPECT_EQ(selection.GetCurrentIndex(), 0);
    EXPECT_EQ(selection.Current().get(), nullptr);
    EXPECT_EQ(selection.GetClick(clicks.GetCount()), nullptr);
}

// Changes inside an update reach the views once, at the end of the outermost update.
TEST_F(SelectionTest, NestedChangesAreToldOnce) {
    selection.NotifyChanged();
    EXPECT_EQ(fakeViews.changes, 1);
    selection.BeginUpdate();
    selection.NotifyChanged();
    selection.BeginUpdate();
    selection.NotifyChanged();
    selection.EndUpdate();
    EXPECT_EQ(fakeViews.changes, 1);
    selection.EndUpdate();
    EXPECT_EQ(fakeViews.changes, 2);
    // An update without a change tells nothing.
    selection.BeginUpdate();
    selection.EndUpdate();
    EXPECT_EQ(fakeViews.changes, 2);
    views = nullptr;
    selection.NotifyChanged();
    EXPECT_EQ(fakeViews.changes, 2);
}

// The walks stop at every boundary, or on a gapless side only where a set of joined tracks begins
// or ends.
TEST_F(SelectionTest, TrackMarkerWalks) {
    struct Case {
        int from;
        bool gapless;
        int next, previous;
    };
    const Case cases[] = {
        {1, false, 3, 0}, {3, false, 4, 1}, {5, false, 6, 4}, {7, false, 0, 6},
        {3, true, 5, 1},  {5, true, 7, 3},  {2, false, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << (c.gapless ? " gapless" : ""));
        gapless = c.gapless;
        selection.SetCurrentRecord(c.from);
        EXPECT_EQ(selection.FindNextTrackMarker(), c.next);
        EXPECT_EQ(selection.FindPreviousTrackMarker(), c.previous);
    }
    // A track's end marker is not the next stop from its own position.
    selection.SetCurrentRecord(3);
    EXPECT_EQ(selection.FindTrackMarker(3, +1), 0);
}

// The display follows the views when there are any, and is remembered without them; a switch takes
// the scale kept for the new display.
TEST_F(SelectionTest, WaveDisplayChoice) {
    viewOptions.WaveScale = 12;
    viewOptions.TrackScale = 3;
    selection.SetWaveDisplay(false);
    EXPECT_FALSE(fakeViews.wave);
    EXPECT_EQ(fakeViews.scale, 3);
    EXPECT_FALSE(selection.IsWaveDisplaySelected());
    selection.SetWaveDisplay(true);
    EXPECT_EQ(fakeViews.scale, 12);
    views = nullptr;
    selection.SetWaveDisplay(false);
    EXPECT_FALSE(selection.IsWaveDisplaySelected());
    EXPECT_TRUE(fakeViews.wave);
}

// Only a track boundary that is a record of the main array opens the fade editor.
TEST_F(SelectionTest, FadeEditorShowsTrackBoundaries) {
    selection.SetCurrentRecord(2);
    EXPECT_EQ(selection.GetFadeEditorRecord(), nullptr);
    selection.SetCurrentRecord(4);
    EXPECT_EQ(selection.GetFadeEditorRecord(), &clicks[4]);
    selection.GetFreeCursor().width = -2;
    selection.SetCurrentRecord(-1);
    EXPECT_EQ(selection.GetFadeEditorRecord(), nullptr);
}

} // namespace
