/*
 * Edits a private copy of the scan options, which the caller fetches through GetOptions after OK.
 * One slider serves two settings, click sensitivity for vinyl and hiss reduction for tape, and
 * options_.Source decides which. ShowSource moves the stored setting into the slider and
 * RefreshTexts moves the slider back into the setting, so after a change of source ShowSource has
 * to run first. Click settings live in detector_ while the dialog is open and are copied back into
 * options_.ZoDidok.
 */
#include "app/dialogs/COptionsDlg.h"

#include "app/dialogs/ScanSettingsText.h"
#include "app/dialogs/ToolTipTable.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

using namespace scanids;

namespace {

wxCheckBox *Check(wxWindow *parent, int id, const wchar_t *text, bool value) {
    auto *box = new wxCheckBox(parent, id, text);
    box->SetValue(value);
    return box;
}

} // namespace

COptionsDlg::COptionsDlg(const ScanOptions &options, wxWindow *parent)
    : CDetectorDlgBase(Advanced), options_(options) {
    // detector_ is the working copy shared with the base class; options_.ZoDidok follows it in
    // RefreshTexts and OnOk.
    detector_ = options_.ZoDidok;
    Create(parent, 132, L"Auto-Scan Options");
    auto *top = new wxBoxSizer(wxVERTICAL);

    auto *sourceBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, L"Source"), wxHORIZONTAL);
    sourceBox->Add(new wxRadioButton(sourceBox->GetStaticBox(), Vinyl, L"Vinyl", wxDefaultPosition,
                                     wxDefaultSize, wxRB_GROUP),
                   0, wxRIGHT, 16);
    sourceBox->Add(new wxRadioButton(sourceBox->GetStaticBox(), Tape, L"Tape"));
    top->Add(sourceBox, 0, wxEXPAND | wxALL, 4);

    auto *thresholdRow = new wxBoxSizer(wxHORIZONTAL);
    auto *thresholdColumn = new wxBoxSizer(wxVERTICAL);
    AddThresholdGroup(this, thresholdColumn);
    thresholdRow->Add(thresholdColumn, 1, wxEXPAND);
    thresholdRow->Add(new wxButton(this, RestoreDefault, L"Restore Default"), 0,
                      wxALIGN_CENTER_VERTICAL | wxALL, 4);
    top->Add(thresholdRow, 0, wxEXPAND);

    auto *split = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, L"Track Splitting"), wxVERTICAL);
    split->Add(Check(split->GetStaticBox(), SplitTracks, L"Enable", options_.SplitTracks));
    split->Add(
        Check(split->GetStaticBox(), Gapless, L"Gapless Track Boundaries (Disk-At-Once)", options_.Gapless));
    split->Add(Check(split->GetStaticBox(), WebImport, L"Web Import", options_.WebImport));
    top->Add(split, 0, wxEXPAND | wxALL, 4);
    auto *rate = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, L"Sample Rate Warning"), wxVERTICAL);
    rate->Add(
        Check(rate->GetStaticBox(), DetectUpsampled, L"Detect upsampled audio", options_.DetectUpsampled16));
    top->Add(rate, 0, wxEXPAND | wxALL, 4);

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(Check(this, AlwaysPrompt, L"Always prompt", options_.ScanDialog), 1,
                 wxALIGN_CENTER_VERTICAL);
    auto *ok = new wxButton(this, wxID_OK, options_.Scan ? L"Scan" : L"OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Cancel"));
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);

    // The advanced controls must exist before any refresh, since RefreshTexts looks them up by id
    // and uses them unchecked.
    AddAdvancedPart(top);
    SetSizer(top);

    wxDynamicCast(FindWindow(IsVinyl() ? Vinyl : Tape), wxRadioButton)->SetValue(true);
    // Loads the slider from the options before anything reads it back; otherwise its initial
    // position would replace the stored setting.
    ShowSource();
    ShowDetector();
    for (int id : {Vinyl, Tape})
        FindWindow(id)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { OnSource(); });
    FindWindow(RestoreDefault)->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { OnRestoreDefault(); });
    FindWindow(SplitTracks)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) { OnSplitTracks(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    FinishLayout();
}

void COptionsDlg::ShowSource() {
    wxSlider *slider = Slider(ThresholdSlider);
    if (IsVinyl()) {
        // The range goes first: a sensitivity of 5 would not fit while the slider still had the
        // tape range of 0 to 3.
        slider->SetRange(0, 5);
        slider->SetValue(detector_.Sensitivity);
    } else {
        slider->SetRange(0, 3);
        slider->SetValue(options_.Subtractor);
    }
    slider->Refresh();
    // The tip of the slider follows the source.
    slider->SetToolTip(GetToolTipFor(ThresholdSlider));
}

// Source is set first because IsVinyl, and through it ShowSource and RefreshTexts, depends on it.
// Refreshing before ShowSource would store the old slider position under the new source, for
// example a hiss step of 2 as the sensitivity.
void COptionsDlg::OnSource() {
    options_.Source =
        wxDynamicCast(FindWindow(Vinyl), wxRadioButton)->GetValue() ? SourceType::Vinyl : SourceType::Tape;
    ShowSource();
    Layout();
    RefreshTexts();
}

// Resets the settings of both sources, not just the visible one. The slider must be moved as well,
// because RefreshTexts reads it back into the active setting.
void COptionsDlg::OnRestoreDefault() {
    detector_.Sensitivity = 3;
    options_.Subtractor = 2;
    Slider(ThresholdSlider)->SetValue(IsVinyl() ? 3 : 2);
    RefreshTexts();
}

// The boxes are read first because RefreshTexts enables the Gapless box from options_.SplitTracks.
void COptionsDlg::OnSplitTracks() {
    ReadChecks();
    RefreshTexts();
}

void COptionsDlg::ReadChecks() {
    auto checked = [this](int id) { return wxDynamicCast(FindWindow(id), wxCheckBox)->GetValue(); };
    options_.SplitTracks = checked(SplitTracks);
    options_.Gapless = checked(Gapless);
    options_.WebImport = checked(WebImport);
    options_.DetectUpsampled16 = checked(DetectUpsampled);
    options_.ScanDialog = checked(AlwaysPrompt);
}

// Takes the slider as the truth for the active source and writes it to that source's setting; the
// other source's setting is left alone.
void COptionsDlg::RefreshTexts() {
    const int position = Slider(ThresholdSlider)->GetValue();
    const bool vinyl = IsVinyl();
    if (vinyl) {
        detector_.Sensitivity = position;
        thresholdGroup_->SetLabel(ScanSettingsText::Threshold(position));
        // The detect mode only means something for clicks.
        wxDynamicCast(
            FindWindow(detector_.DetectMode == ClickDetectMode::Differential ? Differential : PerChannel),
            wxRadioButton)
            ->SetValue(true);
    } else {
        options_.Subtractor = position;
        thresholdGroup_->SetLabel(ScanSettingsText::HissReduction(position));
    }
    // The detect mode and the advanced sliders concern click detection, so they are disabled for
    // tape.
    for (int id : {Differential, PerChannel, DetectGroup})
        FindWindow(id)->Enable(vinyl);
    for (int id :
         {AgcGroup, AgcSlider, DiscriminatorGroup, DiscriminatorSlider, MagnitudeGroup, MagnitudeSlider})
        FindWindow(id)->Enable(vinyl);
    FindWindow(Gapless)->Enable(options_.SplitTracks);
    CDetectorDlgBase::RefreshTexts();
    // Copied last, so options_ holds detector_ as it stands after the base class refresh.
    options_.ZoDidok = detector_;
}

bool COptionsDlg::AdvancedAtDefaults() const {
    // Tests a copy carrying the current detector_, because options_.ZoDidok is only brought up to
    // date at the end of RefreshTexts.
    ScanOptions copy = options_;
    copy.ZoDidok = detector_;
    return copy.AreAdvancedDefault();
}

std::set<int> COptionsDlg::ComputeRed() const {
    return ScanSettingsText::RedControls(detector_, AdvancedAtDefaults(), IsVinyl(), options_.Subtractor);
}

void COptionsDlg::OnOk() {
    // Of the check boxes only SplitTracks has a handler in this class, so changes to the others
    // may be picked up first here.
    ReadChecks();
    options_.ZoDidok = detector_;
    EndModal(wxID_OK);
}

void COptionsDlg::GetToolTipText(int id, std::wstring &text) {
    static const ToolTipTable tips = {
        {Vinyl, L"source type vinyl - remove clicks from file"},
        {Tape, L"source type tape/cassette - remove hiss from file"},
        {RestoreDefault, L"restore basic settings to their default values"},
        {SplitTracks, L"split an album file into separate tracks"},
        {Gapless, L"use for recordings without gaps between tracks"},
        {DetectUpsampled, L"Detect audio that has been upsampled from a lower resolution."},
    };
    // Returns early so that neither the table nor the base class supplies a text for this slider
    // while tape is selected.
    if (id == ThresholdSlider && !IsVinyl()) {
        text = L"De-hiss setting. A higher value means more hiss will be removed.";
        return;
    }
    TipFromTable(tips, id, text);
    CDetectorDlgBase::GetToolTipText(id, text);
}
