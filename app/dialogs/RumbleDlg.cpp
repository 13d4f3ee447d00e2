/*
 * Edits the rumble filter's cut-off and roll-off with a live graph of the response. The controls'
 * handlers copy their values into members and call RefreshResponse, which enables the fields and
 * redraws from those members. Typed text goes through TakeCutoff, when the field loses focus and
 * again on OK. The settings are written in OnOk alone, so Cancel leaves them as they were.
 */
#include "app/dialogs/RumbleDlg.h"

#include "app/controls/CGraphButton.h"
#include "app/dialogs/FilterDialogModel.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "settings/FilterOptions.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// The roll-off choices: only the cliff edge.
constexpr int kRollOffs[] = {1000};

std::wstring RollOffName(int value) {
    return value == 1000 ? std::wstring(L"Cliff-edge") : Format(L"%d DB/octave", value);
}

} // namespace

// A stored cut-off of 0 stands for the previous version's filter. The field then starts at 20, so
// that clearing the check box leaves a usable frequency. A rate of 0 or less falls back to 44100.
RumbleDlg::RumbleDlg(int sampleRate, FilterOptions &settings, wxWindow *parent)
    : sampleRate_(sampleRate > 0 ? sampleRate : 44100), settings_(settings),
      profile_(4096, sampleRate > 0 ? sampleRate : 44100),
      previousVersion_(settings.RumbleCutoffFrequency == 0),
      cutoff_(settings.RumbleCutoffFrequency == 0 ? 20 : settings.RumbleCutoffFrequency),
      rollOff_(settings.RumbleRollOff) {
    Create(parent, 270, L"Rumble");
    auto *top = new wxBoxSizer(wxVERTICAL);
    previous_ = new wxCheckBox(this, PreviousVersion, L"Use filter from previous version");
    previous_->SetValue(previousVersion_);
    top->Add(previous_, 0, wxALL, 8);
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, L"Cut-off frequency"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    edit_ = new wxTextCtrl(this, Cutoff, Format(L"%d", cutoff_), wxDefaultPosition, FromDIP(wxSize(60, -1)));
    row->Add(edit_, 0);
    auto *spin = new wxSpinButton(this, Spin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    // The same limits as the check in TakeCutoff; change both together.
    spin->SetRange(10, 100);
    spin->SetValue(cutoff_);
    row->Add(spin, 0, wxEXPAND);
    row->Add(new wxStaticText(this, wxID_ANY, L"Hz"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    row->Add(new wxStaticText(this, wxID_ANY, L"Roll-off"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    rollOffList_ = new wxChoice(this, RollOff);
    for (int value : kRollOffs)
        rollOffList_->Append(RollOffName(value));
    rollOffList_->SetSelection(0);
    row->Add(rollOffList_, 0, wxLEFT, 6);
    top->Add(row, 0, wxLEFT | wxRIGHT, 8);
    graph_ = new CGraphButton(this, Graph, wxDefaultPosition, FromDIP(wxSize(460, 240)));
    top->Add(graph_, 1, wxEXPAND | wxALL, 8);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    zoomBox_ = new wxCheckBox(this, Zoom, L"Zoom");
    zoomBox_->SetValue(zoom_);
    buttons->Add(zoomBox_, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, Reset, L"Reset"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_OK, L"OK"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Cancel"), 0);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(top);

    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent &) {
            previousVersion_ = previous_->GetValue();
            RefreshResponse();
        },
        PreviousVersion);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent &) {
            zoom_ = zoomBox_->GetValue();
            RefreshResponse();
        },
        Zoom);
    edit_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &event) {
        const int before = cutoff_;
        // A rejected text leaves the cut-off alone, and an unchanged one needs no redraw.
        if (TakeCutoff() && cutoff_ != before)
            RefreshResponse();
        // The text control needs the focus event for its own handling.
        event.Skip();
    });
    Bind(
        wxEVT_SPIN,
        [this, spin](wxSpinEvent &) {
            cutoff_ = spin->GetValue();
            // ChangeValue sets the text without sending a text event.
            edit_->ChangeValue(Format(L"%d", cutoff_));
            RefreshResponse();
        },
        Spin);
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent &) {
            // The selection is -1 when nothing is chosen; that falls back to the first entry.
            rollOff_ = kRollOffs[std::max(0, rollOffList_->GetSelection())];
            RefreshResponse();
        },
        RollOff);
    // Resets the members and the controls side by side, since setting a control from code does not
    // run the handlers above. The settings stay untouched until OK.
    Bind(
        wxEVT_BUTTON,
        [this, spin](wxCommandEvent &) {
            cutoff_ = 20;
            rollOff_ = 1000;
            previousVersion_ = false;
            zoom_ = true;
            rollOffList_->SetSelection(0);
            previous_->SetValue(false);
            zoomBox_->SetValue(true);
            edit_->ChangeValue(L"20");
            spin->SetValue(20);
            RefreshResponse();
        },
        Reset);
    // The handler does not skip the event, so wxDialog's own OK handling does not run and a
    // rejected cut-off keeps the dialog open.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    // Must come after the controls are made, as it uses the edit, the list, the spin button and
    // the graph without checking for null.
    RefreshResponse();
    CentreOnParent();
}

