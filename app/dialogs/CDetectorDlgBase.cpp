/*
 * Builds and runs the controls shared by the scan dialogs, with detector_ as the working copy
 * behind them. ShowDetector moves values from detector_ to the controls; OnRadio and RefreshTexts
 * move them back, and RefreshTexts then renews captions, hint and colours. A derived dialog adds
 * its groups, calls AddAdvancedPart, sets the sizer, fills the controls and ends with
 * FinishLayout. The advanced controls sit on one panel that SetExpanded shows or hides while
 * changing the window height.
 */
#include "app/dialogs/CDetectorDlgBase.h"

#include "app/dialogs/ScanSettingsText.h"
#include "app/dialogs/ToolTipTable.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

using namespace scanids;

namespace {

// A group box holding a slider with a label at each end.
wxStaticBox *AddSliderGroup(wxWindow *parent, wxSizer *sizer, int groupId, const wchar_t *caption,
                            int sliderId, int maximum, const wchar_t *low, const wchar_t *high) {
    auto *box = new wxStaticBoxSizer(new wxStaticBox(parent, groupId, caption), wxVERTICAL);
    // The slider starts at 0 until ShowDetector or the derived dialog sets it.
    auto *slider = new wxSlider(box->GetStaticBox(), sliderId, 0, 0, maximum, wxDefaultPosition,
                                wxSize(parent->FromDIP(180), -1), wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    box->Add(slider, 0, wxEXPAND);
    auto *labels = new wxBoxSizer(wxHORIZONTAL);
    labels->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, low));
    labels->AddStretchSpacer();
    labels->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, high));
    box->Add(labels, 0, wxEXPAND);
    sizer->Add(box, 0, wxEXPAND | wxALL, 4);
    // The box is returned, not the slider, so that a caller can keep it; the slider is found by
    // its id.
    return box->GetStaticBox();
}

// A group box with two radio buttons of their own group.
void AddRadioGroup(wxWindow *parent, wxSizer *sizer, int groupId, const wchar_t *caption, int first,
                   const wchar_t *firstText, int second, const wchar_t *secondText) {
    auto *box = new wxStaticBoxSizer(new wxStaticBox(parent, groupId, caption), wxVERTICAL);
    box->Add(new wxRadioButton(box->GetStaticBox(), first, firstText, wxDefaultPosition, wxDefaultSize,
                               wxRB_GROUP));
    box->Add(new wxRadioButton(box->GetStaticBox(), second, secondText));
    sizer->Add(box, 1, wxEXPAND | wxALL, 4);
}

// Used with true only: checking one button clears the other of its group. An id that is not in the
// dialog is ignored.
void SetRadio(wxWindow *window, int id, bool value) {
    if (auto *radio = wxDynamicCast(window->FindWindow(id), wxRadioButton))
        radio->SetValue(value);
}

bool GetRadio(wxWindow *window, int id) {
    auto *radio = wxDynamicCast(window->FindWindow(id), wxRadioButton);
    return radio && radio->GetValue();
}

} // namespace

// Null when the id is absent or belongs to another kind of control. The callers here use the
// result unchecked, so the shared sliders must exist before ShowDetector or RefreshTexts runs.
wxSlider *CDetectorDlgBase::Slider(int id) const {
    return wxDynamicCast(FindWindow(id), wxSlider);
}

void CDetectorDlgBase::AddThresholdGroup(wxWindow *parent, wxBoxSizer *sizer) {
    thresholdGroup_ = AddSliderGroup(parent, sizer, ThresholdGroup, L" Click Threshold ", ThresholdSlider, 5,
                                     L"Off", L"Max. Effect");
    // The base RefreshTexts does not read this slider; a dialog that stores the threshold does so
    // in its override.
    Slider(ThresholdSlider)->Bind(wxEVT_SLIDER, [this](wxCommandEvent &) { RefreshTexts(); });
}

