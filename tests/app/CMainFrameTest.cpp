#include "app/CMainFrame.h"
#include "app/progress/ProgressBusy.h"
#include "tests/app/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/statusbr.h>

namespace {

class CMainFrameTest : public guitest::MainFrameTest {};

TEST_F(CMainFrameTest, StatusBarHasTheFourPanes) {
    wxStatusBar *bar = frame_->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetFieldsCount(), 4);
    EXPECT_EQ(bar->GetStatusText(0), L"");
    EXPECT_TRUE(bar->GetStatusText(1).StartsWith(L" Wave Not Loaded"));
    EXPECT_TRUE(bar->GetStatusText(2).StartsWith(L"Clicks: 0"));
    EXPECT_TRUE(bar->GetStatusText(3).StartsWith(L"Tracks: 0"));
    // The message pane takes the rest of the width; the others are sized by their texts.
    wxRect message, state;
    bar->GetFieldRect(0, message);
    bar->GetFieldRect(1, state);
    EXPECT_GT(message.width, state.width);
    EXPECT_GE(state.width, bar->GetTextExtent(L" Wave Not Loaded").GetWidth());
}

TEST_F(CMainFrameTest, CloseIsRefusedWhileAnOperationRuns) {
    {
        ProgressBusy busy;
        EXPECT_FALSE(frame_->Close());
    }
    EXPECT_EQ(CMainFrame::Get(), frame_);
    EXPECT_TRUE(frame_->Close());
    EXPECT_TRUE(guitest::PumpUntil([] { return CMainFrame::Get() == nullptr; }));
}

TEST_F(CMainFrameTest, ForgetsAModelessDialogThatIsGone) {
    auto *dialog = new wxDialog(frame_, wxID_ANY, L"Record");
    frame_->SetModelessDialog(dialog);
    EXPECT_EQ(frame_->GetModelessDialog(), dialog);
    dialog->Hide();
    wxIconizeEvent restore(frame_->GetId(), false);
    frame_->GetEventHandler()->ProcessEvent(restore);
    EXPECT_TRUE(dialog->IsShown());
    delete dialog;
    EXPECT_EQ(frame_->GetModelessDialog(), nullptr);
    frame_->GetEventHandler()->ProcessEvent(restore);
}

} // namespace