int RumbleDlg::GetShownSpan() const {
    // At 44100 Hz the graph spans 0 to 22050 Hz, or 0 to 400 Hz zoomed.
    return filter_dialog::RumbleSpan(zoom_, sampleRate_);
}

// Reads the edit into the cut-off. On bad input it shows the reason, returns false and keeps the
// last good value.
bool RumbleDlg::TakeCutoff() {
    std::wstring message;
    const std::optional<int> value =
        filter_dialog::CheckRange(edit_->GetValue().ToStdWstring(), 10, 100, message);
    if (!value) {
        ShowMessageBox(message, MB_OK | MB_ICONWARNING);
        return false;
    }
    cutoff_ = *value;
    // Keeps the arrows in step with the typed number: after typing 45, the next step up gives 46
    // and not one from the old value.
    if (auto *spin = wxDynamicCast(FindWindow(Spin), wxSpinButton))
        spin->SetValue(cutoff_);
    return true;
}

void RumbleDlg::RefreshResponse() {
    edit_->Enable(!previousVersion_);
    rollOffList_->Enable(!previousVersion_);
    FindWindow(Spin)->Enable(!previousVersion_);
    // The graph's rate is twice the span, so that its axis runs from 0 to the span.
    graph_->SetSampleRate(sampleRate_);
    graph_->SetFrequencyRange(0, GetShownSpan());
    // Uses the settings' own convention, 0 for the previous version's filter, for both the marker
    // and the curve.
    const int c = previousVersion_ ? 0 : cutoff_;
    graph_->SetMarkerFrequency(c);
    // One bin for each plot point; the count and the rate are set before the cut is applied to the
    // bins.
    profile_.SetBinCount(graph_->GetPlotPointCount());
    profile_.SetSampleRate(sampleRate_);
    profile_.ApplyRumbleCut(c, rollOff_);
    // The graph is given a pointer to the member profile, not to a temporary, so it stays valid
    // while the dialog exists.
    graph_->SetFillSource(&profile_, sampleRate_, 10);
    graph_->Refresh();
}

void RumbleDlg::OnOk() {
    // The cut-off is not checked when the previous version's filter is chosen, since 0 is stored
    // in its place and the field is disabled.
    if (!previousVersion_ && !TakeCutoff()) {
        edit_->SetFocus();
        return;
    }
    settings_.RumbleCutoffFrequency = previousVersion_ ? 0 : cutoff_;
    settings_.RumbleRollOff = rollOff_;
    EndModal(wxID_OK);
}
