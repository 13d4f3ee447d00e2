// The main window under a window manager (openbox stands in for a desktop's): the suite runs these
// under one; without one they are skipped, since only a manager maximises a window.
#include "tests/app/ShellWindowFixture.h"

#include <string>

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

bool WindowManagerRuns() {
    GdkScreen *screen = gdk_screen_get_default();
    return screen && GDK_IS_X11_SCREEN(screen) &&
           std::string(gdk_x11_screen_get_window_manager_name(screen)) != "unknown";
}

class WindowManagerTest : public guitest::ShellWindowTest {};

// Closed maximised, the window keeps its normal size for the next start: started again, it comes up
// maximised, and un-maximising it gives that size back, not the screen's.
TEST_F(WindowManagerTest, AWindowClosedMaximisedComesBackToItsNormalSize) {
    if (!WindowManagerRuns())
        GTEST_SKIP() << "no window manager runs on this display";
    const wxSize normal(760, 520);
    frame_->SetSize(normal);
    ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->GetSize() == normal; }, 5))
        << frame_->GetSize().x << "x" << frame_->GetSize().y << " maximised " << frame_->IsMaximized();
    guitest::PumpUntil([] { return false; }, 0.3);
    frame_->Maximize();
    ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsMaximized() && frame_->GetSize() != normal; }, 5));
    guitest::PumpUntil([] { return false; }, 0.3);
    const wxSize maximised = frame_->GetSize();

    // Closing stores the placement; the next start reads it.
    frame_->Close(true);
    ASSERT_TRUE(guitest::PumpUntil([] { return CMainFrame::Get() == nullptr; }));
    frame_ = CreateMainWindow(*docs_, *settings_);
    wxTheApp->SetTopWindow(frame_);
    ASSERT_TRUE(frame_->RestorePlacement());
    frame_->Show();
    ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsShownOnScreen() && frame_->IsMaximized(); }, 5));
    EXPECT_TRUE(guitest::PumpUntil([&] { return frame_->GetSize() == maximised; }, 5)) << frame_->GetSize().x;

    frame_->Maximize(false);
    EXPECT_TRUE(guitest::PumpUntil([&] { return !frame_->IsMaximized() && frame_->GetSize() == normal; }, 5))
        << frame_->GetSize().x << "x" << frame_->GetSize().y;
}

} // namespace
