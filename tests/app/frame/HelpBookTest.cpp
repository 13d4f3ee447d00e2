// The help book: it is packed beside the program by the build; Help Topics opens its contents, F1 in
// a dialog its page, and every context the main window can ask for lands on a page the book holds.
#include "app/frame/HelpBook.h"
#include "app/ApplicationCommands.h"
#include "app/base/CommandTables.h"
#include "app/base/GuiPrompter.h"
#include "app/base/HelpMessageDialog.h"
#include "app/controls/CQuorvBar.h"
#include "app/dialogs/CBlockDlg.h"
#include "app/dialogs/CFindDlg.h"
#include "app/dialogs/COptionsDlg.h"
#include "app/dialogs/CSplashWnd.h"
#include "app/dialogs/CTipDlg.h"
#include "app/dialogs/CTrackDlg.h"
#include "app/dialogs/CWebImportOptionsDlg.h"
#include "app/frame/CChildFrame.h"
#include "app/frame/DialogHelpKeys.h"
#include "app/frame/HelpContext.h"
#include "app/progress/DialogProgress.h"
#include "app/views/CClickView.h"
#include "lookup/Discogs.h"
#include "resources/StringTable.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <gtk/gtk.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using helpctx::kCommand;
using helpctx::kNonClient;
using helpctx::kWindow;

TEST(HelpBookMapTest, ReadsCommandsWindowsHexadecimalContextsAndRanges) {
    const auto map = HelpBook::ParseMap("# a comment line\n"
                                        "command 57600   open.html  # after the page\n"
                                        "window 164 filters.html\n"
                                        "area 3 frame.html\n"
                                        "0x3F113 wave.html\n"
                                        "command 35000-35002 tracks.html\n"
                                        "command 70000 too-big.html\n"
                                        "command 12x bad-number.html\n"
                                        "command 9-3 backwards.html\n"
                                        "window 200\n"
                                        "nonsense 5 page.html\n");
    const std::map<uint32_t, std::wstring> expected = {
        {kCommand + 57600, L"open.html"},   {kWindow + 164, L"filters.html"},
        {kNonClient + 3, L"frame.html"},    {0x3F113, L"wave.html"},
        {kCommand + 35000, L"tracks.html"}, {kCommand + 35001, L"tracks.html"},
        {kCommand + 35002, L"tracks.html"}};
    EXPECT_EQ(map, expected);
}

// The modal window shown (a message box), or null.
GtkWindow *ShownModalWindow() {
    GList *tops = gtk_window_list_toplevels();
    GtkWindow *found = nullptr;
    for (GList *top = tops; top; top = top->next) {
        GtkWindow *window = GTK_WINDOW(top->data);
        if (gtk_window_get_modal(window) && gtk_widget_get_mapped(GTK_WIDGET(window)))
            found = window;
    }
    g_list_free(tops);
    return found;
}

// Closes the modal box shown: a box of the toolkit's own make, or a native one.
void CloseShownBox() {
    for (wxWindow *top : wxTopLevelWindows)
        if (auto *dialog = dynamic_cast<wxDialog *>(top); dialog && dialog->IsModal()) {
            dialog->EndModal(wxID_OK);
            return;
        }
    if (GtkWindow *box = ShownModalWindow(); box && GTK_IS_DIALOG(box))
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
}

class HelpBookTest : public guitest::ShellWindowTest {
protected:
    void TearDown() override {
        if (HelpBook *book = frame_->GetHelpBook())
            book->Close();
        guitest::Pump();
        ShellWindowTest::TearDown();
    }
    // The page the help window shows, without the book's address in front; empty when it is not open.
    std::wstring ShownPage() {
        HelpBook *book = frame_->GetHelpBook();
        if (!book || !book->GetPageWindow())
            return {};
        guitest::PumpUntil([&] { return !book->GetPageWindow()->GetOpenedPage().empty(); }, 5);
        const std::wstring page = book->GetPageWindow()->GetOpenedPage().ToStdWstring();
        const size_t slash = page.find_last_of(L"/:");
        return slash == std::wstring::npos ? page : page.substr(slash + 1);
    }
};

