#pragma once
// The chooser of the folder that saved tracks go to ("Change" of the save dialogs). The names in it
// are assigned by the program, so the user picks only a folder.
#include <string>

#include <wx/dirdlg.h>

class CGetFileDlg : public wxDirDialog {
public:
    // Opens on folder.
    CGetFileDlg(wxWindow *parent, const std::wstring &folder);

    std::wstring GetFolder() const { return GetPath().ToStdWstring(); }
};
