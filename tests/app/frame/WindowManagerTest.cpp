// The main window under a window manager (openbox stands in for a desktop's): the suite runs these
// under one; without one they are skipped, since only a manager maximises a window.
#include "tests/app/ShellWindowFixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

namespace {

bool WindowManagerRuns() {
    GdkScreen *screen = gdk_screen_get_default();
    return screen && GDK_IS_X11_SCREEN(screen) &&
           std::string(gdk_x11_screen_get_window_manager_name(screen)) != "unknown";
}

// The placement the last close stored: left, top, right, bottom.
wxRect StoredRect(const ApplicationSettings &settings) {
    const auto &r = settings.options.View.Placement.record.rcNormalPosition;
    return {wxPoint(r.left, r.top), wxPoint(r.right - 1, r.bottom - 1)};
}

// Asks the manager to take the window's horizontal maximisation off and leave the vertical one, as a
// pager or a tiling key does: the window stays as high as the screen, a tiled window.
void KeepOnlyVerticalMaximisation(wxTopLevelWindow &window) {
    GdkWindow *gdk = gtk_widget_get_window(static_cast<GtkWidget *>(window.GetHandle()));
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(gdk);
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 0; // remove
    event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 2; // from a pager
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

class WindowManagerTest : public guitest::ShellWindowTest {
protected:
    // Waits until the window has stood still for a moment (the manager may still be moving it).
    wxRect Settled() {
        wxRect last = guitest::OuterRect(frame_);
        for (int still = 0, tries = 0; still < 5 && tries < 200; ++tries) {
            guitest::PumpUntil([] { return false; }, 0.03);
            const wxRect now = guitest::OuterRect(frame_);
            still = now == last ? still + 1 : 0;
            last = now;
        }
        return last;
    }
    // Every button of the tool bar can be reached: drawn inside the window, or in the bar's overflow
    // menu behind its arrow, which is then drawn inside the window after the last button shown.
    ::testing::AssertionResult ToolBarReachable() {
        GtkWidget *bar = frame_->GetToolBar() ? frame_->GetToolBar()->GetHandle() : nullptr;
        if (bar && GTK_IS_BIN(bar) && !GTK_IS_TOOLBAR(bar))
            bar = gtk_bin_get_child(GTK_BIN(bar));
        if (!bar || !GTK_IS_TOOLBAR(bar))
            return ::testing::AssertionFailure() << "no tool bar";
        GtkWidget *top = static_cast<GtkWidget *>(frame_->GetHandle());
        const int width = gtk_widget_get_allocated_width(top);
        int shownEnd = 0, hidden = 0;
        for (int i = 0; i < gtk_toolbar_get_n_items(GTK_TOOLBAR(bar)); ++i) {
            GtkWidget *item = GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(bar), i));
            if (!gtk_widget_get_visible(item))
                continue;
            if (!gtk_widget_get_child_visible(item)) {
                ++hidden;
                continue;
            }
            int x = 0, y = 0;
            gtk_widget_translate_coordinates(item, top, 0, 0, &x, &y);
            shownEnd = std::max(shownEnd, x + gtk_widget_get_allocated_width(item));
            if (x + gtk_widget_get_allocated_width(item) > width)
                return ::testing::AssertionFailure()
                       << "item " << i << " ends at " << shownEnd << " in a window " << width << " wide";
        }
        if (hidden == 0)
            return ::testing::AssertionSuccess();
        // The arrow is the bar's one child that is not a button of its own.
        GtkWidget *arrow = nullptr;
        gtk_container_forall(
            GTK_CONTAINER(bar),
            [](GtkWidget *child, gpointer found) {
                if (!GTK_IS_TOOL_ITEM(child))
                    *static_cast<GtkWidget **>(found) = child;
            },
            &arrow);
        if (!arrow || !gtk_widget_get_mapped(arrow) || gtk_widget_get_allocated_width(arrow) <= 1)
            return ::testing::AssertionFailure() << hidden << " buttons hidden and no arrow drawn";
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(arrow, top, 0, 0, &x, &y);
        if (x < shownEnd || x + gtk_widget_get_allocated_width(arrow) > width)
            return ::testing::AssertionFailure()
                   << "the arrow lies at " << x << ".." << x + gtk_widget_get_allocated_width(arrow)
                   << " after buttons ending at " << shownEnd << " in a window " << width << " wide";
        return ::testing::AssertionSuccess();
    }
    // A window at 137,91 900x600 maximised, closed and started again from the placement it stored:
    // maximised, its first un-maximise still to come.
    void StartMaximised(wxRect &normal, wxRect &maximised) {
        frame_->SetSize(137, 91, 900, 600);
        normal = Settled();
        frame_->Maximize();
        ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsMaximized(); }, 5));
        Settled();
        ASSERT_NO_FATAL_FAILURE(Restart());
        ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsMaximized(); }, 5));
        maximised = Settled();
    }
    // Closes the window, gives the fixture a plain one back and says what the close stored.
    wxRect StoredOnClosing() {
        frame_->Close(true);
        guitest::PumpUntil([] { return CMainFrame::Get() == nullptr; });
        const wxRect stored = StoredRect(*settings_);
        frame_ = CreateMainWindow(*docs_, *settings_);
        wxTheApp->SetTopWindow(frame_);
        frame_->Show();
        doc_ = GuiDocument::Get();
        return stored;
    }
    // Closes the window as Exit does and starts it again from the placement it stored.
    void Restart() {
        frame_->Close(true);
        ASSERT_TRUE(guitest::PumpUntil([] { return CMainFrame::Get() == nullptr; }));
        frame_ = CreateMainWindow(*docs_, *settings_);
        wxTheApp->SetTopWindow(frame_);
        doc_ = GuiDocument::Get();
        ASSERT_TRUE(frame_->RestorePlacement());
        frame_->Show();
        ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsShownOnScreen(); }, 5));
    }
};

