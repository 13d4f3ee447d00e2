// The shell's dialogs under Xvfb: tips, about, splash and sound devices, each with a screenshot.
#include "app/ApplicationCommands.h"
#include "app/dialogs/CAboutDlg.h"
#include "app/dialogs/CDevicesDlg.h"
#include "app/dialogs/CSplashWnd.h"
#include "app/dialogs/CTipDlg.h"
#include "platform/Registry.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/audio/PortAudioBackend.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/AlsaNullConfig.h"
#include "tests/support/TempFolder.h"

#include <fstream>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Drives each dialog from inside: a test builds it without a parent or on a bare frame, sets
// controls or calls its methods, and reads the outcome from its members, the registry or the list
// of messages the prompter collected. The tips tests hand their state from one dialog to the next
// through the registry's Tip section. The splash tests share static state in CSplashWnd, so they
// switch it off again before they end. The device tests go through TransferDataToWindow and
// TransferDataFromWindow in that order, mostly on a fake backend.
class ShellDialogsTest : public ::testing::Test {
protected:
    // The registry is fetched here, after the members are built, so config_ is already in place.
    // Members go in reverse order, which releases registry_ before config_ is torn down.
    void SetUp() override { registry_ = platform::Registry::GetDefault(); }
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before a dialog reads it.
    void WriteTips(const std::string &text) { std::ofstream(folder_ / "tips.txt") << text; }
    std::filesystem::path Tips() const { return folder_ / "tips.txt"; }

    ScopedConfigFolder config_;
    test_support::TempFolder folder_{"quorvane-tips"};
    std::shared_ptr<platform::Registry> registry_;
    guitest::TestPrompter prompter_;
};

TEST_F(ShellDialogsTest, TipsGoRoundTheFileSkippingCommentsAndRememberTheirPlace) {
    // Only two of the five lines are tips: one that begins with a semicolon, a tab or a space is
    // passed over.
    WriteTips("; comment\nFirst tip\n\tindented\n second\nSecond tip\n");
    {
        // The inner scope destroys this dialog before the second one is built, so its place in the
        // file must be in the registry by then.
        CTipDlg dialog(nullptr, registry_, Tips());
        EXPECT_TRUE(dialog.GetStartUpFlag());
        EXPECT_EQ(dialog.GetTip(), L"First tip");
        dialog.Show();
        guitest::PumpUntil([&] { return dialog.IsShownOnScreen(); });
        guitest::SaveScreenshot(&dialog, "tip-of-the-day");
        dialog.ShowNextTip();
        EXPECT_EQ(dialog.GetTip(), L"Second tip");
        // The file has run out after the second tip, so reading wraps round to the first.
        dialog.ShowNextTip();
        EXPECT_EQ(dialog.GetTip(), L"First tip");
        EXPECT_TRUE(dialog.CanShowNextTip());
        wxCheckBox *box = wxDynamicCast(dialog.FindWindow(CTipDlg::StartUpBox), wxCheckBox);
        box->SetValue(false);
        dialog.CloseDialog();
    }
    // The stored flag is the reverse of the box: a cleared box is stored as 1, and an empty
    // registry gave a ticked box above. The fallback of 0 makes the check fail if nothing was
    // stored.
    EXPECT_EQ(registry_->GetInt(L"Tip", L"StartUp", 0), 1);
    // The next dialog goes on where this one stopped.
    CTipDlg again(nullptr, registry_, Tips());
    EXPECT_FALSE(again.GetStartUpFlag());
    // The first dialog read First, Second and First again, so Second is next.
    EXPECT_EQ(again.GetTip(), L"Second tip");
}

TEST_F(ShellDialogsTest, AFileWithoutATipShowsAnEmptyTipAndNoNextButton) {
    // The indented line and the empty one do not count as tips either, so the search must give up
    // after going through the file instead of wrapping for ever.
    WriteTips("; only comments\n  and blanks\n\n");
    CTipDlg dialog(nullptr, registry_, Tips());
    EXPECT_EQ(dialog.GetTip(), L"");
    EXPECT_FALSE(dialog.CanShowNextTip());
}

TEST_F(ShellDialogsTest, AMissingTipsFileSaysSo) {
    CTipDlg dialog(nullptr, registry_, folder_ / "none.txt");
    EXPECT_EQ(dialog.GetTip(), CTipDlg::kMissingFile);
    EXPECT_FALSE(dialog.CanShowNextTip());
    // The notice takes the place of the tip text; no message box is raised.
    EXPECT_TRUE(prompter_.asked.empty());
}

