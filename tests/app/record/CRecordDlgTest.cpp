// The record dialog on the fake sound card, driven through its controls.
#include "app/record/CRecordDlg.h"

#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/audio/FakeAudioBackend.h"
#include "settings/RecordOptions.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/TempFolder.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace {

namespace fs = std::filesystem;

// Reads four bytes at an offset of the file, lowest byte first: 10 20 00 00 in hex gives 0x2010.
// The array starts as zeros, so bytes past the end of the file count as zero. The top byte is made
// unsigned before its shift, because a value of 128 or more would not fit a signed int.
uint32_t Le32At(const fs::path &path, std::streamoff at) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(at);
    uint8_t b[4] = {};
    in.read(reinterpret_cast<char *>(b), 4);
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
}

// Holds the dialog together with the file, options and fake card it works on. The dialog writes
// its choices back into options_, so tests can read them there. Audio moves on only in Run, which
// makes recorded lengths independent of real time.
class CRecordDlgTest : public guitest::MainFrameTest {
protected:
    // The base set-up comes first because the dialog needs frame_ as its parent. The devices are
    // added before the dialog is built, since it picks them by index, 0 and 0 here.
    void SetUp() override {
        MainFrameTest::SetUp();
        // The input takes 44.1 and 48 kHz at 16 bits and nothing else; the check that the 88.2 kHz
        // button is disabled rests on this list.
        backend_.AddDevice(AudioDirection::Input, {L"Line In", 2, {44100, 48000}, {16}});
        backend_.AddDevice(AudioDirection::Output, {L"Speakers", 2, {}, {}});
        backend_.inputSource = [](uint8_t *bytes, size_t size) {
            for (size_t i = 0; i + 2 <= size; i += 2) {
                // A square wave that changes sign every 64 bytes, which is 16 stereo frames: bytes
                // 0 to 63 hold -6000, bytes 64 to 127 hold 6000. The pattern starts again with
                // each call because it depends on i alone.
                const int16_t v = static_cast<int16_t>((i / 64) % 2 ? 6000 : -6000);
                std::memcpy(bytes + i, &v, 2);
            }
        };
        path_ = temp_.Path() / "side.wav";
        ASSERT_TRUE(file_.Open(path_.wstring(), File::Mode::CreateNew));
        dialog_ = new CRecordDlg(options_, file_, backend_, 0, 0, frame_);
        dialog_->Show();
        guitest::PumpUntil([this] { return dialog_->IsShownOnScreen(); });
    }
    // wxWidgets deletes a top-level window late, from the event loop. Pumping here lets the dialog
    // go while the file and the backend, members of this fixture, still exist.
    void TearDown() override {
        dialog_->Destroy();
        guitest::Pump();
        MainFrameTest::TearDown();
    }

    // The id must belong to a control of the dialog: the result of FindWindow is used without a
    // null check, here and in Enabled.
    wxString Label(int id) { return dialog_->FindWindow(id)->GetLabel(); }
    bool Enabled(int id) { return dialog_->FindWindow(id)->IsEnabled(); }
    // Moves the card on in steps of at most 40 buffers of 2048 frames and ticks the dialog after
    // each, so it can drain the input before the next step. Run(1.2) is 52920 frames, which fits
    // in one step of 81920. The seconds are counted at 44.1 kHz, whatever rate is chosen.
    void Run(double seconds) {
        for (int64_t left = int64_t(seconds * 44100); left > 0; left -= 2048 * 40) {
            backend_.Advance(std::min<int64_t>(left, 2048 * 40));
            dialog_->Tick();
        }
    }
    // SetValue changes the button but sends no event, so the event of a real click is built and
    // handed to the handlers here. Without it the dialog would not learn of the new mode.
    void Select(int id) {
        auto *radio = wxDynamicCast(dialog_->FindWindow(id), wxRadioButton);
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(event);
    }

    guitest::TestPrompter prompter_;
    test_support::TempFolder temp_{"recorddlg"};
    FakeAudioBackend backend_;
    RecordOptions options_;
    File file_;
    fs::path path_;
    CRecordDlg *dialog_ = nullptr;
};