void CDetectorDlgBase::AddAdvancedPart(wxBoxSizer *sizer) {
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    hint_ = new wxStaticText(this, AdvancedHint, ScanSettingsText::AdvancedHint(true), wxDefaultPosition,
                             wxDefaultSize, wxALIGN_RIGHT);
    row->Add(hint_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    toggle_ = new wxToggleButton(this, toggleId_, L"Advanced >>");
    row->Add(toggle_, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxALL, 6);

    advanced_ = new wxPanel(this, wxID_ANY);
    // Two equally growing columns; the five groups and the defaults button fill three rows.
    auto *grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(0, 1);
    grid->AddGrowableCol(1, 1);
    AddRadioGroup(advanced_, grid, DetectGroup, L"Click Detect Mode", Differential, L" Differential ",
                  PerChannel, L" Per Channel ");
    AddRadioGroup(advanced_, grid, WidthGroup, L"Correction Width", Narrow, L" Narrow ", Normal, L" Normal ");
    AddSliderGroup(advanced_, grid, AgcGroup, L"AGC Setting", AgcSlider, 3, L"Low", L"High");
    AddSliderGroup(advanced_, grid, DiscriminatorGroup, L"Music/Noise Discriminator", DiscriminatorSlider, 3,
                   L"Low", L"High");
    AddSliderGroup(advanced_, grid, MagnitudeGroup, L"Minimum Click Magnitude", MagnitudeSlider, 10, L"Low",
                   L"High");
    auto *defaults = new wxButton(advanced_, AdvancedDefaults, L"Adv. Defaults");
    grid->Add(defaults, 0, wxALIGN_CENTER | wxALL, 4);
    advanced_->SetSizer(grid);
    sizer->Add(advanced_, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    for (int id : {AgcSlider, DiscriminatorSlider, MagnitudeSlider})
        Slider(id)->Bind(wxEVT_SLIDER, [this](wxCommandEvent &) { RefreshTexts(); });
    for (int id : {Differential, PerChannel, Narrow, Normal})
        FindWindow(id)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { OnRadio(); });
    defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { OnAdvancedDefaults(); });
    toggle_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent &) { SetExpanded(toggle_->GetValue()); });
}

void CDetectorDlgBase::FinishLayout() {
    // This copies the slider positions into detector_, so the sliders must already show the
    // settings; untouched ones would overwrite AGC, discriminator and magnitude with 0.
    RefreshTexts();
    Layout();
    Fit();
    // Client heights: the frame around them is the window manager's, unknown before the dialog shows.
    fullHeight_ = GetClientSize().y;
    if (collapsedEnd_ == CollapsedEnd::MarginBelowHint)
        sizeToggle_.Attach(this, AdvancedHint, WindowSizeToggle::CollapseHeight);
    SetExpanded(false);
    EnableToolTips();
    CentreOnParent();
}

bool CDetectorDlgBase::IsExpanded() const {
    // Before AddAdvancedPart there is no toggle, and the dialog counts as collapsed.
    return toggle_ && toggle_->GetValue();
}

void CDetectorDlgBase::SetExpanded(bool expanded) {
    // SetValue sends no toggle event, so the toggle's own handler can call this method without
    // recursion.
    toggle_->SetValue(expanded);
    toggle_->SetLabel(expanded ? L"Advanced <<" : L"Advanced >>");
    hint_->Enable(!expanded);
    advanced_->Show(expanded);
    // Width and position stay; only the height changes.
    const int width = GetClientSize().x;
    if (collapsedEnd_ == CollapsedEnd::MarginBelowHint) {
        sizeToggle_.SetExpanded(expanded);
    } else if (expanded) {
        SetClientSize(width, fullHeight_);
    } else {
        // With the panel hidden, the positions of hint and toggle must be renewed before they are
        // read. For example, a hint ending at 215 and a toggle ending at 221 give a client height
        // of 231.
        Layout();
        // The collapsed dialog ends 10 pixels below the hint and the toggle beside it.
        const int bottom = std::max(hint_->GetPosition().y + hint_->GetSize().y,
                                    toggle_->GetPosition().y + toggle_->GetSize().y);
        SetClientSize(width, bottom + 10);
    }
    // Arranges the children once more, now for the final height.
    Layout();
}

