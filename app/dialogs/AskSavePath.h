#pragma once
// The save dialog for a kind of file whose extension the program adds to a name typed without it. GTK's
// chooser asks before replacing the name as typed ("side"); when the name then written is another one
// ("side.ses") that is already there, the question is asked here about that name, and "No" brings the
// dialog back as the chooser's own question would.
#include <string>

#include <wx/string.h>

class wxWindow;

// The path with the extension (".ses") added unless it already ends in it.
std::wstring WithDefaultExtension(const std::wstring &path, const std::wstring &extension);

// Shows the dialog in folder, proposing name; true with the path to write (its extension added) once
// the user has chosen it and agreed to replace what is there.
bool AskSavePath(wxWindow *parent, const wxString &caption, const std::wstring &folder,
                 const std::wstring &name, const wxString &wildcard, const std::wstring &extension,
                 std::wstring &path);
