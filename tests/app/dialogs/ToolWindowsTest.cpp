// The modeless edit, cut-and-splice and noise-profile windows over the real document of the main
// window, with the waveform view's side faked; and the block re-scan command through its dialog.
#include "app/dialogs/CBlockDlg.h"
#include "app/dialogs/CCutDlg.h"
#include "app/dialogs/CEditDlg.h"
#include "app/dialogs/CProfileDlg.h"
#include "app/dialogs/ToolWindowHost.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

namespace {

// Puts real tool windows on a real document and replaces only the view they talk to. FakeHost
// writes the windows' requests to a text log and keeps a playing flag, so a test can check what
// was asked for and in which order. Each test calls Open first, which loads and scans a generated
// recording, and then selects a click or a block where its window needs one. The windows hide
// themselves on OK or Cancel and stay alive until the test destroys them.
class FakeHost : public ToolWindowHost {
public:
    bool IsPlaying() const override { return playing; }
    void StopPlayback() override {
        log.push_back("stop");
        playing = false;
    }
    void PlayBlock(int mode, bool cutPreview, bool repeat) override {
        // Mode 1 with a cut preview is logged as "play 1 cut", and with repeat as "play 1 repeat".
        // The playing flag then stays set until a stop or until the test clears it.
        log.push_back("play " + std::to_string(mode) + (cutPreview ? " cut" : "") +
                      (repeat ? " repeat" : ""));
        playing = true;
    }
    void EndAdjustMode() override { log.push_back("end adjust"); }
    void EndCutMode() override { log.push_back("end cut"); }
    void SetNoiseProfileMode(bool on) override { log.push_back(on ? "profile on" : "profile off"); }
    void CancelBlock() override { log.push_back("cancel block"); }
    void ResetBlock() override { log.push_back("reset block"); }
    void EnableMainControls(bool enable) override { log.push_back(enable ? "controls on" : "controls off"); }
    // Repainting and focus leave no entry, so checks on the last log entry are not disturbed by
    // them.
    void RepaintView() override {}
    void FocusView() override {}
    void GetFadeHandles(int64_t &fade, int64_t &silence) override { fade = silence = 0; }

    // Compares whole entries at any position: "play 1" does not match "play 1 cut".
    bool Logged(const std::string &entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    bool playing = false;
    std::vector<std::string> log;
};

class ToolWindowsTest : public guitest::ShellWindowTest {
protected:
    // The order matters: the file must exist before it is opened, and the re-scan needs the open
    // file. The method returns void because the ASSERT macros leave it with a plain return.
    void Open() {
        ASSERT_TRUE(guitest::WriteClickyRecording(folder_ / "clicky.wav"));
        ASSERT_TRUE(doc_->GetDoc().OpenAudioFile((folder_ / "clicky.wav").wstring()));
        ASSERT_TRUE(doc_->RescanAll());
    }
    CPellar3Doc &Doc() { return doc_->GetDoc(); }
    void Press(wxWindow *window, int id) { guitest::ClickButton(window, id); }
    void Choose(wxWindow *window, int id) {
        auto *radio = wxDynamicCast(window->FindWindow(id), wxRadioButton);
        // SetValue sends no event in wxWidgets, so the one a user's click would cause is built and
        // processed by hand.
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(event);
    }

