// "View" in the web search and in the track-duration windows: the page goes to the desktop's browser
// as the program sets it up when it starts, and a page that cannot be opened is said so.
#include "app/CMainFrame.h"
#include "app/dialogs/AlbumLookup.h"
#include "app/dialogs/CDiscogsSearchDlg.h"
#include "app/dialogs/CSortableListCtrl.h"
#include "app/dialogs/TrackDurationDlg.h"
#include "foundation/CodePage.h"
#include "lookup/MusicBrainz.h"
#include "lookup/models/DiscogsRelease.h"
#include "settings/WebImportOptions.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/AlbumService.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/textctrl.h>

namespace {

// Presses View in the web search and track-duration windows, and On-line support in the main
// window, and checks which address goes to the browser and what is said when none opens. SetUp
// points the lookup at a local test service that answers for release 249504, and TearDown drops
// the lookup while the main window still stands. In the first two tests runner_ records the
// addresses and its answer decides whether opening succeeds; messages collect in prompter_.asked.
// The last test sets the recording runner aside and lets the program call a scripted xdg-open.
class WebPageButtons : public guitest::ShellWindowTest {
protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        // Both origins are those of the test service, so neither the release lookup nor the
        // track-duration lookup goes out to the network.
        lookup_ = std::make_unique<AlbumLookup>(web_, service_.ApiOrigin(),
                                                service_.ApiOrigin() + "/ws/2/release/");
        lookup_->SetRecording(folder_.Wide("side1.wav"));
        service_.api.Answer("/releases/249504", 200,
                            test_support::MakeReleaseJson(249504, test_support::SideTracks(3, "3:00"),
                                                          service_.ImageOrigin()));
    }
    void TearDown() override {
        lookup_.reset();
        ShellWindowTest::TearDown();
    }
    // The message the last press gave, or none.
    std::wstring Said(size_t before) const {
        // The argument is the number of messages counted before the press. Only a longer list
        // means something was said, and then the last entry is the one returned.
        return prompter_.asked.size() > before ? prompter_.asked.back().text : std::wstring();
    }

    test_support::AlbumService service_;
    test_support::TempFolder folder_{"quorvane-webpages"};
    WebImportOptions web_;
    std::unique_ptr<AlbumLookup> lookup_;
    guitest::RecordingRunner runner_;
};

TEST_F(WebPageButtons, TheSearchWindowsViewOpensTheReleasePageOrSaysItCannot) {
    Discogs &client = lookup_->GetClient();
    // Asked of the client itself, so the test compares against the address the program builds.
    const std::wstring page = client.GetReleasePageAddress(249504);
    CDiscogsSearchDlg dialog(client, web_, frame_);
    guitest::RunModal(dialog, [&] {
        auto *id = guitest::Control<wxTextCtrl>(&dialog, CDiscogsSearchDlg::IdText);
        // A whole page address is entered in place of a number; the search has to find the id
        // 249504 in it.
        id->SetValue(L"https://www.discogs.com/release/249504-Test-Album");
        guitest::ClickButton(&dialog, CDiscogsSearchDlg::Search);
        ASSERT_EQ(dialog.GetList()->GetItemCount(), 1);
        // View works on the chosen row, so the row gets both selection and focus, and the pump
        // after it lets the dialog take note.
        dialog.GetList()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        guitest::Pump();
        const size_t before = prompter_.asked.size();
        guitest::ClickButton(&dialog, CDiscogsSearchDlg::View);
        EXPECT_EQ(runner_.opened, std::vector<std::wstring>{page});
        EXPECT_EQ(Said(before), L"");
        // From here on the runner reports failure, though it still records the address, which is
        // why two are expected below.
        runner_.answer = false;
        guitest::ClickButton(&dialog, CDiscogsSearchDlg::View);
        EXPECT_EQ(runner_.opened.size(), 2u);
        EXPECT_EQ(Said(before), L"The web page could not be opened in a browser:\n" + page);
    });
}

TEST_F(WebPageButtons, TheDurationWindowsViewOpensTheReleaseOrTheSearchPageOrSaysItCannot) {
    DiscogsRelease release;
    ASSERT_TRUE(lookup_->GetClient().LoadRelease(249504, release));
    std::unique_ptr<MusicBrainz> client = lookup_->MakeMusicBrainz();
    // An empty address gives the service's search page, the one View falls back on when nothing
    // has been typed.
    const std::wstring search = client->GetBrowserAddress(L"");
    const std::wstring address = L"https://musicbrainz.org/release/0f7a6b1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b";
    const std::wstring page = client->GetBrowserAddress(address);
    // If the two addresses were equal, the check on the order of opening would prove nothing.
    ASSERT_NE(search, page);
    // The client is moved into the dialog, so both addresses had to be fetched from it before this
    // line.
    TrackDurationDlg dialog(release, frame_, std::move(client));
    guitest::RunModal(dialog, [&] {
        const size_t before = prompter_.asked.size();
        // Nothing typed: the service's search page.
        guitest::ClickButton(&dialog, TrackDurationDlg::ViewPage);
        guitest::Control<wxTextCtrl>(&dialog, TrackDurationDlg::Address)->SetValue(address);
        guitest::ClickButton(&dialog, TrackDurationDlg::ViewPage);
        EXPECT_EQ(runner_.opened, (std::vector<std::wstring>{search, page}));
        // The count was taken before the first press, so this covers both presses.
        EXPECT_EQ(Said(before), L"");
        runner_.answer = false;
        guitest::ClickButton(&dialog, TrackDurationDlg::ViewPage);
        EXPECT_EQ(Said(before), L"The web page could not be opened in a browser:\n" + page);
    });
}

