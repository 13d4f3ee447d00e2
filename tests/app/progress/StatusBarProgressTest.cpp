/*
 * Checks the progress gauge that takes over pane one of the main frame's status bar while an
 * operation runs. Two tests build the main frame through the fixture and keep the progress object
 * in an inner block, so its destructor has run before the closing checks look at the bar and at
 * held input. The last test makes the same calls with no frame at all and expects them to work
 * without a gauge. The stepping clock goes in before a range or position is set.
 */
#include "app/progress/StatusBarProgress.h"
#include "app/progress/ProgressBusy.h"
#include "tests/app/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/statusbr.h>

namespace {

class StatusBarProgressTest : public guitest::MainFrameTest {};

TEST_F(StatusBarProgressTest, CoversPaneOneShowsTheTaskAndClearsAfter) {
    wxStatusBar *bar = frame_->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    {
        StatusBarProgress progress(L"Balancing");
        progress.SetClock(guitest::SteppingClock());
        wxGauge *gauge = progress.GetGauge();
        ASSERT_NE(gauge, nullptr);
        EXPECT_EQ(gauge->GetId(), StatusBarProgress::kControlId);
        EXPECT_EQ(gauge->GetParent(), bar);
        wxRect pane;
        ASSERT_TRUE(bar->GetFieldRect(1, pane));
        const int margin = bar->FromDIP(2);
        // The gauge takes the pane's full width but loses the margin above and below, so its
        // height is the pane's less twice the margin.
        EXPECT_EQ(gauge->GetRect(), wxRect(pane.x, pane.y + margin, pane.width, pane.height - 2 * margin));
        EXPECT_EQ(bar->GetStatusText(0), L"Balancing");

        progress.AddTask(L"Finding Maximum Signal", false);
        EXPECT_EQ(bar->GetStatusText(0), L"Finding Maximum Signal");
        ASSERT_FALSE(progress.SetRange(0, 1000));
        // The range is 0 to 1000, so the gauge's own value must equal the position unscaled.
        for (int position = 100; position <= 1000; position += 100) {
            EXPECT_FALSE(progress.SetPosition(position));
            EXPECT_EQ(gauge->GetValue(), position);
        }
        progress.AddTask(L"Balancing", false);
        progress.NextTask();
        EXPECT_EQ(bar->GetStatusText(0), L"Balancing");

        // The bar follows the pane when the window changes size.
        frame_->SetSize(frame_->GetSize() + wxSize(80, 0));
        // The new layout arrives through events, so the pane is read afresh on each turn until the
        // gauge has caught up with it.
        guitest::PumpUntil([&] {
            bar->GetFieldRect(1, pane);
            return gauge->GetRect().x == pane.x;
        });
        EXPECT_EQ(gauge->GetRect().x, pane.x);
    }
    EXPECT_EQ(bar->GetStatusText(0), L"");
    // The gauge was a child of the bar; finding none by its id shows that the destructor took it
    // away.
    EXPECT_EQ(bar->FindWindow(StatusBarProgress::kControlId), nullptr);
    // The other panes keep their texts.
    EXPECT_EQ(bar->GetStatusText(1).Strip(), L" Wave Not Loaded");
}

TEST_F(StatusBarProgressTest, HoldsBackInputWhileItPumps) {
    const int command = 32899;
    int handled = 0;
    frame_->Bind(
        wxEVT_MENU, [&](wxCommandEvent &) { ++handled; }, command);
    {
        StatusBarProgress progress(L"Searching for encoders");
        progress.SetClock(guitest::SteppingClock());
        EXPECT_TRUE(ProgressBusy::IsActive());
        progress.SetRange(0, 10);
        wxCommandEvent menu(wxEVT_MENU, command);
        // The command is queued, not run: the handler could run only if SetPosition let it through
        // while pumping.
        frame_->GetEventHandler()->AddPendingEvent(menu);
        for (int position = 1; position <= 10; ++position)
            EXPECT_FALSE(progress.SetPosition(position));
        EXPECT_EQ(handled, 0) << "a command chosen mid-operation must wait";
        EXPECT_FALSE(frame_->Close()) << "closing mid-operation is refused";
    }
    EXPECT_FALSE(ProgressBusy::IsActive());
    // The command was held, not dropped: it runs once when the progress object is gone.
    guitest::PumpUntil([&] { return handled == 1; });
    EXPECT_EQ(handled, 1);
    // The refused Close must leave the main frame in place.
    EXPECT_EQ(CMainFrame::Get(), frame_);
}

TEST(StatusBarProgressNoFrameTest, ShowsNothingWithoutAMainWindow) {
    // A main window left over from an earlier test would make the null gauge below fail for the
    // wrong reason.
    ASSERT_EQ(CMainFrame::Get(), nullptr);
    StatusBarProgress progress(L"Balancing");
    progress.SetClock(guitest::SteppingClock());
    EXPECT_EQ(progress.GetGauge(), nullptr);
    progress.AddTask(L"Step", false);
    EXPECT_FALSE(progress.SetRange(0, 10));
    EXPECT_FALSE(progress.SetPosition(5));
}

} // namespace
