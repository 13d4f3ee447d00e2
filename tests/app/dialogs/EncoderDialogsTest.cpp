// The compression, encoder set-up, new-encoder, temporary-folder and unsaved-corrections dialogs, and
// dragging in the merge list, under Xvfb with a screenshot of each.
#include "app/GuiDocument.h"
#include "app/controls/CSliderCtrlEx.h"
#include "app/dialogs/CCompressDlg.h"
#include "app/dialogs/CEncodersDlg.h"
#include "app/dialogs/CMergeDlg.h"
#include "app/dialogs/CNewEncoderDlg.h"
#include "app/dialogs/CSaveModifiedDlg.h"
#include "app/dialogs/CSaveTracksDlg.h"
#include "app/dialogs/CTempDirDlg.h"
#include "audio/metadata/AlbumInfo.h"
#include "records/CTrackArray.h"
#include "settings/ExternalEncoders.h"
#include "settings/GlobalOptions.h"
#include "settings/MostRecentlyUsedOptions.h"
#include "settings/ProcessingOptions.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

namespace fs = std::filesystem;

namespace {

using guitest::Choose;
using guitest::Control;

// Makes one row the sole selection. The others are deselected first because Select adds to the
// selection of a list that allows several rows, and Focus moves the current row along with it.
void SelectRow(wxListView *list, long row) {
    for (long other = list->GetFirstSelected(); other != -1; other = list->GetNextSelected(other))
        list->Select(other, false);
    list->Select(row);
    list->Focus(row);
}

// Writes a small script its owner may read and run, so that it can pass for an installed encoder.
// The parent folders are made first because opening the stream does not create them, and the
// stream is a temporary, closed before the permissions change.
void MakeProgram(const fs::path &path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all);
}

