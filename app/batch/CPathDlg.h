#pragma once
// "Select File Path": where the batch writes its outputs, beside each input file or in a folder the
// user chose.
#include "app/dialogs/CBaseDialog.h"

#include <string>

class CPathDlg : public CBaseDialog {
public:
    enum : int { PathText = 1141, SameFolder = 1267, UserDefined = 1143, Browse = 1140 };

    // path: the batch's output folder; empty means beside each input file.
    CPathDlg(const std::wstring &path, wxWindow *parent);

    // The chosen folder; empty for the input files' own folders.
    std::wstring GetPath() const { return path_; }
    // Applies a choice as its radio button does.
    void Choose(bool userDefined);
    // Browse's result.
    void SetUserPath(const std::wstring &path);

private:
    void UpdateOk();

    std::wstring path_;
    std::wstring remembered_;
};