// Goes once round the states: idle, recording, paused, stopped, closed. One button serves as
// Record, Pause and Continue, so its label is checked at each step.
TEST_F(CRecordDlgTest, RecordPauseStopAndDoneThroughTheButtons) {
    EXPECT_EQ(Label(CRecordDlg::StatusLine), L"Status: Idle");
    EXPECT_EQ(Label(CRecordDlg::DeviceLine), L"Device: Line In");
    EXPECT_FALSE(Enabled(CRecordDlg::Rate88)) << "the device takes no 88.2 kHz";
    EXPECT_FALSE(Enabled(CRecordDlg::Stop));
    EXPECT_FALSE(Enabled(CRecordDlg::ScanNow));
    EXPECT_EQ(dialog_->GetToolTipFor(CRecordDlg::Record), L"start recording now");

    guitest::ClickButton(dialog_, CRecordDlg::Record);
    Run(1.2);
    EXPECT_EQ(Label(CRecordDlg::Record), L"&Pause");
    EXPECT_EQ(Label(CRecordDlg::StatusLine), L" Continuous Recording ");
    EXPECT_FALSE(Enabled(wxID_CANCEL)) << "Done waits for Stop";
    EXPECT_FALSE(Enabled(CRecordDlg::Rate48));
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // rest of the line is left open; 1.2 seconds of audio shows as 0:01.
    EXPECT_EQ(Label(CRecordDlg::TimeLine).rfind(L"Time Recorded: 0:01; ", 0), 0u)
        << Label(CRecordDlg::TimeLine);
    EXPECT_EQ(Label(CRecordDlg::PeakLine).rfind(L"Peak Level: -", 0), 0u);
    guitest::SaveScreenshot(dialog_, "CRecordDlg");

    guitest::ClickButton(dialog_, CRecordDlg::Record);
    EXPECT_EQ(Label(CRecordDlg::StatusLine), L"Status: Paused");
    EXPECT_EQ(Label(CRecordDlg::Record), L"&Continue");
    // Kept to compare twice: with the count after more audio has come in, and with the size in the
    // file's header after Stop.
    const int64_t paused = dialog_->GetModel().GetBytesRecorded();
    Run(0.5);
    EXPECT_EQ(dialog_->GetModel().GetBytesRecorded(), paused) << "nothing is written while paused";

    guitest::ClickButton(dialog_, CRecordDlg::Stop);
    EXPECT_EQ(Label(CRecordDlg::StatusLine), L"Status: File Saved");
    EXPECT_TRUE(Enabled(CRecordDlg::ScanNow));
    // Offset 40 of the 44-byte WAV header holds the size of the audio data. It must equal the
    // count at the pause, so stopping from a pause adds nothing.
    EXPECT_EQ(Le32At(path_, 40), paused);
    // The button shown as Done carries the id wxID_CANCEL. Leaving this way still reports the
    // recording, and scanNow stays false because the scan button was not pressed.
    guitest::ClickButton(dialog_, wxID_CANCEL);
    EXPECT_TRUE(dialog_->GetResult().recorded);
    EXPECT_FALSE(dialog_->GetResult().scanNow);
}

TEST_F(CRecordDlgTest, ClosingTheWindowWhileRecordingFinishesTheFile) {
    guitest::ClickButton(dialog_, CRecordDlg::Record);
    Run(0.5);
    // Stop is not pressed first, so closing has to end the recording and fill in the header by
    // itself.
    dialog_->Close();
    EXPECT_TRUE(dialog_->GetResult().recorded);
    const int64_t data = dialog_->GetModel().GetBytesRecorded();
    // With no data the header checks would prove nothing about a finished recording.
    ASSERT_GT(data, 0);
    // The size at offset 4 leaves out the first 8 bytes of the file: 44 bytes of header less 8 is
    // 36, plus the data.
    EXPECT_EQ(Le32At(path_, 4), data + 36);
    EXPECT_EQ(Le32At(path_, 40), data);
}