TEST_F(HelpBookTest, HelpTopicsOpensTheContentsAndAContextWithoutAPageDoesToo) {
    wxCommandEvent topics(wxEVT_MENU, WxIdOf(cmd::HelpTopics));
    frame_->ProcessWindowEvent(topics);
    HelpBook *book = frame_->GetHelpBook();
    ASSERT_NE(book, nullptr);
    ASSERT_TRUE(book->IsLoaded()) << "the build packs quorvane.htb beside the program";
    ASSERT_NE(book->GetPageWindow(), nullptr);
    wxWindow *window = wxGetTopLevelParent(book->GetPageWindow());
    ASSERT_TRUE(guitest::PumpUntil([&] { return window->IsShownOnScreen(); }));
    EXPECT_EQ(ShownPage(), L"index.html");
    // Read as a page, not shown as text: the title comes from the page's head.
    EXPECT_EQ(book->GetPageWindow()->GetOpenedPageTitle(), L"Quorvane Help");
    EXPECT_TRUE(prompter_.asked.empty());
    guitest::Pump();
    guitest::SaveScreenshot(window, "help-window");

    struct Case {
        uint32_t context;
        const wchar_t *page;
    };
    const Case cases[] = {{kWindow + 164, L"filters.html"},
                          {kWindow + 999, L"index.html"},
                          {kCommand + 32868, L"recording.html"},
                          {kWindow + 156, L"recording.html"},
                          {kNonClient + 2, L"progress.html"}};
    for (const Case &c : cases) {
        frame_->ShowHelpContext(c.context);
        EXPECT_EQ(ShownPage(), c.page) << std::hex << c.context;
    }
    EXPECT_TRUE(prompter_.asked.empty());
}

