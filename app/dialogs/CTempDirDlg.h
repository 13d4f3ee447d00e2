#pragma once
// "Select File Paths": where the working files go (the system's temporary folder, the input's folder
// or a folder of the user's) and where saved tracks go by default. The logic is TempDirChoice's.
#include "app/dialogs/CBaseDialog.h"
#include "app/dialogs/TempDirChoice.h"

#include <functional>
#include <string>

class CTempDirDlg : public CBaseDialog {
public:
    enum {
        TempSystem = 1135,
        TempSame = 1136,
        TempUser = 1142,
        TempEdit = 1138,
        TempBrowse = 1137,
        OutputSame = 1267,
        OutputUser = 1143,
        OutputEdit = 1141,
        OutputBrowse = 1140,
    };

    CTempDirDlg(int tempMode, const std::wstring &tempPath, const std::wstring &outputPath,
                wxWindow *parent = nullptr);

    // Results after OK: TempPath is taken from GetShownTempPath only for the user's folder.
    const TempDirChoice &GetChoice() const { return choice_; }

    // The folder browser: the chosen folder, or the start folder when none was chosen. The default
    // is the system's folder dialog; tests answer it themselves.
    std::function<std::wstring(const std::wstring &title, const std::wstring &start)> browseForFolder;

private:
    void ShowChoice();
    std::wstring Browse(const std::wstring &title, const std::wstring &start);

    TempDirChoice choice_;
};
