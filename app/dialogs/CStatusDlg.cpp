/*
 * Builds a message dialog in which the caller's text fills the space above a lone OK button, sized
 * to fit and centred.
 */
#include "app/dialogs/CStatusDlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

CStatusDlg::CStatusDlg(const std::wstring &text, const std::wstring &caption, wxWindow *parent)
    : wxDialog(parent, 172, caption.empty() ? std::wstring(L"Status") : caption) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, Text, text), 1, wxEXPAND | wxALL, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    CentreOnParent();
}