TEST_F(HelpBookTest, F1InADialogOpensThatDialogsPage) {
    BlockScanRequest blockRescan;
    blockRescan.caption = L"Re-Scan Block";
    blockRescan.settings.SuperRepeat = -1;
    // Never asked: the dialog only reaches the service through its Test button.
    const WebImportOptions web;
    Discogs discogs(web, "https://127.0.0.1:9");
    struct Case {
        std::function<wxDialog *()> make;
        const wchar_t *page;
    };
    const Case cases[] = {
        {[&] { return new CFindDlg(FindSelectionMode::Mag30, 5, 1.8, frame_); }, L"find.html"},
        {[&] { return new COptionsDlg(ScanOptions(), frame_); }, L"auto-scan-options.html"},
        {[&] { return new CTrackDlg(frame_); }, L"track-scan.html"},
        {[&] { return new CBlockDlg(blockRescan, frame_); }, L"scanning.html"},
        {[&] { return new CWebImportOptionsDlg(discogs, web, frame_); }, L"web-import-options.html"},
    };
    for (const Case &c : cases) {
        wxDialog *dialog = c.make();
        dialog->Show();
        ASSERT_TRUE(guitest::PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        // The key goes to a control of the dialog, as a key press on it does.
        wxWindow *control = dialog->GetChildren().GetFirst()->GetData();
        wxKeyEvent f1(wxEVT_CHAR_HOOK);
        f1.m_keyCode = WXK_F1;
        f1.SetEventObject(control);
        control->ProcessWindowEvent(f1);
        EXPECT_EQ(ShownPage(), c.page) << dialog->GetTitle();
        if (c.page == std::wstring(L"find.html")) {
            guitest::SaveScreenshot(wxGetTopLevelParent(frame_->GetHelpBook()->GetPageWindow()),
                                    "help-window-find");
        }
        dialog->Destroy();
        guitest::Pump();
    }
    // Other keys, and F1 with a modifier, are the dialog's own.
    auto *dialog = new CTrackDlg(frame_);
    wxKeyEvent shifted(wxEVT_CHAR_HOOK);
    shifted.m_keyCode = WXK_F1;
    shifted.m_shiftDown = true;
    shifted.SetEventObject(dialog);
    EXPECT_EQ(DialogHelpKeys::ContextOf(dialog), kWindow + 275);
    frame_->ShowHelpContext(kWindow + 164);
    dialog->ProcessWindowEvent(shifted);
    EXPECT_EQ(ShownPage(), L"filters.html");
    EXPECT_EQ(DialogHelpKeys::ContextOf(frame_), 0u);
    dialog->Destroy();
}

// The noise profile's notices end "press 'F1' for additional help.": F1 in them, as a filter run's
// progress window raises them, opens the page that explains them.
TEST_F(HelpBookTest, F1InANoticeThatOffersHelpOpensItsPage) {
    GuiPrompter gui;
    Prompter *tests = SetPrompter(&gui);
    for (const unsigned notice : {61449u, 61453u}) {
        SCOPED_TRACE(notice);
        bool shown = false;
        std::wstring text, page;
        // Help opens beside the box, which stays up: the help is read and closed, and once it has gone
        // the box is answered (after ten seconds without help too, and the test fails).
        HelpMessageDialog *box = nullptr;
        bool closed = false;
        wxTimer probe;
        const auto started = std::chrono::steady_clock::now();
        probe.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
            wxWindow *html = frame_->GetHelpBook()->GetPageWindow();
            wxWindow *help = html ? wxGetTopLevelParent(html) : nullptr;
            if (help && help->IsShownOnScreen()) {
                if (!closed) {
                    page = ShownPage();
                    help->Close();
                    closed = true;
                }
                return;
            }
            if (!closed && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
                return;
            probe.Stop();
            box->EndModal(wxID_OK);
        });
        wxTimer press;
        press.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
            for (wxWindow *top : wxTopLevelWindows)
                if (auto *found = dynamic_cast<HelpMessageDialog *>(top); found && found->IsModal())
                    box = found;
            if (!box || !box->IsShownOnScreen())
                return;
            press.Stop();
            shown = true;
            text = box->GetMessage().ToStdWstring();
            // The key goes to the box's focused button, as a key press does.
            wxWindow *control = wxWindow::FindFocus();
            if (!control || wxGetTopLevelParent(control) != box)
                control = box->GetChildren().GetFirst()->GetData();
            wxKeyEvent f1(wxEVT_CHAR_HOOK);
            f1.m_keyCode = WXK_F1;
            f1.SetEventObject(control);
            if (notice == 61449u)
                guitest::SaveScreenshot(box, "noise-profile-notice");
            probe.Start(50);
            control->ProcessWindowEvent(f1);
        });
        press.Start(50);
        {
            DialogProgress progress(L"Filtering");
            progress.ReportNotice(notice);
        }
        press.Stop();
        probe.Stop();
        guitest::Pump();
        EXPECT_TRUE(shown);
        EXPECT_NE(text.find(L"press 'F1' for additional help."), std::wstring::npos) << text;
        EXPECT_EQ(page, L"progress.html");
    }
    SetPrompter(tests);
}

