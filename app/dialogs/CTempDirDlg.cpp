/*
 * Lets the user choose the folders for temporary and output files. The controls only mirror
 * choice_: each radio or Browse handler passes the action to it and then calls ShowChoice, which
 * rewrites the controls from the result. A new control needs the same two steps, or the screen and
 * the value read through GetChoice drift apart.
 */
#include "app/dialogs/CTempDirDlg.h"
#include "app/base/FolderBrowser.h"
#include "foundation/PathHelpers.h"

#include <filesystem>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

namespace {

// The system's temporary folder with every link and short form resolved.
std::wstring LongSystemTemp() {
    // The error_code overloads report failure without throwing. No temporary folder at all gives
    // empty text, while a folder that cannot be resolved is still returned as the system named it.
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    // weakly_canonical accepts a path whose last parts do not exist, where canonical would fail.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(temp, ec);
    return FromFileSystemPath(ec ? temp : resolved);
}

// Gives empty text when the working folder cannot be read.
std::wstring CurrentFolder() {
    std::error_code ec;
    std::filesystem::path current = std::filesystem::current_path(ec);
    return ec ? std::wstring() : FromFileSystemPath(current);
}

} // namespace

CTempDirDlg::CTempDirDlg(int tempMode, const std::wstring &tempPath, const std::wstring &outputPath,
                         wxWindow *parent)
    : choice_(tempMode, tempPath, outputPath, LongSystemTemp(), CurrentFolder()) {
    // The window is created here and not in the initialiser list, so choice_ already holds its
    // starting values when the controls are made.
    Create(parent, 173, L"Select File Paths");
    auto *top = new wxBoxSizer(wxVERTICAL);

    // A read-only path with its Browse button, inside a group's box.
    const auto addFolderRow = [this](wxStaticBoxSizer *box, int editId, int browseId) {
        // Controls in a wxStaticBoxSizer belong to its static box, not to the dialog. FindWindow
        // on the dialog still reaches them, as it searches child windows recursively.
        wxWindow *parent = box->GetStaticBox();
        auto *row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(
            new wxTextCtrl(parent, editId, L"", wxDefaultPosition, FromDIP(wxSize(320, -1)), wxTE_READONLY),
            1, wxALIGN_CENTER_VERTICAL);
        row->Add(new wxButton(parent, browseId, L"Browse"), 0, wxLEFT, 6);
        box->Add(row, 0, wxEXPAND | wxALL, 3);
    };

    auto *tempBox = new wxStaticBoxSizer(wxVERTICAL, this, L"Folder for Temporary Files");
    wxWindow *tb = tempBox->GetStaticBox();
    // wxRB_GROUP opens a group that the next two buttons join. The output buttons open their own
    // group below, so picking one there leaves the temporary choice alone.
    tempBox->Add(new wxRadioButton(tb, TempSystem, L"Use System Temporary Folder", wxDefaultPosition,
                                   wxDefaultSize, wxRB_GROUP),
                 0, wxALL, 3);
    tempBox->Add(new wxRadioButton(tb, TempSame, L"Use Same Folder as Input File"), 0, wxALL, 3);
    tempBox->Add(new wxRadioButton(tb, TempUser, L"User Defined"), 0, wxALL, 3);
    addFolderRow(tempBox, TempEdit, TempBrowse);
    top->Add(tempBox, 0, wxEXPAND | wxALL, 8);

    auto *outBox = new wxStaticBoxSizer(wxVERTICAL, this, L"Folder for Output Files");
    wxWindow *ob = outBox->GetStaticBox();
    outBox->Add(new wxRadioButton(ob, OutputSame, L"Use Same Folder as Input File", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP),
                0, wxALL, 3);
    outBox->Add(new wxRadioButton(ob, OutputUser, L"User Defined"), 0, wxALL, 3);
    addFolderRow(outBox, OutputEdit, OutputBrowse);
    top->Add(outBox, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    // The control ids double as the mode values: ChooseTemp receives the id and ShowChoice
    // compares GetTempMode with the same ids. Renumbering the enum therefore changes what tempMode
    // means to the caller.
    for (int id : {int(TempSystem), int(TempSame), int(TempUser)})
        Bind(
            wxEVT_RADIOBUTTON,
            [this, id](wxCommandEvent &) {
                choice_.ChooseTemp(id);
                ShowChoice();
            },
            id);
    Bind(
        wxEVT_RADIOBUTTON,
        [this](wxCommandEvent &) {
            choice_.ChooseOutputSameAsInput();
            ShowChoice();
        },
        OutputSame);
    Bind(
        wxEVT_RADIOBUTTON,
        [this](wxCommandEvent &) {
            choice_.ChooseOutputUser();
            ShowChoice();
        },
        OutputUser);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            // When no folder is chosen, Browse hands back the path it was given, so choice_
            // receives the text already shown.
            choice_.BrowseTemp(Browse(L"Select a folder for temporary files", choice_.GetShownTempPath()));
            ShowChoice();
        },
        TempBrowse);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            choice_.BrowseOutput(
                Browse(L"Select a folder for Quorvane's Output files", choice_.GetOutputPath()));
            ShowChoice();
        },
        OutputBrowse);
    // The first fill must wait until the controls exist, because ShowChoice uses what FindWindow
    // returns without a null check.
    ShowChoice();
    EnableToolTips();
    CentreOnParent();
}

std::wstring CTempDirDlg::Browse(const std::wstring &title, const std::wstring &start) {
    // A browser set by the caller takes the place of the system dialog for both Browse buttons.
    if (browseForFolder)
        return browseForFolder(title, start);
    return BrowseForFolder(this, title, start);
}

void CTempDirDlg::ShowChoice() {
    const int mode = choice_.GetTempMode();
    // Setting a radio button from code sends no event, so the handlers that call ShowChoice are
    // not entered again. With mode 1136 the second button is set and the other two are cleared.
    for (int id : {int(TempSystem), int(TempSame), int(TempUser)})
        wxDynamicCast(FindWindow(id), wxRadioButton)->SetValue(id == mode);
    wxDynamicCast(FindWindow(OutputSame), wxRadioButton)->SetValue(!choice_.IsOutputUser());
    wxDynamicCast(FindWindow(OutputUser), wxRadioButton)->SetValue(choice_.IsOutputUser());
    // ChangeValue, unlike SetValue, sends no text event.
    wxDynamicCast(FindWindow(TempEdit), wxTextCtrl)->ChangeValue(choice_.GetShownTempPath());
    wxDynamicCast(FindWindow(OutputEdit), wxTextCtrl)->ChangeValue(choice_.GetOutputPath());
    // Each Browse button works only while its own "User Defined" choice is on.
    FindWindow(TempBrowse)->Enable(mode == TempUser);
    FindWindow(OutputBrowse)->Enable(choice_.IsOutputUser());
    FindWindow(wxID_OK)->Enable(choice_.IsOkEnabled());
}
