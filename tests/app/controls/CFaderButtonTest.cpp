// The fade editor strip driven by the mouse over a document with two tracks.
#include "app/controls/CFaderButton.h"
#include "app/controls/CScaleButton.h"
#include "app/controls/ClickViewAccess.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/views/ClickViewFixture.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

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
        CTrackArray &tracks = doc.GetTrackList().Tracks();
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
        doc.GetRecords().Clicks().RemoveAll();
        doc.GetRecords().Clicks().Add(Click());
        doc.GetRecords().Clicks().Add(Click(50000, -3, 0));
        doc.GetRecords().Clicks().Add(Click());
        doc.GetSelection().SetCurrentRecord(1);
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

namespace {

// The strip over the real waveform view: what it draws comes from the view and the document.
class FaderStripSourcesTest : public guitest::ClickViewTest {
protected:
    CFaderButton *Strip() const { return frame_->GetFaderStrip(); }
    wxImage DrawStrip() const {
        const wxSize size = Strip()->GetClientSize();
        wxBitmap bitmap(size.x, size.y);
        wxMemoryDC dc(bitmap);
        Strip()->Render(dc, size);
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }
    static int Reddish(const wxImage &image, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int x = std::max(0, x0); x < std::min(image.GetWidth(), x1); ++x)
            for (int y = std::max(0, y0); y < std::min(image.GetHeight(), y1); ++y)
                n += image.GetRed(x, y) > 180 && image.GetGreen(x, y) < 100;
        return n;
    }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, WxIdOf(id));
        frame_->GetEventHandler()->ProcessEvent(event);
        guitest::Pump();
    }
};

TEST_F(FaderStripSourcesTest, SignatureDrawsTheWaveformViewsDensity) {
    OpenSine(30, 25);
    if (HasFatalFailure())
        return;
    CPellar3Doc &doc = doc_->GetDoc();
    ASSERT_TRUE(doc.Flags().signature);
    frame_->SetHorizontalScale(15, true);
    ClickArray &clicks = doc.GetRecords().Clicks();
    int middle = -1;
    for (int i = 1; i < clicks.GetCount() - 1 && middle < 0; ++i)
        if (clicks[i].type > 0 && clicks[i].position > int64_t(44100) * 4 * 12)
            middle = i;
    ASSERT_GT(middle, 0);
    doc.GoToClick(middle);
    view_->Update();
    guitest::Pump();
    ASSERT_TRUE(Strip()->IsShown());
    EXPECT_TRUE(Strip()->IsSignatureMode());
    int count = 0;
    const int *density = view_->GetDensity(count);
    ASSERT_NE(density, nullptr);
    ASSERT_GT(count, 2);
    // The tallest column's step stands 18 - n pixels down, between 3 and 7 pixels into its column.
    int tallest = 2;
    for (int k = 3; k < count; ++k)
        tallest = density[k] > density[tallest] ? k : tallest;
    ASSERT_GT(density[tallest], 0);
    const int x = density[0] + 10 * (tallest - 2) + 5, y = 18 - density[tallest];
    const wxImage strip = DrawStrip();
    EXPECT_GT(Reddish(strip, x - 1, x + 2, y - 2, y + 2), 0);
    EXPECT_EQ(wxColour(strip.GetRed(x, 19), strip.GetGreen(x, 19), strip.GetBlue(x, 19)),
              wxColour(64, 64, 64));
    guitest::SaveScreenshot(Strip(), "fader-strip-signature");

    // "Signature" off: the strip is plain.
    Command(cmd::Signature);
    ASSERT_FALSE(doc.Flags().signature);
    EXPECT_EQ(Reddish(DrawStrip(), 0, 10000, 0, 100), 0);
    Command(cmd::Signature);
    EXPECT_TRUE(doc.Flags().signature);
}

