// F1 in a dialog opens its help beside it, as on every desktop: the dialog keeps taking clicks and keys
// while the help is up, and the help window shows on the screen, above the main window. Real keys and
// clicks (the X pointer moves), with and without a window manager.
#include "app/dialogs/CAlbumDlg.h"
#include "app/dialogs/CDiscogsSearchDlg.h"
#include "app/dialogs/CTrackPropertiesDlg.h"
#include "app/dialogs/CWebImportOptionsDlg.h"
#include "app/frame/HelpBook.h"
#include "lookup/Discogs.h"
#include "settings/WebImportOptions.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/html/htmlwin.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

namespace {

// Where the top-level window lies in the screen's stacking order, bottom first (a window manager's
// frame stands for the window it holds); -1 when it is not on the screen.
int StackingIndex(wxWindow *window) {
    GdkWindow *gdk = gtk_widget_get_window(static_cast<GtkWidget *>(window->GetHandle()));
    if (!gdk)
        return -1;
    Display *display = GDK_WINDOW_XDISPLAY(gdk);
    Window top = GDK_WINDOW_XID(gdk), root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    for (;;) {
        if (!XQueryTree(display, top, &root, &parent, &children, &count))
            return -1;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        top = parent;
    }
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return -1;
    int index = -1;
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == top)
            index = int(i);
    if (children)
        XFree(children);
    return index;
}

// The modal dialog of that type that is up, or null.
template <class Dialog> Dialog *ModalUp() {
    for (wxWindow *top : wxTopLevelWindows)
        if (auto *dialog = dynamic_cast<Dialog *>(top);
            dialog && dialog->IsModal() && dialog->IsShownOnScreen())
            return dialog;
    return nullptr;
}

// Saves the whole screen, as the user sees it, to build/screenshots/<name>.png.
void SaveScreen(const std::string &name) {
    GdkWindow *root = gdk_get_default_root_window();
    GdkPixbuf *picture =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!picture)
        return;
    const std::filesystem::path folder = QUORVANE_SCREENSHOTS;
    std::filesystem::create_directories(folder);
    gdk_pixbuf_save(picture, (folder / (name + ".png")).c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
}

// A real click on a dialog's button; the dialog comes forward first, as under the user's pointer.
void RealClick(wxWindow *button) {
    gtk_window_present(GTK_WINDOW(wxGetTopLevelParent(button)->GetHandle()));
    guitest::PumpUntil([] { return false; }, 0.3);
    wxUIActionSimulator sim;
    sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    guitest::PumpUntil([] { return false; }, 0.1);
    sim.MouseClick();
}

class HelpBesideDialogTest : public guitest::ShellWindowTest {
protected:
    void TearDown() override {
        if (wxWindow *help = HelpWindow())
            help->Close();
        guitest::Pump();
        ShellWindowTest::TearDown();
    }

    // The help window while it is open, else null.
    wxWindow *HelpWindow() {
        HelpBook *book = frame_->GetHelpBook();
        wxWindow *html = book ? book->GetPageWindow() : nullptr;
        return html ? wxGetTopLevelParent(html) : nullptr;
    }
    std::wstring ShownPage() {
        HelpBook *book = frame_->GetHelpBook();
        if (!book || !book->GetPageWindow())
            return {};
        const std::wstring page = book->GetPageWindow()->GetOpenedPage().ToStdWstring();
        const size_t slash = page.find_last_of(L"/:");
        return slash == std::wstring::npos ? page : page.substr(slash + 1);
    }