// With no browser on the desktop, On-line support and View say so once, in the program's words with
// the address; the toolkit shows nothing of its own. The desktop's opener is missing, finds no
// browser, or starts one.
TEST_F(WebPageButtons, WithoutABrowserThePageIsReportedOnceInTheProgramsWords) {
    if (GAppInfo *handler = g_app_info_get_default_for_uri_scheme("https")) {
        // The lookup hands over a reference that has to be dropped here, because the skip leaves
        // the test at once.
        g_object_unref(handler);
        GTEST_SKIP() << "this desktop has a browser; the test would start it";
    }
    test_support::TempFolder bin("quorvane-no-browser");
    const std::filesystem::path opened = bin / "opened.txt";
    // The desktop as it is, with only the opener of the folder on the path, and what the toolkit would
    // log (and show at the next idle time); all put back at the end.
    struct Desktop : wxLog {
        explicit Desktop(const std::string &bin) {
            const char *path = std::getenv("PATH");
            // Copied into a string because the text getenv points to may not outlive the setenv
            // that follows.
            savedPath = path ? path : "";
            setenv("PATH", bin.c_str(), 1);
            previousLog = wxLog::SetActiveTarget(this);
            // Takes the recording runner out, so that opening a page goes the program's own way,
            // and keeps it for the destructor.
            recording = SetShellRunner(nullptr);
        }
        ~Desktop() override {
            SetShellRunner(recording);
            // The log keeps only a pointer to its target, so this object has to be withdrawn
            // before it is destroyed. Doing it in the destructor also covers an ASSERT that leaves
            // the test early.
            wxLog::SetActiveTarget(previousLog);
            setenv("PATH", savedPath.c_str(), 1);
        }
        void DoLogTextAtLevel(wxLogLevel, const wxString &text) override { messages.push_back(text); }

        std::vector<wxString> messages;
        std::string savedPath;
        wxLog *previousLog = nullptr;
        ShellRunner *recording = nullptr;
    } desktop(bin.Narrow());

    Discogs &client = lookup_->GetClient();
    const std::wstring release = client.GetReleasePageAddress(249504);
    const std::wstring support = CMainFrame::kSupportPage;
    struct Case {
        const char *opener; // the desktop opener's script; null: there is none
        bool started;
    } cases[] = {{nullptr, false}, {"exit 3", false}, {"printf '%s' \"$1\" > \"${0%/*}/opened.txt\"", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opener ? c.opener : "no opener");
        // Clears what the case before left behind; an old opener or an old opened.txt would give a
        // false result.
        std::filesystem::remove(bin / "xdg-open");
        std::filesystem::remove(opened);
        if (c.opener) {
            // The unnamed stream closes at the end of the statement, so the script is complete on
            // disk before anything runs it.
            std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << c.opener << "\n";
            // Without the execute permission the script could not be started as a program.
            std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        }
        prompter_.asked.clear();
        wxCommandEvent online(wxEVT_MENU, WxIdOf(cmd::OnlineSupport));
        frame_->ProcessWindowEvent(online);
        guitest::Pump();
        // Brings out what the toolkit has logged now instead of at the next idle time, so it
        // counts towards this case.
        wxLog::FlushActive();
        const std::wstring notOpened = L"The web page could not be opened in a browser:\n";
        if (c.started) {
            EXPECT_TRUE(prompter_.asked.empty());
            EXPECT_EQ(test_support::ReadText(opened), codepage::ToUtf8(support));
        } else {
            // Exactly one message: a second one would mean the failure was reported twice.
            ASSERT_EQ(prompter_.asked.size(), 1u);
            EXPECT_EQ(prompter_.asked[0].text, notOpened + support);
        }

        // The web search window's View goes the same way.
        prompter_.asked.clear();
        CDiscogsSearchDlg dialog(client, web_, frame_);
        guitest::RunModal(dialog, [&] {
            guitest::Control<wxTextCtrl>(&dialog, CDiscogsSearchDlg::IdText)
                ->SetValue(L"https://www.discogs.com/release/249504-Test-Album");
            guitest::ClickButton(&dialog, CDiscogsSearchDlg::Search);
            ASSERT_EQ(dialog.GetList()->GetItemCount(), 1);
            dialog.GetList()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            guitest::Pump();
            guitest::ClickButton(&dialog, CDiscogsSearchDlg::View);
            guitest::Pump();
            wxLog::FlushActive();
            if (!c.started)
                guitest::SaveScreenshot(&dialog, "web-search-no-browser");
        });
        if (c.started) {
            EXPECT_TRUE(prompter_.asked.empty());
        } else {
            ASSERT_EQ(prompter_.asked.size(), 1u);
            EXPECT_EQ(prompter_.asked[0].text, notOpened + release);
        }
        // The text after << is evaluated only when the check fails, so front is not called on an
        // empty list.
        EXPECT_TRUE(desktop.messages.empty()) << desktop.messages.front();
        // Keeps one case's log messages from failing the next.
        desktop.messages.clear();
    }
}

} // namespace