TEST_F(CRecordDlgTest, TimedModeWithDelayedStartCountsDown) {
    Select(CRecordDlg::Timed);
    EXPECT_TRUE(Enabled(CRecordDlg::DelayedStart));
    // The start time stays locked until the delayed start is ticked, although timed mode is
    // already on.
    EXPECT_FALSE(Enabled(CRecordDlg::StartTime));
    EXPECT_EQ(options_.RecordMode, RecordStartMode::Timed);
    auto *delayed = dialog_->FindWindow(CRecordDlg::DelayedStart);
    // As with the radio buttons, setting the box in code sends no event, so one is sent by hand
    // below.
    wxDynamicCast(delayed, wxCheckBox)->SetValue(true);
    wxCommandEvent event(wxEVT_CHECKBOX, CRecordDlg::DelayedStart);
    event.SetEventObject(delayed);
    delayed->GetEventHandler()->ProcessEvent(event);
    EXPECT_TRUE(Enabled(CRecordDlg::StartTime));
    // Dashes fill the field while no stop time applies; with a delayed start it must show a time.
    EXPECT_NE(wxDynamicCast(dialog_->FindWindow(CRecordDlg::StopTime), wxTextCtrl)->GetValue(), L"-----");
    EXPECT_EQ(dialog_->GetToolTipFor(CRecordDlg::Record), L"start recording after programmed delay");

    // With a delayed start chosen, Record begins the countdown and not the recording.
    guitest::ClickButton(dialog_, CRecordDlg::Record);
    EXPECT_EQ(dialog_->GetModel().GetPhase(), RecordModel::Phase::CountingDown);
    Run(0.1);
    EXPECT_EQ(Label(CRecordDlg::StatusLine).rfind(L" Counting Down ", 0), 0u)
        << Label(CRecordDlg::StatusLine);
    guitest::SaveScreenshot(dialog_, "CRecordDlg-countdown");
    // Override means two things in turn: during the countdown it starts the recording at once, and
    // after that it offers to cancel the automatic stop.
    guitest::ClickButton(dialog_, CRecordDlg::Override);
    Run(0.1);
    EXPECT_EQ(dialog_->GetModel().GetPhase(), RecordModel::Phase::Recording);
    EXPECT_EQ(dialog_->GetToolTipFor(CRecordDlg::Override), L"cancel automatic stop");
}

TEST_F(CRecordDlgTest, ConversionDialogTakesOnlyItsRange) {
    CConversionDlg conversion(0.577f, dialog_);
    guitest::RunModal(conversion, [&] {
        auto *box = wxDynamicCast(conversion.FindWindow(CConversionDlg::Ratio), wxTextCtrl);
        EXPECT_EQ(box->GetValue(), L"0.577");
        guitest::SaveScreenshot(&conversion, "CConversionDlg");
        // ChangeValue sends no text event, so the value is judged by Validate alone.
        box->ChangeValue(L"1.5");
        EXPECT_FALSE(conversion.Validate());
        box->ChangeValue(L"0.75");
        EXPECT_TRUE(conversion.Validate());
    });
    EXPECT_FLOAT_EQ(conversion.GetRatio(), 0.75f);
    // One message for the refused 1.5; neither opening the dialog nor accepting 0.75 may ask
    // anything.
    ASSERT_EQ(prompter_.asked.size(), 1u);
}

// The user types into a time field: the text goes in key by key.
void TypeTime(CRecordDlg *dialog, int id, const wxString &text) {
    auto *field = wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
    // In a helper this assertion leaves only the helper: the test is marked as failed but goes on
    // with its next line.
    ASSERT_NE(field, nullptr);
    field->SetFocus();
    // The old time is selected so that the typed keys replace it. The pump lets focus and
    // selection settle first, because the simulated keys go to whichever window has the focus.
    field->SelectAll();
    guitest::Pump();
    wxUIActionSimulator sim;
    sim.Text(text.utf8_str());
    guitest::Pump();
}

wxString TimeIn(CRecordDlg *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), wxTextCtrl)->GetValue();
}

