// The scan options, block scan, correction list, find and normalise dialogs: their rules as tables,
// then each dialog under Xvfb driven through its controls, with a screenshot.
#include "app/base/CommandTables.h"
#include "app/base/DpiApi.h"
#include "app/dialogs/CBlockDlg.h"
#include "app/dialogs/CFindDlg.h"
#include "app/dialogs/CListDlg.h"
#include "app/dialogs/CNormaliseDlg.h"
#include "app/dialogs/COptionsDlg.h"
#include "app/dialogs/FindCriteria.h"
#include "app/dialogs/ScanSettingsText.h"
#include "settings/ViewOptions.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/dialogs/DialogDriver.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

namespace {

using namespace scanids;

// Checks the captions, warning colours and number limits behind the scan dialogs first as plain
// function calls, then in the live dialogs. A dialog test passes RunModal a callback that works
// the controls while the dialog is open and ends by clicking a button that closes it; the chosen
// values are then read from the dialog object, which outlives its modal run. The helpers in
// between set a control's value and send the matching event themselves. The last test follows a
// search from the find dialog's button to the menu command a frame receives.
TEST(ScanSettingsTextTest, CaptionsTable) {
    struct Row {
        std::wstring text, expected;
    };
    // The texts are computed while the table is built, and the spaces at both ends of the group
    // captions are part of what is expected. The peak level is relative to 32768: 16384 is half of
    // it, and 20 * log10(0.5) = -6.02, shown as -6.0 and padded to the same width as 0.0.
    const Row rows[] = {
        {ScanSettingsText::Threshold(0), L" Click Threshold: Off "},
        {ScanSettingsText::Threshold(3), L" Click Threshold = 3 "},
        {ScanSettingsText::HissReduction(0), L" Hiss Reduction: Off "},
        {ScanSettingsText::HissReduction(1), L" Hiss Reduction: 8dB "},
        {ScanSettingsText::HissReduction(3), L" Hiss Reduction: 20dB "},
        {ScanSettingsText::Agc(2), L" AGC Setting = 2 "},
        {ScanSettingsText::Discriminator(1), L" Noise Discriminator = 1 "},
        {ScanSettingsText::MinMagnitude(10), L" Min. Magnitude = 10 "},
        {ScanSettingsText::AdvancedHint(true), L"For Advanced Options click here:\n(for expert users only):"},
        {ScanSettingsText::AdvancedHint(false), L"WARNING! Advanced options are set.\nClick here to change:"},
        {CNormaliseDlg::CurrentLevelText(32768), L"Current Peak Level =   0.0 dB"},
        {CNormaliseDlg::CurrentLevelText(16384), L"Current Peak Level =  -6.0 dB"},
        {CNormaliseDlg::LevelCaption(-20), L"Set New Peak level to: -20 dB"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.text, r.expected);
}

// Each row changes at most one option from its default and expects the exact set of red controls,
// so an extra red one fails too. The threshold group follows Sensitivity for vinyl and the
// subtractor for tape: Sensitivity 0 is red on vinyl but not on tape, where step 3 is. Only the
// advanced options also turn the hint red.
TEST(ScanSettingsTextTest, RedFlagsTable) {
    struct Row {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(ZoDidokOptions &);
        bool vinyl;
        int subtractor;
        std::set<int> red;
    };
    const Row rows[] = {
        {"defaults", [](ZoDidokOptions &) {}, true, 2, {}},
        {"threshold off", [](ZoDidokOptions &z) { z.Sensitivity = 0; }, true, 2, {ThresholdGroup}},
        {"tape ignores the threshold", [](ZoDidokOptions &z) { z.Sensitivity = 0; }, false, 2, {}},
        {"tape hiss step", [](ZoDidokOptions &) {}, false, 3, {ThresholdGroup}},
        {"agc", [](ZoDidokOptions &z) { z.AGC = 1; }, true, 2, {AgcGroup, AdvancedHint}},
        {"discriminator",
         [](ZoDidokOptions &z) { z.Discriminator = 3; },
         true,
         2,
         {DiscriminatorGroup, AdvancedHint}},
        {"magnitude", [](ZoDidokOptions &z) { z.MinMagnitude = 4; }, true, 2, {MagnitudeGroup, AdvancedHint}},
        {"differential",
         [](ZoDidokOptions &z) { z.DetectMode = ClickDetectMode::Differential; },
         true,
         2,
         {Differential, AdvancedHint}},
        {"narrow",
         [](ZoDidokOptions &z) { z.CorWidth = CorrectionWidth::Narrow; },
         true,
         2,
         {Narrow, AdvancedHint}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ZoDidokOptions z;
        r.change(z);
        // AreAdvancedDefault has to be asked after the change has been applied, since its answer
        // decides whether the hint is red.
        EXPECT_EQ(ScanSettingsText::RedControls(z, z.AreAdvancedDefault(), r.vinyl, r.subtractor), r.red);
    }
}

// Numbers out of range are either clamped or rejected, and a rejected one is replaced by the
// fallback passed in, here 7 and 0.77. A limit of 45 is clamped to 30, but -1 is rejected and
// gives 7. An interval of 25 is clamped to 10 and -5 is raised to 0.001, but 2000 is rejected and
// gives 0.77.
TEST(FindCriteriaTest, ValidationTable) {
    struct Row {
        std::wstring limit, interval;
        int expectedLimit;
        double expectedInterval;
        bool limitRejected, intervalRejected;
    };
    const Row rows[] = {
        {L"5", L"0", 5, 0.001, false, false},
        {L"5", L"25", 5, 10, false, false},
        {L"45", L"1.8", 30, 1.8, false, false},
        {L"30", L"-5", 30, 0.001, false, false},
        {L"-1", L"2", 7, 2, true, false},
        {L"x", L"2000", 7, 0.77, true, true},
        {L" 12 ", L"1.333", 12, 1.333, false, false},
    };
    for (const Row &r : rows) {
        // The length of the limit text together with the expected interval is different for every
        // row, so it identifies the one that failed.
        SCOPED_TRACE(testing::Message() << r.limit.size() << " " << r.expectedInterval);
        const FindCriteria::Result result = FindCriteria::Validate(r.limit, r.interval, 7, 0.77);
        EXPECT_EQ(result.limit, r.expectedLimit);
        EXPECT_DOUBLE_EQ(result.interval, r.expectedInterval);
        EXPECT_EQ(result.limitRejected, r.limitRejected);
        EXPECT_EQ(result.intervalRejected, r.intervalRejected);
    }
    // The result is the id of the preset's button. A near miss such as 0.78 matches none and tests
    // as false.
    EXPECT_EQ(FindCriteria::MatchPreset(1.8), 1170);
    EXPECT_EQ(FindCriteria::MatchPreset(1.333), 1171);
    EXPECT_EQ(FindCriteria::MatchPreset(0.77), 1172);
    EXPECT_FALSE(FindCriteria::MatchPreset(0.78));
    // The list limit is held to 0..99. Unlike the find limit it has no fallback value: text that
    // is no number becomes 0.
    EXPECT_EQ(CListDlg::ClampLimit(L"150"), 99);
    EXPECT_EQ(CListDlg::ClampLimit(L"-4"), 0);
    EXPECT_EQ(CListDlg::ClampLimit(L"abc"), 0);
    EXPECT_EQ(CListDlg::ClampLimit(L"42"), 42);
}

using guitest::Control;

wxSlider *SliderOf(wxWindow *dialog, int id) {
    return Control<wxSlider>(dialog, id);
}
// Moves a slider as the user does: the value, then the event the control sends.
void Slide(wxWindow *dialog, int id, int value) {
    wxSlider *slider = SliderOf(dialog, id);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(slider, nullptr) << id;
    // wxSlider does not send an event when its value is set from code, so without the event built
    // below the dialog would never learn of the move.
    slider->SetValue(value);
    wxCommandEvent event(wxEVT_SLIDER, id);
    event.SetEventObject(slider);
    event.SetInt(value);
    // ProcessEvent runs the handlers before it returns, so a test can check captions and colours
    // straight after the call.
    slider->GetEventHandler()->ProcessEvent(event);
}
// Clicks a check box or a toggle button: its value flips, then the event the control sends.
template <class T> void Flip(wxWindow *dialog, int id, wxEventType type) {
    // T must match both the control's class and the event type; Tick and Toggle exist to keep
    // those pairs together.
    T *control = Control<T>(dialog, id);
    ASSERT_NE(control, nullptr) << id;
    // The flip comes first because the event below carries the new state, not the old one.
    control->SetValue(!control->GetValue());
    wxCommandEvent event(type, id);
    event.SetEventObject(control);
    event.SetInt(control->GetValue());
    control->GetEventHandler()->ProcessEvent(event);
}
void Tick(wxWindow *dialog, int id) {
    Flip<wxCheckBox>(dialog, id, wxEVT_CHECKBOX);
}
void Toggle(wxWindow *dialog, int id) {
    Flip<wxToggleButton>(dialog, id, wxEVT_TOGGLEBUTTON);
}
// What an edit holds, and the caption of any other control.
wxString Text(wxWindow *dialog, int id) {
    auto *edit = Control<wxTextCtrl>(dialog, id);
    // An edit that is not found reads as empty text, which shows up as a failed comparison instead
    // of a crash.
    return edit ? edit->GetValue() : wxString();
}
wxString Caption(wxWindow *dialog, int id) {
    wxWindow *window = Control<wxWindow>(dialog, id);
    // GetLabel keeps the mnemonic marks, so an expected text has to include any "&".
    return window ? window->GetLabel() : wxString();
}
bool IsRed(wxWindow *dialog, int id) {
    // The id must belong to a control of the dialog, as the pointer is used unchecked. The colour
    // has to be exactly wxRED.
    return dialog->FindWindow(id)->GetForegroundColour() == *wxRED;
}

// One slider serves two settings: Sensitivity for vinyl and Subtractor for tape. They start at
// different values, 4 and 1, so a mix-up on switching the source would show.
TEST(ScanOptionsDialogTest, SourceSwitchKeepsBothValuesAndAdvancedTurnsRed) {
    ScanOptions options;
    options.ZoDidok.Sensitivity = 4;
    options.Subtractor = 1;
    COptionsDlg dialog(options);
    const int result = guitest::RunModal(dialog, [&] {
        EXPECT_EQ(Caption(&dialog, wxID_OK), L"Scan");
        EXPECT_FALSE(dialog.IsExpanded());
        EXPECT_EQ(Caption(&dialog, ThresholdGroup), L" Click Threshold = 4 ");
        EXPECT_TRUE(IsRed(&dialog, ThresholdGroup));
        // Vinyl -> Tape -> Vinyl: each source shows its own value.
        guitest::Choose(&dialog, COptionsDlg::Tape);
        // The range changes with the source, 3 for tape and 5 for vinyl, so the maximum is checked
        // along with the value.
        EXPECT_EQ(SliderOf(&dialog, ThresholdSlider)->GetMax(), 3);
        EXPECT_EQ(SliderOf(&dialog, ThresholdSlider)->GetValue(), 1);
        EXPECT_EQ(Caption(&dialog, ThresholdGroup), L" Hiss Reduction: 8dB ");
        EXPECT_FALSE(dialog.FindWindow(Differential)->IsEnabled());
        EXPECT_EQ(dialog.GetToolTipFor(ThresholdSlider),
                  L"De-hiss setting. A higher value means more hiss will be removed.");
        Slide(&dialog, ThresholdSlider, 0);
        EXPECT_EQ(Caption(&dialog, ThresholdGroup), L" Hiss Reduction: Off ");
        Slide(&dialog, ThresholdSlider, 3);
        EXPECT_EQ(Caption(&dialog, ThresholdGroup), L" Hiss Reduction: 20dB ");
        guitest::Choose(&dialog, COptionsDlg::Vinyl);
        EXPECT_EQ(SliderOf(&dialog, ThresholdSlider)->GetMax(), 5);
        // The tape slider was left at 3, yet vinyl still shows 4, so moving one setting has not
        // touched the other.
        EXPECT_EQ(SliderOf(&dialog, ThresholdSlider)->GetValue(), 4);
        EXPECT_TRUE(dialog.FindWindow(Differential)->IsEnabled());
        EXPECT_EQ(dialog.GetToolTipFor(AgcSlider), L"Reduce sensitivity with increasing volume");
        EXPECT_EQ(dialog.GetToolTipFor(COptionsDlg::Advanced), L"show or hide advanced controls");
        // Track splitting off disables the gapless box at once.
        EXPECT_TRUE(dialog.FindWindow(COptionsDlg::Gapless)->IsEnabled());
        // The box starts ticked, so this flip turns splitting off, and it stays off in the options
        // read at the end.
        Tick(&dialog, COptionsDlg::SplitTracks);
        EXPECT_FALSE(dialog.FindWindow(COptionsDlg::Gapless)->IsEnabled());
        // Expanding gives back the full height; an advanced value off its default turns things red.
        const int collapsed = dialog.GetClientSize().y;
        Toggle(&dialog, COptionsDlg::Advanced);
        EXPECT_TRUE(dialog.IsExpanded());
        EXPECT_EQ(Caption(&dialog, COptionsDlg::Advanced), L"Advanced <<");
        EXPECT_EQ(dialog.GetClientSize().y, dialog.GetFullHeight());
        EXPECT_GT(dialog.GetFullHeight(), collapsed);
        EXPECT_EQ(Caption(&dialog, AdvancedHint),
                  L"For Advanced Options click here:\n(for expert users only):");
        // The click threshold of 4 is already red, but it is not an advanced option, so the hint
        // stays plain until AGC is moved.
        EXPECT_FALSE(IsRed(&dialog, AdvancedHint));
        Slide(&dialog, AgcSlider, 2);
        EXPECT_EQ(Caption(&dialog, AgcGroup), L" AGC Setting = 2 ");
        EXPECT_TRUE(IsRed(&dialog, AgcGroup));
        EXPECT_TRUE(IsRed(&dialog, AdvancedHint));
        EXPECT_EQ(Caption(&dialog, AdvancedHint),
                  L"WARNING! Advanced options are set.\nClick here to change:");
        guitest::Choose(&dialog, Narrow);
        EXPECT_TRUE(IsRed(&dialog, Narrow));
        guitest::SaveScreenshot(&dialog, "scan-options");
        // Restores the threshold to 3 and the tape step to 2, but not the advanced values: AGC 2
        // and the narrow width set above are still in the result, as is the cleared track
        // splitting.
        guitest::ClickButton(&dialog, COptionsDlg::RestoreDefault);
        EXPECT_EQ(Caption(&dialog, ThresholdGroup), L" Click Threshold = 3 ");
        EXPECT_FALSE(IsRed(&dialog, ThresholdGroup));
        Toggle(&dialog, COptionsDlg::Advanced);
        EXPECT_FALSE(dialog.IsExpanded());
        EXPECT_EQ(dialog.GetClientSize().y, collapsed);
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    const ScanOptions &chosen = dialog.GetOptions();
    EXPECT_EQ(chosen.Source, SourceType::Vinyl);
    EXPECT_EQ(chosen.ZoDidok.Sensitivity, 3);
    // The default, not the 3 the slider was left at under Tape: the restore reaches the source
    // that is not selected too.
    EXPECT_EQ(chosen.Subtractor, 2);
    EXPECT_EQ(chosen.ZoDidok.AGC, 2);
    EXPECT_EQ(chosen.ZoDidok.CorWidth, CorrectionWidth::Narrow);
    EXPECT_FALSE(chosen.SplitTracks);
    // The caller's settings are untouched until it takes the copy.
    EXPECT_EQ(options.ZoDidok.Sensitivity, 4);
}

// The same dialog takes three forms. SuperRepeat -1 gives the plain re-scan, 0 or more the
// super-scan, and batchMode the batch options. Each form has its own help context, and the forms
// differ in whether the pass list is shown and where it starts.
TEST(BlockScanDialogTest, PlainRescanSuperScanAndBatchForms) {
    // A plain block re-scan: no passes list, the keep boxes enabled only for what is there.
    BlockScanRequest plain;
    plain.caption = L"Re-Scan Block";
    plain.message = L"Corrections in the selected block will be deleted.\nNew corrections will be generated.";
    plain.settings.SuperRepeat = -1;
    // Only user corrections are reported as present, so of the two keep boxes just KeepUser can be
    // used.
    plain.userPresent = true;
    plain.keepUser = true;
    CBlockDlg rescan(plain);
    EXPECT_EQ(guitest::RunModal(rescan,
                                [&] {
                                    EXPECT_EQ(rescan.GetTitle(), L"Re-Scan Block");
                                    EXPECT_EQ(rescan.GetHelpContext(), 228);
                                    EXPECT_FALSE(rescan.FindWindow(CBlockDlg::Passes)->IsShown());
                                    // The frame around the hidden pass list is reused for the keep
                                    // boxes, under another caption.
                                    EXPECT_EQ(Caption(&rescan, CBlockDlg::PassesGroup), L"Do NOT Remove");
                                    EXPECT_TRUE(rescan.FindWindow(CBlockDlg::KeepUser)->IsEnabled());
                                    EXPECT_FALSE(rescan.FindWindow(CBlockDlg::KeepCuts)->IsEnabled());
                                    EXPECT_TRUE(IsRed(&rescan, CBlockDlg::Message));
                                    Slide(&rescan, ThresholdSlider, 0);
                                    EXPECT_EQ(Caption(&rescan, ThresholdGroup), L" Click Threshold: Off ");
                                    EXPECT_TRUE(IsRed(&rescan, ThresholdGroup));
                                    Slide(&rescan, ThresholdSlider, 3);
                                    EXPECT_FALSE(IsRed(&rescan, ThresholdGroup));
                                    // Leaves the slider at a value other than the 3 just checked,
                                    // so that the request read afterwards proves the move was
                                    // stored.
                                    Slide(&rescan, ThresholdSlider, 5);
                                    // keepUser came in as true, so one flip must hand it back as
                                    // false.
                                    Tick(&rescan, CBlockDlg::KeepUser);
                                    guitest::SaveScreenshot(&rescan, "block-rescan");
                                    guitest::ClickButton(&rescan, wxID_OK);
                                }),
              wxID_OK);
    EXPECT_EQ(rescan.GetRequest().settings.Sensitivity, 5);
    EXPECT_FALSE(rescan.GetRequest().keepUser);
    // No pass list was shown, so the marker for a plain re-scan has to come back unchanged.
    EXPECT_EQ(rescan.GetRequest().settings.SuperRepeat, -1);

    // A super-scan of 3 passes: "3" of "1" .. "6" selected; unchanged, the index is 2.
    BlockScanRequest super;
    super.caption = L"Super-Scan Block";
    super.message = L"New corrections will be generated and superimposed on top of existing corrections.";
    super.settings.SuperRepeat = 2;
    // An advanced value off its default, so the hint must already be red when the dialog opens.
    super.settings.Discriminator = 2;
    CBlockDlg superDialog(super);
    EXPECT_EQ(guitest::RunModal(superDialog,
                                [&] {
                                    auto *passes = Control<wxChoice>(&superDialog, CBlockDlg::Passes);
                                    // The list starts at "1", so SuperRepeat holds one less than
                                    // the number of passes: 2 selects "3".
                                    EXPECT_EQ(passes->GetCount(), 6u);
                                    EXPECT_EQ(passes->GetStringSelection(), L"3");
                                    EXPECT_FALSE(superDialog.FindWindow(CBlockDlg::KeepUser)->IsShown());
                                    EXPECT_EQ(superDialog.GetHelpContext(), 229);
                                    Toggle(&superDialog, CBlockDlg::Advanced);
                                    EXPECT_TRUE(IsRed(&superDialog, DiscriminatorGroup));
                                    EXPECT_TRUE(IsRed(&superDialog, AdvancedHint));
                                    // Unlike RestoreDefault in the scan options dialog, this
                                    // button resets the advanced values: the discriminator goes
                                    // from 2 to 0 and both red marks disappear.
                                    guitest::ClickButton(&superDialog, AdvancedDefaults);
                                    EXPECT_FALSE(IsRed(&superDialog, DiscriminatorGroup));
                                    EXPECT_FALSE(IsRed(&superDialog, AdvancedHint));
                                    EXPECT_EQ(Caption(&superDialog, AdvancedHint),
                                              L"For Advanced Options click here:\n(for expert users only):");
                                    guitest::SaveScreenshot(&superDialog, "block-superscan");
                                    guitest::ClickButton(&superDialog, wxID_OK);
                                }),
              wxID_OK);
    EXPECT_EQ(superDialog.GetRequest().settings.SuperRepeat, 2);
    EXPECT_EQ(superDialog.GetRequest().settings.Discriminator, 0);

    // Batch mode: "0" .. "6", the index is the number of passes itself, the button reads "OK".
    BlockScanRequest batch;
    batch.batchMode = 1;
    batch.caption = L"Set De-Click Options";
    batch.settings.SuperRepeat = 3;
    CBlockDlg batchDialog(batch);
    EXPECT_EQ(guitest::RunModal(batchDialog,
                                [&] {
                                    auto *passes = Control<wxChoice>(&batchDialog, CBlockDlg::Passes);
                                    // One entry more than in the super-scan form, because a batch
                                    // may ask for no extra pass. With "0" first, index and number
                                    // of passes are equal: SuperRepeat 3 shows "3".
                                    EXPECT_EQ(passes->GetCount(), 7u);
                                    EXPECT_EQ(passes->GetStringSelection(), L"3");
                                    EXPECT_EQ(Caption(&batchDialog, wxID_OK), L"OK");
                                    EXPECT_EQ(batchDialog.GetHelpContext(), 219);
                                    EXPECT_EQ(batchDialog.GetToolTipFor(CBlockDlg::Passes),
                                              L"enter the number of superscan (additional) passes");
                                    // Selecting from code sends no event, so the new value reaches
                                    // the request only if the dialog reads the list itself when it
                                    // is confirmed.
                                    passes->SetSelection(5);
                                    guitest::SaveScreenshot(&batchDialog, "block-batch");
                                    guitest::ClickButton(&batchDialog, wxID_OK);
                                }),
              wxID_OK);
    EXPECT_EQ(batchDialog.GetRequest().settings.SuperRepeat, 5);
}

// Collapsed, the block-scan dialog ends 9 dialog units below the advanced hint; expanded, it has its
// full height again, and collapsed once more the same height as at first.
TEST(BlockScanDialogTest, CollapsedDialogEndsNineDialogUnitsBelowTheHint) {
    BlockScanRequest request;
    request.caption = L"Re-Scan Block";
    request.settings.SuperRepeat = -1;
    CBlockDlg dialog(request);
    guitest::RunModal(dialog, [&] {
        wxWindow *hint = dialog.FindWindow(AdvancedHint);
        ASSERT_NE(hint, nullptr);
        EXPECT_FALSE(dialog.IsExpanded());
        // Taken before the first toggle, as the height the dialog must return to after opening and
        // closing again.
        const int collapsed = dialog.GetClientSize().y;
        // In the client area (the frame around it is the window manager's); the hint is the dialog's own.
        ASSERT_EQ(hint->GetParent(), &dialog);
        // GetBottom is the last row inside the hint, hence the extra 1. With a client height of
        // 200 and a hint at 150 that is 35 high, the bottom is 184 and 200 - 184 - 1 = 15 rows are
        // free below it. The hint's rectangle is relative to its parent, so the sum holds only
        // while the dialog itself is that parent.
        EXPECT_EQ(dialog.GetClientSize().y - hint->GetRect().GetBottom() - 1, GetDialogMargin(&dialog).y);
        guitest::SaveScreenshot(&dialog, "block-rescan-collapsed");
        Toggle(&dialog, CBlockDlg::Advanced);
        EXPECT_TRUE(dialog.IsExpanded());
        EXPECT_EQ(dialog.GetClientSize().y, dialog.GetFullHeight());
        EXPECT_GT(dialog.GetFullHeight(), collapsed);
        Toggle(&dialog, CBlockDlg::Advanced);
        EXPECT_EQ(dialog.GetClientSize().y, collapsed);
        guitest::ClickButton(&dialog, wxID_CANCEL);
    });
}

TEST(ListDialogTest, CustomLimitIsClampedAndAllNeedsTheListToFit) {
    // The last argument tells the dialog that the full list does not fit, so All is disabled even
    // though it is the mode passed in.
    CListDlg dialog(ListSelectionMode::All, 20, false);
    EXPECT_EQ(guitest::RunModal(dialog,
                                [&] {
                                    EXPECT_FALSE(dialog.FindWindow(CListDlg::All)->IsEnabled());
                                    EXPECT_FALSE(dialog.FindWindow(CListDlg::Limit)->IsEnabled());
                                    guitest::Choose(&dialog, CListDlg::Custom);
                                    EXPECT_TRUE(dialog.FindWindow(CListDlg::Limit)->IsEnabled());
                                    // Out of range on purpose. The edit takes it as typed, and the
                                    // test looks for the clamped value once the dialog has been
                                    // confirmed.
                                    Control<wxTextCtrl>(&dialog, CListDlg::Limit)->SetValue(L"150");
                                    guitest::SaveScreenshot(&dialog, "correction-list");
                                    guitest::ClickButton(&dialog, wxID_OK);
                                }),
              wxID_OK);
    EXPECT_EQ(dialog.GetSelection(), ListSelectionMode::User);
    EXPECT_EQ(dialog.GetLimit(), 99);
    // The corrected limit is written back to the edit as well, which can still be read because the
    // dialog object lives until the end of the test.
    EXPECT_EQ(Text(&dialog, CListDlg::Limit), L"99");
}

TEST(FindDialogTest, CorrectsItsNumbersAndHandsBackTheDirection) {
    // Records the prompts raised while it exists. It stays empty here: numbers that are merely
    // clamped are corrected without asking the user.
    guitest::TestPrompter prompter;
    CFindDlg dialog(FindSelectionMode::Timed, 5, 0.77);
    EXPECT_EQ(guitest::RunModal(dialog,
                                [&] {
                                    auto toggled = [&](int id) {
                                        return Control<wxToggleButton>(&dialog, id)->GetValue();
                                    };
                                    // 0.77 is the interval of this preset, so its button is
                                    // already down when the dialog opens.
                                    EXPECT_TRUE(toggled(CFindDlg::Preset78));
                                    EXPECT_FALSE(dialog.FindWindow(CFindDlg::Limit)->IsEnabled());
                                    Toggle(&dialog, CFindDlg::Preset45);
                                    // A preset writes its interval into the edit, here 60 / 45 =
                                    // 1.333 seconds for one turn, and must not be released again
                                    // by that change of text.
                                    EXPECT_EQ(Text(&dialog, CFindDlg::Interval), L"1.333");
                                    EXPECT_FALSE(toggled(CFindDlg::Preset78));
                                    // Typing an interval clears the presets.
                                    Control<wxTextCtrl>(&dialog, CFindDlg::Interval)->SetValue(L"25");
                                    // SetValue on a text control does send a text event, so the
                                    // dialog reacts as it would to typing.
                                    EXPECT_FALSE(toggled(CFindDlg::Preset45));
                                    guitest::Choose(&dialog, CFindDlg::Custom);
                                    EXPECT_TRUE(dialog.FindWindow(CFindDlg::Limit)->IsEnabled());
                                    // The two edits exclude each other: a custom search uses the
                                    // limit, a timed one the interval.
                                    EXPECT_FALSE(dialog.FindWindow(CFindDlg::Interval)->IsEnabled());
                                    Control<wxTextCtrl>(&dialog, CFindDlg::Limit)->SetValue(L"45");
                                    guitest::SaveScreenshot(&dialog, "find");
                                    // Both search buttons close the dialog with wxID_OK. Only
                                    // GetDirection tells them apart: 0 for previous, 1 for next.
                                    guitest::ClickButton(&dialog, CFindDlg::FindPrevious);
                                }),
              wxID_OK);
    EXPECT_EQ(dialog.GetDirection(), 0);
    EXPECT_EQ(dialog.GetSelection(), FindSelectionMode::User);
    EXPECT_EQ(dialog.GetLimit(), 30);
    // The interval is corrected from 25 to 10 even though its edit was disabled when the dialog
    // closed.
    EXPECT_DOUBLE_EQ(dialog.GetInterval(), 10);
    EXPECT_TRUE(prompter.asked.empty());

    CFindDlg zero(FindSelectionMode::Timed, 5, 1.8);
    EXPECT_EQ(guitest::RunModal(zero,
                                [&] {
                                    Control<wxTextCtrl>(&zero, CFindDlg::Interval)->SetValue(L"0");
                                    guitest::ClickButton(&zero, CFindDlg::FindNext);
                                }),
              wxID_OK);
    EXPECT_EQ(zero.GetDirection(), 1);
    // An interval of 0 is raised to the smallest step, so a timed search does not get a distance
    // of zero.
    EXPECT_DOUBLE_EQ(zero.GetInterval(), 0.001);
}

TEST(NormaliseDialogTest, OpensAtMinusOneAndReadsTheSlider) {
    CNormaliseDlg dialog(16384, true);
    EXPECT_EQ(guitest::RunModal(dialog,
                                [&] {
                                    EXPECT_EQ(SliderOf(&dialog, CNormaliseDlg::LevelSlider)->GetValue(), -1);
                                    EXPECT_EQ(Caption(&dialog, CNormaliseDlg::LevelGroup),
                                              L"Set New Peak level to: -1 dB");
                                    EXPECT_EQ(Caption(&dialog, CNormaliseDlg::CurrentLevel),
                                              L"Current Peak Level =  -6.0 dB");
                                    EXPECT_EQ(Caption(&dialog, wxID_OK), L"&Ok");
                                    Slide(&dialog, CNormaliseDlg::LevelSlider, -20);
                                    EXPECT_EQ(Caption(&dialog, CNormaliseDlg::LevelGroup),
                                              L"Set New Peak level to: -20 dB");
                                    guitest::SaveScreenshot(&dialog, "normalise");
                                    guitest::ClickButton(&dialog, wxID_OK);
                                }),
              wxID_OK);
    EXPECT_EQ(dialog.GetLevel(), -20);
}

} // namespace

namespace {

// The search the dialog asks for reaches the window under the id that window binds for it.
TEST(FindDialogTest, TheChosenSearchReachesTheCommandTarget) {
    guitest::TestPrompter prompter;
    // The casts turn the enum values into plain ints, so both pairs have one type and the ids can
    // be compared with what the frame receives.
    for (const auto &[button, command] : {std::pair{int(CFindDlg::FindNext), int(cmd::FindNext)},
                                          std::pair{int(CFindDlg::FindPrevious), int(cmd::FindPrevious)}}) {
        wxFrame target(nullptr, wxID_ANY, L"target");
        // A fresh list for each button. It is compared as a whole, so a second command fails the
        // test just as a wrong one does.
        std::vector<int> received;
        // Bound as the main window binds them: under the ids wx is given for the commands.
        for (int id : {int(cmd::FindNext), int(cmd::FindPrevious)})
            target.Bind(
                wxEVT_MENU, [&](wxCommandEvent &event) { received.push_back(CommandOf(event.GetId())); },
                WxIdOf(id));
        ViewOptions view;
        // RunFindDialog does not return while its dialog is open, so the click has to be queued
        // beforehand and run from the dialog's own event loop.
        wxTheApp->CallAfter([&] {
            CFindDlg *dialog = nullptr;
            // The dialog is created inside RunFindDialog, so the only way to reach it is to search
            // the top-level windows. The cast passes over the target frame, and the wait goes on
            // until the dialog is really on screen.
            guitest::PumpUntil([&] {
                for (wxWindow *window : wxTopLevelWindows)
                    if ((dialog = dynamic_cast<CFindDlg *>(window)) && dialog->IsShownOnScreen())
                        return true;
                return false;
            });
            ASSERT_NE(dialog, nullptr);
            guitest::ClickButton(dialog, button);
        });
        EXPECT_TRUE(RunFindDialog(view, nullptr, &target));
        // Lets a command that was queued instead of sent directly arrive before the list is
        // checked.
        guitest::Pump();
        EXPECT_EQ(received, std::vector<int>{command});
    }
}

} // namespace
