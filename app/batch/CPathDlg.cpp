/*
 * Brings the choice between the two output locations together in Choose: the radio buttons, a
 * browsed folder and the constructor's starting path end there, so path_, the text field and the
 * Browse and OK buttons change together. The last non-empty folder stays in remembered_, so
 * switching to the input folders and back restores it.
 */
#include "app/batch/CPathDlg.h"

#include "app/base/FolderBrowser.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

CPathDlg::CPathDlg(const std::wstring &path, wxWindow *parent) : path_(path), remembered_(path) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "280"))
        return;
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { Choose(false); }, SameFolder);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { Choose(true); }, UserDefined);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            auto *text = wxDynamicCast(FindWindow(PathText), wxTextCtrl);
            const std::wstring start = text ? text->GetValue().ToStdWstring() : path_;
            SetUserPath(BrowseForFolder(this, L"Select a folder for Quorvane's Output files", start));
        },
        Browse);
    // Text typed by hand is copied to path_ at this point. Skip then lets the standard OK handling
    // of the dialog run.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &event) {
            if (auto *text = wxDynamicCast(FindWindow(PathText), wxTextCtrl))
                path_ = text->GetValue().ToStdWstring();
            event.Skip();
        },
        wxID_OK);
    Choose(!path.empty());
    EnableToolTips();
    Fit();
}

void CPathDlg::Choose(bool userDefined) {
    if (auto *radio = wxDynamicCast(FindWindow(userDefined ? UserDefined : SameFolder), wxRadioButton))
        radio->SetValue(true);
    if (wxWindow *browse = FindWindow(Browse))
        browse->Enable(userDefined);
    auto *text = wxDynamicCast(FindWindow(PathText), wxTextCtrl);
    if (userDefined) {
        path_ = remembered_;
    } else {
        // Choosing the input folders twice finds path_ already empty the second time; without this
        // test the remembered folder would be lost.
        if (!path_.empty())
            remembered_ = path_;
        path_.clear();
    }
    if (text)
        text->ChangeValue(path_);
    UpdateOk();
}

void CPathDlg::SetUserPath(const std::wstring &path) {
    remembered_ = path;
    Choose(true);
}

void CPathDlg::UpdateOk() {
    const auto *same = wxDynamicCast(FindWindow(SameFolder), wxRadioButton);
    if (wxWindow *ok = FindWindow(wxID_OK))
        ok->Enable(!path_.empty() || (same && same->GetValue()));
}
