/*
 * Shows the recording's present peak in dB and lets the user pick a new peak level with a slider.
 * OnScroll copies the slider into level_ and the group caption, so GetLevel matches what is
 * displayed. Applying the level is up to the caller.
 */
#include "app/dialogs/CNormaliseDlg.h"

#include "foundation/Format.h"

#include <cmath>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

// Converts the peak to dB relative to 32768: 32768 gives 0.0, 16384 gives -6.0. A peak of zero or
// below makes the logarithm minus infinity, which the finite check replaces with -999.9.
std::wstring CNormaliseDlg::CurrentLevelText(int peak) {
    // Single precision, as the level has always been shown; silence shows the lowest level there is.
    const float ratio = static_cast<float>(std::max(peak, 0)) / 32768.0f;
    const float db = 20.0f * std::log10(ratio);
    return Format(L"Current Peak Level = %5.1f dB", static_cast<double>(std::isfinite(db) ? db : -999.9f));
}

std::wstring CNormaliseDlg::LevelCaption(int level) {
    return Format(L"Set New Peak level to: %d dB", level);
}

CNormaliseDlg::CNormaliseDlg(int peak, bool renameOk, wxWindow *parent) {
    Create(parent, 163, L"Normalise Amplitude");
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, CurrentLevel, CurrentLevelText(peak)), 0, wxALL, 10);
    auto *group = new wxStaticBoxSizer(new wxStaticBox(this, LevelGroup, LevelCaption(level_)), wxVERTICAL);
    // The starting position of -1 matches the initial level_, which the caption above has already
    // used.
    slider_ = new wxSlider(group->GetStaticBox(), LevelSlider, -1, -20, 0, wxDefaultPosition,
                           wxSize(FromDIP(220), -1), wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    // One page step moves the level by a single dB.
    slider_->SetPageSize(1);
    group->Add(slider_, 0, wxEXPAND | wxALL, 4);
    auto *labels = new wxBoxSizer(wxHORIZONTAL);
    labels->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, L"-20"));
    labels->AddStretchSpacer();
    labels->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, L"0"));
    group->Add(labels, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    top->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto *ok = new wxButton(this, wxID_OK, renameOk ? L"&Ok" : L"Normalise");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Cancel"));
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    slider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent &) { OnScroll(); });
    OnScroll();
    CentreOnParent();
}

// Whole slider steps are whole dB, so no conversion is needed.
void CNormaliseDlg::OnScroll() {
    level_ = slider_->GetValue();
    FindWindow(LevelGroup)->SetLabel(LevelCaption(level_));
}
