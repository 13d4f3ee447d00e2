#pragma once
// "Status" (or the given caption): a text prepared by the caller.
#include <string>

#include <wx/dialog.h>

class CStatusDlg : public wxDialog {
public:
    enum { Text = 1078 };

    CStatusDlg(const std::wstring &text, const std::wstring &caption = {}, wxWindow *parent = nullptr);
};
