/*
 * Builds one dialog for three uses and picks its parts by the request: batch mode, a plain
 * re-scan, or a super-scan. It edits detector_, a copy of the request's settings whose controls
 * partly come from CDetectorDlgBase, and OnOk writes that copy and the two keep flags back into
 * request_. Until then request_ holds the values it came with, which OnOk relies on for an unshown
 * passes list.
 */
#include "app/dialogs/CBlockDlg.h"

#include "app/dialogs/ScanSettingsText.h"
#include "app/dialogs/ToolTipTable.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

using namespace scanids;

CBlockDlg::CBlockDlg(const BlockScanRequest &request, wxWindow *parent)
    : CDetectorDlgBase(Advanced, CollapsedEnd::MarginBelowHint), request_(request) {
    detector_ = request_.settings;
    Create(parent, 157, request_.caption.empty() ? std::wstring(L"Scan Options") : request_.caption);
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *message = new wxStaticText(this, Message, request_.message, wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL);
    message->SetForegroundColour(*wxRED);
    message->SetBackgroundColour(*wxWHITE);
    top->Add(message, 0, wxEXPAND | wxALL, 6);

    auto *row = new wxBoxSizer(wxHORIZONTAL);
    auto *left = new wxBoxSizer(wxVERTICAL);
    AddThresholdGroup(this, left);
    row->Add(left, 1, wxEXPAND);
    // Outside batch mode, a SuperRepeat of -1 marks a re-scan without extra passes; the group then
    // offers what to keep instead of a number.
    const bool plainRescan = !request_.batchMode && request_.settings.SuperRepeat == -1;
    auto *group = new wxStaticBoxSizer(
        new wxStaticBox(this, PassesGroup, plainRescan ? L"Do NOT Remove" : L"Super-Scan Passes"),
        wxVERTICAL);
    passes_ = new wxChoice(group->GetStaticBox(), Passes);
    // The list starts at "0" only in batch mode, which shifts the meaning of the index between the
    // two uses.
    for (int i = request_.batchMode ? 0 : 1; i <= 6; ++i)
        passes_->Append(std::to_wstring(i));
    group->Add(passes_, 0, wxEXPAND | wxALL, 2);
    auto *keepUser = new wxCheckBox(group->GetStaticBox(), KeepUser, L"User Corrections");
    auto *keepCuts = new wxCheckBox(group->GetStaticBox(), KeepCuts, L"Cuts");
    keepUser->SetValue(request_.keepUser);
    keepCuts->SetValue(request_.keepCuts);
    group->Add(keepUser, 0, wxALL, 2);
    group->Add(keepCuts, 0, wxALL, 2);
    row->Add(group, 0, wxEXPAND | wxALL, 4);
    top->Add(row, 0, wxEXPAND);

    if (request_.batchMode) {
        helpContext_ = 219;
        // The list shows "0" .. "6": the index is the number of passes itself.
        passes_->SetSelection(std::clamp(request_.settings.SuperRepeat, -1, 6));
    } else {
        // "1" .. "6": the index is one less than the number shown.
        passes_->SetSelection(std::clamp(request_.settings.SuperRepeat, -1, 5));
    }
    // Just one half of the group stays visible. A keep box is enabled only when the request
    // reports something of that kind to keep.
    if (plainRescan) {
        passes_->Hide();
        keepUser->Enable(request_.userPresent);
        keepCuts->Enable(request_.cutsPresent);
        helpContext_ = 218;
    } else {
        keepUser->Hide();
        keepCuts->Hide();
    }
    // Comes after the choices above on purpose: a block caption replaces the help number they set,
    // so a plain re-scan titled "Re-Scan Block" ends with 228 instead of 218.
    if (request_.caption == L"Re-Scan Block")
        helpContext_ = 228;
    else if (request_.caption == L"Super-Scan Block")
        helpContext_ = 229;

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto *ok = new wxButton(this, wxID_OK, request_.batchMode ? L"OK" : L"Scan");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Cancel"));
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);
    AddAdvancedPart(top);
    SetSizer(top);

    // The slider must hold the sensitivity before RefreshTexts runs, because that method copies
    // the slider back into detector_ and would otherwise replace the setting.
    Slider(ThresholdSlider)->SetValue(detector_.Sensitivity);
    ShowDetector();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    FinishLayout();
}

// Reads the slider as well as updating the caption, so detector_.Sensitivity is current after each
// call.
void CBlockDlg::RefreshTexts() {
    detector_.Sensitivity = Slider(ThresholdSlider)->GetValue();
    thresholdGroup_->SetLabel(ScanSettingsText::Threshold(detector_.Sensitivity));
    CDetectorDlgBase::RefreshTexts();
}

void CBlockDlg::OnOk() {
    // Takes over the last slider position before detector_ is copied.
    RefreshTexts();
    // A hidden list has no say, so a plain re-scan keeps its -1. Otherwise the index is stored as
    // it is: choosing "3" gives 2 outside batch mode and 3 within it.
    detector_.SuperRepeat = passes_->IsShown() ? passes_->GetSelection() : request_.settings.SuperRepeat;
    request_.settings = detector_;
    // Hidden boxes can be read as well; they still carry the values set from the request.
    request_.keepUser = wxDynamicCast(FindWindow(KeepUser), wxCheckBox)->GetValue();
    request_.keepCuts = wxDynamicCast(FindWindow(KeepCuts), wxCheckBox)->GetValue();
    EndModal(wxID_OK);
}

void CBlockDlg::GetToolTipText(int id, std::wstring &text) {
    static const ToolTipTable tips = {
        {KeepUser, L"do NOT remove user corrections before re-scanning"},
        {Passes, L"enter the number of passes for the de-clicker"},
        {KeepCuts, L"do NOT remove 'cut & splice' cuts  before re-scanning"},
    };
    // Returns before the table and the base class are asked, as the table would put the de-clicker
    // text in its place.
    if (id == Passes && request_.batchMode) {
        text = L"enter the number of superscan (additional) passes";
        return;
    }
    TipFromTable(tips, id, text);
    CDetectorDlgBase::GetToolTipText(id, text);
}
