#pragma once
// A list of lines, one column without a header, in which a line that begins with "*" is drawn red:
// the save dialogs list the files they will write this way, those that exist marked "*".
#include <string>
#include <vector>

#include <wx/listctrl.h>

class CListBoxCol : public wxListView {
public:
    CListBoxCol(wxWindow *parent, wxWindowID id, const wxSize &size);

    // Replaces the lines; the column widens to the longest.
    void SetLines(const std::vector<std::wstring> &lines);
};