// Help opened with F1 over a notice, closed, and the notice answered with Return at once: the
// help window is gone, the notice closes, and the toolkit has nothing to complain of.
TEST_F(HelpBookTest, NoticeAnsweredRightAfterItsHelpClosesRealClick) {
    GuiPrompter gui;
    Prompter *tests = SetPrompter(&gui);
    HelpMessageDialog *box = nullptr;
    bool helpShown = false, answered = false;
    wxTimer step;
    step.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        if (!box) {
            for (wxWindow *top : wxTopLevelWindows)
                if (auto *found = dynamic_cast<HelpMessageDialog *>(top); found && found->IsModal())
                    box = found;
            if (!box || !box->IsShownOnScreen()) {
                box = nullptr;
                return;
            }
            guitest::RealKeyIn(box, WXK_F1);
            return;
        }
        wxWindow *html = frame_->GetHelpBook() ? frame_->GetHelpBook()->GetPageWindow() : nullptr;
        wxWindow *help = html ? wxGetTopLevelParent(html) : nullptr;
        if (answered || !help || !help->IsShownOnScreen())
            return;
        helpShown = true;
        guitest::SaveScreenshot(help, "help-window-over-a-notice");
        help->Close();
        answered = true;
        wxUIActionSimulator().Char(WXK_RETURN);
    });
    // A safety net: a notice still up after this is closed, and the test fails.
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        if (box && box->IsModal())
            box->EndModal(wxID_CANCEL);
    });
    step.Start(100);
    stop.StartOnce(15000);
    {
        DialogProgress progress(L"Filtering");
        progress.ReportNotice(61449);
    }
    const bool inTime = stop.IsRunning();
    step.Stop();
    stop.Stop();
    SetPrompter(tests);
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(inTime) << "Return did not answer the notice";
    EXPECT_TRUE(guitest::PumpUntil([&] { return frame_->GetHelpBook()->GetPageWindow() == nullptr; }, 2));
    // The closed help window goes once nothing uses it.
    EXPECT_TRUE(guitest::PumpUntil([] {
        for (wxWindow *top : wxTopLevelWindows)
            if (dynamic_cast<wxHtmlHelpFrame *>(top))
                return false;
        return true;
    }));
}

// F1 in a modal dialog: the help window that opens takes input while the dialog is up (the dialog's
// grab does not reach it), and the dialog keeps its own grab, whether the help was open before the
// dialog or not.
TEST_F(HelpBookTest, HelpOpenedFromAModalDialogTakesInput) {
    for (bool openBefore : {false, true}) {
        SCOPED_TRACE(openBefore);
        if (openBefore)
            frame_->ShowHelpContext(kWindow + 164);
        bool reachable = false, probed = false;
        std::wstring page;
        auto *dialog = new CFindDlg(FindSelectionMode::Mag30, 5, 1.8, frame_);
        // Looks at the help window while it is up beside the dialog and closes it, then, once it has
        // gone, the dialog (after ten seconds without help too, and the test fails).
        wxTimer probe;
        const auto started = std::chrono::steady_clock::now();
        probe.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
            wxWindow *html = frame_->GetHelpBook()->GetPageWindow();
            auto *help = html ? dynamic_cast<wxTopLevelWindow *>(wxGetTopLevelParent(html)) : nullptr;
            if (help && help->IsShownOnScreen()) {
                if (probed)
                    return;
                probed = true;
                page = ShownPage();
                GtkWindow *gtk = GTK_WINDOW(help->GetHandle());
                GtkWidget *grab = gtk_window_group_get_current_grab(gtk_window_get_group(gtk));
                GtkWindow *own = GTK_WINDOW(dialog->GetHandle());
                reachable = help->IsEnabled() && gtk_widget_is_sensitive(GTK_WIDGET(gtk)) &&
                            (grab == nullptr || grab == GTK_WIDGET(gtk)) &&
                            gtk_window_group_get_current_grab(gtk_window_get_group(own)) == GTK_WIDGET(own);
                guitest::SaveScreenshot(help, "help-window-over-a-dialog");
                help->Close();
                return;
            }
            if (!probed && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
                return;
            probe.Stop();
            dialog->EndModal(wxID_CANCEL);
        });
        wxTimer press;
        press.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
            if (!dialog->IsModal() || !dialog->IsShownOnScreen())
                return;
            press.Stop();
            probe.Start(50);
            wxWindow *control = dialog->GetChildren().GetFirst()->GetData();
            wxKeyEvent f1(wxEVT_CHAR_HOOK);
            f1.m_keyCode = WXK_F1;
            f1.SetEventObject(control);
            control->ProcessWindowEvent(f1);
        });
        press.Start(50);
        dialog->ShowModal();
        probe.Stop();
        dialog->Destroy();
        guitest::Pump();
        ASSERT_TRUE(probed);
        EXPECT_EQ(page, L"find.html");
        EXPECT_TRUE(reachable);
    }
}

