// The response graph under Xvfb: its axis labels, fill mode, and point editing driven by mouse and key
// events as the control receives them.
#include "app/controls/CGraphButton.h"
#include "dsp/FirFilter.h"
#include "settings/EqualizerProfile.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/controls/GraphDriver.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/stattext.h>

namespace {

class CGraphButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, L"graph");
        graph_ = new CGraphButton(frame_, 1180, wxDefaultPosition, wxSize(320, 200));
        readout_ = new wxStaticText(frame_, wxID_ANY, L"", wxPoint(0, 205));
        frame_->SetClientSize(330, 230);
        frame_->Show();
        guitest::PumpUntil([this] { return frame_->IsShownOnScreen(); });
        graph_->SetReadout(readout_);
        frame_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &event) {
            if (event.GetId() == 1180)
                ++changes_;
        });
        profile_.SetRateInUse(44100);
    }
    void TearDown() override {
        frame_->Destroy();
        guitest::Pump();
    }

    void SetPoints(std::initializer_list<std::pair<int, int>> points) {
        FixArray &fixes = profile_.GetPoints();
        fixes.clear();
        for (auto [position, gain] : points) {
            Fix fix;
            fix.position = static_cast<uint8_t>(position);
            fix.gain = static_cast<int16_t>(gain);
            fixes.push_back(fix);
        }
        profile_.UpdateTable();
    }
    void Mouse(wxEventType type, wxPoint at, bool leftDown = false) {
        guitest::GraphMouse(graph_, type, at, leftDown);
    }
    void Key(int code, bool ctrl = false) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetControlDown(ctrl);
        event.SetEventObject(graph_);
        graph_->GetEventHandler()->ProcessEvent(event);
    }
    void Drag(wxPoint from, wxPoint to) { guitest::GraphDrag(graph_, from, to); }
    std::vector<std::pair<int, int>> Points() const {
        std::vector<std::pair<int, int>> points;
        for (const Fix &fix : profile_.GetPoints())
            points.emplace_back(fix.position, fix.gain);
        return points;
    }

    wxFrame *frame_ = nullptr;
    CGraphButton *graph_ = nullptr;
    wxStaticText *readout_ = nullptr;
    EqualizerProfile profile_;
    int changes_ = 0;
};

TEST_F(CGraphButtonTest, LabelsFollowTheScaleAndTheZoom) {
    graph_->SetEqualizerProfile(&profile_, 5);
    EXPECT_EQ(graph_->GetLevelLabels(),
              (std::vector<std::wstring>{L"10", L"5", L"0", L"-5", L"-10", L"-15"}));
    EXPECT_EQ(graph_->SetVerticalRangeIndex(3), 3);
    EXPECT_EQ(graph_->GetLevelLabels(),
              (std::vector<std::wstring>{L"10", L"0", L"-10", L"-20", L"-30", L"-40"}));
    EXPECT_EQ(graph_->SetVerticalRangeIndex(9), 4);
    EXPECT_EQ(graph_->GetDbPerDivision(), 20);

    std::vector<std::wstring> labels = graph_->GetFrequencyLabels();
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_EQ(labels[1], L"2");
    EXPECT_EQ(labels.back(), L"22");
    graph_->SetLowFrequencyExpand(true);
    EXPECT_EQ(graph_->GetZoom(), 10);
    labels = graph_->GetFrequencyLabels();
    EXPECT_EQ((std::vector<std::wstring>(labels.begin(), labels.begin() + 3)),
              (std::vector<std::wstring>{L"0.00", L"0.20", L"0.40"}));
    guitest::SaveScreenshot(frame_, "graph-control-zoom10");
}

