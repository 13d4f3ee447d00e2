/*
 * Exercises the batch dialog by calling its methods and sending button events to its controls,
 * then reading back the log, the file dialog it opened and its running state. The fixture supplies
 * dialog_ and frame_. Checks on the running state sit inside the callback given to RunBatch,
 * because that state ends when the call returns or throws.
 */
#include "app/batch/CBatchDlg.h"
#include "tests/app/BatchDialogFixture.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/textctrl.h>

namespace {

using guitest::TestPrompter;

class CBatchDlgTest : public guitest::BatchDialogFixture {};

TEST_F(CBatchDlgTest, AppendLogAddsTextAsGivenAndKeepsTheEndInView) {
    for (int i = 1; i <= 40; ++i)
        dialog_->AppendLog(wxString::Format(L"Opening: /music/side %d.wav \r\n", i).ToStdWstring(), 0);
    dialog_->AppendLog(L"\tDetecting Clicks: ", 0);
    dialog_->AppendLog(L"Found: 12 \r\n", 0);
    dialog_->AppendLog(L"----Error Opening File----\r\n", 1);
    const std::wstring text = dialog_->GetLogText();
    // The first two pieces share a line because the tab-led one came without a line end, and each
    // \r\n passed in reads back as a single \n.
    EXPECT_NE(text.find(L"\tDetecting Clicks: Found: 12 \n----Error Opening File----\n"), std::wstring::npos)
        << "no line end is added";
    wxTextCtrl *log = dialog_->GetLog();
    EXPECT_EQ(log->GetInsertionPoint(), log->GetLastPosition());

    wxTextAttr style;
    // An offset in the returned text serves as a position in the control, which works only while
    // both count a line end as one character.
    ASSERT_TRUE(log->GetStyle(static_cast<long>(text.find(L"Error")), style));
    EXPECT_EQ(style.GetTextColour(), wxColour(255, 0, 0));
    ASSERT_TRUE(log->GetStyle(static_cast<long>(text.find(L"Found")), style));
    // Text without a colour of its own may report none or a default one; only red fails.
    EXPECT_FALSE(style.HasTextColour() && style.GetTextColour() == wxColour(255, 0, 0));
}

// "Add" offers what File > Open offers, several files at once, in the current folder.
TEST_F(CBatchDlgTest, AddOffersTheOpenFileListInTheCurrentFolder) {
    test_support::TempFolder folder("quorvane-batchadd");
    ASSERT_TRUE(guitest::WriteClickyRecording(folder / "side A.wav"));
    test_support::WriteBytes(folder / "side B.flac", "fLaC", 4);
    test_support::WriteBytes(folder / "side A.ses", "session", 7);
    test_support::WriteBytes(folder / "cover.jpg", "jpeg", 4);
    const wxString before = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(folder.Narrow()));
    // A failed ASSERT returns early, so the destructor restores the working directory. Declared
    // after folder, it runs before folder is destroyed.
    struct Back {
        wxString folder;
        ~Back() { wxSetWorkingDirectory(folder); }
    } back{before};

    guitest::FileDialogWatch watch(3, "batch-add-dialog");
    wxCommandEvent add(wxEVT_BUTTON, CBatchDlg::Add);
    add.SetEventObject(dialog_->FindWindow(CBatchDlg::Add));
    dialog_->FindWindow(CBatchDlg::Add)->GetEventHandler()->ProcessEvent(add);
    ASSERT_EQ(watch.shown.size(), 1u);
    const guitest::FileDialogWatch::Shown &shown = watch.shown[0];
    EXPECT_EQ(shown.message, L"Batch Open");
    EXPECT_EQ(
        shown.wildcard,
        L"All Compatible Files|*.ape;*.APE;*.flac;*.FLAC;*.mp3;*.MP3;*.ses;*.SES;*.bak;*.BAK;*.wav;*.WAV|"
        L"Ape Files (*.ape)|*.ape;*.APE|Flac Files (*.flac)|*.flac;*.FLAC|Mp3 Files (*.mp3)|*.mp3;*.MP3|"
        L"Quorvane Session Files (*.ses;*.bak)|*.ses;*.SES;*.bak;*.BAK|Wave Files  (*.wav)|*.wav;*.WAV");
    // Index 0 is the first description and pattern pair, whose patterns match the .wav, .flac and
    // .ses files but not the .jpg.
    EXPECT_EQ(shown.filterIndex, 0);
    EXPECT_TRUE(shown.style & wxFD_MULTIPLE);
    EXPECT_TRUE(shown.style & wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(shown.listed, 3) << "the folder's recordings and session, not the picture";
}

TEST_F(CBatchDlgTest, QuitWhileRunningAsksThenClosingIsRefused) {
    TestPrompter prompter;
    prompter.answers = {IDNO};
    dialog_->RunBatch([&] {
        EXPECT_TRUE(dialog_->IsRunning());
        EXPECT_FALSE(dialog_->Close()) << "closing a running batch only asks to abort";
        EXPECT_EQ(prompter.asked.size(), 1u);
        EXPECT_TRUE(dialog_->IsShown());
    });
    EXPECT_FALSE(dialog_->IsRunning());
    // The IDNO answer turned the abort down, so the flag is still 0 after the run.
    EXPECT_EQ(dialog_->GetAbortFlag(), 0);

    // Idle, Quit closes the dialog.
    wxCommandEvent quit(wxEVT_BUTTON, wxID_CANCEL);
    dialog_->FindWindow(wxID_CANCEL)->GetEventHandler()->ProcessEvent(quit);
    EXPECT_FALSE(dialog_->IsShown());
}

TEST_F(CBatchDlgTest, AFailedLoopStillLeavesTheRunningState) {
    // The exception must reach the caller, yet the running state has to be undone on the way out,
    // or the main window would stay disabled.
    EXPECT_THROW(dialog_->RunBatch([] { throw std::runtime_error("disk full"); }), std::runtime_error);
    EXPECT_FALSE(dialog_->IsRunning());
    EXPECT_TRUE(frame_->IsEnabled());
    EXPECT_EQ(static_cast<wxButton *>(dialog_->FindWindow(wxID_CANCEL))->GetLabel(), L"Quit");
}

} // namespace
