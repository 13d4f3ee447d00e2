#include "tests/app/GuiTestSupport.h"

#include <chrono>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

namespace guitest {

void Pump() {
    if (wxEventLoopBase *loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

bool PumpUntil(const std::function<bool()> &done, double timeoutSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        Pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Waiting for the X server, not for time to pass.
        wxMilliSleep(2);
    }
}

void MainFrameTest::SetUp() {
    docs_ = std::make_unique<wxDocManager>();
    frame_ = new CMainFrame(docs_.get(), L"Quorvane");
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
    ASSERT_TRUE(PumpUntil([this] { return frame_->IsShownOnScreen(); }));
}

void MainFrameTest::TearDown() {
    if (CMainFrame::Get() == frame_)
        frame_->Destroy();
    PumpUntil([] { return CMainFrame::Get() == nullptr; });
    docs_.reset();
}

} // namespace guitest