// The screen point at the middle of a tool bar button, from the toolkit's own layout.
wxPoint ToolCentreOnScreen(wxToolBar *tools, int id) {
    GtkWidget *bar = tools->GetHandle(); // in an event box
    if (bar && GTK_IS_BIN(bar) && !GTK_IS_TOOLBAR(bar))
        bar = gtk_bin_get_child(GTK_BIN(bar));
    if (!bar || !GTK_IS_TOOLBAR(bar))
        return wxDefaultPosition;
    GtkToolItem *item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(bar), tools->GetToolPos(id));
    if (!item || !gtk_widget_get_mapped(GTK_WIDGET(item)))
        return wxDefaultPosition;
    GtkWidget *top = gtk_widget_get_toplevel(bar);
    int x = 0, y = 0, originX = 0, originY = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(item), top,
                                     gtk_widget_get_allocated_width(GTK_WIDGET(item)) / 2,
                                     gtk_widget_get_allocated_height(GTK_WIDGET(item)) / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    return wxPoint(originX + x, originY + y);
}

TEST_F(HelpBookTest, ContextHelpOnAToolBarButtonOrAPaneOpensItsPage) {
    // The click of context help arrives as a help event from the window under the pointer.
    wxToolBar *tools = frame_->GetMainToolBar();
    ASSERT_NE(tools, nullptr);
    // The click is on the Filters button.
    guitest::Pump();
    const wxPoint filters = tools->ScreenToClient(ToolCentreOnScreen(tools, WxIdOf(cmd::Filters)));

    struct Case {
        wxWindow *window;
        wxPoint point; // in the window
        const wchar_t *page;
    };
    const Case cases[] = {{tools, filters, L"filters.html"},
                          {frame_->GetControlBar(), wxPoint(5, 5), L"control-bar.html"},
                          {frame_->GetLowerFrame(), wxPoint(5, 5), L"lower-view.html"},
                          {frame_->GetListFrame(), wxPoint(5, 5), L"correction-list.html"}};
    for (const Case &c : cases) {
        wxHelpEvent help(wxEVT_HELP, c.window->GetId(), c.window->ClientToScreen(c.point),
                         wxHelpEvent::Origin_HelpButton);
        help.SetEventObject(c.window);
        c.window->ProcessWindowEvent(help);
        EXPECT_EQ(ShownPage(), c.page) << c.window->GetName();
    }
}