TEST_F(CGraphButtonTest, FillModeDrawsAt20DbPerDivisionAndSurvivesDegenerateRanges) {
    FirFilterTreble treble(44100, 3);
    graph_->SetFillSource(&treble, 44100, 10);
    EXPECT_EQ(graph_->GetDbPerDivision(), 20);
    EXPECT_FALSE(graph_->IsEditable());
    EXPECT_EQ(graph_->GetBuffer().GetCount(), graph_->GetPlotPointCount());
    guitest::SaveScreenshot(frame_, "graph-control-fill");

    // An empty span would divide by zero; the whole range is shown instead.
    graph_->SetFrequencyRange(100, 100);
    EXPECT_EQ(graph_->GetZoom(), 1);
    graph_->SetFrequencyRange(0, 400);
    EXPECT_EQ(graph_->GetZoom(), 55);
    EXPECT_EQ(graph_->GetPlotPointCount(), 55 * graph_->GetPlotWidth());
    // Below 2 kHz there is no whole kHz step: the axis shows its 0 alone.
    graph_->SetSampleRate(1000);
    EXPECT_EQ(graph_->GetFrequencyLabels(), (std::vector<std::wstring>{L"0.00"}));
    graph_->SetSize(10, 10);
    guitest::Pump();
    graph_->Update();
    EXPECT_GE(graph_->GetPlotWidth(), 1);
}

TEST_F(CGraphButtonTest, ZoomedFillPlotScrollsAlongTheWholeRange) {
    FirFilterTreble treble(44100, 6);
    graph_->SetFillSource(&treble, 44100, 10);
    wxScrollBar *bar = graph_->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsShown());
    const int fullHeight = graph_->GetPlotHeight();
    const int w = graph_->GetPlotWidth();

    // Zoom 10: the bar spans the whole buffer a plot width at a time, and takes room from the plot.
    graph_->SetLowFrequencyExpand(true);
    ASSERT_TRUE(bar->IsShown());
    EXPECT_EQ(bar->GetRange(), 10 * w);
    EXPECT_EQ(bar->GetThumbSize(), w);
    EXPECT_EQ(bar->GetThumbPosition(), 0);
    EXPECT_LT(graph_->GetPlotHeight(), fullHeight);
    EXPECT_LE(bar->GetRect().GetTop(), graph_->GetClientSize().y - bar->GetSize().y);
    EXPECT_EQ(graph_->GetFrequencyLabels().front(), L"0.00");

    // The curve's first column: its pixel row in a drawing of the control.
    auto curveRowAtLeft = [this] {
        const wxSize size = graph_->GetClientSize();
        wxBitmap bitmap(size.x, size.y);
        wxMemoryDC dc(bitmap);
        graph_->Render(dc);
        dc.SelectObject(wxNullBitmap);
        const wxImage image = bitmap.ConvertToImage();
        for (int y = 0; y < size.y; ++y)
            if (image.GetRed(CGraphButton::Left + 1, y) > 200 &&
                image.GetGreen(CGraphButton::Left + 1, y) < 80)
                return y;
        return -1;
    };
    auto rowOf = [this](int index) {
        return graph_->PointToPixel(0, static_cast<int>(std::lround(graph_->GetBuffer()[index]))).y;
    };
    EXPECT_NEAR(curveRowAtLeft(), rowOf(1), 2);

    // Scrolled as the bar reports it: thumb dragged to the last page, then a page back.
    const struct {
        wxEventType type;
        int position;
        int shown;
    } steps[] = {
        {wxEVT_SCROLL_THUMBTRACK, 9 * w, 9 * w},
        {wxEVT_SCROLL_PAGEUP, 8 * w, 8 * w},
        {wxEVT_SCROLL_THUMBTRACK, 20 * w, 9 * w}, // beyond the range: the last page
    };
    auto scroll = [bar](wxEventType type, int position) {
        bar->SetThumbPosition(position);
        wxScrollEvent event(type, bar->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(bar);
        bar->ProcessWindowEvent(event);
    };
    for (const auto &step : steps) {
        scroll(step.type, step.position);
        EXPECT_EQ(graph_->GetScrollPosition(), step.shown);
    }
    // The treble lift differs between the two ends, so the drawing shows the scrolled points.
    ASSERT_GT(std::abs(rowOf(9 * w + 1) - rowOf(1)), 3);
    EXPECT_NEAR(curveRowAtLeft(), rowOf(9 * w + 1), 2);
    // The labels follow: the last page ends at the top of the range.
    const std::vector<std::wstring> labels = graph_->GetFrequencyLabels();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back(), L"22.00");
    EXPECT_GE(std::stod(labels.front()), 19.8);
    // Where the treble steps lie, for the picture.
    scroll(wxEVT_SCROLL_THUMBRELEASE, 2 * w);
    EXPECT_EQ(graph_->GetFrequencyLabels().front(), L"4.40");
    graph_->Update();
    guitest::SaveScreenshot(frame_, "graph-control-fill-scrolled");

    // Back at zoom 1 the bar goes and the plot has its height again.
    graph_->SetLowFrequencyExpand(false);
    EXPECT_FALSE(bar->IsShown());
    EXPECT_EQ(graph_->GetScrollPosition(), 0);
    EXPECT_EQ(graph_->GetPlotHeight(), fullHeight);
    // A point profile is never scrolled.
    graph_->SetEqualizerProfile(&profile_, 5);
    graph_->SetLowFrequencyExpand(true);
    EXPECT_FALSE(bar->IsShown());
}