TEST_F(CRecordDlgTest, TypedStopTimeGivesTheDurationAndAnImpossibleOneIsPutBackRealClick) {
    Select(CRecordDlg::Timed);
    auto *delayed = wxDynamicCast(dialog_->FindWindow(CRecordDlg::DelayedStart), wxCheckBox);
    delayed->SetValue(true);
    wxCommandEvent event(wxEVT_CHECKBOX, CRecordDlg::DelayedStart);
    event.SetEventObject(delayed);
    delayed->GetEventHandler()->ProcessEvent(event);
    ASSERT_TRUE(Enabled(CRecordDlg::StopTime));
    // Pins the time of day at 28800 seconds, 08:00, so that the start times typed below lie later
    // the same day whenever the test runs.
    dialog_->GetModel().clock = [] { return 8 * 3600; };
    // The duration goes in first because the stop is worked out from it: 10:00 plus 01:00 gives
    // 11:00.
    TypeTime(dialog_, CRecordDlg::Duration, L"01:00");
    // The start typed: the stop follows it.
    TypeTime(dialog_, CRecordDlg::StartTime, L"10:00");
    EXPECT_EQ(TimeIn(dialog_, CRecordDlg::StartTime), L"10:00");
    EXPECT_EQ(TimeIn(dialog_, CRecordDlg::StopTime), L"11:00");
    // Then the stop: it stays as typed and the duration follows from the two.
    ASSERT_GE(dialog_->GetModel().GetMaxMinutes(), 45);
    // From 10:00 to 10:45 is 45 minutes. The start keeps its place, since the duration is the
    // value that gives way.
    TypeTime(dialog_, CRecordDlg::StopTime, L"10:45");
    EXPECT_EQ(TimeIn(dialog_, CRecordDlg::StopTime), L"10:45");
    EXPECT_EQ(TimeIn(dialog_, CRecordDlg::Duration), L"00:45");
    EXPECT_EQ(dialog_->GetModel().GetDurationMinutes(), 45);
    EXPECT_EQ(dialog_->GetBeeps(), 0);
    // A stop that would take longer than the recording may run: a beep and the stop goes back.
    TypeTime(dialog_, CRecordDlg::StopTime, L"09:00");
    EXPECT_EQ(dialog_->GetBeeps(), 1);
    EXPECT_EQ(TimeIn(dialog_, CRecordDlg::StopTime), L"10:45");
    EXPECT_EQ(dialog_->GetModel().GetDurationMinutes(), 45);
    // The duration typed after the stop: the start follows.
    TypeTime(dialog_, CRecordDlg::Duration, L"00:30");
    EXPECT_EQ(TimeIn(dialog_, CRecordDlg::StartTime), L"10:15");
    EXPECT_EQ(TimeIn(dialog_, CRecordDlg::StopTime), L"10:45");
    EXPECT_EQ(dialog_->GetModel().GetDurationMinutes(), 30);
    // 10:15 is still ahead of the pinned 08:00, so the start falls on the same day.
    EXPECT_FALSE(dialog_->FindWindow(CRecordDlg::StartTomorrow)->IsShown());
    guitest::SaveScreenshot(dialog_, "CRecordDlg-times");
}

TEST_F(CRecordDlgTest, ARecordingIsOverwrittenOnlyAfterAskingAndTipsFollowTheStateRealClick) {
    // Stopped, a second Record asks before the recording is overwritten; Cancel keeps it.
    guitest::ClickButton(dialog_, CRecordDlg::Record);
    Run(0.2);
    guitest::ClickButton(dialog_, CRecordDlg::Stop);
    ASSERT_TRUE(dialog_->GetModel().HasRecording());
    // The prompter gives the scripted answer in place of a user, so the question is answered
    // without a real message box.
    prompter_.answers = {IDCANCEL};
    guitest::ClickButton(dialog_, CRecordDlg::Record);
    ASSERT_FALSE(prompter_.asked.empty());
    EXPECT_EQ(prompter_.asked.back().text, L"Continuing will overwrite your existing recording");
    EXPECT_EQ(prompter_.asked.back().caption, L"Overwite Warning");
    EXPECT_TRUE(dialog_->GetModel().HasRecording());
    prompter_.answers = {IDOK};
    guitest::ClickButton(dialog_, CRecordDlg::Record);
    // After OK the old recording is gone at once, before new audio arrives. The run and stop that
    // follow make another one, which is why the next Record needs an OK as well.
    EXPECT_FALSE(dialog_->GetModel().HasRecording());
    Run(0.2);
    guitest::ClickButton(dialog_, CRecordDlg::Stop);

    // In timed mode the tips of Record and Override follow what they would do now.
    Select(CRecordDlg::Timed);
    auto *record = dialog_->FindWindow(CRecordDlg::Record);
    auto *override = dialog_->FindWindow(CRecordDlg::Override);
    wxUIActionSimulator sim;
    // The pointer comes over the dialog, then over the control: the tip is asked for then.
    auto hover = [&](wxWindow *control) {
        // Moving to the dialog's corner first makes the pointer enter the control anew each time.
        // Staying on the same control would give it no reason to ask for its tip again.
        sim.MouseMove(dialog_->ClientToScreen(wxPoint(2, 2)));
        guitest::Pump();
        sim.MouseMove(control->GetScreenRect().GetLeftTop() + wxPoint(4, 4));
        guitest::Pump();
    };
    hover(record);
    // Timed mode alone does not change this tip; the delayed start is not ticked here.
    EXPECT_EQ(record->GetToolTipText(), L"start recording now");
    prompter_.answers = {IDOK};
    guitest::ClickButton(dialog_, CRecordDlg::Record);
    Run(0.2);
    hover(record);
    // The tip may change some time after the pointer arrives, so the loop waits for the text and
    // prints the one found on failure.
    EXPECT_TRUE(guitest::PumpUntil([&] { return record->GetToolTipText() == L"pause recording"; }, 3))
        << record->GetToolTipText();
    hover(override);
    EXPECT_TRUE(guitest::PumpUntil([&] { return override->GetToolTipText() == L"cancel automatic stop"; }, 3))
        << override->GetToolTipText();
    // While recording, this button pauses, so the tip must now offer to resume.
    guitest::ClickButton(dialog_, CRecordDlg::Record);
    hover(record);
    EXPECT_TRUE(guitest::PumpUntil([&] { return record->GetToolTipText() == L"resume recording"; }, 3))
        << record->GetToolTipText();
}