// Closed maximised, the window keeps its normal size for the next start: started again, it comes up
// maximised, and un-maximising it gives that size back, not the screen's.
TEST_F(WindowManagerTest, AWindowClosedMaximisedComesBackToItsNormalSize) {
    if (!WindowManagerRuns())
        GTEST_SKIP() << "no window manager runs on this display";
    const wxSize normal(760, 520);
    // On a loaded machine the manager may still be placing the new window: a size asked for before it
    // is done would be undone.
    Settled();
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

// Started maximised, un-maximised at a narrow width, a dialog opened and closed, then ended each way a
// user ends it: the window comes back where it was, at its size, and the tool bar fits the window
// after the un-maximise (its last buttons behind the overflow arrow).
TEST_F(WindowManagerTest, AnUnmaximisedWindowComesBackWhereItWasWhicheverWayTheProgramEnds) {
    if (!WindowManagerRuns())
        GTEST_SKIP() << "no window manager runs on this display";
    // About 1013 pixels wide: the manager's frame may come on top when the toolkit does not know it yet.
    frame_->SetSize(137, 91, 1013, 600);
    const wxRect normal = Settled();
    ASSERT_EQ(normal.GetPosition(), wxPoint(137, 91));
    ASSERT_LT(std::abs(normal.width - 1013), 8);
    frame_->Maximize();
    ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsMaximized(); }, 5));
    // Closed maximised, so that the next start comes up maximised.
    frame_->Close(true);
    ASSERT_TRUE(guitest::PumpUntil([] { return CMainFrame::Get() == nullptr; }));

    enum Ending { CloseBox, Exit, DoNotSave };
    for (Ending ending : {CloseBox, Exit, DoNotSave, CloseBox}) {
        SCOPED_TRACE(testing::Message() << "ending " << ending);
        frame_ = CreateMainWindow(*docs_, *settings_);
        wxTheApp->SetTopWindow(frame_);
        doc_ = GuiDocument::Get();
        ASSERT_TRUE(frame_->RestorePlacement());
        frame_->Show();
        ASSERT_TRUE(
            guitest::PumpUntil([&] { return frame_->IsShownOnScreen() && frame_->IsMaximized(); }, 5));
        Settled();
        frame_->Maximize(false);
        ASSERT_TRUE(guitest::PumpUntil([&] { return !frame_->IsMaximized(); }, 5));
        const wxRect back = Settled();
        EXPECT_EQ(back, normal) << "after the un-maximise";
        EXPECT_TRUE(ToolBarReachable());
        guitest::SaveScreenshot(frame_, "main-window-unmaximised");

        // A dialog comes and goes.
        {
            wxDialog dialog(frame_, wxID_ANY, L"Dialog");
            dialog.CallAfter([&] { dialog.EndModal(wxID_OK); });
            dialog.ShowModal();
        }
        if (ending == DoNotSave)
            doc_->GetDoc().SetModifiedFlag();
        wxTimer answer;
        answer.Bind(wxEVT_TIMER, [](wxTimerEvent &) {
            for (wxWindow *window : wxTopLevelWindows)
                if (auto *dialog = dynamic_cast<wxDialog *>(window); dialog && dialog->IsModal())
                    dialog->EndModal(wxID_OK); // "Do Not Save"
        });
        answer.Start(50);
        if (ending == CloseBox)
            frame_->Close();
        else
            Send(cmd::Exit);
        ASSERT_TRUE(guitest::PumpUntil([] { return CMainFrame::Get() == nullptr; }));
        EXPECT_EQ(StoredRect(*settings_), normal);
        EXPECT_EQ(settings_->options.View.Placement.record.showCmd, WindowPlacementRecord::ShowNormal);

        // The next start comes up where it was closed: not maximised, then maximised again for the
        // next ending.
        frame_ = CreateMainWindow(*docs_, *settings_);
        wxTheApp->SetTopWindow(frame_);
        ASSERT_TRUE(frame_->RestorePlacement());
        frame_->Show();
        ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsShownOnScreen(); }, 5));
        EXPECT_EQ(Settled(), normal) << "started again";
        frame_->Maximize();
        ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsMaximized(); }, 5));
        Settled();
        frame_->Close(true);
        ASSERT_TRUE(guitest::PumpUntil([] { return CMainFrame::Get() == nullptr; }));
    }
    frame_ = CreateMainWindow(*docs_, *settings_);
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
    doc_ = GuiDocument::Get();
}

