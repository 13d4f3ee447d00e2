/*
 * Builds the album form in code and moves data between its controls and album_, a private copy of
 * the caller's record. ShowValues and ShowPicture fill the controls from the copy, and TakeValues
 * reads the text fields back when OK is pressed. Picture actions work differently: they change
 * album_.cover at once and then redraw the thumbnail. The caller's record is not written here, so
 * a cancelled dialog leaves it as it was. The track array, however, is held by reference and
 * passed on to the import.
 */
#include "app/dialogs/CAlbumDlg.h"

#include "app/dialogs/AlbumLookup.h"
#include "app/dialogs/CBaseDialog.h"
#include "app/dialogs/CFileDialogEx.h"
#include "app/dialogs/CoverThumbnail.h"
#include "app/dialogs/DialogButtons.h"
#include "audio/metadata/FileFilter.h"
#include "audio/metadata/Id3Genres.h"
#include "foundation/Exceptions.h"
#include "foundation/Prompt.h"
#include "foundation/StringHelpers.h"
#include "lookup/WebSearchProvider.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

namespace {

// Built on first use and then shared by the open and save dialogs.
const FileFilter &CoverFilter() {
    static const FileFilter filter = BuildFileFilter(
        {{L"Jpeg Files", L"*.jpg"}, {L"Png Files", L"*.png"}, {L"All Files", L"", true}}, true);
    return filter;
}

wxTextCtrl *Edit(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
}

} // namespace

