// The graphic filter editor, the rumble, response, amplify and balance dialogs and the filter dialog in
// configure mode under Xvfb, driven through their controls, with a screenshot of each.
#include "app/controls/CGraphButton.h"
#include "app/dialogs/AmplifyDlg.h"
#include "app/dialogs/CBalanceDlg.h"
#include "app/dialogs/CFilterDlg.h"
#include "app/dialogs/CFirDlg.h"
#include "app/dialogs/CGraphDlg.h"
#include "app/dialogs/RumbleDlg.h"
#include "dsp/FirFilter.h"
#include "settings/FilterOptions.h"
#include "settings/OptionsStoreJson.h"
#include "settings/SavedFilters.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/controls/GraphDriver.h"
#include "tests/app/dialogs/DialogDriver.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

using guitest::Control;

// Sends the event the control sends when the user changes it (the controls come from Control, so
// each is of the type the test names).
void Send(wxWindow *control, wxEventType type) {
    // Setting a check box, choice or slider from code sends no event in wxWidgets, so the handlers
    // would not run without this one. Text controls differ: their SetValue does send a text event,
    // which is why the tests set those without calling Send.
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    // A real event carries the control's new state in its int, and handlers may read it from there
    // instead of asking the control. The value must therefore be set before Send is called. The
    // three casts exclude each other, so at most one of them fills it.
    if (auto *box = dynamic_cast<wxCheckBox *>(control))
        event.SetInt(box->GetValue());
    if (auto *choice = dynamic_cast<wxChoice *>(control))
        event.SetInt(choice->GetSelection());
    if (auto *slider = dynamic_cast<wxSlider *>(control))
        event.SetInt(slider->GetValue());
    // ProcessEvent runs the handlers before it returns, so a test can check the outcome on its
    // next line.
    control->GetEventHandler()->ProcessEvent(event);
}

// Shared setup for the graphic editor tests: saved filters on top of a JSON options store that the
// fixture also keeps. Holding the store separately lets a test open a second SavedFilters on it
// and see what was really written.
class GraphicEditorTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so store_ has to stay above filters_,
    // which takes it here.
    GraphicEditorTest() : store_(std::make_shared<OptionsStoreJson>()), filters_(store_) {}

    std::shared_ptr<OptionsStoreJson> store_;
    SavedFilters filters_;
    // The dialogs are not handed this object, yet their messages arrive in its asked list and its
    // answers reply to them. It must exist before a dialog can prompt.
    guitest::TestPrompter prompter_;
};

