/*
 * Offers a slider from -6 to 6 and a check box for automatic balancing, and mirrors both into the
 * public fields balance and autoBalance. The fields follow each change at once rather than waiting
 * for Apply, so they keep the last setting even after Cancel, and the caller has to look at the
 * result of ShowModal before using them.
 */
#include "app/dialogs/CBalanceDlg.h"

#include "app/dialogs/FilterDialogModel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

CBalanceDlg::CBalanceDlg(wxWindow *parent) {
    Create(parent, 170, L"Re-Balance Channels");
    auto *top = new wxBoxSizer(wxVERTICAL);
    text_ = new wxStaticText(this, Text, L"", wxDefaultPosition, FromDIP(wxSize(260, -1)));
    top->Add(text_, 0, wxEXPAND | wxALL, 10);
    auto *groupSizer =
        new wxStaticBoxSizer(new wxStaticBox(this, Group, L"Left - Right Balance"), wxVERTICAL);
    group_ = groupSizer->GetStaticBox();
    slider_ = new wxSlider(group_, Slider, 0, -6, 6, wxDefaultPosition, FromDIP(wxSize(240, -1)),
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    slider_->SetTickFreq(1);
    groupSizer->Add(slider_, 0, wxEXPAND);
    auto *labels = new wxBoxSizer(wxHORIZONTAL);
    labels->Add(new wxStaticText(group_, wxID_ANY, L"Left"));
    labels->AddStretchSpacer();
    labels->Add(new wxStaticText(group_, wxID_ANY, L"Right"));
    groupSizer->Add(labels, 0, wxEXPAND);
    top->Add(groupSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto_ = new wxCheckBox(this, AutoBalance, L"Auto-Balance");
    top->Add(auto_, 0, wxALL, 10);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    auto *apply = new wxButton(this, wxID_OK, L"Apply");
    apply->SetDefault();
    buttons->Add(apply, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Cancel"));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
    // One movement can raise both events; OnScroll merely copies the current position, so running
    // twice does no harm.
    slider_->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent &) { OnScroll(); });
    slider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent &) { OnScroll(); });
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent &) { OnAuto(); }, AutoBalance);
    CentreOnParent();
}

// Refits the window because the new text may need more room than the old.
void CBalanceDlg::SetText(const std::wstring &text) {
    text_->SetLabel(text);
    Fit();
}

void CBalanceDlg::OnScroll() {
    balance = slider_->GetValue();
    group_->SetLabel(filter_dialog::BalanceCaption(balance));
}

// Disabling the slider leaves balance at its last value, so switching automatic balancing off
// again brings back the earlier position.
void CBalanceDlg::OnAuto() {
    autoBalance = auto_->GetValue();
    slider_->Enable(!autoBalance);
    group_->Enable(!autoBalance);
}