// The controls must exist before the values are shown, because ShowValues and ShowPicture find
// them by id and use the result directly. The lookup pointer and the track array are kept, not
// copied, so both must outlive the dialog.
CAlbumDlg::CAlbumDlg(wxWindow *parent, const AlbumInfo &album, CTrackArray &tracks, AlbumLookup *lookup,
                     int sourceChannels, const std::wstring &recordingPath)
    : album_(album), tracks_(tracks), lookup_(lookup), recordingPath_(recordingPath) {
    Create(parent, 250, L"Album");
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *body = new wxBoxSizer(wxHORIZONTAL);
    auto *grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    auto label = [&](const wchar_t *text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    auto edit = [&](const wchar_t *text, int id, const wxValidator &validator = wxDefaultValidator) {
        label(text);
        grid->Add(new wxTextCtrl(this, id, L"", wxDefaultPosition, FromDIP(wxSize(220, -1)), 0, validator), 1,
                  wxEXPAND);
    };
    edit(L"Album Artist", AlbumArtist);
    edit(L"Album", AlbumTitle);
    // The validator filters typed characters only; TakeValues still checks for an empty or
    // overlong number.
    edit(L"Start Track #", StartTrack, wxTextValidator(wxFILTER_DIGITS));
    edit(L"Disk #", DiscNumber);
    edit(L"Disc Name", DiscName);
    edit(L"Year", Year);
    label(L"Genre");
    auto *genre = new wxComboBox(this, Genre, L"", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxCB_DROPDOWN | wxCB_SORT);
    for (const tagID3Genre &g : ID3GenreArray())
        genre->Append(g.name);
    grid->Add(genre, 1, wxEXPAND);
    edit(L"Comment", Comment);
    label(L"");
    auto *flags = new wxBoxSizer(wxHORIZONTAL);
    flags->Add(new wxCheckBox(this, Compilation, L"Compilation"), 0, wxRIGHT, 12);
    auto *mono = new wxCheckBox(this, Mono, L"&Mono");
    // A one-channel recording is mono whatever the box says.
    mono->Enable(sourceChannels != 1);
    flags->Add(mono, 0);
    grid->Add(flags, 0);
    body->Add(grid, 1, wxEXPAND | wxALL, 10);

    auto *art = new wxStaticBoxSizer(wxVERTICAL, this, L"Art");
    art->Add(new wxStaticBitmap(art->GetStaticBox(), Picture, wxNullBitmap, wxDefaultPosition,
                                FromDIP(wxSize(140, 140))),
             0, wxALIGN_CENTER | wxALL, 6);
    art->Add(new wxButton(art->GetStaticBox(), Add, L"Add .."), 0, wxEXPAND | wxALL, 3);
    art->Add(new wxButton(art->GetStaticBox(), SaveToFile, L"Save To File ..."), 0, wxEXPAND | wxALL, 3);
    art->Add(new wxButton(art->GetStaticBox(), Remove, L"Remove"), 0, wxEXPAND | wxALL, 3);
    body->Add(art, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 10);
    top->Add(body, 1, wxEXPAND);

    auto *import = new wxButton(this, Import, L"&Import...");
    import->Enable(lookup_ != nullptr);
    top->Add(MakeButtonRow(this, {import}), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnAdd(); }, Add);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnSaveToFile(); }, SaveToFile);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnRemove(); }, Remove);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnImport(); }, Import);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    Bind(wxEVT_DROP_FILES, &CAlbumDlg::OnDropFiles, this);
    DragAcceptFiles(true);

    // Both choosers are plain function members set here as defaults, so a caller that wants other
    // answers must assign its own after construction.
    askOpenPath = [this](std::wstring &path) {
        CFileDialogEx dialog(this, L"Open", L"", L"", CoverFilter(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        path = dialog.GetPath().ToStdWstring();
        return true;
    };
    // The extension parameter is unnamed because the default chooser does not need it:
    // OnSaveToFile has already put the extension into the proposed name.
    askSavePath = [this](const std::wstring &name, const std::wstring &, std::wstring &path) {
        CFileDialogEx dialog(this, L"Save As", L"", name, CoverFilter(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        path = dialog.GetPath().ToStdWstring();
        return true;
    };
    // Runs after the layout has been fitted, since ShowPicture scales the cover to the client size
    // the picture control has by then.
    ShowValues();
    ShowPicture();
    CentreOnParent();
}

// ChangeValue sets the text without sending a text event, unlike SetValue.
void CAlbumDlg::ShowValues() {
    Edit(this, AlbumArtist)->ChangeValue(album_.albumArtist);
    Edit(this, AlbumTitle)->ChangeValue(album_.albumTitle);
    Edit(this, StartTrack)->ChangeValue(std::to_wstring(album_.startTrack));
    Edit(this, DiscNumber)->ChangeValue(album_.discNumber);
    Edit(this, DiscName)->ChangeValue(album_.discName);
    Edit(this, Year)->ChangeValue(album_.year);
    DDX_CBStringWString(this, Genre, album_.genre, true);
    Edit(this, Comment)->ChangeValue(album_.comment);
    wxDynamicCast(FindWindow(Compilation), wxCheckBox)->SetValue(album_.compilation != 0);
    wxDynamicCast(FindWindow(Mono), wxCheckBox)->SetValue(album_.mono);
}

// Validates the start track before writing anything, so a refused entry leaves the working copy
// untouched and returns false with the focus on the faulty field. The compilation flag is not read
// here; OnOk stores it itself.
bool CAlbumDlg::TakeValues() {
    const std::wstring start = Edit(this, StartTrack)->GetValue().ToStdWstring();
    std::wstring trimmed = start;
    TrimLeft(TrimRight(trimmed));
    // Accepts one to nine digits once the surrounding blanks are gone: " 12 " gives 12, while "",
    // "-1" and "1a" are refused. Nine digits reach 999999999 at most, which fits a 32-bit int; ten
    // digits could exceed 2147483647.
    if (trimmed.empty() || trimmed.find_first_not_of(L"0123456789") != std::wstring::npos ||
        trimmed.size() > 9) {
        ShowMessageBox(L"Please enter an integer.", MB_OK | MB_ICONWARNING);
        Edit(this, StartTrack)->SetFocus();
        return false;
    }
    album_.startTrack = StringToInt(trimmed);
    album_.albumArtist = Edit(this, AlbumArtist)->GetValue().ToStdWstring();
    album_.albumTitle = Edit(this, AlbumTitle)->GetValue().ToStdWstring();
    album_.discNumber = Edit(this, DiscNumber)->GetValue().ToStdWstring();
    album_.discName = Edit(this, DiscName)->GetValue().ToStdWstring();
    album_.year = Edit(this, Year)->GetValue().ToStdWstring();
    DDX_CBStringWString(this, Genre, album_.genre, false);
    album_.comment = Edit(this, Comment)->GetValue().ToStdWstring();
    // The flag of the album only; the caller applies a change to the tracks.
    album_.mono = wxDynamicCast(FindWindow(Mono), wxCheckBox)->GetValue();
    return true;
}

// Call this after every change of album_.cover: it redraws the thumbnail and keeps the save and
// remove buttons enabled only while there is a picture to act on.
void CAlbumDlg::ShowPicture() {
    auto *picture = wxDynamicCast(FindWindow(Picture), wxStaticBitmap);
    const wxSize box = picture->GetClientSize();
    picture->SetBitmap(CreateThumbnail(album_.cover, box.GetWidth(), box.GetHeight()));
    const bool has = !album_.cover.IsEmpty();
    FindWindow(SaveToFile)->Enable(has);
    FindWindow(Remove)->Enable(has);
}

void CAlbumDlg::LoadPicture(const std::wstring &path) {
    try {
        album_.cover.LoadFromFile(path);
    } catch (const Exception &error) {
        ShowMessageBox(GetExceptionText(error), MB_OK | MB_ICONERROR);
    }
    // Also runs after a failed load, so the thumbnail and buttons match whatever the cover holds
    // then.
    ShowPicture();
}

void CAlbumDlg::OnAdd() {
    std::wstring path;
    // A chooser that is unset or returns false leaves the cover alone.
    if (askOpenPath && askOpenPath(path))
        LoadPicture(path);
}

void CAlbumDlg::OnSaveToFile() {
    // The button is disabled without a picture, but this method is public and can be called
    // directly.
    if (album_.cover.IsEmpty())
        return;
    // The extension comes from the picture itself, so the proposed name, "folder" plus that
    // extension, suits its format.
    const std::wstring extension = album_.cover.GetFileExtension();
    std::wstring path;
    if (!askSavePath || !askSavePath(L"folder" + extension, extension, path))
        return;
    try {
        album_.cover.SaveToFile(path);
    } catch (const Exception &error) {
        ShowMessageBox(GetExceptionText(error), MB_OK | MB_ICONERROR);
    }
}

void CAlbumDlg::OnRemove() {
    album_.cover.Clear();
    ShowPicture();
}

// The import receives the working copy, so album changes it makes are still dropped on cancel. The
// controls are refilled afterwards whatever the outcome, because no result is checked.
void CAlbumDlg::OnImport() {
    if (!lookup_)
        return;
    lookup_->Import(album_, tracks_, true, this, recordingPath_, false);
    ShowPicture();
    ShowValues();
}

// A failed check returns before EndModal, which keeps the dialog open for correction. The texts
// are trimmed only after TakeValues has moved them into the copy.
void CAlbumDlg::OnOk() {
    if (!TakeValues())
        return;
    const bool compilation = wxDynamicCast(FindWindow(Compilation), wxCheckBox)->GetValue();
    album_.TrimTexts();
    album_.compilation = compilation ? 1 : 0;
    EndModal(wxID_OK);
}

// Only the first of several dropped files is looked at, and files of other types are ignored
// without a message.
void CAlbumDlg::OnDropFiles(wxDropFilesEvent &event) {
    if (event.GetNumberOfFiles() > 0) {
        const std::wstring path = event.GetFiles()[0].ToStdWstring();
        const size_t dot = path.rfind(L'.');
        // Lower-casing lets "Cover.JPG" match "jpg". A path without a dot gives an empty
        // extension, and a dot in a folder name, as in "a.b/cover", gives "b/cover"; neither
        // matches.
        const std::wstring extension =
            ToLowerCase(dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1));
        if (extension == L"png" || extension == L"jpg" || extension == L"jpeg")
            LoadPicture(path);
    }
    event.Skip();
}
