#include "app/CMainFrame.h"
#include "app/frame/CChildFrame.h"
#include "app/frame/HelpBook.h"
#include "app/progress/ProgressBusy.h"
#include "platform/Registry.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"

#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/filehistory.h>
#include <wx/html/htmlwin.h>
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

// The frame's services around the one document: automatic session saves in idle time, the recent-file
// list kept between runs, help on the focused view.
namespace {

class MainFrameServicesTest : public guitest::ShellWindowTest {
protected:
    test_support::TempFolder folder_{"quorvane-frame"};
};

} // namespace

TEST(MainFrameAutoSaveTest, DueOnlyAfterMoreThanFiveMinutes) {
    EXPECT_FALSE(CMainFrame::IsAutoSaveDue(1000, 1300));
    EXPECT_TRUE(CMainFrame::IsAutoSaveDue(1000, 1301));
    // Switched on at t, the time is t - 298: the save may follow 3 whole seconds later, not 2.
    EXPECT_FALSE(CMainFrame::IsAutoSaveDue(1000 - 298, 1002));
    EXPECT_TRUE(CMainFrame::IsAutoSaveDue(1000 - 298, 1003));
}

TEST_F(MainFrameServicesTest, IdleSavesAModifiedSessionOnlyWhenAutoSaveIsOnAndDue) {
    const auto wave = folder_ / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    ASSERT_TRUE(OpenStartFile(*doc_, wave.wstring()));
    CPellar3Doc &doc = doc_->GetDoc();
    const auto session = folder_ / "side.ses";
    ASSERT_TRUE(doc.GetSessionStore().WriteFile(session.wstring()));
    std::filesystem::remove(session);

    // The switch turns it on and dates the last save back, so the first comes 3 s later.
    const bool was = settings_->options.Global.AutoSave;
    wxCommandEvent toggle(wxEVT_MENU, WxIdOf(cmd::AutoSave));
    frame_->ProcessWindowEvent(toggle);
    ASSERT_NE(settings_->options.Global.AutoSave, was);
    if (!settings_->options.Global.AutoSave)
        frame_->ProcessWindowEvent(toggle);
    ASSERT_TRUE(settings_->options.Global.AutoSave);
    EXPECT_NEAR(double(frame_->GetLastAutoSave()), double(std::time(nullptr) - 298), 2.0);

    // Not modified: nothing is written however long ago the last save was.
    frame_->SetLastAutoSave(std::time(nullptr) - 1000);
    doc.SetModifiedFlag(false);
    guitest::Pump();
    EXPECT_FALSE(std::filesystem::exists(session));
    // Modified but not due: nothing.
    doc.SetModifiedFlag(true);
    frame_->SetLastAutoSave(std::time(nullptr) - 10);
    guitest::Pump();
    EXPECT_FALSE(std::filesystem::exists(session));
    // Modified and due: the session is written at the next idle pass.
    frame_->SetLastAutoSave(std::time(nullptr) - 400);
    wxWakeUpIdle();
    EXPECT_TRUE(guitest::PumpUntil([&] { return std::filesystem::exists(session); }));
    EXPECT_GE(frame_->GetLastAutoSave(), std::time(nullptr) - 5);
    settings_->options.Global.AutoSave = false;
}

TEST_F(MainFrameServicesTest, RecentFilesAreKeptInTheProfileNewestFirstFourAtMost) {
    wxFileHistory *history = docs_->GetFileHistory();
    ASSERT_NE(history, nullptr);
    std::vector<std::wstring> paths;
    for (int i = 1; i <= 5; ++i) {
        paths.push_back((folder_ / ("side" + std::to_string(i) + ".wav")).wstring());
        doc_->AddToRecentFileList(paths.back());
    }
    ASSERT_EQ(history->GetCount(), 4u);
    std::shared_ptr<platform::Registry> registry = platform::Registry::GetDefault();
    EXPECT_EQ(registry->GetString(L"Recent File List", L"File1", L""), paths[4]);
    EXPECT_EQ(registry->GetString(L"Recent File List", L"File4", L""), paths[1]);
    EXPECT_EQ(registry->GetString(L"Recent File List", L"File5", L""), L"");

    // The next run reads them back in the same order.
    while (history->GetCount() > 0)
        history->RemoveFileFromHistory(0);
    frame_->LoadRecentFiles();
    ASSERT_EQ(history->GetCount(), 4u);
    EXPECT_EQ(history->GetHistoryFile(0).ToStdWstring(), paths[4]);
    EXPECT_EQ(history->GetHistoryFile(3).ToStdWstring(), paths[1]);

    // A recent file that has gone is said so and dropped.
    wxCommandEvent open(wxEVT_MENU, wxID_FILE1);
    docs_->ProcessEvent(open);
    ASSERT_FALSE(prompter_.asked.empty());
    EXPECT_NE(prompter_.asked.back().text.find(L"no longer exists"), std::wstring::npos);
    EXPECT_EQ(history->GetCount(), 3u);
}

TEST_F(MainFrameServicesTest, RecentFilesAllShowTheirFullPath) {
    // Two in one folder and one elsewhere: each entry reads the same way, with its folder.
    std::filesystem::create_directories(folder_ / "other");
    const std::vector<std::wstring> paths = {(folder_ / "a.wav").wstring(),
                                             (folder_ / "other" / "b.wav").wstring(),
                                             (folder_ / "c.wav").wstring()};
    for (const std::wstring &path : paths)
        doc_->AddToRecentFileList(path);
    wxMenu *file = frame_->GetMenuBar()->GetMenu(0);
    for (size_t i = 0; i < paths.size(); ++i) {
        wxMenuItem *item = file->FindItem(wxID_FILE1 + static_cast<int>(i));
        ASSERT_NE(item, nullptr) << i;
        // Newest first.
        EXPECT_TRUE(item->GetItemLabelText().EndsWith(paths[paths.size() - 1 - i]))
            << item->GetItemLabelText();
    }
}

TEST_F(MainFrameServicesTest, HelpOpensTheBookOnThePageOfTheFocusedViewThroughTheContextMap) {
    EXPECT_TRUE(UpdatedItem(cmd::HelpTopics)->IsEnabled());
    frame_->GetWaveFrame()->GetView()->SetFocus();
    guitest::Pump();
    wxCommandEvent help(wxEVT_MENU, WxIdOf(cmd::Help));
    frame_->ProcessWindowEvent(help);
    EXPECT_TRUE(prompter_.asked.empty());
    HelpBook *book = frame_->GetHelpBook();
    ASSERT_NE(book, nullptr);
    ASSERT_NE(book->GetPageWindow(), nullptr);
    // Under the focus lies the waveform view, in its waveform display.
    if (wxWindow::FindFocus() && frame_->GetWaveFrame()->IsDescendant(wxWindow::FindFocus())) {
        EXPECT_EQ(frame_->GetLastHelpContext(), 0x3F113u);
        EXPECT_TRUE(book->GetPageWindow()->GetOpenedPage().EndsWith(L"waveform-view.html"))
            << book->GetPageWindow()->GetOpenedPage();
    }
    book->Close();
}