TEST_F(GraphicEditorTest, ACurveDrawnByDragsIsSavedUnderANewName) {
    CGraphDlg dialog(filters_);
    dialog.profile.SetRateInUse(44100);
    dialog.Initialise();
    // The lambda runs while the dialog is modal, and the call returns the code the dialog ended
    // with. An ASSERT inside leaves only the lambda, not the whole test, so the checks after the
    // call still run.
    int result = guitest::RunModal(dialog, [&] {
        auto *list = Control<wxChoice>(&dialog, CGraphDlg::FilterList);
        // No filter name was set before Initialise, so the list opens on the entry for a new
        // filter. With nothing drawn yet there is nothing to save, and no existing filter to
        // update.
        EXPECT_EQ(list->GetStringSelection(), CGraphDlg::CreateNew);
        EXPECT_FALSE(dialog.FindWindow(CGraphDlg::Save)->IsEnabled());
        EXPECT_FALSE(dialog.FindWindow(CGraphDlg::Update)->IsEnabled());
        CGraphButton *graph = dialog.GetGraph();
        // A bass cut and a presence lift.
        guitest::GraphDrag(graph, graph->PointToPixel(20, 0), graph->PointToPixel(20, 12) + wxPoint(0, 2));
        // The larger gain number lies lower on the graph: +12 is dragged two pixels further down,
        // -6 two pixels further up. Both offsets lead away from the zero line.
        guitest::GraphDrag(graph, graph->PointToPixel(120, 0), graph->PointToPixel(120, -6) - wxPoint(0, 2));
        // A flat curve has its two end points, and each drag adds one more.
        EXPECT_EQ(dialog.profile.GetPoints().size(), 4u);
        EXPECT_TRUE(dialog.IsModified());
        EXPECT_TRUE(dialog.FindWindow(CGraphDlg::Save)->IsEnabled());
        // Saving without a name says so and keeps the dialog.
        guitest::ClickButton(&dialog, CGraphDlg::Save);
        // This must be an ASSERT, since the next check reads the first element.
        ASSERT_EQ(prompter_.asked.size(), 1u);
        EXPECT_EQ(prompter_.asked[0].text,
                  L"You have not specified a name for the new filter. Enter a new name before saving.");
        EXPECT_TRUE(dialog.IsModal());
        Control<wxTextCtrl>(&dialog, CGraphDlg::NameEdit)->SetValue(L"Warm");
        guitest::SaveScreenshot(&dialog, "graphic-filter-editor");
        guitest::ClickButton(&dialog, CGraphDlg::Save);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.filterName, L"Warm");
    // The group was saved to its store: a fresh one reads the curve back.
    SavedFilters reread(store_);
    reread.Load();
    EqualizerProfile saved;
    // The rate is set before the profile is read, as it is for the other profiles in these tests.
    saved.SetRateInUse(44100);
    ASSERT_TRUE(reread.GetProfile(L"Warm", saved));
    ASSERT_EQ(saved.GetPoints().size(), 4u);
    // Points run from low to high frequency, so 1 and 2 are the drawn ones between the end points.
    // The bounds are looser than 12 and -6 because a drag lands on whole pixels.
    EXPECT_GT(saved.GetPoints()[1].gain, 10);
    EXPECT_LT(saved.GetPoints()[2].gain, -5);
}

TEST_F(GraphicEditorTest, EditsAskBeforeTheyAreLostAndUpdateNeverAsks) {
    EqualizerProfile original;
    original.SetRateInUse(44100);
    // The filter has to be in the group before the dialog is initialised, so that the name set
    // below matches a list entry.
    ASSERT_TRUE(filters_.SetProfile(L"Warm", original));
    CGraphDlg dialog(filters_);
    dialog.profile = original;
    dialog.filterName = L"Warm";
    dialog.Initialise();
    int result = guitest::RunModal(dialog, [&] {
        // The proposed name differs from the selected one, so a plain Save makes a copy instead of
        // running into the existing filter.
        EXPECT_EQ(Control<wxTextCtrl>(&dialog, CGraphDlg::NameEdit)->GetValue(), L"Warm_");
        EXPECT_TRUE(dialog.FindWindow(CGraphDlg::DeleteFilter)->IsEnabled());
        CGraphButton *graph = dialog.GetGraph();
        guitest::GraphDrag(graph, graph->PointToPixel(64, 0), graph->PointToPixel(64, 8) + wxPoint(0, 2));
        ASSERT_EQ(dialog.profile.GetPoints().size(), 3u);
        // Choosing another entry asks; No keeps the curve and the selection.
        prompter_.answers = {IDNO};
        auto *list = Control<wxChoice>(&dialog, CGraphDlg::FilterList);
        list->SetStringSelection(CGraphDlg::CreateNew);
        // The list already shows the new entry when the handler runs. Refusing therefore means
        // putting the old selection back, not merely leaving the curve alone.
        Send(list, wxEVT_CHOICE);
        ASSERT_EQ(prompter_.asked.size(), 1u);
        EXPECT_EQ(prompter_.asked[0].text, L"Your changes have not been saved. Abandon changes?");
        EXPECT_EQ(list->GetStringSelection(), L"Warm");
        EXPECT_EQ(dialog.profile.GetPoints().size(), 3u);
        // Saving under the existing name asks; No saves nothing.
        prompter_.answers = {IDNO};
        Control<wxTextCtrl>(&dialog, CGraphDlg::NameEdit)->SetValue(L"Warm");
        guitest::ClickButton(&dialog, CGraphDlg::Save);
        ASSERT_EQ(prompter_.asked.size(), 2u);
        EXPECT_EQ(prompter_.asked[1].text,
                  L"The Filter, \"Warm\" already exists. Do you want to overwrite it?");
        EXPECT_TRUE(dialog.IsModal());
        // Update writes to the selected filter whatever the name box holds, and closes the dialog.
        guitest::ClickButton(&dialog, CGraphDlg::Update);
    });
    EXPECT_EQ(result, wxID_OK);
    // Still two questions, so Update raised none of its own.
    EXPECT_EQ(prompter_.asked.size(), 2u);
    EqualizerProfile saved;
    saved.SetRateInUse(44100);
    ASSERT_TRUE(filters_.GetProfile(L"Warm", saved));
    // The stored profile was flat with two points; the third shows that Update replaced it.
    EXPECT_EQ(saved.GetPoints().size(), 3u);
}

TEST_F(GraphicEditorTest, DeleteLeavesTheCurveAndAReturnWithoutName) {
    EqualizerProfile original;
    original.SetRateInUse(44100);
    ASSERT_TRUE(filters_.SetProfile(L"Bright", original));
    CGraphDlg dialog(filters_);
    dialog.profile = original;
    dialog.filterName = L"Bright";
    dialog.Initialise();
    int result = guitest::RunModal(dialog, [&] {
        // Deleting asks first, and this is the reply it gets.
        prompter_.answers = {IDYES};
        guitest::ClickButton(&dialog, CGraphDlg::DeleteFilter);
        EXPECT_EQ(Control<wxChoice>(&dialog, CGraphDlg::FilterList)->GetStringSelection(),
                  CGraphDlg::CreateNew);
        EXPECT_EQ(dialog.GetTitle(), L"Graphic Filter Editor - New Filter");
        // The deletion is already done and Cancel does not take it back. The dialog still ends
        // with wxID_OK and an empty filterName, so a caller that acts only on OK learns that its
        // named filter is gone.
        guitest::ClickButton(&dialog, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_FALSE(filters_.Contains(L"Bright"));
    EXPECT_EQ(dialog.filterName, L"");
}

TEST(RumbleDialogTest, PreviousVersionZoomAndTheCutoffRange) {
    guitest::TestPrompter prompter;
    FilterOptions settings(nullptr);
    // A cutoff of 0 is how the settings say that the previous version is in use. The box then
    // starts ticked, and the disabled edit shows 20 instead of 0.
    settings.RumbleCutoffFrequency = 0;
    RumbleDlg dialog(44100, settings);
    int result = guitest::RunModal(dialog, [&] {
        auto *previous = Control<wxCheckBox>(&dialog, RumbleDlg::PreviousVersion);
        auto *edit = Control<wxTextCtrl>(&dialog, RumbleDlg::Cutoff);
        EXPECT_TRUE(previous->GetValue());
        EXPECT_FALSE(edit->IsEnabled());
        EXPECT_EQ(edit->GetValue(), L"20");
        EXPECT_EQ(Control<wxChoice>(&dialog, RumbleDlg::RollOff)->GetStringSelection(), L"Cliff-edge");
        // Zoomed, the graph spans 0..400 Hz; unzoomed the whole half rate.
        EXPECT_EQ(dialog.GetShownSpan(), 400);
        // Whole-number division: 22050 / 400 is 55, so the zoomed graph covers slightly more than
        // 400 Hz.
        EXPECT_EQ(dialog.GetGraph()->GetZoom(), 22050 / 400);
        auto *zoom = Control<wxCheckBox>(&dialog, RumbleDlg::Zoom);
        zoom->SetValue(false);
        Send(zoom, wxEVT_CHECKBOX);
        EXPECT_EQ(dialog.GetShownSpan(), 22050);
        EXPECT_EQ(dialog.GetGraph()->GetZoom(), 1);
        zoom->SetValue(true);
        Send(zoom, wxEVT_CHECKBOX);
        // The cutoff can be typed only once this box is cleared.
        previous->SetValue(false);
        Send(previous, wxEVT_CHECKBOX);
        EXPECT_TRUE(edit->IsEnabled());
        // Out of range: said, and the dialog stays.
        edit->SetValue(L"5");
        guitest::ClickButton(&dialog, wxID_OK);
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].text, L"Please enter an integer between 10 and 100.");
        EXPECT_TRUE(dialog.IsModal());
        edit->SetValue(L"40");
        guitest::SaveScreenshot(&dialog, "rumble");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // The dialog writes to the caller's settings object, and the refused 5 has left no trace in
    // it.
    EXPECT_EQ(settings.RumbleCutoffFrequency, 40);
    // The roll-off choice was left on Cliff-edge, which goes with the value 1000.
    EXPECT_EQ(settings.RumbleRollOff, 1000);
}

TEST(FirResponseDialogTest, ShowsTheTrebleFilterAt20DbPerDivision) {
    FirFilterTreble treble(44100, 2);
    CFirDlg dialog;
    // The response is handed over before the dialog is shown. The title comes from the filter
    // itself, whose step of 2 reads as +4dB.
    dialog.ShowResponse(treble, 44100, false);
    guitest::RunModal(dialog, [&] {
        EXPECT_EQ(dialog.GetTitle(), L"Treble Control: +4dB");
        EXPECT_EQ(dialog.GetGraph()->GetDbPerDivision(), 20);
        guitest::SaveScreenshot(&dialog, "fir-response");
        guitest::ClickButton(&dialog, wxID_CANCEL);
    });
}

TEST(AmplifyDialogTest, ClippingWarningRangeAndCalculate) {
    guitest::TestPrompter prompter;
    AmplifyDlg dialog(1.0, 1.0, 16384);
    // This callback stands in for the question about the wanted level, so no second dialog opens
    // inside the modal one. It receives the recording's peak, fills in the level in dB, and
    // returns true for accepted.
    dialog.askLevel = [](int peak, double &level) {
        EXPECT_EQ(peak, 16384);
        level = -6;
        return true;
    };
    int result = guitest::RunModal(dialog, [&] {
        EXPECT_EQ(Control<wxStaticText>(&dialog, AmplifyDlg::Current)->GetLabel(), L"100 %");
        auto *edit = Control<wxTextCtrl>(&dialog, AmplifyDlg::NewGain);
        // Typing 250 only raises the warning; it is OK that refuses the value, because the limit
        // for this peak is 100 * 32768 / 16384 = 200.
        edit->SetValue(L"250");
        EXPECT_EQ(Control<wxStaticText>(&dialog, AmplifyDlg::Clipped)->GetLabel(), L"** Clipped **");
        guitest::SaveScreenshot(&dialog, "amplify");
        guitest::ClickButton(&dialog, wxID_OK);
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].text, L"Please enter an integer between 0 and 200.");
        EXPECT_TRUE(dialog.IsModal());
        guitest::ClickButton(&dialog, AmplifyDlg::Calculate);
        // -6 dB of full scale 200 is about 100, which is within the limit, so the warning goes
        // away as well.
        EXPECT_EQ(edit->GetValue(), L"100");
        EXPECT_EQ(Control<wxStaticText>(&dialog, AmplifyDlg::Clipped)->GetLabel(), L"");
        edit->SetValue(L"150");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // 150 - 100 + 100: the result is relative to the current level, which is 100 % here.
    EXPECT_EQ(dialog.GetRelativeGain(), 150);
}

TEST(AmplifyDialogTest, ASilentRecordingStillTakesAGainButCannotCalculate) {
    AmplifyDlg dialog(1.0, 1.2, 0);
    int result = guitest::RunModal(dialog, [&] {
        // Without a peak there is no full scale to work a level back from, so the button is
        // disabled while typing a gain stays possible.
        EXPECT_FALSE(dialog.FindWindow(AmplifyDlg::Calculate)->IsEnabled());
        EXPECT_EQ(Control<wxTextCtrl>(&dialog, AmplifyDlg::NewGain)->GetValue(), L"120");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // 120 passes because the silent case has its own upper limit instead of a full scale of 0.
    EXPECT_EQ(dialog.GetRelativeGain(), 120);
}

TEST(BalanceDialogTest, SliderCaptionAndAutoBalance) {
    CBalanceDlg dialog;
    dialog.SetText(L"Estimated Correction Required:\nRight +1.5 dB");
    int result = guitest::RunModal(dialog, [&] {
        auto *slider = Control<wxSlider>(&dialog, CBalanceDlg::Slider);
        slider->SetValue(2);
        Send(slider, wxEVT_SLIDER);
        EXPECT_EQ(Control<wxStaticBox>(&dialog, CBalanceDlg::Group)->GetLabel(),
                  L"Channel Balance: Right +2dB");
        guitest::SaveScreenshot(&dialog, "balance");
        auto *autoBox = Control<wxCheckBox>(&dialog, CBalanceDlg::AutoBalance);
        autoBox->SetValue(true);
        Send(autoBox, wxEVT_CHECKBOX);
        // Automatic balance greys the slider but does not reset it, so the value chosen by hand is
        // still returned below along with the flag.
        EXPECT_FALSE(slider->IsEnabled());
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(dialog.autoBalance);
    EXPECT_EQ(dialog.balance, 2);
}

TEST(FilterDialogTest, ConfigureModeShowsOnlyTheFilterControls) {
    guitest::TestPrompter prompter;
    SavedFilters filters;
    EqualizerProfile warm;
    warm.SetRateInUse(44100);
    ASSERT_TRUE(filters.SetProfile(L"Warm", warm));
    FilterOptions source(&filters);
    source.HumEnabled = true;
    source.HissEnabled = false;
    source.HissSubtractValue = 3;
    source.GraphicEnabled = true;
    // Only Warm is in the group, so this name cannot be found when the dialog opens.
    source.GraphicFilter = L"Gone";
    source.Profile.SetTableMode(true);
    CFilterDlg dialog(nullptr, filters, nullptr, true, source);
    int result = guitest::RunModal(dialog, [&] {
        EXPECT_EQ(dialog.GetTitle(), L"Configure Filters");
        // Controls that configure mode does without are of two kinds. Summary and Replace are not
        // created, so FindWindow gives null and code for both modes must allow for that; Test
        // exists but is hidden.
        EXPECT_EQ(dialog.FindWindow(CFilterDlg::Summary), nullptr);
        EXPECT_EQ(dialog.FindWindow(CFilterDlg::Replace), nullptr);
        EXPECT_FALSE(dialog.FindWindow(CFilterDlg::Test)->IsShown());
        EXPECT_EQ(Control<wxButton>(&dialog, wxID_OK)->GetLabel(), L"OK");
        // Hum on, hiss off: the one slider is live and sets both strengths.
        EXPECT_TRUE(dialog.FindWindow(CFilterDlg::HissSlider)->IsEnabled());
        EXPECT_EQ(Control<wxStaticBox>(&dialog, CFilterDlg::HissGroup)->GetLabel(),
                  L"Hiss/Hum Reduction: 20dB");
        // A saved filter that is gone: the table-form profile became flat.
        EXPECT_EQ(dialog.settings.Profile.GetPoints().size(), 2u);
        EXPECT_FALSE(dialog.settings.Profile.IsTableMode());
        auto *treble = Control<wxCheckBox>(&dialog, CFilterDlg::TrebleCheck);
        // Treble is switched on before its slider is moved, and both changes need their own event
        // to reach the settings.
        treble->SetValue(true);
        Send(treble, wxEVT_CHECKBOX);
        auto *slider = Control<wxSlider>(&dialog, CFilterDlg::TrebleSlider);
        slider->SetValue(-2);
        Send(slider, wxEVT_SLIDER);
        EXPECT_EQ(Control<wxStaticBox>(&dialog, CFilterDlg::TrebleGroup)->GetLabel(),
                  L"Treble Control: -4dB");
        // The hum cutoff has its own range up to 2000, far wider than the rumble one. A refused
        // value keeps the dialog open with the other edits intact.
        Control<wxTextCtrl>(&dialog, CFilterDlg::HumEdit)->SetValue(L"2500");
        guitest::ClickButton(&dialog, wxID_OK);
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].text, L"Please enter an integer between 10 and 2000.");
        EXPECT_TRUE(dialog.IsModal());
        Control<wxTextCtrl>(&dialog, CFilterDlg::HumEdit)->SetValue(L"120");
        guitest::SaveScreenshot(&dialog, "filter-configure");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.settings.HissSubtractValue, 3);
    // The source set only the hiss strength. The hum value is 3 as well because the shared slider
    // is written to both, even with hiss switched off.
    EXPECT_EQ(dialog.settings.HumSubtractValue, 3);
    EXPECT_EQ(dialog.settings.HumCutoffFrequency, 120);
    EXPECT_TRUE(dialog.settings.TrebleEnabled);
    // The setting holds the slider step, not the -4 dB shown in the caption.
    EXPECT_EQ(dialog.settings.Treble, -2);
}

} // namespace
