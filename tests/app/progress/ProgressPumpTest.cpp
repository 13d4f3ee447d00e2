/*
 * Checks that pending events run when no event loop is active, and that an input window disables
 * the other top-level windows during its lifetime and afterwards enables just those it disabled
 * itself.
 */
#include "app/progress/ProgressPump.h"
#include "app/progress/ProgressInputWindow.h"
#include "tests/app/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

namespace {

class ProgressPumpTest : public guitest::MainFrameTest {};

// An operation started before the main loop runs (a file named on the command line) is still pumped.
TEST_F(ProgressPumpTest, PumpsWithoutARunningEventLoop) {
    // The active loop is cleared to imitate the time before the main loop runs. It is put back
    // before the result is checked, so later tests find it as it was.
    wxEventLoopBase *active = wxEventLoopBase::GetActive();
    wxEventLoopBase::SetActive(nullptr);
    bool ran = false;
    {
        ProgressInputWindow input(frame_);
        frame_->CallAfter([&] { ran = true; });
        ProgressPump::Pump();
    }
    wxEventLoopBase::SetActive(active);
    EXPECT_TRUE(ran);
}

TEST_F(ProgressPumpTest, InputWindowDisablesTheOthersAndEnablesOnlyThose) {
    auto *keep = new wxFrame(frame_, wxID_ANY, L"Batch Process");
    auto *off = new wxFrame(frame_, wxID_ANY, L"Already disabled");
    keep->Show();
    off->Show();
    off->Disable();
    // Created without a parent, so deleting it below leaves no other window holding it as a child.
    auto *gone = new wxFrame(nullptr, wxID_ANY, L"Gone");
    gone->Show();
    {
        ProgressInputWindow input(keep);
        EXPECT_FALSE(gone->IsEnabled());
        EXPECT_TRUE(ProgressInputWindow::IsAnyOpen());
        EXPECT_FALSE(frame_->IsEnabled());
        EXPECT_TRUE(keep->IsEnabled());
        delete gone; // a window destroyed meanwhile is skipped when enabling again
    }
    EXPECT_FALSE(ProgressInputWindow::IsAnyOpen());
    EXPECT_TRUE(frame_->IsEnabled());
    EXPECT_FALSE(off->IsEnabled()) << "a window that was disabled before stays so";
    keep->Destroy();
    off->Destroy();
}

} // namespace