    // One thing the user does, and the sign that it was done: run by a timer while the dialogs run
    // modally, the next step once the sign holds. A step whose sign does not come within its time fails
    // the test, and the help window and every modal dialog are then closed so that the test ends.
    struct Step {
        std::string what;
        std::function<bool()> done;
        std::function<void()> act;
    };
    void Run(std::vector<Step> steps, const std::function<void()> &start) {
        size_t next = 0;
        bool acted = false;
        wxLongLong since = wxGetLocalTimeMillis();
        wxTimer timer;
        bool failed = false;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
            if (failed) {
                // Closing the help lets go of whatever it held; then the dialogs close, the last first,
                // one at each tick, so each modal loop ends from its own.
                if (wxWindow *help = HelpWindow())
                    help->Close();
                else
                    for (auto top = wxTopLevelWindows.rbegin(); top != wxTopLevelWindows.rend(); ++top)
                        if (auto *dialog = dynamic_cast<wxDialog *>(*top); dialog && dialog->IsModal()) {
                            dialog->EndModal(wxID_CANCEL);
                            break;
                        }
                return;
            }
            if (next == steps.size())
                return;
            Step &step = steps[next];
            if (!acted) {
                acted = true;
                since = wxGetLocalTimeMillis();
                if (step.act)
                    step.act();
                return;
            }
            if (step.done()) {
                ++next;
                acted = false;
                return;
            }
            if (wxGetLocalTimeMillis() - since < 10000)
                return;
            ADD_FAILURE() << "not done: " << step.what;
            failed = true;
        });
        timer.Start(100);
        start();
        // Steps after the dialog has closed.
        guitest::PumpUntil([&] { return failed || next == steps.size(); }, 15);
        timer.Stop();
        EXPECT_FALSE(failed);
        EXPECT_EQ(next, steps.size()) << "not done: " << (next < steps.size() ? steps[next].what : "");
    }

    // Done when the help window is still open, on the screen, in front of the main window (once the
    // window manager has restacked the windows).
    Step HelpStillAbove() {
        auto tries = std::make_shared<int>(0);
        return {"the help stays in front of the main window",
                [=, this] {
                    wxWindow *help = HelpWindow();
                    const bool above =
                        help && help->IsShownOnScreen() && StackingIndex(help) > StackingIndex(frame_);
                    if (++*tries < 5)
                        return false;
                    EXPECT_TRUE(above) << "the help is under the main window, or closed";
                    return true;
                },
                {}};
    }

    // F1 pressed in the dialog; done when its help window is on the screen, and then where it is
    // checked: on the dialog's screen and above the main window.
    std::vector<Step> PressF1(const std::function<wxDialog *()> &dialog, const std::wstring &page,
                              const std::string &screenshot) {
        auto settled = std::make_shared<int>(0);
        auto last = std::make_shared<wxRect>();
        return {{"the dialog shows", [dialog] { return dialog() != nullptr; }, {}},
                {"F1 opens the help window beside the dialog",
                 [=, this] {
                     wxWindow *help = HelpWindow();
                     if (!help || !help->IsShownOnScreen() || ShownPage() != page)
                         return false;
                     // The window manager may still be placing it.
                     const wxRect now = guitest::OuterRect(help);
                     *settled = now == *last ? *settled + 1 : 0;
                     *last = now;
                     if (*settled < 3)
                         return false;
                     const wxRect screen = wxDisplay(dialog()).GetGeometry();
                     EXPECT_TRUE(screen.Contains(now))
                         << testing::PrintToString(now) << " on " << testing::PrintToString(screen);
                     EXPECT_GT(StackingIndex(help), StackingIndex(frame_))
                         << "the help is under the main window";
                     guitest::SaveScreenshot(help, screenshot);
                     SaveScreen(screenshot + "-screen");
                     return true;
                 },
                 [=] { guitest::RealKeyIn(dialog(), WXK_F1); }}};
    }
};

