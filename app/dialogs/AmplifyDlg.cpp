/*
 * Lets the user choose a gain in percent, by typing, with the arrows or from a wanted peak level.
 * The edit box is the centre: arrows and calculation write into it, its text event updates the
 * clipping warning, and OK reads the gain back from it. The model supplies the limit, the clipping
 * test and the conversion from decibels, and holds the accepted gain when the dialog ends with OK.
 */
#include "app/dialogs/AmplifyDlg.h"

#include "document/CPellar3Doc.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"

#include <cwchar>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

namespace {

// Returns false on cancel and on bad input alike, leaving levelDb untouched; after the warning the
// question is not asked again.
bool AskLevelWithEntry(wxWindow *parent, double &levelDb) {
    wxTextEntryDialog entry(parent, L"Peak level (dB, 0 or below):", L"Normalise", L"-1");
    if (entry.ShowModal() != wxID_OK)
        return false;
    const std::wstring text = entry.GetValue().ToStdWstring();
    wchar_t *end = nullptr;
    const double value = std::wcstod(text.c_str(), &end);
    // An unmoved end pointer means no number was found, as with empty text. Text after the number
    // is ignored, so "-3 dB" gives -3; both -100 and 0 are accepted.
    if (end == text.c_str() || value > 0 || value < -100) {
        ShowMessageBox(L"Please enter a level between -100 and 0 dB.", MB_OK | MB_ICONWARNING);
        return false;
    }
    levelDb = value;
    return true;
}

} // namespace

// The model has to be complete before Build, which reads its gain, limit and peak.
AmplifyDlg::AmplifyDlg(double currentFactor, double proposedFactor, CPellar3Doc &doc, wxWindow *parent)
    : model_(currentFactor, proposedFactor, doc.GetPeakLevel()) {
    Build(parent);
}

AmplifyDlg::AmplifyDlg(double currentFactor, double proposedFactor, int peak, wxWindow *parent)
    : model_(currentFactor, proposedFactor, peak) {
    Build(parent);
}

void AmplifyDlg::Build(wxWindow *parent) {
    Create(parent, 281, L"Amplify");
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(3, 6, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Current"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, Current, Format(L"%d %%", model_.current)), 0, wxALIGN_CENTER_VERTICAL);
    // Fills the third column of this row; without it "New" would move up into the first row.
    grid->AddSpacer(1);
    grid->Add(new wxStaticText(this, wxID_ANY, L"New"), 0, wxALIGN_CENTER_VERTICAL);
    auto *editRow = new wxBoxSizer(wxHORIZONTAL);
    edit_ =
        new wxTextCtrl(this, NewGain, Format(L"%d", model_.gain), wxDefaultPosition, FromDIP(wxSize(70, -1)));
    editRow->Add(edit_, 0);
    spin_ = new wxSpinButton(this, Spin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    spin_->SetRange(1, model_.limit);
    // The arrows start at 1 at the lowest, so a gain of 0 shows as "0" in the box while the arrows
    // stand at 1.
    spin_->SetValue(std::clamp(model_.gain, 1, model_.limit));
    editRow->Add(spin_, 0, wxEXPAND);
    grid->Add(editRow, 0);
    grid->Add(new wxStaticText(this, wxID_ANY, L"%"), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(grid, 0, wxALL, 10);
    // Created empty but with a fixed width, so the dialog is fitted with room for the warning.
    clipped_ = new wxStaticText(this, Clipped, L"", wxDefaultPosition, FromDIP(wxSize(160, -1)));
    clipped_->SetForegroundColour(*wxRED);
    top->Add(clipped_, 0, wxLEFT | wxRIGHT, 10);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    auto *calculate = new wxButton(this, Calculate, L"Calculate...");
    // A silent recording has no peak to bring to a level.
    calculate->Enable(model_.peak > 0);
    buttons->Add(calculate, 0, wxRIGHT, 16);
    buttons->Add(new wxButton(this, wxID_OK, L"OK"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Cancel"), 0);
    top->Add(buttons, 0, wxALL, 10);
    SetSizerAndFit(top);
    wxDynamicCast(FindWindow(wxID_OK), wxButton)->SetDefault();

    // Bound once all controls exist, because OnTextChanged uses clipped_, which is made after the
    // edit box. The call at the end of Build sets the warning for the starting gain.
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent &) { OnTextChanged(); }, NewGain);
    // SetValue sends a text event, unlike ChangeValue, and so the warning follows the arrows too.
    Bind(
        wxEVT_SPIN, [this](wxSpinEvent &) { edit_->SetValue(Format(L"%d", spin_->GetValue())); }, Spin);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnCalculate(); }, Calculate);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    OnTextChanged();
    CentreOnParent();
}

void AmplifyDlg::OnTextChanged() {
    const int value = AmplifyModel::LeadingNumber(edit_->GetValue().ToStdWstring());
    clipped_->SetLabel(model_.IsClipped(value) ? L"** Clipped **" : L"");
}

void AmplifyDlg::OnCalculate() {
    double level = 0;
    // When askLevel is set it replaces the entry dialog and is given the peak as well.
    const bool chosen = askLevel ? askLevel(model_.peak, level) : AskLevelWithEntry(this, level);
    if (!chosen)
        return;
    // The model's gain changes here, before OK. A cancelled dialog may therefore hold a calculated
    // gain, and callers should read it only after wxID_OK.
    model_.gain = model_.GainForDb(level);
    edit_->SetValue(Format(L"%d", model_.gain));
    spin_->SetValue(std::clamp(model_.gain, 1, model_.limit));
}

void AmplifyDlg::OnOk() {
    std::wstring message;
    // The box is checked again because typing is not held to the arrows' range. The lower bound is
    // 0 here, against 1 for the arrows.
    const std::optional<int> value =
        filter_dialog::CheckRange(edit_->GetValue().ToStdWstring(), 0, model_.limit, message);
    if (!value) {
        ShowMessageBox(message, MB_OK | MB_ICONWARNING);
        edit_->SetFocus();
        // The event is not skipped, so the dialog's own OK handling does not run and the window
        // stays open for a correction.
        return;
    }
    model_.gain = *value;
    EndModal(wxID_OK);
}