    test_support::TempFolder folder_{"quorvane-tools"};
    FakeHost host_;
};

TEST_F(ToolWindowsTest, EditWindowAbortsExactlyAndAppliesAsUserCorrection) {
    Open();
    CPellar3Doc &doc = Doc();
    int index = 0;
    // Starts at 1 and stops before the last record, so the click found has a neighbour on both
    // sides. Index 0 is never tried, which lets 0 mean that nothing was found.
    for (int i = 1; i + 1 < doc.GetRecords().Clicks().GetCount() && !index; ++i)
        if (doc.GetRecords().Clicks()[i].type > 0)
            index = i;
    ASSERT_NE(index, 0);
    doc.SelectClick(index);
    // A copy, not a reference: the edits below change the record, and the copy is what Cancel must
    // bring back.
    const Click saved = doc.GetRecords().Clicks()[index];
    auto *edit = new CEditDlg(doc, host_, frame_);
    edit->SetSaved(saved);
    edit->SetText(L"Adjust the correction with the mouse or the cursor keys");
    edit->Show();
    ASSERT_TRUE(guitest::PumpUntil([&] { return edit->IsShownOnScreen(); }));
    // The current index is asked for again on each use instead of relying on the one found by the
    // loop.
    ASSERT_TRUE(doc.EditCorrection(doc.GetCurrentIndex(), saved.width + 8, saved.position + 16));
    guitest::SaveScreenshot(edit, "edit-tool");
    Press(edit, wxID_CANCEL);
    EXPECT_FALSE(edit->IsShown());
    EXPECT_TRUE(host_.Logged("end adjust"));
    // Compares the whole record, so both the width and the position must have been restored.
    EXPECT_EQ(doc.GetRecords().Clicks()[doc.GetCurrentIndex()], saved);

    edit->Show();
    ASSERT_TRUE(doc.EditCorrection(doc.GetCurrentIndex(), saved.width, saved.position + 16));
    Press(edit, wxID_OK);
    EXPECT_FALSE(edit->IsShown());
    // OK keeps the moved position and turns the click into a user correction.
    EXPECT_EQ(doc.GetRecords().Clicks()[doc.GetCurrentIndex()].type, ClickTypeUser);
    EXPECT_EQ(doc.GetRecords().Clicks()[doc.GetCurrentIndex()].position, saved.position + 16);
    edit->Destroy();
}

TEST_F(ToolWindowsTest, CutWindowPreviewsOnceAndAppliesTheCut) {
    Open();
    CPellar3Doc &doc = Doc();
    // Positions count bytes, four to a frame, so a second at 44100 Hz is 176400. The block below
    // runs from 529200 to 705600 after the start of the recording.
    const int64_t second = 4 * 44100;
    doc.SetBlock(doc.GetRecording().start + 3 * second, doc.GetRecording().start + 4 * second);
    auto *cut = new CCutDlg(doc, host_, frame_);
    cut->Show();
    ASSERT_TRUE(guitest::PumpUntil([&] { return cut->IsShownOnScreen(); }));
    EXPECT_TRUE(wxDynamicCast(cut->FindWindow(CCutDlg::Medium), wxRadioButton)->GetValue());
    // Medium stands for period 1 and Long for 2; choosing a button changes the document's cuts at
    // once, without waiting for OK.
    EXPECT_EQ(doc.GetCuts().GetCrossFadePeriod(), 1);
    Choose(cut, CCutDlg::Long);
    EXPECT_EQ(doc.GetCuts().GetCrossFadePeriod(), 2);
    Press(cut, CCutDlg::PreviewCut);
    EXPECT_EQ(host_.log.back(), "play 1 cut");
    // Starting either preview disables both buttons.
    EXPECT_FALSE(cut->FindWindow(CCutDlg::PreviewCut)->IsEnabled());
    EXPECT_FALSE(cut->FindWindow(CCutDlg::PreviewNoCut)->IsEnabled());
    guitest::SaveScreenshot(cut, "cut-tool");
    // Playback ends: the view enables both again; while playing a preview does nothing.
    cut->EnablePreviewButtons(true);
    // The buttons are enabled again but the host still reports playing, so it is that state, not a
    // disabled button, that makes the next press do nothing.
    const size_t logged = host_.log.size();
    Press(cut, CCutDlg::PreviewNoCut);
    EXPECT_EQ(host_.log.size(), logged);
    Press(cut, CCutDlg::Stop);
    EXPECT_EQ(host_.log.back(), "stop");
    Press(cut, CCutDlg::PreviewNoCut);
    EXPECT_EQ(host_.log.back(), "play 1");
    // Cleared by hand, as if playback had run out by itself.
    host_.playing = false;

    Press(cut, wxID_OK);
    EXPECT_FALSE(cut->IsShown());
    EXPECT_TRUE(host_.Logged("end cut"));
    EXPECT_EQ(host_.log.back(), "controls on");
    EXPECT_EQ(doc.GetCuts().BlocksForChange().GetCount(), 1);
    cut->Destroy();
}

TEST_F(ToolWindowsTest, ProfileWindowCancelStopsFirstAndRefusesWhatCannotBeMeasured) {
    Open();
    CPellar3Doc &doc = Doc();
    auto *profile = new CProfileDlg(doc, host_, frame_);
    profile->Show();
    ASSERT_TRUE(guitest::PumpUntil([&] { return profile->IsShownOnScreen(); }));
    // Lead-Out stays disabled until a second profile is switched on.
    EXPECT_FALSE(profile->FindWindow(CProfileDlg::LeadOut)->IsEnabled());
    guitest::SaveScreenshot(profile, "noise-profile");

    // OK without a block: said, the window stays.
    Press(profile, wxID_OK);
    ASSERT_EQ(prompter_.asked.size(), 1u);
    EXPECT_EQ(prompter_.asked[0].text, L"No block is selected. Select a block and try again.");
    EXPECT_TRUE(profile->IsShown());

    // Lead-Out with no second profile: the cursor goes 176000 before the end and a new block is asked for.
    auto *dual = wxDynamicCast(profile->FindWindow(CProfileDlg::DualEnable), wxCheckBox);
    dual->SetValue(true);
    wxCommandEvent check(wxEVT_CHECKBOX, CProfileDlg::DualEnable);
    check.SetEventObject(dual);
    dual->GetEventHandler()->ProcessEvent(check);
    EXPECT_TRUE(doc.GetFilterState().IsSecondProfileInUse());
    Choose(profile, CProfileDlg::LeadOut);
    // The window counts profiles from 1, while GetNoiseProfile further down counts from 0, so its
    // argument 1 is this same second profile.
    EXPECT_EQ(profile->GetProfileIndex(), 2);
    EXPECT_TRUE(profile->IsNewBlock());
    EXPECT_TRUE(host_.Logged("reset block"));
    // The end as a byte position: four bytes for each frame after the start of the data.
    const int64_t end = doc.GetReader().GetDataStart() + 4 * doc.GetReader().GetFrames();
    // An ASSERT, since the next check dereferences the current selection.
    ASSERT_NE(doc.GetSelection().Current().get(), nullptr);
    EXPECT_EQ(doc.GetSelection().Current().get()->position,
              CProfileDlg::LeadOutPosition(doc.GetReader().GetDataStart(), end));
    // 1000 - 176000 would be -175000, before the data begins, so the result is held at the start,
    // 44.
    EXPECT_EQ(CProfileDlg::LeadOutPosition(44, 1000), 44);

    // A block too short for one measurement is refused with one message; nothing is captured.
    doc.SetBlock(doc.GetRecording().start + 40000, doc.GetRecording().start + 41000);
    Press(profile, wxID_OK);
    // The list of messages keeps growing, so 2 means exactly one more since the first refusal. The
    // block was 1000 bytes, or 250 frames.
    ASSERT_EQ(prompter_.asked.size(), 2u);
    EXPECT_NE(prompter_.asked[1].text.find(L"too short"), std::wstring::npos);
    // The start position is still zero, so nothing was stored for the second profile.
    EXPECT_EQ(doc.GetFilterState().GetNoiseProfile(1).sourceStart, 0);
    EXPECT_TRUE(profile->IsShown());

    // Cancel while playing only stops; the second Cancel closes and gives the controls back.
    Press(profile, CProfileDlg::Play);
    EXPECT_EQ(host_.log.back(), "play 1 repeat");
    Press(profile, wxID_CANCEL);
    EXPECT_EQ(host_.log.back(), "stop");
    EXPECT_TRUE(profile->IsShown());
    Press(profile, wxID_CANCEL);
    EXPECT_FALSE(profile->IsShown());
    EXPECT_TRUE(host_.Logged("controls on"));
    EXPECT_TRUE(host_.Logged("profile off"));
    profile->Destroy();
}

// The Block menu's "Re-Scan Clicks..." runs the dialog, then the re-scan of the block with its choices.
TEST_F(ToolWindowsTest, BlockRescanCommandRunsThroughItsDialog) {
    Open();
    CPellar3Doc &doc = Doc();
    const int64_t second = 4 * 44100;
    doc.SetBlock(doc.GetRecording().start + 2 * second, doc.GetRecording().start + 6 * second);
    bool driven = false;
    // The command does not return until its dialog is closed, so the driver is queued first and
    // runs from the dialog's own event loop. Its references to locals hold because ProcessEvent
    // below waits for it.
    wxTheApp->CallAfter([&] {
        CBlockDlg *dialog = nullptr;
        guitest::PumpUntil([&] {
            // The command creates the dialog itself, so the test has to find it among the
            // top-level windows; the cast gives null for windows of another type.
            for (wxWindow *w : wxTopLevelWindows)
                if (auto *d = dynamic_cast<CBlockDlg *>(w); d && d->IsShownOnScreen())
                    dialog = d;
            return dialog != nullptr;
        });
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetTitle(), L"Re-Scan Block");
        guitest::SaveScreenshot(dialog, "block-rescan-command");
        // Set before the press that ends the dialog, and checked at the end so that the test
        // cannot pass without the dialog having appeared.
        driven = true;
        guitest::ClickButton(dialog, wxID_OK);
    });
    wxCommandEvent command(wxEVT_MENU, WxIdOf(cmd::BlockReScan));
    frame_->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(driven);
    // The driver changes no control, so 3 is the sensitivity that goes with an untouched dialog.
    EXPECT_EQ(doc.GetFileScan().GetBlockScanSensitivity(), 3);
    EXPECT_TRUE(doc.GetSelection().HasBlock());
    EXPECT_TRUE(doc.IsModified());
}

} // namespace
