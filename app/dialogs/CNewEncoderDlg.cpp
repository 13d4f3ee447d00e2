/*
 * Edits one external encoder entry: program, command line and extension. The caller fills record
 * before ShowModal, which copies it into the text boxes, and OnOk copies the boxes back once the
 * command line is accepted. Until then record keeps its old values, so Cancel changes nothing.
 */
#include "app/dialogs/CNewEncoderDlg.h"

#include "app/dialogs/CompressChoice.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "settings/ExternalEncoders.h"

#include <filesystem>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// Callers use the result without a null check, so the id must belong to a text control of the
// dialog.
wxTextCtrl *Text(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
}
} // namespace

CNewEncoderDlg::CNewEncoderDlg(const ExternalEncoders &, wxWindow *parent) {
    Create(parent, 232, L"New Encoder");
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(3, wxSize(6, 6));
    grid->Add(new wxStaticText(this, wxID_ANY, L"Encoder"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(this, Path, L"", wxDefaultPosition, FromDIP(wxSize(320, -1)), wxTE_READONLY), 1,
              wxEXPAND);
    grid->Add(new wxButton(this, Browse, L"Browse..."));
    grid->Add(new wxStaticText(this, wxID_ANY, L"Command Line"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(this, CommandLine, L""), 1, wxEXPAND);
    // The grid fills three columns row by row; this empty cell stands where the first row has its
    // Browse button and keeps the next label in column one.
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Extension"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(this, Extension, L"", wxDefaultPosition, FromDIP(wxSize(80, -1))));
    grid->AddSpacer(0);
    grid->AddGrowableCol(1);
    top->Add(grid, 1, wxEXPAND | wxALL, 8);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnBrowse(); }, Browse);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    EnableToolTips();
}

// Filling happens here and not in the constructor because record is a public member that callers
// set after construction.
int CNewEncoderDlg::ShowModal() {
    Text(this, Path)->ChangeValue(record.FilePath);
    Text(this, CommandLine)->ChangeValue(record.CommandString);
    Text(this, Extension)->ChangeValue(record.Extension);
    CentreOnParent();
    return CBaseDialog::ShowModal();
}

void CNewEncoderDlg::OnBrowse() {
    const std::wstring current = Text(this, Path)->GetValue().ToStdWstring();
    // Starts in the folder of the current program, so "/usr/bin/enc" gives "/usr/bin"; an empty
    // box starts at the root.
    std::wstring start =
        current.empty() ? std::wstring(L"/") : FromFileSystemPath(ToFileSystemPath(current).parent_path());
    std::wstring chosen;
    if (askProgram) {
        if (!askProgram(start, chosen))
            return;
    } else {
        wxFileDialog dialog(this, L"Select an executable encoder program", start, L"", L"All Files|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return;
        chosen = dialog.GetPath().ToStdWstring();
    }
    Text(this, Path)->ChangeValue(chosen);
    // A known program brings its usual command line and extension.
    if (const Encoder *known = ExternalEncoders::FindBuiltInEncoder(chosen)) {
        Text(this, CommandLine)->ChangeValue(known->CommandString);
        Text(this, Extension)->ChangeValue(known->Extension);
    }
}

void CNewEncoderDlg::OnOk() {
    const std::wstring command = Text(this, CommandLine)->GetValue().ToStdWstring();
    // The line is split into the program's arguments (never given to a shell) and must name its input.
    if (!CompressChoice::IsValidCommandLine(command)) {
        // The dialog stays open with the entered text, so the user can correct it.
        ShowMessageBox(L"Invalid Parameters entered.", MB_OK | MB_ICONERROR);
        return;
    }
    record.FilePath = Text(this, Path)->GetValue().ToStdWstring();
    record.CommandString = command;
    record.Extension = Text(this, Extension)->GetValue().ToStdWstring();
    EndModal(wxID_OK);
}