TEST_F(FaderStripSourcesTest, ABoundaryShowsItsHandlesAtTheViewsScaleAndLayout) {
    OpenSine(30);
    if (HasFatalFailure())
        return;
    SplitTracks();
    CPellar3Doc &doc = doc_->GetDoc();
    Track &first = doc.GetTrackList().Tracks()[1];
    first.fadeOut = 44100 * 4 / 2;        // half a second
    first.silenceOut = 44100 * 4;         // a second
    frame_->SetHorizontalScale(3, false); // 22050 frames a division: 50 pixels a half second
    // Gapless, a boundary inside the recording has no fades.
    doc.SetGapless(true);
    SelectTrackMarker(-3); // the end of track 1, through the view's ShowTrackBoundary
    guitest::Pump();
    CFaderButton *strip = Strip();
    ASSERT_TRUE(strip->IsShown());
    EXPECT_TRUE(strip->IsLocked());
    int centre = strip->GetClientSize().x / 2;
    EXPECT_EQ(wxColour(DrawStrip().GetRed(centre, 2), DrawStrip().GetGreen(centre, 2),
                       DrawStrip().GetBlue(centre, 2)),
              wxColour(192, 192, 0));
    guitest::SaveScreenshot(strip, "fader-strip-gapless");

    doc.SetGapless(false);
    view_->ShowTrackBoundary(doc.GetSelection().Current().get());
    EXPECT_FALSE(strip->IsLocked());
    EXPECT_FALSE(strip->IsSignatureMode());
    EXPECT_TRUE(strip->IsEndSide());
    EXPECT_EQ(CFaderButton::GetBoundaryCode(), 3);
    EXPECT_EQ(strip->GetFadeX(), centre - 50);
    EXPECT_EQ(strip->GetSilenceX(), centre + 100);
    const wxImage image = DrawStrip();
    // The fade's yellow wedge left of the centre, the silence's red bar right of it.
    EXPECT_EQ(wxColour(image.GetRed(centre - 60, 10), image.GetGreen(centre - 60, 10),
                       image.GetBlue(centre - 60, 10)),
              *wxYELLOW);
    EXPECT_GT(Reddish(image, centre + 5, centre + 95, 18, 20), 100);
    guitest::SaveScreenshot(strip, "fader-strip-boundary");

    // A finer scale moves the handles out with it.
    frame_->SetHorizontalScale(2, false);
    EXPECT_EQ(strip->GetFadeX(), centre - 125);
    EXPECT_EQ(strip->GetSilenceX(), centre + 250);

    // A new layout puts them about the new centre.
    frame_->SetSize(frame_->GetSize() + wxSize(120, 0));
    ASSERT_TRUE(guitest::PumpUntil([&] { return strip->GetClientSize().x / 2 != centre; }, 3));
    centre = strip->GetClientSize().x / 2;
    EXPECT_EQ(strip->GetFadeX(), centre - 125);
}

TEST_F(FaderStripSourcesTest, TheDisplayAndSignatureDecideWhetherACorrectionShowsTheStrip) {
    OpenSine(10, 5);
    if (HasFatalFailure())
        return;
    CPellar3Doc &doc = doc_->GetDoc();
    // Following the current item, a correction in the track display hides the strip.
    if (!doc.Flags().autoSwitchToTrackView)
        Command(cmd::AutoTrackView);
    ASSERT_TRUE(doc.Flags().autoSwitchToTrackView);
    ClickArray &clicks = doc.GetRecords().Clicks();
    for (int i = 1; i < clicks.GetCount() - 1; ++i)
        if (clicks[i].type > 0) {
            doc.GoToClick(i);
            break;
        }
    ASSERT_GT(doc.GetSelection().Current().get()->type, 0);
    doc.SetWaveDisplay(false);
    EXPECT_FALSE(Strip()->IsShown());
    // The waveform display with the signature shows it again, in signature mode.
    doc.SetWaveDisplay(true);
    EXPECT_TRUE(Strip()->IsShown());
    EXPECT_TRUE(Strip()->IsSignatureMode());
    // There it stands for the signature: "Signature" off hides it, on shows it again.
    Command(cmd::Signature);
    ASSERT_FALSE(doc.Flags().signature);
    EXPECT_FALSE(Strip()->IsShown());
    Command(cmd::Signature);
    EXPECT_TRUE(Strip()->IsShown());
}

} // namespace
