#pragma once
// Choosing a folder with the desktop's folder dialog.
#include <string>

class wxWindow;

// Lets the user choose a folder, starting at startFolder. Returns the chosen folder without a
// trailing "/" (except "/" itself), or startFolder unchanged when the user cancels.
std::wstring BrowseForFolder(wxWindow *owner, const std::wstring &title, const std::wstring &startFolder);

// BrowseForFolder's answer for the folder the dialog gave back (empty when none was chosen).
std::wstring ChosenFolderOrStart(const std::wstring &chosen, const std::wstring &startFolder);
