// The fade editor strip driven by the mouse over a document with two tracks.
#include "app/controls/CFaderButton.h"
#include "app/controls/CScaleButton.h"
#include "app/controls/ClickViewAccess.h"
#include "tests/app/ShellWindowFixture.h"

#include <gtest/gtest.h>

namespace {

// One pixel is 100 positions.
class FakeClickView : public ClickViewAccess {
public:
    int64_t FilePositionFromX(int x) const override { return int64_t(x) * 100; }
    int XFromFilePosition(int64_t position) const override { return static_cast<int>(position / 100); }
    int PixelOffset(int64_t a, int64_t b) const override { return static_cast<int>((a - b) / 100); }
    bool IsAdjusting() const override { return false; }
    void StartAdjust() override { ++adjusts; }
    void OnStripDoubleClick(int) override {}
    bool IsWaveDisplay() const override { return false; }
    const int *GetDensity(int &count) const override {
        count = 0;
        return nullptr;
    }
    int adjusts = 0;
};

class CFaderButtonTest : public guitest::ShellWindowTest {
protected:
    void SetUp() override {
        guitest::ShellWindowTest::SetUp();
        CPellar3Doc &doc = doc_->GetDoc();
        CTrackArray &tracks = doc.GetTracks();
        Track &first = tracks.ResetToOneTrack();
        first.start = 10000;
        first.end = 50000;
        first.fadeOut = 2000; // 20 pixels
        first.silenceOut = 3000;
        Track second = first;
        second.start = 60000;
        second.end = 90000;
        tracks.Add(second);
        // The end marker of track 1 is the current record.
        doc.GetClicks().RemoveAll();
        doc.GetClicks().Add(Click());
        doc.GetClicks().Add(Click(50000, -3, 0));
        doc.GetClicks().Add(Click());
        doc.SetCurrentRecord(1);
        fader_ = frame_->GetFaderStrip();
        fader_->SetSources(&view_, &doc);
        fader_->SetSize(0, 0, 400, 20);
    }
    void TearDown() override {
        fader_->SetSources(nullptr, nullptr);
        guitest::ShellWindowTest::TearDown();
    }
    void Mouse(wxEventType type, int x, bool down) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, 10));
        event.m_leftDown = down;
        event.SetEventObject(fader_);
        fader_->GetEventHandler()->ProcessEvent(event);
    }

    FakeClickView view_;
    CFaderButton *fader_ = nullptr;
};

TEST_F(CFaderButtonTest, HandlesSitAtTheBoundarysFadeAndSilence) {
    fader_->ShowBoundary(3); // end of track 1
    EXPECT_TRUE(fader_->IsEndSide());
    EXPECT_FALSE(fader_->IsLocked());
    EXPECT_EQ(fader_->GetFadeX(), 200 - 20);
    EXPECT_EQ(fader_->GetSilenceX(), 200 + 30);
    EXPECT_EQ(CFaderButton::GetBoundaryCode(), 3);
    guitest::SaveScreenshot(fader_, "fader-strip");
}

TEST_F(CFaderButtonTest, DraggingMovesAHandleWithinItsHalf) {
    fader_->ShowBoundary(3);
    Mouse(wxEVT_LEFT_DOWN, 181, true); // within 3 pixels of the fade handle
    EXPECT_EQ(fader_->GetDrag(), CFaderButton::DragFade);
    EXPECT_EQ(view_.adjusts, 1);
    Mouse(wxEVT_MOTION, 150, true);
    EXPECT_EQ(fader_->GetFadeX(), 150);
    Mouse(wxEVT_MOTION, 300, true); // a track end's fade stays left of the centre
    EXPECT_EQ(fader_->GetFadeX(), 200);
    Mouse(wxEVT_LEFT_UP, 300, false);
    Mouse(wxEVT_LEFT_DOWN, 100, true); // far from both handles
    EXPECT_EQ(fader_->GetDrag(), CFaderButton::DragNone);
    Mouse(wxEVT_LEFT_UP, 100, false);
    Mouse(wxEVT_LEFT_DOWN, 229, true);
    Mouse(wxEVT_MOTION, 120, true); // the silence stays right of the centre
    EXPECT_EQ(fader_->GetSilenceX(), 200);
    // Both at the centre: the first move decides the handle.
    EXPECT_EQ(fader_->GetDrag(), CFaderButton::DragBoth);
    Mouse(wxEVT_MOTION, 190, true);
    EXPECT_EQ(fader_->GetFadeX(), 190);
    Mouse(wxEVT_LEFT_UP, 190, false);
}

TEST(CScaleButtonTest, FirstTickLiesRightOfTheDataStart) {
    EXPECT_EQ(CScaleButton::FirstTickX(800, 0), 0);
    EXPECT_EQ(CScaleButton::FirstTickX(800, 130), 200);
    EXPECT_EQ(CScaleButton::FirstTickX(850, 0), 25);
}

} // namespace
