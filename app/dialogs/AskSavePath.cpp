/*
 * Repeats a save dialog until the user cancels or settles on a path. The chosen path gets its
 * extension first; if that changed nothing, the chooser's own overwrite question already covered
 * it, and if it changed the name, an existing file of the new name is asked about here. A refusal
 * goes round the loop again, starting from the last choice.
 */
#include "app/dialogs/AskSavePath.h"

#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"

#include <wx/filedlg.h>

// The match is exact and case-sensitive: with ".ses", "side.ses" stays as it is, while "side.SES"
// becomes "side.SES.ses".
std::wstring WithDefaultExtension(const std::wstring &path, const std::wstring &extension) {
    if (path.size() >= extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
        return path;
    return path + extension;
}

bool AskSavePath(wxWindow *parent, const wxString &caption, const std::wstring &folder,
                 const std::wstring &name, const wxString &wildcard, const std::wstring &extension,
                 std::wstring &path) {
    std::wstring inFolder = folder, proposed = name;
    for (;;) {
        wxFileDialog dialog(parent, caption, inFolder, proposed, wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        const std::wstring chosen = dialog.GetPath().ToStdWstring();
        path = WithDefaultExtension(chosen, extension);
        // The chooser has asked about the name it returned; another name is asked about here, in the
        // chooser's words.
        if (path == chosen || !FileExists(path))
            return true;
        const std::wstring question =
            L"A file named \u201C" + GetPathFileName(path) +
            L"\u201D already exists.  Do you want to replace it?\n\nThe file already "
            L"exists in \u201C" +
            GetPathFolder(path) + L"\u201D.  Replacing it will overwrite its contents.";
        if (ShowMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES)
            return true;
        // Reopens on the name as chosen, not the one with the extension added.
        inFolder = GetPathFolder(chosen);
        proposed = GetPathFileName(chosen);
    }
}