// Context help as the user gives it: Shift+F1 (its command), then a click with the question-mark pointer on a
// button of the tool bar or on a pane.
TEST_F(HelpBookTest, ContextHelpModeThenARealClickOpensThePageOfWhatWasClicked) {
    wxToolBar *tools = frame_->GetMainToolBar();
    ASSERT_NE(tools, nullptr);
    guitest::Pump();
    struct Case {
        std::function<wxPoint()> where;
        const wchar_t *page;
    };
    const Case cases[] = {
        {[&] { return ToolCentreOnScreen(tools, WxIdOf(cmd::Filters)); }, L"filters.html"},
        {[&] { return frame_->GetListFrame()->ClientToScreen(wxPoint(20, 20)); }, L"correction-list.html"},
        {[&] { return frame_->GetControlBar()->ClientToScreen(wxPoint(5, 5)); }, L"control-bar.html"},
    };
    for (const Case &c : cases) {
        const wxPoint point = c.where();
        ASSERT_NE(point, wxDefaultPosition) << "the Filters button is on the tool bar";
        SCOPED_TRACE(testing::Message() << point.x << "," << point.y);
        // The pointer rests elsewhere before the mode starts.
        wxUIActionSimulator sim;
        sim.MouseMove(frame_->GetLowerFrame()->ClientToScreen(wxPoint(30, 30)));
        guitest::Pump();
        bool clicked = false;
        wxTimer click;
        click.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
            if (clicked)
                return;
            clicked = true;
            click.Stop();
            // Where it lies now: a window manager that is slow to place the frame may move it after the
            // mode has started.
            sim.MouseMove(c.where());
            sim.MouseClick();
        });
        // A safety net: a click that never ends the mode ends it with a key.
        wxTimer escape;
        escape.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
            wxKeyEvent key(wxEVT_KEY_DOWN);
            key.m_keyCode = WXK_ESCAPE;
            frame_->GetEventHandler()->ProcessEvent(key);
        });
        click.Start(200);
        escape.StartOnce(8000);
        // Shift+F1 is the command's key: the mode runs until the click.
        wxCommandEvent contextHelp(wxEVT_MENU, WxIdOf(cmd::ContextHelp));
        frame_->ProcessWindowEvent(contextHelp);
        escape.Stop();
        click.Stop();
        EXPECT_TRUE(clicked);
        EXPECT_EQ(ShownPage(), c.page);
        if (HelpBook *book = frame_->GetHelpBook())
            book->Close();
        guitest::Pump();
    }
}

TEST_F(HelpBookTest, EveryContextOfTheFrameLandsOnAPageOfTheBook) {
    HelpBook book;
    ASSERT_TRUE(book.Load(HelpBook::DefaultFile()));

    std::set<uint32_t> contexts;
    // Every command of the menus, keys, tool bar and the waveform view's popups, and the Tracks menu's list.
    std::set<int> commands = EveryCommandId();
    for (int id = cmd::TrackItemFirst; id <= cmd::TrackItemLast; ++id)
        commands.insert(id);
    for (int id : commands)
        contexts.insert(kCommand + uint32_t(id));

    // The contexts the frame redirects, and the windows and dialogs that ask for help.
    for (uint32_t id : {1018u, 1019u, 1021u, 1027u, 1029u, 1055u, 1239u, 1265u, 1452u, 1467u})
        contexts.insert(kCommand + id);
    for (uint32_t id : {100u, 102u, 104u, 107u, 112u, 114u, 128u, 129u, 132u, 140u, 141u, 143u, 144u,
                        156u, 157u, 163u, 164u, 169u, 170u, 172u, 173u, 177u, 178u, 179u, 180u, 181u,
                        193u, 209u, 214u, 217u, 218u, 219u, 223u, 228u, 229u, 230u, 231u, 232u, 235u,
                        236u, 242u, 250u, 256u, 260u, 262u, 265u, 267u, 270u, 275u, 280u, 281u})
        contexts.insert(kWindow + id);
    for (uint32_t area = 0; area <= 0x15; ++area)
        contexts.insert(kNonClient + area);

    for (uint32_t context : contexts)
        for (bool spectral : {false, true})
            for (bool wave : {false, true}) {
                const uint32_t mapped = MapHelpContext(context, spectral, wave);
                const std::wstring page = book.PageFor(mapped);
                EXPECT_FALSE(page.empty())
                    << std::hex << "context 0x" << context << " (as 0x" << mapped << ") has no page";
                EXPECT_TRUE(page.empty() || book.HasPage(page)) << page << " is not in the book";
            }
    // The map names no page the book lacks, and the book's pages open.
    EXPECT_FALSE(book.HasPage(L"no-such-page.html"));
}

