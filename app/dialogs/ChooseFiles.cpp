#include "app/dialogs/ChooseFiles.h"

#include <wx/filedlg.h>

std::vector<std::wstring> ChooseFiles(wxWindow *parent, const wxString &caption, const wxString &filter) {
    wxFileDialog dialog(parent, caption, wxEmptyString, wxEmptyString, filter,
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    std::vector<std::wstring> paths;
    if (dialog.ShowModal() != wxID_OK)
        return paths;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    for (const wxString &path : chosen)
        paths.push_back(path.ToStdWstring());
    return paths;
}