// Tracks > Properties..., F1, then Album..., Import... and Escape: each does what it does without
// the help window.
TEST_F(HelpBesideDialogTest, TrackPropertiesTakeClicksAndKeysBesideTheirHelpRealClick) {
    test_support::TempFolder folder("quorvane-help-beside");
    const auto wave = folder / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    CPellar3Doc &doc = doc_->GetDoc();
    ASSERT_TRUE(doc.OpenAudioFile(wave.wstring()));
    if (doc.GetTrackList().Tracks().GetCount() < 2) {
        doc.RebuildTrackList();
        doc.RebuildTrackMarkers();
    }
    ASSERT_GE(doc.GetTrackList().Tracks().GetCount(), 2);
    guitest::Pump();

    auto properties = [] { return ModalUp<CTrackPropertiesDlg>(); };
    // A modal dialog over the properties.
    auto answered = [&] {
        for (wxWindow *top : wxTopLevelWindows)
            if (auto *dialog = dynamic_cast<wxDialog *>(top);
                dialog && dialog->IsModal() && !dynamic_cast<CTrackPropertiesDlg *>(dialog))
                return dialog;
        return static_cast<wxDialog *>(nullptr);
    };
    std::vector<Step> steps = PressF1(properties, L"track-properties.html", "help-beside-track-properties");
    const std::vector<Step> rest = {
        {"Album... opens the album dialog",
         [&] {
             CAlbumDlg *album = ModalUp<CAlbumDlg>();
             if (album) {
                 guitest::SaveScreenshot(album, "help-beside-album");
                 album->EndModal(wxID_CANCEL);
             }
             return album != nullptr;
         },
         [&] { RealClick(properties()->FindWindow(CTrackPropertiesDlg::AlbumButton)); }},
        {"the album dialog closes", [&] { return answered() == nullptr && properties(); }, {}},
        // The properties came forward for the click: the help is still in front of the main window.
        HelpStillAbove(),
        // No album is known for the recording: the import starts with the web search.
        {"Import... opens the web search",
         [&] {
             CDiscogsSearchDlg *search = ModalUp<CDiscogsSearchDlg>();
             if (search)
                 search->EndModal(wxID_CANCEL);
             return search != nullptr;
         },
         [&] { RealClick(properties()->FindWindow(CTrackPropertiesDlg::ImportButton)); }},
        {"the import ends",
         [&] {
             if (wxDialog *dialog = answered())
                 dialog->EndModal(wxID_CANCEL);
             return answered() == nullptr && properties();
         },
         {}},
        {"Escape closes the properties", [&] { return properties() == nullptr; },
         [&] { guitest::RealKeyIn(properties(), WXK_ESCAPE); }},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    Run(steps, [&] { Send(cmd::Properties); });
    EXPECT_NE(HelpWindow(), nullptr) << "the help stays open";
}

// The web import settings, F1, then Cancel; once more (the help still open), F1, then Escape.
TEST_F(HelpBesideDialogTest, WebImportSettingsCloseWithCancelOrEscapeBesideTheirHelpRealClick) {
    const WebImportOptions web;
    // Never asked: the dialog only reaches the service through its Test button.
    Discogs discogs(web, "https://127.0.0.1:9");
    struct Case {
        const char *close;
        std::function<void(wxDialog &)> act;
    };
    const Case cases[] = {
        {"Cancel", [](wxDialog &dialog) { RealClick(dialog.FindWindow(wxID_CANCEL)); }},
        {"Escape", [](wxDialog &dialog) { guitest::RealKeyIn(&dialog, WXK_ESCAPE); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.close);
        CWebImportOptionsDlg dialog(discogs, web, frame_);
        auto shown = [&]() -> wxDialog * {
            return dialog.IsModal() && dialog.IsShownOnScreen() ? &dialog : nullptr;
        };
        std::vector<Step> steps = PressF1(shown, L"web-import-options.html", "help-beside-web-import");
        steps.push_back({std::string(c.close) + " closes the dialog", [&] { return !dialog.IsModal(); },
                         [&] { c.act(dialog); }});
        steps.push_back(HelpStillAbove());
        int result = wxID_NONE;
        Run(steps, [&] { result = dialog.ShowModal(); });
        EXPECT_EQ(result, wxID_CANCEL);
    }
}

} // namespace
