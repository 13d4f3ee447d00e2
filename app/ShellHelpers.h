#pragma once
// Opening documents and web pages with the desktop's default program, and choosing a folder.
#include <string>

class wxWindow;

// Opens a URL in the default browser or a file with its default application; true when the program
// could be started.
bool ShellOpen(const std::wstring &pathOrUrl);

// Lets the user choose a folder, starting at startFolder. Returns the chosen folder without a
// trailing "/" (except "/" itself), or startFolder unchanged when the user cancels.
std::wstring BrowseForFolder(wxWindow *owner, const std::wstring &title, const std::wstring &startFolder);

// BrowseForFolder's answer for the folder the dialog gave back (empty when none was chosen).
std::wstring ChosenFolderOrStart(const std::wstring &chosen, const std::wstring &startFolder);