// Setting values from code sends no events, so captions and colours stay as they were until
// RefreshTexts runs. The threshold slider is not touched here.
void CDetectorDlgBase::ShowDetector() {
    Slider(AgcSlider)->SetValue(detector_.AGC);
    Slider(DiscriminatorSlider)->SetValue(detector_.Discriminator);
    Slider(MagnitudeSlider)->SetValue(detector_.MinMagnitude);
    SetRadio(this, detector_.DetectMode == ClickDetectMode::Differential ? Differential : PerChannel, true);
    SetRadio(this, detector_.CorWidth == CorrectionWidth::Narrow ? Narrow : Normal, true);
}

// Reads both radio pairs whichever button was clicked. Within each pair only the first is asked;
// if it is not checked, the mode is PerChannel and the width Normal.
void CDetectorDlgBase::OnRadio() {
    detector_.DetectMode =
        GetRadio(this, Differential) ? ClickDetectMode::Differential : ClickDetectMode::PerChannel;
    detector_.CorWidth = GetRadio(this, Narrow) ? CorrectionWidth::Narrow : CorrectionWidth::Normal;
    RefreshTexts();
}

void CDetectorDlgBase::OnAdvancedDefaults() {
    detector_.SetAdvancedDefaults();
    // The controls must take the defaults before OnRadio reads them back; in the other order the
    // old positions would overwrite the defaults just set.
    ShowDetector();
    OnRadio();
}

std::set<int> CDetectorDlgBase::ComputeRed() const {
    return ScanSettingsText::RedControls(detector_, AdvancedAtDefaults(), true, 2);
}

// Ids without a window are skipped, so RefreshTexts can name the threshold group even in a dialog
// that has none. wxNullColour returns a control to its default colour, and the hint keeps its
// background in either state.
void CDetectorDlgBase::Colour(int id, bool red) {
    wxWindow *window = FindWindow(id);
    if (!window)
        return;
    window->SetForegroundColour(red ? *wxRED : wxNullColour);
    if (id != AdvancedHint)
        window->SetBackgroundColour(red ? *wxWHITE : wxNullColour);
    window->Refresh();
}

void CDetectorDlgBase::RefreshTexts() {
    // The sliders are stored first, because the captions, the defaults test and ComputeRed all
    // work from detector_.
    detector_.AGC = Slider(AgcSlider)->GetValue();
    detector_.Discriminator = Slider(DiscriminatorSlider)->GetValue();
    detector_.MinMagnitude = Slider(MagnitudeSlider)->GetValue();
    FindWindow(AgcGroup)->SetLabel(ScanSettingsText::Agc(detector_.AGC));
    FindWindow(DiscriminatorGroup)->SetLabel(ScanSettingsText::Discriminator(detector_.Discriminator));
    FindWindow(MagnitudeGroup)->SetLabel(ScanSettingsText::MinMagnitude(detector_.MinMagnitude));
    const bool defaults = AdvancedAtDefaults();
    const wxString hint = ScanSettingsText::AdvancedHint(defaults);
    // The label is set only when it differs, which spares needless redrawing while a slider is
    // dragged.
    if (hint_->GetLabel() != hint)
        hint_->SetLabel(hint);
    red_ = ComputeRed();
    // Every listed control is coloured on each pass, so one that has left the red set returns to
    // normal. Of the radio buttons only Differential and Narrow can turn red.
    for (int id :
         {AdvancedHint, AgcGroup, DiscriminatorGroup, MagnitudeGroup, Differential, Narrow, ThresholdGroup})
        Colour(id, red_.count(id) != 0);
}

void CDetectorDlgBase::GetToolTipText(int id, std::wstring &text) {
    static const ToolTipTable tips = {
        {ThresholdSlider, L"Click detection sensitivity; a higher value means more clicks will be detected"},
        {Differential, L"only use fro mono records played on stereo equipment"},
        {PerChannel, L"use in all other cases"},
        {Narrow, L"reduced correction widths"},
        {Normal, L"normal corrections widths"},
        {AgcSlider, L"Reduce sensitivity with increasing volume"},
        {DiscriminatorSlider, L"adjust discrimination between music and noise"},
        {MagnitudeSlider, L"set minimum magnitude for detected clicks"},
        {AdvancedDefaults, L"restore advanced settings to their default values"},
    };
    TipFromTable(tips, id, text);
    // The toggle's id varies by dialog, while the static table is shared by all of them, so its
    // tip is added here.
    if (id == toggleId_ && text.empty())
        text = L"show or hide advanced controls";
}
