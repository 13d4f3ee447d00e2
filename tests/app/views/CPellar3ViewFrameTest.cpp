// The lower view with the main frame around it: a click picks the record near it as the waveform view
// would, the pointer over it brings back the idle message, and a scale change brings back the
// spectrogram the document still wants.
#include "app/controls/CQuorvBar.h"
#include "app/views/CPellar3View.h"
#include "app/views/IdleMessage.h"
#include "tests/app/views/ClickViewFixture.h"
#include "tests/app/views/LowerViewMouse.h"

#include <gtest/gtest.h>
#include <wx/spinbutt.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

namespace {

class LowerViewFrameTest : public guitest::ClickViewTest {
protected:
    void OpenLower(int seconds, int spikes) {
        OpenSine(seconds, spikes);
        lower_ = frame_->GetLowerView();
        ASSERT_NE(lower_, nullptr);
        lower_->SetDisplay(CPellar3View::kOverview);
        guitest::Pump();
    }
    // A click without a drag at x.
    void ClickLower(int x) {
        guitest::LowerViewMouse(lower_, wxEVT_LEFT_DOWN, x, true);
        guitest::LowerViewMouse(lower_, wxEVT_LEFT_UP, x, false);
        guitest::Pump();
    }
    // The rightmost x whose position lies at or before a display position.
    int XAtOrBefore(int64_t displayPosition) const {
        int x = 0;
        while (x + 1 < lower_->GetClientSize().x && lower_->PositionFromX(x + 1) <= displayPosition)
            ++x;
        return x;
    }
    wxString MessagePane() const { return frame_->GetStatusBar()->GetStatusText(CMainFrame::kMessagePane); }

