#include "app/dialogs/CConfirmSaveDlg.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CConfirmSaveDlg::CConfirmSaveDlg(const std::vector<std::wstring> &lines, wxWindow *parent)
    : wxDialog(parent, wxID_ANY, L"Confirm Save", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(
        new wxStaticText(this, wxID_ANY,
                         L"The Followng Files will be saved to Disk.\nFiles shown in red and marked with an "
                         L"asterisk already exist and will be overwritten."),
        0, wxALL, 10);
    auto *list = new wxListView(this, FileList, wxDefaultPosition, FromDIP(wxSize(460, 180)),
                                wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
    list->AppendColumn(L"");
    long row = 0;
    for (const std::wstring &line : lines) {
        list->InsertItem(row, line);
        if (!line.empty() && line[0] == L'*')
            list->SetItemTextColour(row, *wxRED);
        ++row;
    }
    list->SetColumnWidth(0, lines.empty() ? wxLIST_AUTOSIZE_USEHEADER : wxLIST_AUTOSIZE);
    top->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto *buttons = new wxStdDialogButtonSizer();
    auto *proceed = new wxButton(this, wxID_OK, L"Proceed");
    proceed->SetDefault();
    buttons->AddButton(proceed);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    CentreOnParent();
}