TEST_F(CGraphButtonTest, DragsInsertMoveAndKeepTheEndsInTheirColumns) {
    graph_->SetEqualizerProfile(&profile_, 10);
    ASSERT_TRUE(graph_->IsEditable());
    const wxPoint middle = graph_->PointToPixel(128, 0);
    // A click before the pointer was ever over the control does nothing.
    Mouse(wxEVT_LEFT_DOWN, middle, true);
    EXPECT_FALSE(graph_->IsDragging());

    // A new point between the ends, dragged down to 10 dB of cut.
    const wxPoint down = graph_->PointToPixel(128, 10) + wxPoint(0, 1);
    Drag(middle, down);
    ASSERT_EQ(profile_.GetPoints().size(), 3u);
    EXPECT_NEAR(Points()[1].first, 128, 1);
    EXPECT_EQ(Points()[1].second, graph_->ValueFromY(down.y));
    EXPECT_NEAR(Points()[1].second, 10, 1);
    EXPECT_EQ(changes_, 1);
    EXPECT_NE(readout_->GetLabel().Find(L"Freq.: "), wxNOT_FOUND);

    // The first point dragged sideways and up moves only up.
    const wxPoint up = graph_->PointToPixel(60, -5);
    Drag(graph_->PointToPixel(0, 0), up);
    EXPECT_EQ(Points()[0], (std::pair<int, int>{0, graph_->ValueFromY(up.y)}));
    EXPECT_LT(Points()[0].second, -3);
    // The last point keeps position 255.
    Drag(graph_->PointToPixel(255, 0), down + wxPoint(-40, 0));
    EXPECT_EQ(Points().back(), (std::pair<int, int>{255, graph_->ValueFromY(down.y)}));
    EXPECT_EQ(changes_, 3);
    graph_->Refresh();
    guitest::Pump();
    guitest::SaveScreenshot(frame_, "graph-control-points");

    // The right button removes the inner point but never the first one.
    wxMouseEvent right(wxEVT_RIGHT_DOWN);
    right.SetPosition(graph_->PointToPixel(Points()[1].first, 0));
    graph_->GetEventHandler()->ProcessEvent(right);
    EXPECT_EQ(profile_.GetPoints().size(), 2u);
    right.SetPosition(graph_->PointToPixel(0, 0));
    graph_->GetEventHandler()->ProcessEvent(right);
    EXPECT_EQ(profile_.GetPoints().size(), 2u);
    EXPECT_EQ(changes_, 4);
}

