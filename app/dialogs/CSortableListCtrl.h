#pragma once
// A report list that keeps a copy of every row's texts, with each row's place in that copy as its item
// data, and sorts by a column when its header is clicked: the texts compared code unit by code unit,
// so numbers sort as text. The item data find a row's record whatever the order on screen.
#include <string>
#include <vector>

#include <wx/listctrl.h>

class CSortableListCtrl : public wxListCtrl {
public:
    CSortableListCtrl(wxWindow *parent, int id, const wxSize &size = wxDefaultSize);

    // Appends a row: the first text as the item, the others as its columns.
    void AddRow(const std::vector<std::wstring> &texts);
    void DeleteAllRows();
    // The item data (the row's place in the order it was added) of the first selected row, or -1.
    long GetSelectedRow() const;
    // Sorts by a column, ascending; a second sort by the same column descends.
    void SortByColumn(int column);

private:
    std::vector<std::vector<std::wstring>> rows_;
    int sortColumn_ = -1;
    bool descending_ = false;
};