// "Set Volume" runs the stored volume control, the default one when the stored text is empty (as the
// saved settings leave it), and says so when it cannot be started.
TEST_F(CRecordDlgTest, SetVolumeRunsTheDefaultControlForAnEmptyCommandAndSaysWhenItCannotStart) {
    ScopedConfigFolder config;
    std::shared_ptr<platform::Registry> registry = platform::Registry::GetDefault();
    {
        // While this object lives, program starts are noted and not carried out. Its block ends
        // before the last case, which goes to the real launcher.
        guitest::RecordingRunner runner;
        registry->WriteString(L"Settings", L"VolControl", L"");
        guitest::ClickButton(dialog_, CRecordDlg::SetVolume);
        // Comparing the whole list also shows that a single program was started, with its argument
        // kept apart from its name.
        EXPECT_EQ(runner.started, (std::vector<std::vector<std::wstring>>{{L"pavucontrol", L"--tab=4"}}));
        EXPECT_TRUE(prompter_.asked.empty());
        // From here on the runner reports that the start failed, which is what brings up the
        // message.
        runner.answer = false;
        registry->WriteString(L"Settings", L"VolControl", L"\"/opt/my mixer/mix\" -c 0");
        guitest::ClickButton(dialog_, CRecordDlg::SetVolume);
        EXPECT_EQ(runner.started.back(), (std::vector<std::wstring>{L"/opt/my mixer/mix", L"-c", L"0"}));
        ASSERT_EQ(prompter_.asked.size(), 1u);
        // The message shows the stored text with its quotes, not the split arguments.
        EXPECT_EQ(prompter_.asked[0].text, L"Failed to start the volume control: \"/opt/my mixer/mix\" -c 0");
    }
    // Through the desktop itself: a program that is not there.
    registry->WriteString(L"Settings", L"VolControl", L"quorvane-no-such-mixer --record");
    guitest::ClickButton(dialog_, CRecordDlg::SetVolume);
    // The prompter keeps its earlier message, so the new one is the second.
    ASSERT_EQ(prompter_.asked.size(), 2u);
    EXPECT_EQ(prompter_.asked[1].text,
              L"Failed to start the volume control: quorvane-no-such-mixer --record");
}

TEST(CRecordDlgCommandTest, TheVolumeCommandIsSplitWithoutAShell) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(CRecordDlg::SplitCommand(L"pavucontrol --tab=4"), (V{L"pavucontrol", L"--tab=4"}));
    // The quotes hold the path together and are removed; the two spaces after it do not produce an
    // empty argument.
    EXPECT_EQ(CRecordDlg::SplitCommand(L"\"/opt/my mixer/mix\"  -c 0"),
              (V{L"/opt/my mixer/mix", L"-c", L"0"}));
    // Characters special to a shell stay plain text: the semicolon remains part of its word, and
    // neither the tilde nor the bracketed part is expanded.
    EXPECT_EQ(CRecordDlg::SplitCommand(L"mixer;rm -rf ~ $(x)"), (V{L"mixer;rm", L"-rf", L"~", L"$(x)"}));
    // Blanks alone give an empty list, not a list with one empty word.
    EXPECT_TRUE(CRecordDlg::SplitCommand(L"   ").empty());
}

} // namespace