// Switches an MP3 set-up from average to variable, constant and back to variable, and expects each
// mode to keep its own number: 192, 256 and 5. The one slider serves the three modes, so its
// position has to be stored with the old mode before the new one is shown.
TEST(EncoderDialogsTest, CompressionKeepsEachMp3ModesValueAndOnlyItsTypesControls) {
    OutputOptions output;
    output.FileType = static_cast<int>(OutputFileType::Mp3);
    output.Mp3Settings.Mode = Mp3BitrateMode::Average;
    output.Mp3Settings.AbrRate = 192;
    output.Mp3Settings.Quality = 5;
    ExternalEncoders encoders;
    MruEncoderParameters history;
    CCompressDlg dialog(encoders, history, output);
    const int result = guitest::RunModal(dialog, [&] {
        auto *slider = Control<wxSlider>(&dialog, CCompressDlg::Slider);
        EXPECT_TRUE(Control<wxRadioButton>(&dialog, CCompressDlg::Abr)->GetValue());
        EXPECT_EQ(Control<wxStaticText>(&dialog, CCompressDlg::SliderLabel)->GetLabel(), L"Average Bit rate");
        EXPECT_EQ(slider->GetValue(), 192);
        // The FLAC level and the command line belong to other output types, so they are disabled
        // for MP3 while the bit rate modes stay enabled.
        EXPECT_FALSE(dialog.FindWindow(CCompressDlg::FlacLevel)->IsEnabled());
        EXPECT_FALSE(dialog.FindWindow(CCompressDlg::CommandLine)->IsEnabled());
        EXPECT_TRUE(dialog.FindWindow(CCompressDlg::Vbr)->IsEnabled());
        // Choose also sends the radio button's event. Setting the value alone would leave the
        // slider at 192 with the average mode's labels.
        Choose(&dialog, CCompressDlg::Vbr);
        EXPECT_EQ(slider->GetValue(), 5);
        EXPECT_EQ(Control<wxStaticText>(&dialog, CCompressDlg::LeftLabel)->GetLabel(), L"Worst");
        Choose(&dialog, CCompressDlg::Cbr);
        // This sends no event, so the dialog learns of the 256 when it reads the slider at the
        // next change of mode. It comes out as CbrRate at the end.
        slider->SetValue(256);
        Choose(&dialog, CCompressDlg::Vbr);
        EXPECT_EQ(slider->GetValue(), 5);
        EXPECT_EQ(Control<wxTextCtrl>(&dialog, CCompressDlg::SliderValue)->GetValue(), L"5");
        guitest::SaveScreenshot(&dialog, "compress");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    // A reference into the dialog's own copy of the settings, valid because the dialog object
    // outlives its modal run.
    const Mp3Options &mp3 = dialog.GetOutput().Mp3Settings;
    EXPECT_EQ(mp3.Mode, Mp3BitrateMode::Variable);
    EXPECT_EQ(mp3.Quality, 5);
    EXPECT_EQ(mp3.CbrRate, 256);
    EXPECT_EQ(mp3.AbrRate, 192);
}

// A step of the slider as GTK reports an arrow key or a click beside the thumb: it has moved the
// slider by its line size already.
void Step(CSliderCtrlEx *slider, wxEventType type, int position) {
    // The qualified call uses the plain wxSlider version, so the position is set as the toolkit
    // would set it, without behaviour CSliderCtrlEx may add. Snapping to a listed rate is left to
    // the scroll event sent next.
    slider->wxSlider::SetValue(position);
    wxScrollEvent event(type, slider->GetId(), position, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

// MP3 at an average bit rate of 40 kbit/s.
OutputOptions Mp3AtAnAverageOf40() {
    OutputOptions output;
    output.FileType = static_cast<int>(OutputFileType::Mp3);
    output.Mp3Settings.Mode = Mp3BitrateMode::Average;
    output.Mp3Settings.AbrRate = 40;
    return output;
}

// The compression dialog over MP3 at that rate, with no external encoders.
struct BitRateDialog {
    // Members are built in the order they are declared. The encoders and the history are passed to
    // the dialog's constructor, so they have to stay above it; they are also destroyed after it.
    ExternalEncoders encoders;
    MruEncoderParameters history;
    CCompressDlg dialog{encoders, history, Mp3AtAnAverageOf40()};
};

TEST(EncoderDialogsTest, TheBitRateSliderStepsFromRateToRateAndTakesATypedOne) {
    BitRateDialog setup;
    CCompressDlg &dialog = setup.dialog;
    const int result = guitest::RunModal(dialog, [&] {
        auto *slider = Control<CSliderCtrlEx>(&dialog, CCompressDlg::Slider);
        auto *value = Control<wxTextCtrl>(&dialog, CCompressDlg::SliderValue);
        // Control has already reported a missing control. The ASSERT prevents the use of a null
        // pointer and leaves the callback, after which RunModal cancels the dialog and the check
        // of the result fails too.
        ASSERT_TRUE(slider && value);
        EXPECT_EQ(slider->GetValue(), 40);
        // Right, Left, Left, Right.
        struct Move {
            // One key press: the kind of scroll event, the position the slider has already moved
            // to, and the rate it must settle on. From 40 a step right arrives as 41 and must end
            // at 48, the next rate up; from 48 a step left arrives as 47 and must end at 40.
            wxEventType type;
            int moved, expected;
        } moves[] = {{wxEVT_SCROLL_LINEDOWN, 41, 48},
                     {wxEVT_SCROLL_LINEUP, 47, 40},
                     {wxEVT_SCROLL_LINEUP, 39, 32},
                     {wxEVT_SCROLL_LINEDOWN, 33, 40}};
        for (const Move &move : moves) {
            // The moves build on one another, each starting from the rate the one before ended on,
            // so their order matters.
            Step(slider, move.type, move.moved);
            EXPECT_EQ(slider->GetValue(), move.expected);
            EXPECT_EQ(value->GetValue(), std::to_wstring(move.expected));
        }
        // A rate typed into the box: the slider takes the nearest listed rate, the box what was typed.
        EXPECT_TRUE(value->IsEditable());
        // For a text box SetValue sends a text event, unlike ChangeValue, so the dialog follows as
        // if the text had been typed.
        value->SetValue(L"100");
        EXPECT_EQ(value->GetValue(), L"100");
        // 100 is not a listed rate; 96, four below it, is the nearest. The text stays as entered,
        // since rewriting it here would disturb someone still typing.
        EXPECT_EQ(slider->GetValue(), 96);
        guitest::SaveScreenshot(&dialog, "compress-bit-rate");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.GetOutput().Mp3Settings.Mode, Mp3BitrateMode::Average);
    // The slider's rate is saved, not the 100 still standing in the box.
    EXPECT_EQ(dialog.GetOutput().Mp3Settings.AbrRate, 96);
}

// Checks the external command line twice: one without %IN must keep the dialog open, and a valid
// new one must reach the encoder list, the history and the output settings.
TEST(EncoderDialogsTest, CompressionRefusesALineWithoutInputAndRemembersANewOne) {
    guitest::TestPrompter prompter;
    ExternalEncoders encoders;
    encoders.Add(Encoder(L"/usr/bin/flac", L"-f -o %OUT %IN", L"flac"));
    MruEncoderParameters history;
    history.Add(L"-8 -o %OUT %IN");
    OutputOptions output;
    output.FileType = static_cast<int>(OutputFileType::Wave);
    // The output settings name encoder 0 and have it enabled, which makes the dialog open with the
    // command line available and the MP3 modes disabled.
    output.External.SelectEncoder(encoders, 0);
    output.External.Enabled = 1;
    CCompressDlg dialog(encoders, history, output);
    const int result = guitest::RunModal(dialog, [&] {
        EXPECT_EQ(Control<wxStaticText>(&dialog, CCompressDlg::EncoderName)->GetLabel(), L"flac --- flac");
        EXPECT_FALSE(dialog.FindWindow(CCompressDlg::Vbr)->IsEnabled());
        auto *command = Control<wxComboBox>(&dialog, CCompressDlg::CommandLine);
        EXPECT_EQ(command->GetValue(), L"-f -o %OUT %IN");
        command->SetValue(L"-f -o %OUT");
        // The line has no %IN, so OK must show a message and leave the dialog open. The callback
        // then carries on with the same dialog.
        guitest::ClickButton(&dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsModal());
        // An ASSERT, because the next line reads the first entry, which would be out of range if
        // no message had been asked for.
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].text, L"Invalid Parameters entered.");
        // Brings back the line stored with the encoder, which shows that the refused one was not
        // written to it.
        guitest::ClickButton(&dialog, CCompressDlg::RestoreDefaults);
        EXPECT_EQ(command->GetValue(), L"-f -o %OUT %IN");
        command->SetValue(L"-5 -f -o %OUT %IN");
        guitest::SaveScreenshot(&dialog, "compress-external");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    // The dialog changes the caller's encoder list, so the new line is found here and not just in
    // the dialog's output settings.
    EXPECT_EQ(encoders.GetAt(0).CommandString, L"-5 -f -o %OUT %IN");
    // Newest first: the accepted line goes before the older one, and the refused line is not
    // remembered.
    EXPECT_EQ(history.GetEntries(), (std::vector<std::wstring>{L"-5 -f -o %OUT %IN", L"-8 -o %OUT %IN"}));
    EXPECT_EQ(dialog.GetOutput().External.Encoder.CommandString, L"-5 -f -o %OUT %IN");
}

// Real arrow keys on the focused slider: GTK moves it by one and sets that value again after the
// slider has snapped, so the snap must outlast its key handling.
TEST(EncoderDialogsTest, TheBitRateSliderTakesTheArrowKeysRealClick) {
    BitRateDialog setup;
    CCompressDlg &dialog = setup.dialog;
    guitest::RunModal(dialog, [&] {
        auto *slider = Control<CSliderCtrlEx>(&dialog, CCompressDlg::Slider);
        ASSERT_NE(slider, nullptr);
        // The key presses come through the display and go to the window with the focus, so the
        // slider must have it before the first key.
        slider->SetFocus();
        guitest::PumpUntil([&] { return wxWindow::FindFocus() == slider; }, 2);
        // Each key starts from the rate the previous one left: 40 to 48, back to 40, down to 32
        // and up to 40. A snap that was undone would show as 41 after the first key.
        const std::pair<int, int> keys[] = {{WXK_RIGHT, 48}, {WXK_LEFT, 40}, {WXK_LEFT, 32}, {WXK_RIGHT, 40}};
        for (const auto &[key, expected] : keys) {
            guitest::RealKeyIn(slider, key);
            // Real keys arrive with a delay, so the value is polled. It is printed on failure, to
            // show where the slider stopped.
            EXPECT_TRUE(guitest::PumpUntil([&] { return slider->GetValue() == expected; }, 3))
                << slider->GetValue() << " for " << expected;
            EXPECT_EQ(Control<wxTextCtrl>(&dialog, CCompressDlg::SliderValue)->GetValue(),
                      std::to_wstring(expected));
        }
        guitest::ClickButton(&dialog, wxID_CANCEL);
    });
}

// A rate typed into the box and left with Tab: the box then shows the rate the slider took, which is
// the one saved, not what was typed.
TEST(EncoderDialogsTest, TheBitRateBoxShowsTheRateTakenOnceLeftRealClick) {
    BitRateDialog setup;
    CCompressDlg &dialog = setup.dialog;
    const int result = guitest::RunModal(dialog, [&] {
        auto *slider = Control<CSliderCtrlEx>(&dialog, CCompressDlg::Slider);
        auto *value = Control<wxTextCtrl>(&dialog, CCompressDlg::SliderValue);
        ASSERT_TRUE(slider && value);
        value->SetFocus();
        ASSERT_TRUE(guitest::PumpUntil([&] { return wxWindow::FindFocus() == value; }, 2));
        // With the old text selected, the first digit replaces the 40. Otherwise the digits would
        // be added to it and the box would not read 100.
        value->SelectAll();
        for (const int key : {'1', '0', '0'})
            guitest::RealKeyIn(value, key);
        // While the box has the focus it keeps the text as typed, although the slider has already
        // gone to 96.
        ASSERT_TRUE(guitest::PumpUntil([&] { return value->GetValue() == L"100"; }, 3)) << value->GetValue();
        EXPECT_EQ(slider->GetValue(), 96);
        // Tab moves the focus on, and losing the focus is what makes the box take over the
        // slider's rate. The loss of focus is awaited first and the new text after it.
        guitest::RealKeyIn(value, WXK_TAB);
        EXPECT_TRUE(guitest::PumpUntil([&] { return wxWindow::FindFocus() != value; }, 3));
        EXPECT_TRUE(guitest::PumpUntil([&] { return value->GetValue() == L"96"; }, 3)) << value->GetValue();
        EXPECT_EQ(slider->GetValue(), 96);
        guitest::SaveScreenshot(&dialog, "compress-bit-rate-typed");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.GetOutput().Mp3Settings.AbrRate, 96);
}

// The widest mapped pop-up window of the display (a combo box's dropped list), or 0.
int WidestShownPopup() {
    // GTK hands over the list but not the windows in it, so the list is freed below and the
    // windows are left alone. No events are handled in between, so no window can disappear during
    // the loop.
    GList *tops = gtk_window_list_toplevels();
    int widest = 0;
    for (GList *top = tops; top; top = top->next) {
        GtkWidget *window = GTK_WIDGET(top->data);
        // A pop-up window can exist without being on screen, so being mapped is checked as well;
        // otherwise a closed list would still be counted.
        if (gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_POPUP &&
            gtk_widget_get_mapped(window))
            widest = std::max(widest, gtk_widget_get_allocated_width(window));
    }
    g_list_free(tops);
    return widest;
}

// A command line longer than the box: its list, dropped down by a real click on the box's arrow, is
// wide enough to show it whole.
TEST(EncoderDialogsTest, TheCommandLineListDropsDownAsWideAsItsLongestLineRealClick) {
    guitest::TestPrompter prompter;
    ExternalEncoders encoders;
    encoders.Add(Encoder(L"/usr/bin/flac", L"-f -o %OUT %IN", L"flac"));
    MruEncoderParameters history;
    const std::wstring longest = L"--best --verify --keep-foreign-metadata --replay-gain --padding=65536 "
                                 L"--tag-from-file=COMMENT=notes.txt --picture=cover.jpg -f -o %OUT %IN";
    history.Add(L"-8 -o %OUT %IN");
    // Added to the history so that it is offered in the dropped list, whose width is measured
    // against this text.
    history.Add(longest);
    OutputOptions output;
    output.FileType = static_cast<int>(OutputFileType::Wave);
    output.External.SelectEncoder(encoders, 0);
    output.External.Enabled = 1;
    CCompressDlg dialog(encoders, history, output);
    guitest::RunModal(dialog, [&] {
        auto *command = Control<wxComboBox>(&dialog, CCompressDlg::CommandLine);
        const int textWidth = command->GetTextExtent(longest).x;
        // The test means something just when the text is wider than the box. Otherwise a list as
        // wide as the box would pass without having been widened.
        ASSERT_GT(textWidth, command->GetSize().x);
        const wxRect box = command->GetScreenRect();
        wxUIActionSimulator pointer;
        // The arrow sits at the right end of the box. The 10 is in display-independent pixels,
        // which FromDIP scales, so the click lands on the arrow on a high-resolution display too.
        pointer.MouseMove(box.GetRight() - command->FromDIP(10), box.y + box.height / 2);
        // A condition that stays false turns PumpUntil into a plain wait with events handled, here
        // for the pointer to arrive before it clicks.
        guitest::PumpUntil([] { return false; }, 0.2);
        pointer.MouseClick();
        ASSERT_TRUE(guitest::PumpUntil([] { return WidestShownPopup() > 0; }, 5));
        // The list may be mapped before it has its final size, so it gets a moment to settle
        // before it is measured.
        guitest::PumpUntil([] { return false; }, 0.3);
        EXPECT_GE(WidestShownPopup(), textWidth);
        // The list is closed, and its closing awaited, before Cancel is pressed, so that no pop-up
        // is left open over a dialog that is ending.
        command->Dismiss();
        guitest::PumpUntil([] { return WidestShownPopup() == 0; }, 5);
        guitest::ClickButton(&dialog, wxID_CANCEL);
    });
}

TEST(EncoderDialogsTest, NewEncoderTakesAKnownProgramsLineAndRefusesOneWithoutInput) {
    guitest::TestPrompter prompter;
    ExternalEncoders encoders;
    CNewEncoderDlg dialog(encoders);
    dialog.SetTitle(L"Add a New Encoder");
    // Stands in for the file picker. No file is made at this path, so the extension and the
    // command line have to come from the program's name.
    dialog.askProgram = [](const std::wstring &, std::wstring &chosen) {
        chosen = L"/opt/tools/oggenc";
        return true;
    };
    const int result = guitest::RunModal(dialog, [&] {
        guitest::ClickButton(&dialog, CNewEncoderDlg::Browse);
        EXPECT_EQ(Control<wxTextCtrl>(&dialog, CNewEncoderDlg::Path)->GetValue(), L"/opt/tools/oggenc");
        EXPECT_EQ(Control<wxTextCtrl>(&dialog, CNewEncoderDlg::Extension)->GetValue(), L"ogg");
        auto *command = Control<wxTextCtrl>(&dialog, CNewEncoderDlg::CommandLine);
        // The suggested line is kept so that it can be put back after the refusal below. The test
        // asks for %IN in it without fixing the rest of the text.
        const wxString known = command->GetValue();
        EXPECT_NE(known.Find(L"%IN"), wxNOT_FOUND);
        // ChangeValue sends no text event, so OK has to read the box itself and notice that %IN is
        // missing.
        command->ChangeValue(L"-q 7 -o %OUT");
        guitest::ClickButton(&dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsModal());
        // Exactly one message: the refused OK asked once, and Browse asked nothing.
        EXPECT_EQ(prompter.asked.size(), 1u);
        command->ChangeValue(known);
        guitest::SaveScreenshot(&dialog, "new-encoder");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.record.FilePath, L"/opt/tools/oggenc");
    EXPECT_EQ(dialog.record.Extension, L"ogg");
}

// Two stored encoders, a third program waiting to be found in a folder of its own, and three
// remembered command lines. The first encoder is the one the output settings use.
class EncodersDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeProgram(temp.Path() / "found" / "lame");
        // The stored list keeps only programs that can be read.
        for (const char *name : {"flac", "oggenc", "wavpack"})
            MakeProgram(temp.Path() / "bin" / name);
        settings.options.Encoders.Add(Encoder(temp.Wide("bin/flac"), L"-f -o %OUT %IN", L"flac"));
        settings.options.Encoders.Add(Encoder(temp.Wide("bin/oggenc"), L"-o %OUT %IN", L"ogg"));
        // Written to the store now, so that a list loaded from it later can be compared with what
        // the dialog saved.
        settings.options.Encoders.Save(true);
        // The history puts the newest line first, so adding c, b and a gives the order a, b, c.
        for (const wchar_t *line : {L"c %IN", L"b %IN", L"a %IN"})
            settings.options.MruEncoderParameters.Add(line);
        settings.options.Settings.Output.External.SelectEncoder(settings.options.Encoders, 0);
    }

    // The order of the members matters: the configuration folder is set up before the settings are
    // made and removed after them, and the document is built over those settings.
    ScopedConfigFolder config;
    test_support::TempFolder temp{"encodersdlg"};
    ApplicationSettings settings;
    GuiDocument document{settings};
};

// Goes through the dialog's actions in one run: the search adds lame, Add adds wavpack, then flac
// is edited, oggenc removed and one history line deleted. Each step relies on the rows the earlier
// ones left, and OK must carry the final state to the settings and the store.
TEST_F(EncodersDialogTest, SearchAddEditRemoveAndHistoryReachTheSettingsOnOk) {
    QuorvaneOptions &options = settings.options;
    CEncodersDlg dialog(options.Global, options.Encoders, options.MruEncoderParameters);
    dialog.document = &document.GetDoc();
    dialog.inUse = &options.Settings.Output.External;
    dialog.browseForFolder = [&](const std::wstring &, const std::wstring &) { return temp.Wide("found"); };
    // Stands in for the nested encoder dialog. Add and Edit both use it, so its title tells them
    // apart: Add fills in a whole record, Edit changes just the command line of the record it was
    // given.
    dialog.runEncoderDialog = [&](CNewEncoderDlg &encoder) {
        if (encoder.GetTitle() == L"Add a New Encoder")
            encoder.record = Encoder(temp.Wide("bin/wavpack"), L"-h %IN %OUT", L"wv");
        else
            encoder.record.CommandString = L"-8 -f -o %OUT %IN";
        return int(wxID_OK);
    };
    const int result = guitest::RunModal(dialog, [&] {
        auto *list = Control<wxListView>(&dialog, CEncodersDlg::EncoderList);
        auto *history = Control<wxListBox>(&dialog, CEncodersDlg::History);
        EXPECT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetItemText(0, 1), L"-f -o %OUT %IN");
        EXPECT_EQ(history->GetCount(), 3u);
        // No row is selected when the dialog opens, so there is nothing to edit yet.
        EXPECT_FALSE(dialog.FindWindow(CEncodersDlg::Edit)->IsEnabled());
        guitest::ClickButton(&dialog, CEncodersDlg::Browse);
        // The search appends to the two stored encoders, so lame is in row 2 and the wavpack added
        // next is in row 3.
        EXPECT_EQ(list->GetItemCount(), 3);
        EXPECT_EQ(list->GetItemText(2, 0), L"lame");
        guitest::ClickButton(&dialog, CEncodersDlg::Add);
        EXPECT_EQ(list->GetItemText(3, 0), L"wavpack");
        // Editing the encoder the output settings use tells the next save-tracks dialog.
        SelectRow(list, 0);
        dialog.OnEdit();
        EXPECT_EQ(list->GetItemText(0, 1), L"-8 -f -o %OUT %IN");
        EXPECT_TRUE(document.GetDoc().GetEncoderSearch().ListChangedFlag());
        // The flag is returned by reference. It is lowered here so that the check after the
        // removal sees a flag raised by the removal and not one left from the edit.
        document.GetDoc().GetEncoderSearch().ListChangedFlag() = false;
        SelectRow(list, 1);
        // Row 1 is oggenc, not the encoder in use, and removing it must raise the flag as well.
        // The rows below move up, which puts lame in row 1.
        dialog.OnRemove();
        EXPECT_TRUE(document.GetDoc().GetEncoderSearch().ListChangedFlag());
        EXPECT_EQ(list->GetItemText(1, 0), L"lame");
        history->SetSelection(1);
        // Deletes b from a, b, c. The selection stays on row 1, which now holds c, so the next
        // entry can be deleted without selecting again.
        dialog.OnDelete();
        EXPECT_EQ(history->GetSelection(), 1);
        guitest::SaveScreenshot(&dialog, "encoders");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    // Two stored, plus lame and wavpack, less oggenc.
    ASSERT_EQ(options.Encoders.GetCount(), 3);
    EXPECT_EQ(options.Encoders.GetAt(0).CommandString, L"-8 -f -o %OUT %IN");
    EXPECT_EQ(options.MruEncoderParameters.GetEntries(), (std::vector<std::wstring>{L"a %IN", L"c %IN"}));
    EXPECT_EQ(options.Global.EncoderPath, temp.Wide("found"));
    // A fresh list over the same store shows that OK wrote the changes out and did not just keep
    // them in memory.
    ExternalEncoders stored(options.Encoders.GetStore());
    stored.Load();
    EXPECT_EQ(stored.GetCount(), 3);
}

TEST_F(EncodersDialogTest, CancelDropsWhatTheSearchAndEditsChanged) {
    QuorvaneOptions &options = settings.options;
    CEncodersDlg dialog(options.Global, options.Encoders, options.MruEncoderParameters);
    dialog.document = &document.GetDoc();
    dialog.browseForFolder = [&](const std::wstring &, const std::wstring &) { return temp.Wide("found"); };
    guitest::RunModal(dialog, [&] {
        guitest::ClickButton(&dialog, CEncodersDlg::Browse);
        // The search changes the caller's list while the dialog is still open, so cancelling has
        // to bring the earlier list back, not merely skip the saving.
        EXPECT_EQ(options.Encoders.GetCount(), 3);
        guitest::ClickButton(&dialog, wxID_CANCEL);
    });
    EXPECT_EQ(options.Encoders.GetCount(), 2);
}

// Covers two links between the dialogs: Configure hands the output settings to a nested
// compression dialog and takes them back on OK, and a raised flag makes the next save-tracks
// dialog choose its encoder from the list again.
TEST(EncoderDialogsTest, SaveTracksConfigureRunsTheCompressionDialogAndAChangedListIsApplied) {
    ScopedConfigFolder config;
    CTrackArray tracks;
    Track track;
    // A minute of 16-bit stereo sound at 44100 Hz in bytes: 60 * 176400 = 10584000.
    track.end = 60LL * 44100 * 4;
    track.title = L"Song";
    tracks.Add(track);
    AlbumInfo album(tracks);
    ExternalEncoders encoders;
    encoders.Add(Encoder(L"/x/flac", L"-o %OUT %IN", L"flac"));
    encoders.Add(Encoder(L"/x/lame", L"%IN %OUT", L"mp3"));
    ProcessingOptions settings{nullptr};
    settings.Output.FileType = static_cast<int>(OutputFileType::Flac);
    settings.Output.FlacLevel = 1;
    // Encoder 1 is lame, the second in the list. It is chosen by its index alone, and the rest of
    // its record is not filled in here.
    settings.Output.External.Id = 1;
    MruEncoderParameters history;
    bool changed = false;
    CSaveTracksDlg::Source source;
    source.tracks = &tracks;
    source.album = &album;
    source.sourcePath = L"/music/side.wav";
    source.encoderListChanged = &changed;
    // Runs when Configure is pressed, so this modal dialog is nested in the other's loop. The
    // output settings are replaced just on OK, and the false result tells the caller that nothing
    // changed.
    source.configureOutput = [&](wxWindow *parent, ExternalEncoders &list, OutputOptions &output) {
        CCompressDlg compress(list, history, output, parent);
        const int result = guitest::RunModal(compress, [&] {
            EXPECT_TRUE(compress.FindWindow(CCompressDlg::FlacLevel)->IsEnabled());
            Control<wxChoice>(&compress, CCompressDlg::FlacLevel)->SetSelection(2);
            guitest::ClickButton(&compress, wxID_OK);
        });
        if (result != wxID_OK)
            return false;
        output = compress.GetOutput();
        return true;
    };
    {
        // The block destroys the first dialog before the flag is raised, so the second one is the
        // one that meets it.
        CSaveTracksDlg dialog(encoders, settings, source);
        guitest::RunModal(dialog, [&] {
            guitest::ClickButton(&dialog, CSaveTracksDlg::Configure);
            EXPECT_EQ(dialog.GetSettings().Output.FlacLevel, 2);
        });
    }
    // The set-up dialog removed or edited the encoder in use: the next save-tracks dialog takes the
    // list's choice and clears the flag.
    changed = true;
    // Not shown at all: the constructor by itself must read the flag, take encoder 1 from the
    // list, enable it and lower the flag.
    CSaveTracksDlg dialog(encoders, settings, source);
    EXPECT_FALSE(changed);
    EXPECT_EQ(dialog.GetSettings().Output.External.Encoder.FilePath, L"/x/lame");
    EXPECT_EQ(dialog.GetSettings().Output.External.Enabled, 1);
}

TEST(EncoderDialogsTest, TempFolderDialogKeepsTheOutputFolderAndStoresABrowsedOne) {
    test_support::TempFolder temp{"tempdirdlg"};
    CTempDirDlg dialog(1135, L"", L"/music/out");
    // Stands in for the folder picker of both browse buttons. The title tells which one asked: the
    // temporary folder gets the test's folder, another request gets its starting folder back.
    dialog.browseForFolder = [&](const std::wstring &title, const std::wstring &start) {
        return title == L"Select a folder for temporary files" ? temp.Wide() : start;
    };
    const int result = guitest::RunModal(dialog, [&] {
        auto *tempEdit = Control<wxTextCtrl>(&dialog, CTempDirDlg::TempEdit);
        auto *outEdit = Control<wxTextCtrl>(&dialog, CTempDirDlg::OutputEdit);
        EXPECT_TRUE(Control<wxRadioButton>(&dialog, CTempDirDlg::TempSystem)->GetValue());
        // The system's temporary folder, whatever the system calls it.
        EXPECT_EQ(Control<wxRadioButton>(&dialog, CTempDirDlg::TempSystem)->GetLabel(),
                  L"Use System Temporary Folder");
        // The system's path can contain links or end in a slash, so the expected text is resolved
        // before it is compared.
        EXPECT_EQ(tempEdit->GetValue().ToStdWstring(),
                  fs::weakly_canonical(fs::temp_directory_path()).wstring());
        EXPECT_FALSE(dialog.FindWindow(CTempDirDlg::TempBrowse)->IsEnabled());
        EXPECT_TRUE(Control<wxRadioButton>(&dialog, CTempDirDlg::OutputUser)->GetValue());
        EXPECT_EQ(outEdit->GetValue(), L"/music/out");
        Choose(&dialog, CTempDirDlg::OutputSame);
        // Choosing the same folder empties the box, but the dialog keeps the path, so choosing the
        // user folder again two lines down brings /music/out back.
        EXPECT_EQ(outEdit->GetValue(), L"");
        EXPECT_FALSE(dialog.FindWindow(CTempDirDlg::OutputBrowse)->IsEnabled());
        Choose(&dialog, CTempDirDlg::OutputUser);
        EXPECT_EQ(outEdit->GetValue(), L"/music/out");
        // A user folder not chosen yet leaves nothing to store.
        Choose(&dialog, CTempDirDlg::TempUser);
        EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
        // The browsed folder fills the box, and with a path to store OK can be pressed again.
        guitest::ClickButton(&dialog, CTempDirDlg::TempBrowse);
        EXPECT_EQ(tempEdit->GetValue(), temp.Wide());
        EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
        guitest::SaveScreenshot(&dialog, "temp-folder");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.GetChoice().GetTempMode(), 1142);
    EXPECT_EQ(dialog.GetChoice().GetShownTempPath(), temp.Wide());
    // Switching the output choice back and forth and browsing for the other folder must leave the
    // output path as it was given.
    EXPECT_EQ(dialog.GetChoice().GetOutputPath(), L"/music/out");
}

TEST(EncoderDialogsTest, SaveModifiedAnswersWithTheButtonPressed) {
    // Each row pairs the button to press with the number Ask must return for it, since callers get
    // these numbers and not the button ids.
    const struct {
        int button;
        int answer;
    } cases[] = {{CSaveModifiedDlg::SaveWaveFiles, 1045},
                 {CSaveModifiedDlg::SaveSession, 1044},
                 {wxID_OK, 1},
                 {wxID_CANCEL, 2}};
    for (const auto &c : cases) {
        CSaveModifiedDlg dialog;
        int answer = 0;
        // Ask runs the modal loop itself, so RunModal cannot be used. The steps are queued first
        // in the same way and run once the dialog is on screen.
        dialog.CallAfter([&] {
            guitest::PumpUntil([&] { return dialog.IsShownOnScreen(); });
            EXPECT_EQ(dialog.GetTitle(), L"Quorvane");
            if (c.button == wxID_CANCEL)
                guitest::SaveScreenshot(&dialog, "save-modified");
            guitest::ClickButton(&dialog, c.button);
        });
        answer = dialog.Ask();
        EXPECT_EQ(answer, c.answer) << c.button;
    }
}

TEST(EncoderDialogsTest, DraggingAMergeEntryMovesIt) {
    CMergeDlg dialog;
    guitest::RunModal(dialog, [&] {
        dialog.AddPaths({L"/a/one.wav", L"/a/two.wav", L"/a/three.wav"}, false);
        auto *files = Control<wxListBox>(&dialog, CMergeDlg::FileList);
        // Lets the list lay out its new rows, as HitTest below needs their real places.
        guitest::Pump();
        // The rows' places as the list reports them.
        std::vector<wxPoint> rows(3, wxPoint(-1, -1));
        // Tries each pixel line from the top and keeps the first one that hits a row, plus 2 to be
        // inside the row and not on its edge. This avoids assuming a row height, which depends on
        // theme and font.
        for (int y = 0; y < files->GetClientSize().y; ++y) {
            const int row = files->HitTest(wxPoint(10, y));
            if (row >= 0 && row < 3 && rows[size_t(row)].y < 0)
                rows[size_t(row)] = wxPoint(10, y + 2);
        }
        // A place still at -1 means the third row was not visible, and the drag would have nowhere
        // to end.
        ASSERT_GE(rows[2].y, 0);
        // Sends one mouse event to the list and handles what follows from it. A movement counts as
        // dragging just while the left button is reported as down, so that state is passed with
        // each event.
        const auto send = [&](wxEventType type, wxPoint at, bool down) {
            wxMouseEvent event(type);
            event.SetPosition(at);
            event.SetLeftDown(down);
            event.SetEventObject(files);
            files->GetEventHandler()->ProcessEvent(event);
            guitest::Pump();
        };
        // Drags the first entry over the second row to the third and lets go there. The order one,
        // two, three becomes two, three, one, and the selection follows the moved entry to row 2.
        send(wxEVT_LEFT_DOWN, rows[0], true);
        send(wxEVT_MOTION, rows[1], true);
        send(wxEVT_MOTION, rows[2], true);
        send(wxEVT_LEFT_UP, rows[2], false);
        EXPECT_EQ(files->GetString(2), L"/a/one.wav");
        EXPECT_EQ(files->GetSelection(), 2);
        guitest::SaveScreenshot(&dialog, "merge-drag");
        guitest::ClickButton(&dialog, wxID_CANCEL);
    });
}

} // namespace
