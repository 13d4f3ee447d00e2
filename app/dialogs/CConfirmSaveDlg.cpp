/*
 * Builds the whole window in its constructor: a notice, the list of output lines and the button
 * row, stacked in one vertical sizer. It saves nothing itself; shown modally, it returns wxID_OK
 * for Proceed or wxID_CANCEL, and the caller acts on that.
 */
#include "app/dialogs/CConfirmSaveDlg.h"

#include "app/controls/CListBoxCol.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CConfirmSaveDlg::CConfirmSaveDlg(const std::vector<std::wstring> &lines, wxWindow *parent)
    : wxDialog(parent, 143, L"Confirm Save", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(
        new wxStaticText(this, wxID_ANY,
                         L"The Followng Files will be saved to Disk.\nFiles shown in red and marked with an "
                         L"asterisk already exist and will be overwritten."),
        0, wxALL, 10);
    auto *list = new CListBoxCol(this, FileList, FromDIP(wxSize(460, 180)));
    list->SetLines(lines);
    // Proportion 1 hands all extra height to the list when the window is resized.
    top->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto *buttons = new wxStdDialogButtonSizer();
    auto *proceed = new wxButton(this, wxID_OK, L"Proceed");
    proceed->SetDefault();
    buttons->AddButton(proceed);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    // Realize arranges the buttons in the platform's order, so it follows both AddButton calls.
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    CentreOnParent();
}
