/*
 * Sorts by a clicked column while the caller keeps seeing stable row numbers. Each row's texts go
 * into rows_ and its index there becomes the item data; a sort moves the items on screen and
 * leaves rows_ alone, so GetSelectedRow returns the same index before and after.
 */
#include "app/dialogs/CSortableListCtrl.h"

CSortableListCtrl::CSortableListCtrl(wxWindow *parent, int id, const wxSize &size)
    : wxListCtrl(parent, id, wxDefaultPosition, size, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN) {
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent &event) { SortByColumn(event.GetColumn()); });
}

void CSortableListCtrl::AddRow(const std::vector<std::wstring> &texts) {
    const long index = GetItemCount();
    const long row = static_cast<long>(rows_.size());
    rows_.push_back(texts);
    InsertItem(index, texts.empty() ? std::wstring() : texts[0]);
    for (size_t c = 1; c < texts.size(); ++c)
        SetItem(index, static_cast<int>(c), texts[c]);
    SetItemData(index, row);
}

void CSortableListCtrl::DeleteAllRows() {
    DeleteAllItems();
    rows_.clear();
}

long CSortableListCtrl::GetSelectedRow() const {
    const long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return item < 0 ? -1 : static_cast<long>(GetItemData(item));
}

void CSortableListCtrl::SortByColumn(int column) {
    // Clicks on columns 2, 2 and 0 give ascending, descending, ascending.
    descending_ = column == sortColumn_ ? !descending_ : false;
    sortColumn_ = column;
    struct Order {
        const CSortableListCtrl *list;
        int column;
        bool descending;
    } order{this, column, descending_};
    // The callback gets the item data of two items, not their positions. It captures nothing, so
    // order travels by address, which holds because SortItems finishes before order goes out of
    // scope.
    SortItems(
        [](wxIntPtr a, wxIntPtr b, wxIntPtr data) -> int {
            const auto *o = reinterpret_cast<const Order *>(data);
            const auto text = [&](wxIntPtr row) -> const std::wstring & {
                static const std::wstring none;
                const auto &cells = o->list->rows_[size_t(row)];
                // A row with fewer texts compares as empty text there, so it comes first when
                // ascending.
                return size_t(o->column) < cells.size() ? cells[size_t(o->column)] : none;
            };
            const int c = text(a).compare(text(b));
            return o->descending ? -c : c;
        },
        reinterpret_cast<wxIntPtr>(&order));
}