TEST_F(ShellDialogsTest, ANewTipsFileStartsAgainFromItsFirstTip) {
    WriteTips("One\nTwo\n");
    { CTipDlg dialog(nullptr, registry_, Tips()); }
    // "One" and its newline fill bytes 0 to 3, so the next tip starts at offset 4. Building and
    // destroying the dialog is enough to store that.
    EXPECT_EQ(registry_->GetInt(L"Tip", L"FilePos", 0), 4);
    // Another file (another creation time) at the same path.
    registry_->WriteString(L"Tip", L"TimeStamp", L"Thu Jan 01 00:00:00 1970");
    CTipDlg dialog(nullptr, registry_, Tips());
    // The stored offset 4 would have brought up "Two"; a time stamp that does not match the file
    // discards it.
    EXPECT_EQ(dialog.GetTip(), L"One");
}

TEST_F(ShellDialogsTest, AboutBoxShowsNameAndVersion) {
    CAboutDlg dialog(nullptr);
    auto *text = wxDynamicCast(dialog.FindWindow(1315), wxStaticText);
    // An ASSERT, because the next check dereferences the pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLabel(), L"Quorvane\nVersion 3.9");
    dialog.Show();
    guitest::PumpUntil([&] { return dialog.IsShownOnScreen(); });
    guitest::SaveScreenshot(&dialog, "about");
}

TEST_F(ShellDialogsTest, SplashClosesOnAPressButNotWhileTheStartupTipIsUp) {
    auto *parent = new wxFrame(nullptr, wxID_ANY, L"parent", wxDefaultPosition, wxSize(800, 600));
    parent->Show();
    CSplashWnd::EnableSplashScreen(false);
    CSplashWnd::ShowSplashScreen(parent);
    // While the splash is disabled, the call to show it creates no window.
    EXPECT_EQ(CSplashWnd::Get(), nullptr);
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(parent);
    ASSERT_NE(CSplashWnd::Get(), nullptr);
    guitest::PumpUntil([] { return CSplashWnd::Get()->IsShownOnScreen(); });
    guitest::SaveScreenshot(CSplashWnd::Get(), "splash");
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    // The second argument says that the startup tip is up. The press is then not consumed, and the
    // splash stays.
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(press, true));
    EXPECT_NE(CSplashWnd::Get(), nullptr);
    wxMouseEvent move(wxEVT_MOTION);
    // Mouse movement is no press, so it passes through even with no tip up.
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(move, false));
    // True means the event was consumed, and the window is already gone when the call returns.
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(press, false));
    EXPECT_EQ(CSplashWnd::Get(), nullptr);
    CSplashWnd::EnableSplashScreen(false);
    // Destroying a frame is deferred in wxWidgets, so events are pumped afterwards to let the
    // deletion happen inside this test.
    parent->Destroy();
    guitest::Pump();
}