// While one lives, this thread reads files as a user without special rights does: the tests may run
// as root, whose rights to read and search pass over permission bits. It takes those two rights out
// of the thread's effective set (they stay permitted, so they are taken back at the end).
class WithoutRightsOverFiles {
public:
    WithoutRightsOverFiles() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutRightsOverFiles() {
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutRightsOverFiles(const WithoutRightsOverFiles &) = delete;
    WithoutRightsOverFiles &operator=(const WithoutRightsOverFiles &) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// A help book that cannot be read is reported in our words, with the reason, and the toolkit says
// nothing of its own (it would show a bare "invalid zip file").
TEST_F(HelpBookTest, ABookThatCannotBeReadIsReportedWithItsReason) {
    test_support::TempFolder folder("quorvane-help");
    const auto missing = folder / "missing.htb";
    const auto directory = folder / "directory.htb";
    std::filesystem::create_directories(directory);
    const auto text = folder / "text.htb";
    std::ofstream(text) << "not a book\n";
    const auto truncated = folder / "truncated.htb";
    std::ofstream(truncated, std::ios::binary) << std::string("PK\x03\x04\x14\x00", 6);
    // A zip archive with pages but no project.
    const auto noProject = folder / "no-project.htb";
    {
        wxFFileOutputStream out(noProject.wstring());
        wxZipOutputStream zip(out);
        zip.PutNextEntry("index.html");
        const std::string page = "<html><body>A page</body></html>";
        zip.Write(page.data(), page.size());
        zip.Close();
    }
    // A folder above the book that may not be searched, and a link that leads round to itself: the
    // reasons are the system's.
    const auto locked = folder / "locked";
    std::filesystem::create_directories(locked);
    std::ofstream(locked / "quorvane.htb") << "PK";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const auto loop = folder / "loop";
    std::filesystem::create_directory_symlink(loop, loop);
    struct Case {
        std::filesystem::path file;
        const wchar_t *reason;
    };
    const Case cases[] = {
        {locked / "quorvane.htb", L"It cannot be reached: Permission denied."},
        {loop / "quorvane.htb", L"It cannot be reached: Too many levels of symbolic links."},
        {missing, L"There is no such file."},
        {directory, L"It is a folder, not a file."},
        {text, L"It is not a help book: a help book is a zip archive."},
        {truncated, L"The file holds no help project (.hhp), or its project or contents are damaged."},
        {noProject, L"The file holds no help project (.hhp), or its project or contents are damaged."}};

    // What the toolkit would log (and show at the next idle time).
    struct Logged : wxLog {
        std::vector<wxString> messages;
        void DoLogTextAtLevel(wxLogLevel, const wxString &text) override { messages.push_back(text); }
    };
    Logged logged;
    wxLog *previous = wxLog::SetActiveTarget(&logged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.string());
        prompter_.asked.clear();
        frame_->SetHelpBookFile(c.file);
        {
            WithoutRightsOverFiles user;
            frame_->ShowHelpContext(kWindow + 164);
        }
        wxLog::FlushActive();
        ASSERT_EQ(prompter_.asked.size(), 1u);
        EXPECT_EQ(prompter_.asked[0].text,
                  L"The help file " + c.file.wstring() + L" cannot be read.\n" + c.reason);
        EXPECT_EQ(frame_->GetHelpBook()->GetPageWindow(), nullptr);
    }
    wxLog::SetActiveTarget(previous);
    EXPECT_TRUE(logged.messages.empty()) << logged.messages.front();
}

// F1 while the splash window shows, without a help book: the message that says so is not the
// splash's, whose timer closes it while the message is up; the tip of the day then opens over the
// message, and closing the tip and then the message leaves the program running.
TEST_F(HelpBookTest, AMissingBookReportedUnderTheSplashOutlivesTheSplash) {
    test_support::TempFolder folder("quorvane-help");
    frame_->SetHelpBookFile(folder / "quorvane.htb");
    GuiPrompter gui;
    Prompter *tests = SetPrompter(&gui);
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(frame_);
    const wxWindow *splash = CSplashWnd::Get();
    ASSERT_NE(splash, nullptr);
    // The start-up steps wait for the splash: the tip of the day comes when it has gone.
    bool tipShown = false;
    CSplashWnd::WhenHidden([&] {
        CTipDlg tip(frame_, ApplicationCommands::GetRegistry(), folder / "tips.txt");
        tip.ShowModal();
        tipShown = true;
    });

    // The message box: its parent and text, as it comes up.
    struct Watch : wxModalDialogHook {
        const wxWindow *parent = nullptr;
        wxString message;
        int Enter(wxDialog *dialog) override {
            if (auto *box = dynamic_cast<wxMessageDialogBase *>(dialog)) {
                parent = box->GetParent();
                message = box->GetMessage();
            }
            return wxID_NONE;
        }
        void Exit(wxDialog *) override {}
    } watch;
    watch.Register();

    // While the message is up: the splash's timer fires, the tip comes and is closed, then the message.
    const auto started = std::chrono::steady_clock::now();
    wxTimer steps;
    steps.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        if (!ShownModalWindow())
            return;
        if (CSplashWnd::Get()) {
            CSplashWnd::HideSplashScreen();
            return;
        }
        for (wxWindow *top : wxTopLevelWindows)
            if (auto *tip = dynamic_cast<CTipDlg *>(top); tip && tip->IsModal()) {
                guitest::SaveScreenshot(tip, "tip-over-help-message");
                tip->EndModal(wxID_OK);
                return;
            }
        if (tipShown || std::chrono::steady_clock::now() - started > std::chrono::seconds(20))
            CloseShownBox();
    });
    steps.Start(150);
    wxCommandEvent f1(wxEVT_MENU, WxIdOf(cmd::Help));
    frame_->ProcessWindowEvent(f1);
    steps.Stop();
    guitest::Pump();
    watch.Unregister();
    SetPrompter(tests);
    CSplashWnd::EnableSplashScreen(false);

    EXPECT_TRUE(tipShown);
    EXPECT_NE(watch.parent, splash);
    EXPECT_EQ(watch.parent, frame_);
    EXPECT_TRUE(watch.message.StartsWith(L"The help file ")) << watch.message;
    EXPECT_TRUE(watch.message.EndsWith(L"There is no such file.")) << watch.message;
    EXPECT_EQ(CSplashWnd::Get(), nullptr);
}

