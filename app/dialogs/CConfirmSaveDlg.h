#pragma once
// "Confirm Save": the files about to be written, those that exist marked "*" and drawn red.
#include <string>
#include <vector>

#include <wx/dialog.h>

class CConfirmSaveDlg : public wxDialog {
public:
    enum { FileList = 1042 };

    // One line per output; a line beginning with "*" names an existing file.
    CConfirmSaveDlg(const std::vector<std::wstring> &lines, wxWindow *parent = nullptr);
};
