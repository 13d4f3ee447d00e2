/*
 * Asks what to do with unsaved corrections and reduces the answer to one of four codes. The two
 * save buttons end the modal loop with their own ids, the other two rely on wxDialog's standard
 * handling of OK and Cancel, and Ask translates the outcome.
 */
#include "app/dialogs/CSaveModifiedDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CSaveModifiedDlg::CSaveModifiedDlg(wxWindow *parent) : wxDialog(parent, 144, L"Quorvane") {
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, L"Your waveform corrections have not been saved."), 0,
             wxLEFT | wxRIGHT | wxTOP, 12);
    top->Add(new wxStaticText(this, wxID_ANY,
                              L"Choose 'Save Wave File(s)'  if you have finished making corrections, "),
             0, wxLEFT | wxRIGHT | wxTOP, 12);
    top->Add(
        new wxStaticText(this, wxID_ANY,
                         L"Choose 'Save Session' if you want to resume making corrections at a later date."),
        0, wxLEFT | wxRIGHT | wxTOP, 12);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, SaveWaveFiles, L"Save Wave Files"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, SaveSession, L"Save Session"), 0, wxALL, 4);
    // Carries wxID_OK so that wxDialog closes by itself; OK therefore means discarding here.
    buttons->Add(new wxButton(this, wxID_OK, L"Do Not Save"), 0, wxALL, 4);
    auto *cancel = new wxButton(this, wxID_CANCEL, L"Cancel");
    buttons->Add(cancel, 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 8);
    // Cancel is the safe default: Enter must not throw the corrections away.
    cancel->SetDefault();
    cancel->SetFocus();
    SetEscapeId(wxID_CANCEL);
    // The id is captured by value because the loop variable is gone when a button is pressed.
    for (int id : {int(SaveWaveFiles), int(SaveSession)})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent &) { EndModal(id); }, id);
    SetSizerAndFit(top);
    CentreOnParent();
}

// The wx ids are not 1 and 2, hence the mapping. Any unexpected result falls into Cancel, the
// answer that discards nothing.
int CSaveModifiedDlg::Ask() {
    switch (ShowModal()) {
    case SaveWaveFiles:
        return SaveWaveFiles;
    case SaveSession:
        return SaveSession;
    case wxID_OK:
        return 1;
    default:
        return 2;
    }
}