// The help window closed with its close box and opened again, three times (under a window manager
// too): it comes back on the page asked for, and nothing of the closed window is touched (GTK would
// complain of dead widgets, which fails the test).
TEST_F(HelpBookTest, HelpClosedWithItsCloseBoxOpensAgain) {
    const auto wave = std::filesystem::temp_directory_path() / "quorvane-help-side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    ASSERT_TRUE(doc_->GetDoc().OpenAudioFile(wave.wstring()));
    guitest::Pump();
    const uint32_t contexts[] = {kWindow + 164, kWindow + 102, kWindow + 164};
    const wchar_t *pages[] = {L"filters.html", L"correction-list.html", L"filters.html"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        frame_->ShowHelpContext(contexts[round]);
        HelpBook *book = frame_->GetHelpBook();
        ASSERT_NE(book->GetPageWindow(), nullptr);
        wxWindow *help = wxGetTopLevelParent(book->GetPageWindow());
        ASSERT_TRUE(guitest::PumpUntil([&] { return help->IsShownOnScreen(); }));
        EXPECT_EQ(ShownPage(), pages[round]);
        guitest::PumpUntil([] { return false; }, 0.5);
        // What the close box does: the window manager asks the window to close.
        gtk_window_close(GTK_WINDOW(help->GetHandle()));
        ASSERT_TRUE(guitest::PumpUntil([&] { return book->GetPageWindow() == nullptr; }));
        guitest::PumpUntil([] { return false; }, 0.5);
    }
    std::filesystem::remove(wave);
}

} // namespace
