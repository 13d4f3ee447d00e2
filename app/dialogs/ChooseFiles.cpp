#include "app/dialogs/ChooseFiles.h"

#include "app/dialogs/CFileDialogEx.h"

#include <wx/filefn.h>

std::vector<std::wstring> ChooseFiles(wxWindow *parent, const wxString &caption, const FileFilter &filter) {
    // In the current folder, as the other open dialogs: GTK would otherwise start in its recent files.
    CFileDialogEx dialog(parent, caption, wxGetCwd().ToStdWstring(), L"", filter,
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