    CPellar3View *lower_ = nullptr;
};

TEST_F(LowerViewFrameTest, AClickSelectsTheRecordNearItAsTheWaveformViewDoes) {
    OpenLower(20, 10);
    if (HasFatalFailure())
        return;
    SplitTracks();
    CPellar3Doc &doc = doc_->GetDoc();
    ClickArray &clicks = doc.GetRecords().Clicks();
    std::vector<int> corrections;
    for (int i = 1; i < clicks.GetCount() - 1; ++i)
        if (clicks[i].type > 0 && !clicks[i].IsTrackMarker())
            corrections.push_back(i);
    ASSERT_GE(corrections.size(), 3u);
    // A correction inside a cut block is off the display: a click before it moves the cursor only.
    Click &hidden = clicks[corrections[1]];
    hidden.type = 20 - 10000;
    ASSERT_TRUE(hidden.IsHidden());
    int endOfTrack1 = -1;
    for (int i = 1; i < clicks.GetCount() - 1; ++i)
        if (clicks[i].width == -3)
            endOfTrack1 = i;
    ASSERT_GT(endOfTrack1, 0);

    struct Case {
        const char *name;
        bool wave;
        int record;   // the record clicked just before
        int selected; // the record made current, -1: the cursor moves to the click
    };
    const Case cases[] = {
        {"correction", true, corrections[0], corrections[0]},
        {"hidden correction", true, corrections[1], -1},
        {"track boundary in the waveform display", true, endOfTrack1, -1},
        {"track boundary in the track display", false, endOfTrack1, endOfTrack1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 8820 frames a division: the reach spans more than one overview pixel.
        frame_->SetHorizontalScale(c.wave ? 11 : 2, c.wave);
        ASSERT_EQ(frame_->GetFramesPerDivision(), 8820);
        doc.GoToClick(corrections[2]);
        const int64_t target = doc.FileToSplicedPosition(clicks[c.record].position);
        const int x = XAtOrBefore(target - 4);
        const int64_t clicked = doc.SplicedToFilePosition(lower_->PositionFromX(x));
        ASSERT_LE(clicks[c.record].position - clicked, 8820);
        ClickLower(x);
        const Click *current = doc.GetSelection().Current().get();
        ASSERT_NE(current, nullptr);
        if (c.selected >= 0) {
            EXPECT_EQ(doc.GetCurrentIndex(), c.selected);
        } else {
            EXPECT_EQ(current->position, clicked);
            EXPECT_FALSE(current->IsTrackMarker());
            EXPECT_FALSE(current->IsHidden());
        }
    }
}

TEST_F(LowerViewFrameTest, ThePointerOverTheViewBringsBackTheIdleMessage) {
    OpenLower(4, 1);
    if (HasFatalFailure())
        return;
    CPellar3Doc &doc = doc_->GetDoc();
    frame_->GetStatusBar()->SetStatusText(L"Searching for command-line encoders", CMainFrame::kMessagePane);
    doc.Flags().hoverPosition = 4000;
    auto setCursor = [this](int x, int y) {
        wxSetCursorEvent event(x, y);
        event.SetEventObject(lower_);
        lower_->ProcessWindowEvent(event);
    };
    // Inside: the idle message, the hover position stays.
    setCursor(20, 20);
    EXPECT_EQ(MessagePane(), kIdleMessage);
    EXPECT_EQ(doc.Flags().hoverPosition, 4000);
    // Outside the client area the hover position is cleared.
    setCursor(-2, 20);
    EXPECT_EQ(doc.Flags().hoverPosition, 0);
}

TEST_F(LowerViewFrameTest, RealPointerOverTheViewBringsBackTheIdleMessageRealClick) {
    OpenLower(4, 1);
    if (HasFatalFailure())
        return;
    frame_->GetStatusBar()->SetStatusText(L"Searching for command-line encoders", CMainFrame::kMessagePane);
    wxUIActionSimulator sim;
    const wxRect rect = lower_->GetScreenRect();
    sim.MouseMove(rect.GetLeftTop() + wxPoint(rect.width / 4, rect.height / 2));
    guitest::Pump();
    sim.MouseMove(rect.GetLeftTop() + wxPoint(rect.width / 3, rect.height / 2));
    EXPECT_TRUE(guitest::PumpUntil([this] { return MessagePane() == kIdleMessage; }, 3));
    guitest::SaveScreenshot(frame_, "lower-view-idle-message");
}

TEST_F(LowerViewFrameTest, AScaleChangeBringsBackTheSpectrogramTheDocumentWants) {
    OpenLower(4, 1);
    if (HasFatalFailure())
        return;
    CPellar3Doc &doc = doc_->GetDoc();
    auto *spin = dynamic_cast<wxSpinButton *>(frame_->FindWindow(CQuorvBar::HorizontalSpin));
    ASSERT_NE(spin, nullptr);
    auto spinUp = [&] {
        const int before = spin->GetValue();
        // wx moves the spin before it reports the step.
        spin->SetValue(before + 1);
        wxSpinEvent event(wxEVT_SPIN_UP, spin->GetId());
        event.SetEventObject(spin);
        event.SetPosition(before + 1);
        spin->ProcessWindowEvent(event);
        guitest::Pump();
    };
    frame_->SetHorizontalScale(5, true);

    // The overview shows while the document still wants the spectrogram.
    doc.SetSpectrogram(true);
    doc.Flags().lowerViewMode = CPellar3View::kOverview;
    lower_->SetDisplay(CPellar3View::kOverview);
    ASSERT_TRUE(doc.Flags().spectrogram);
    spinUp();
    EXPECT_EQ(frame_->GetHorizontalScaleIndex(), 6);
    EXPECT_EQ(lower_->GetDisplay(), CPellar3View::kSpectrogram);
    EXPECT_EQ(doc.Flags().lowerViewMode, CPellar3View::kSpectrogram);
    guitest::SaveScreenshot(frame_, "lower-view-spectrogram-restored");

    // Chosen through the command, the overview stays at the next scale change.
    wxCommandEvent overview(wxEVT_MENU, WxIdOf(cmd::Overview));
    frame_->GetEventHandler()->ProcessEvent(overview);
    ASSERT_FALSE(doc.Flags().spectrogram);
    spinUp();
    EXPECT_EQ(frame_->GetHorizontalScaleIndex(), 7);
    EXPECT_EQ(lower_->GetDisplay(), CPellar3View::kOverview);
}

} // namespace
