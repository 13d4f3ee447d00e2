#pragma once
// The file dialog whose filter list and starting filter come from a FileFilter, so that every dialog
// offering a kind of file offers the same list.
#include "audio/metadata/FileFilter.h"

#include <string>

#include <wx/filedlg.h>

class CFileDialogEx : public wxFileDialog {
public:
    CFileDialogEx(wxWindow *parent, const wxString &caption, const std::wstring &folder,
                  const std::wstring &name, const FileFilter &filter, long style);

    // The wildcard the dialog is given for a filter list: GTK's chooser matches patterns with their
    // letter case, so each pattern is offered in upper case too ("*.wav;*.WAV").
    static std::wstring MakeWildcard(const FileFilter &filter);
};