TEST_F(ShellDialogsTest, TheStartupTipWaitsUntilTheSplashHasClosed) {
    auto *parent = new wxFrame(nullptr, wxID_ANY, L"parent", wxDefaultPosition, wxSize(800, 600));
    parent->Show();
    int ran = 0;
    // No splash: at once.
    CSplashWnd::WhenHidden([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(parent);
    ASSERT_NE(CSplashWnd::Get(), nullptr);
    // With a splash up the function is kept for later. It captures ran by reference, so the test
    // must not end before it has run.
    CSplashWnd::WhenHidden([&] {
        // The splash window is gone when what follows it runs.
        EXPECT_EQ(CSplashWnd::Get(), nullptr);
        ++ran;
    });
    guitest::PumpUntil([] { return CSplashWnd::Get()->IsShownOnScreen(); });
    EXPECT_EQ(ran, 1);
    // A press anywhere closes it (no tip is up yet), and then the tip's turn comes.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(key, false));
    // The test pumps events here, so it does not rely on the function having run by the time the
    // press returns.
    EXPECT_TRUE(guitest::PumpUntil([&] { return ran == 2; }));
    CSplashWnd::EnableSplashScreen(false);
    parent->Destroy();
    guitest::Pump();
}

// Two outputs and two inputs, each direction counted from 0: Speakers is playback device 0 and
// Phono Preamp is recording device 1. The USB device is limited to 48000 and 16, which the refusal
// test uses.
FakeAudioBackend ThreeCards() {
    FakeAudioBackend backend;
    backend.AddDevice(AudioDirection::Output, {L"Speakers", 2, {}, {}});
    backend.AddDevice(AudioDirection::Output, {L"USB Audio CODEC", 2, {48000}, {16}});
    backend.AddDevice(AudioDirection::Input, {L"Line In", 2, {}, {}});
    backend.AddDevice(AudioDirection::Input, {L"Phono Preamp", 2, {}, {}});
    return backend;
}

TEST_F(ShellDialogsTest, DevicesDialogListsTheDefaultFirstAndStoresTheChoice) {
    FakeAudioBackend backend = ThreeCards();
    CDevicesDlg dialog(nullptr, backend, L"pavucontrol --tab=4");
    dialog.recordDevice = 1;
    dialog.recordDeviceName = L"Phono Preamp";
    dialog.TransferDataToWindow();
    ASSERT_EQ(dialog.GetRecordChoice()->GetCount(), 3u);
    EXPECT_EQ(dialog.GetRecordChoice()->GetString(0), kDefaultAudioDeviceName);
    // Row 0 is the default entry, so device 1 sits in row 2.
    EXPECT_EQ(dialog.GetRecordChoice()->GetSelection(), 2);
    EXPECT_EQ(dialog.GetPlaybackChoice()->GetSelection(), 0);
    dialog.Show();
    guitest::PumpUntil([&] { return dialog.IsShownOnScreen(); });
    guitest::SaveScreenshot(&dialog, "devices");

    dialog.GetRecordChoice()->SetSelection(0);
    dialog.GetPlaybackChoice()->SetSelection(1);
    wxButton *byDefault = wxDynamicCast(dialog.FindWindow(CDevicesDlg::DefaultButton), wxButton);
    wxCommandEvent click(wxEVT_BUTTON, CDevicesDlg::DefaultButton);
    click.SetEventObject(byDefault);
    byDefault->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    // The rows map back the same way: row 0 gives -1 for the default device, and row 1 gives
    // device 0.
    EXPECT_EQ(dialog.recordDevice, -1);
    EXPECT_EQ(dialog.playbackDevice, 0);
    EXPECT_EQ(dialog.playbackDeviceName, L"Speakers");
    // The default button restores the command that was passed to the constructor.
    EXPECT_EQ(dialog.volumeControl, L"pavucontrol --tab=4");
}

TEST_F(ShellDialogsTest, AnUnusableDeviceIsReportedAndThePreviousChoiceStays) {
    FakeAudioBackend backend = ThreeCards();
    backend.FindDevice(AudioDirection::Input, L"Line In")->busy = true;
    CDevicesDlg dialog(nullptr, backend, L"");
    dialog.recordDevice = 1;
    dialog.recordDeviceName = L"Phono Preamp";
    dialog.playbackDevice = 0;
    dialog.playbackDeviceName = L"Speakers";
    dialog.TransferDataToWindow();
    dialog.GetRecordChoice()->SetSelection(1);   // busy
    dialog.GetPlaybackChoice()->SetSelection(2); // takes no 44100 Hz
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    // Both devices are checked even though the first fails, playback before recording, which fixes
    // the order of the two messages.
    ASSERT_EQ(prompter_.asked.size(), 2u);
    EXPECT_NE(prompter_.asked[0].text.find(L"does not take 44100 Hz"), std::wstring::npos);
    EXPECT_NE(prompter_.asked[1].text.find(L"in use"), std::wstring::npos);
    // Both lists return to the stored devices: recording 1 to row 2 and playback 0 to row 1.
    EXPECT_EQ(dialog.GetRecordChoice()->GetSelection(), 2);
    EXPECT_EQ(dialog.GetPlaybackChoice()->GetSelection(), 1);
    EXPECT_EQ(dialog.recordDevice, 1);

    // A remembered device that has gone falls back to the default device, by name.
    backend.RemoveDevice(AudioDirection::Input, L"Phono Preamp");
    CDevicesDlg later(nullptr, backend, L"");
    later.recordDevice = 1;
    later.recordDeviceName = L"Phono Preamp";
    later.TransferDataToWindow();
    EXPECT_EQ(later.GetRecordChoice()->GetSelection(), 0);
}

TEST_F(ShellDialogsTest, DevicesDialogListsPortAudiosAlsaNullDevice) {
    // Must come before the backend, because PortAudio gathers its devices when it is initialised;
    // it also outlives the backend.
    test_support::AlsaNullConfig alsa;
    PortAudioBackend backend;
    ASSERT_TRUE(backend.IsAvailable());
    CDevicesDlg dialog(nullptr, backend, L"");
    dialog.TransferDataToWindow();
    EXPECT_NE(dialog.GetPlaybackChoice()->FindString(test_support::AlsaNullConfig::kDeviceName), wxNOT_FOUND);
    EXPECT_NE(dialog.GetRecordChoice()->FindString(test_support::AlsaNullConfig::kDeviceName), wxNOT_FOUND);
    // Choosing it opens it for a moment to check it.
    dialog.GetPlaybackChoice()->SetStringSelection(test_support::AlsaNullConfig::kDeviceName);
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_TRUE(prompter_.asked.empty());
    dialog.Show();
    guitest::PumpUntil([&] { return dialog.IsShownOnScreen(); });
    guitest::SaveScreenshot(&dialog, "devices-portaudio");
}

} // namespace
