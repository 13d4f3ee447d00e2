/*
 * Shows a modal folder dialog and reduces its answer to a plain path in a function that needs no
 * window.
 */
#include "app/base/FolderBrowser.h"

#include <wx/dirdlg.h>

std::wstring BrowseForFolder(wxWindow *owner, const std::wstring &title, const std::wstring &startFolder) {
    wxDirDialog dialog(owner, title, startFolder, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return startFolder;
    return ChosenFolderOrStart(dialog.GetPath().ToStdWstring(), startFolder);
}

// Only one slash is cut: "/home/a/" gives "/home/a", and "/a//" gives "/a/".
std::wstring ChosenFolderOrStart(const std::wstring &chosen, const std::wstring &startFolder) {
    if (chosen.empty())
        return startFolder;
    // "/" stays: without its slash the root would read as no folder at all.
    if (chosen.size() > 1 && chosen.back() == L'/')
        return chosen.substr(0, chosen.size() - 1);
    return chosen;
}
