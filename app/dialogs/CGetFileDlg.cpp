/*
 * Configures the standard folder chooser, with a button for creating folders.
 */
#include "app/dialogs/CGetFileDlg.h"

CGetFileDlg::CGetFileDlg(wxWindow *parent, const std::wstring &folder)
    : wxDirDialog(parent, L"Select an Output Directory for your Files", folder,
                  wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON) {}
