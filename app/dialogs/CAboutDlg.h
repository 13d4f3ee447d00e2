#pragma once
// The about box: the program icon, its name and version.
#include "app/dialogs/CBaseDialog.h"

class CAboutDlg : public CBaseDialog {
public:
    static constexpr const wchar_t *kVersion = L"Version 3.9";
    explicit CAboutDlg(wxWindow *parent);
};
