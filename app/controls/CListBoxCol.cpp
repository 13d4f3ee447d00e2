/*
 * Fills a one-column list from a vector of lines, replacing the old rows and colouring each by its
 * first character.
 */
#include "app/controls/CListBoxCol.h"

CListBoxCol::CListBoxCol(wxWindow *parent, wxWindowID id, const wxSize &size)
    : wxListView(parent, id, wxDefaultPosition, size, wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL) {
    AppendColumn(L"");
}

void CListBoxCol::SetLines(const std::vector<std::wstring> &lines) {
    DeleteAllItems();
    long row = 0;
    for (const std::wstring &line : lines) {
        InsertItem(row, line);
        if (!line.empty() && line[0] == L'*')
            SetItemTextColour(row, *wxRED);
        ++row;
    }
    // With no lines there is no content to measure, so the header sets the width.
    SetColumnWidth(0, lines.empty() ? wxLIST_AUTOSIZE_USEHEADER : wxLIST_AUTOSIZE);
}