TEST_F(CGraphButtonTest, KeysInsertMoveAndDeletePoints) {
    SetPoints({{0, 0}, {100, 0}, {101, 6}, {255, 0}});
    graph_->SetEqualizerProfile(&profile_, 10);
    // Insert between neighbours one position apart inserts nothing but selects the right-hand one.
    Mouse(wxEVT_MOTION, graph_->PointToPixel(101, 0) + wxPoint(1, 0));
    ASSERT_EQ(graph_->GetSelected(), 2);
    Key(WXK_INSERT);
    EXPECT_EQ(profile_.GetPoints().size(), 4u);
    EXPECT_EQ(graph_->GetSelected(), 2);

    // Right to the last point, then Insert between 101 and 255.
    Key(WXK_RIGHT);
    EXPECT_EQ(graph_->GetSelected(), 3);
    Key(WXK_INSERT);
    EXPECT_EQ(Points()[3], (std::pair<int, int>{178, 3}));
    EXPECT_EQ(graph_->GetSelected(), 3);
    // Ctrl+Up lifts by 1 dB, Ctrl+Right moves one position.
    Key(WXK_UP, true);
    Key(WXK_RIGHT, true);
    EXPECT_EQ(Points()[3], (std::pair<int, int>{179, 2}));
    EXPECT_EQ(readout_->GetLabel(), L"Freq.: 15.45   Level: -2.00");
    // Delete, then Left goes to the point before the deleted one.
    Key(WXK_DELETE);
    EXPECT_EQ(profile_.GetPoints().size(), 4u);
    Key(WXK_LEFT);
    EXPECT_EQ(graph_->GetSelected(), 2);
    // The ends cannot be deleted.
    Key(WXK_LEFT);
    Key(WXK_LEFT);
    Key(WXK_LEFT);
    EXPECT_EQ(graph_->GetSelected(), 0);
    Key(WXK_DELETE);
    EXPECT_EQ(profile_.GetPoints().size(), 4u);
}

// A curve drawn at 44.1 kHz on a 48 kHz recording is shown where that rate places it, on that rate's
// axis; looking and selecting leave the points as drawn, and an edit starts from the curve as shown.
TEST_F(CGraphButtonTest, ACurveIsShownAtTheRateInUseAndEditedFromThere) {
    SetPoints({{0, 0}, {100, 0}, {200, 6}, {255, 0}});
    profile_.SetRateInUse(48000);
    graph_->SetEqualizerProfile(&profile_, 10);
    EXPECT_EQ(graph_->GetFrequencyLabels().back(), L"24");
    guitest::SaveScreenshot(frame_, "graph-control-rate-in-use");
    // 200 x 48000 / 44100 = 217: the point is picked there, not where it was drawn.
    Mouse(wxEVT_MOTION, graph_->PointToPixel(200, 6));
    EXPECT_EQ(graph_->GetSelected(), -1);
    Mouse(wxEVT_MOTION, graph_->PointToPixel(217, 6));
    ASSERT_EQ(graph_->GetSelected(), 2);
    Key(WXK_LEFT);
    Key(WXK_RIGHT);
    EXPECT_EQ(Points(), (std::vector<std::pair<int, int>>{{0, 0}, {100, 0}, {200, 6}, {255, 0}}));
    EXPECT_EQ(profile_.GetSampleRate(), 44100);

    Key(WXK_UP, true);
    EXPECT_EQ(Points(), (std::vector<std::pair<int, int>>{{0, 0}, {108, 0}, {217, 5}, {255, 0}}));
    EXPECT_EQ(profile_.GetSampleRate(), 48000);
    EXPECT_EQ(changes_, 1);
}

TEST_F(CGraphButtonTest, AtZoom10OnlyTheLowPointsAreReachable) {
    SetPoints({{0, 0}, {20, 3}, {30, 0}, {255, 0}});
    graph_->SetEqualizerProfile(&profile_, 10);
    Key(WXK_NUMPAD_ADD);
    EXPECT_EQ(graph_->GetZoom(), 10);
    Mouse(wxEVT_MOTION, graph_->PointToPixel(0, 0));
    ASSERT_EQ(graph_->GetSelected(), 0);
    for (int i = 0; i < 4; ++i)
        Key(WXK_RIGHT);
    EXPECT_EQ(graph_->GetSelected(), 1);
    Key('-');
    EXPECT_EQ(graph_->GetZoom(), 1);
}

} // namespace