// The window left at 1013x707, closed, started, maximised, closed, started maximised and un-maximised
// by the manager: the tool bar that had room for every button draws its overflow arrow again, with
// the last buttons behind it, as a plain start at that size does.
TEST_F(WindowManagerTest, TheToolBarDrawsItsArrowAfterAnUnmaximise) {
    if (!WindowManagerRuns())
        GTEST_SKIP() << "no window manager runs on this display";
    frame_->SetSize(90, 115, 1013, 707);
    Settled();
    ASSERT_NO_FATAL_FAILURE(Restart());
    Settled();
    EXPECT_TRUE(ToolBarReachable()) << "a plain start";
    frame_->Maximize();
    ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsMaximized(); }, 5));
    Settled();
    EXPECT_TRUE(ToolBarReachable()) << "maximised";
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->IsMaximized(); }, 5));
    Settled();
    frame_->Maximize(false);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !frame_->IsMaximized(); }, 5));
    Settled();
    guitest::PumpUntil([] { return false; }, 0.5);
    EXPECT_TRUE(ToolBarReachable()) << "after the un-maximise";
    guitest::SaveScreenshot(frame_, "main-window-toolbar-after-unmaximise");
}

// Started maximised, the window is un-maximised while the user holds the title bar, and dragged and
// dropped elsewhere, as managers that un-maximise on a drag do: it stays where it was dropped, and
// that place is stored.
TEST_F(WindowManagerTest, AWindowUnmaximisedByADragStaysWhereItWasDroppedRealClick) {
    if (!WindowManagerRuns())
        GTEST_SKIP() << "no window manager runs on this display";
    wxRect normal, maximised;
    ASSERT_NO_FATAL_FAILURE(StartMaximised(normal, maximised));

    // The title bar lies above the client area, inside the manager's frame.
    int clientTop = 0;
    gdk_window_get_origin(gtk_widget_get_window(static_cast<GtkWidget *>(frame_->GetHandle())), nullptr,
                          &clientTop);
    wxPoint grip(maximised.x + 300, (maximised.y + clientTop) / 2);
    wxUIActionSimulator mouse;
    mouse.MouseMove(grip);
    guitest::PumpUntil([] { return false; }, 0.2);
    mouse.MouseDown();
    guitest::PumpUntil([] { return false; }, 0.2);
    // Such a manager puts the window under the pointer as it un-maximises it, then moves it with the
    // pointer until it is dropped.
    frame_->Maximize(false);
    gtk_window_move(GTK_WINDOW(frame_->GetHandle()), normal.x + 60, normal.y + 40);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !frame_->IsMaximized(); }, 5));
    guitest::PumpUntil([] { return false; }, 0.3);
    for (int step = 1; step <= 10; ++step) {
        mouse.MouseMove(grip + wxPoint(step * 17, step * 23));
        guitest::PumpUntil([] { return false; }, 0.05);
    }
    mouse.MouseUp();
    const wxRect dropped = Settled();
    // Where it was put, moved as far as the pointer went.
    EXPECT_EQ(dropped, wxRect(normal.GetPosition() + wxPoint(60 + 170, 40 + 230), normal.GetSize()));
    // Longer than any putting back would take.
    guitest::PumpUntil([] { return false; }, 3.5);
    EXPECT_EQ(Settled(), dropped);
    guitest::SaveScreenshot(frame_, "main-window-dropped-after-unmaximise");
    EXPECT_EQ(StoredOnClosing(), dropped);
}

// Started maximised, the window is tiled (kept as high as the screen, its width given back) by the
// manager: the program leaves it so, rather than putting it back to its normal rectangle, and keeps
// that normal rectangle for the next start.
TEST_F(WindowManagerTest, ATiledWindowIsLeftAsTheManagerTiledIt) {
    if (!WindowManagerRuns())
        GTEST_SKIP() << "no window manager runs on this display";
    wxRect normal, maximised;
    ASSERT_NO_FATAL_FAILURE(StartMaximised(normal, maximised));

    KeepOnlyVerticalMaximisation(*frame_);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !frame_->IsMaximized(); }, 5));
    const wxRect tiled = Settled();
    ASSERT_EQ(tiled.height, maximised.height) << "the manager did not tile the window";
    guitest::PumpUntil([] { return false; }, 3.5);
    EXPECT_EQ(Settled(), tiled);
    guitest::SaveScreenshot(frame_, "main-window-tiled");
    EXPECT_EQ(StoredOnClosing(), normal);
}

} // namespace
