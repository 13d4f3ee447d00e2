/*
 * Shows the rows of a CClickListModel in a virtual two-column list and keeps the list's selection
 * in step with the document's. Rows are changed in the model first; the control is then told the
 * new count and asks for text, colours and icons through the OnGetItem overrides. A user's choice
 * goes from OnSelected through a deferred ChooseRow to the document, and FollowDocument then
 * rebuilds the selection from the document's state. While the list changes its own selection,
 * updating_ is set so that the resulting events are ignored.
 */
#include "app/views/CClickList.h"

#include "document/CPellar3Doc.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <functional>

#include <wx/dcmemory.h>
#include <wx/utils.h>

namespace {
// Rows keep each other's selection while the list updates it.
class Updating {
public:
    // The earlier value is kept so that guards nest: when RemoveKeys calls DeleteRow and that
    // calls DeselectAll, the inner guards put back true and only the outermost puts back false.
    explicit Updating(bool &flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Updating() { flag_ = was_; }

private:
    bool &flag_;
    bool was_;
};
// The two selection icons, drawn small: an arrow pointing at the record, a bracket for the block.
wxBitmap SelectionBitmap(int icon, int size) {
    wxBitmap bitmap(size, size, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0, 0, 160), 2));
    dc.SetBrush(wxBrush(wxColour(0, 0, 160)));
    const int m = size / 2;
    if (icon == CClickList::kRecordIcon) {
        // With size 11 the corners are (1,5), (9,2) and (9,8): a triangle whose tip points left,
        // at the row's text.
        const wxPoint arrow[] = {{1, m}, {size - 2, 2}, {size - 2, size - 3}};
        dc.DrawPolygon(3, arrow);
    } else {
        dc.DrawLine(size - 3, 1, 3, 1);
        dc.DrawLine(3, 1, 3, size - 2);
        dc.DrawLine(3, size - 2, size - 3, size - 2);
    }
    // The bitmap must leave the device context before it is converted, or its contents may not be
    // readable.
    dc.SelectObject(wxNullBitmap);
    wxImage image = bitmap.ConvertToImage();
    // White turns transparent, so the row's category colour shows behind the icon.
    image.SetMaskColour(255, 255, 255);
    return wxBitmap(image);
}

} // namespace

CClickList::CClickList(wxWindow *parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER) {
    AppendColumn(L"Time         Mag.", wxLIST_FORMAT_LEFT, FromDIP(200));
    // The selection icon's column at the right end.
    AppendColumn(L"", wxLIST_FORMAT_LEFT, FromDIP(kIconColumn));
    SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    const int iconSize = FromDIP(11);
    icons_ = std::make_unique<wxImageList>(iconSize, iconSize, true, 2);
    // The order of the two Add calls matters: the values of SelectionIcon, 0 and 1, serve directly
    // as image indices.
    icons_->Add(SelectionBitmap(kRecordIcon, iconSize));
    icons_->Add(SelectionBitmap(kBlockIcon, iconSize));
    // SetImageList leaves ownership with the caller, which is why icons_ holds the images.
    SetImageList(icons_.get(), wxIMAGE_LIST_SMALL);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CClickList::OnSelected, this);
    Bind(wxEVT_LIST_ITEM_FOCUSED, &CClickList::OnSelected, this);
    // Mouse events reach the list's inner window.
    GetMainWindowOfCompositeControl()->Bind(wxEVT_MOTION, &CClickList::OnMotion, this);
    Bind(wxEVT_SIZE, &CClickList::OnSize, this);
}

void CClickList::OnMotion(wxMouseEvent &event) {
    // The status bar's pointer read-out is only for the waveform and lower views.
    if (doc_)
        doc_->Flags().hoverPosition = 0;
    event.Skip();
}

// The text column takes what the icon column leaves: at 96 dpi a client width of 215 gives 200 and
// 15. A window no wider than the icon column keeps the widths it had.
void CClickList::OnSize(wxSizeEvent &event) {
    const int icon = FromDIP(kIconColumn);
    const int width = GetClientSize().x;
    if (width > icon) {
        SetColumnWidth(0, width - icon);
        SetColumnWidth(1, icon);
    }
    event.Skip();
}

// The row decides whether there is an icon, the document which one: with a block, each selected
// row shows the block icon.
CClickList::SelectionIcon CClickList::GetSelectionIcon(int row) const {
    if (row < 0 || row >= GetItemCount() ||
        !(GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
        return kNoIcon;
    return doc_ && doc_->GetSelection().HasBlock() ? kBlockIcon : kRecordIcon;
}

// The -1 of kNoIcon also means "no image" to the control.
int CClickList::OnGetItemColumnImage(long item, long column) const {
    return column == 1 ? GetSelectionIcon(int(item)) : -1;
}

CClickList::~CClickList() = default;

// The list does not own the document, and the model holds a reference to it, so a document that
// goes away first has to be detached with null. A new model starts with its own default threshold
// and must be given the stored one.
void CClickList::Attach(CPellar3Doc *doc) {
    if (doc == doc_)
        return;
    doc_ = doc;
    model_ = doc ? std::make_unique<CClickListModel>(*doc) : nullptr;
    if (model_)
        model_->SetThreshold(threshold_);
    RedrawList();
}

// The value is kept here too, for a model that Attach makes later. Rows already listed are not
// filtered again.
void CClickList::LoadMagnitudeThreshold(const ViewOptions &view) {
    threshold_ = view.GetClickListMinMagnitude();
    if (model_)
        model_->SetThreshold(threshold_);
}

// The model's rows are sorted, so each key belongs at the end of the map and the hint spares a
// search.
void CClickList::MapPositionsToRows(std::map<int64_t, int> &rows) const {
    rows.clear();
    if (!model_)
        return;
    // A block edge's row shares its key with the record's row at the block's edge: only records map.
    for (int row = 0; row < model_->GetCount(); ++row)
        if (!model_->IsBlockEdgeRow(row))
            rows.emplace_hint(rows.end(), model_->GetKey(row), row);
}

void CClickList::RedrawRowMarker(const Click &click) {
    if (!model_)
        return;
    if (const int row = model_->FindKey(Selection::GetListKey(click)); row >= 0)
        RefreshItem(row);
}

void CClickList::RedrawList() {
    SetItemCount(model_ ? model_->GetCount() : 0);
    Refresh();
}

// The selection is dropped while the control's row numbers still match the model. The extra
// record's row goes with the others, so its key is forgotten.
void CClickList::ResetContent(int reserve) {
    Updating guard(updating_);
    DeselectAll();
    if (model_)
        model_->Reset(reserve);
    extraKey_ = -1;
    RedrawList();
}

int CClickList::AddClick(const Click &click) {
    if (!model_)
        return -1;
    // The count is compared because a filtered record adds no row and a key already listed just
    // returns its row.
    const int before = model_->GetCount();
    const int row = model_->AddRecord(click);
    if (model_->GetCount() != before)
        SetItemCount(model_->GetCount());
    return row;
}

void CClickList::RemoveKeys(const std::vector<int64_t> &keys) {
    if (!model_)
        return;
    std::map<int64_t, int> rowOf;
    // One map of the rows serves the whole list of keys. Keys that are not listed are skipped.
    MapPositionsToRows(rowOf);
    std::vector<int> rows;
    for (int64_t key : keys)
        if (const auto found = rowOf.find(key); found != rowOf.end())
            rows.push_back(found->second);
    // Last row first, so the rows still to go keep their places; one redraw at the end.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // A key given twice would otherwise delete its row and then the one that moved into its place.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    Updating guard(updating_);
    DeselectAll();
    // Rows deleted one by one are redrawn once, when the last one has gone.
    BeginUpdate();
    for (int row : rows)
        DeleteRow(row);
    EndUpdate();
}

void CClickList::RemoveClick(const Click &click) {
    if (model_)
        DeleteRow(model_->FindKey(Selection::GetListKey(click)));
}

void CClickList::BeginUpdate(int rows) {
    if (model_ && rows > 0)
        model_->Reserve(rows);
    ++deferRedraw_;
}

void CClickList::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored. Nested pairs count 1, 2, 1, 0, and the list
    // is redrawn at 0.
    if (deferRedraw_ == 0 || --deferRedraw_ > 0)
        return;
    RedrawList();
}

void CClickList::DeleteRow(int row) {
    // The row is checked against the model, since the control's count lags behind while redraws
    // are deferred.
    if (!model_ || row < 0 || row >= model_->GetCount())
        return;
    Updating guard(updating_);
    // The control remembers selection by row number, which would pass to the next record once the
    // row is gone.
    DeselectAll();
    model_->RemoveRow(row);
    if (deferRedraw_ == 0)
        RedrawList();
}

// Moves a changed record from the key it was listed under to the key it has now; index is its
// place in the document's array.
void CClickList::UpdateKey(int64_t oldKey, int index) {
    if (!model_ || !doc_ || index < 1 || index >= doc_->GetRecords().Clicks().GetCount())
        return;
    const Click &click = doc_->GetRecords().Clicks()[index];
    const int row = model_->FindKey(oldKey);
    // In its place still: only its row's look changes.
    if (row >= 0 && oldKey == Selection::GetListKey(click)) {
        RedrawRowMarker(click);
        return;
    }
    model_->RemoveRow(row);
    // A record that had a row keeps one even if the filter would now refuse it; one that had none
    // must pass the filter. A row of -1 is ignored by RemoveRow above.
    model_->AddRecord(click, row >= 0);
    RedrawList();
}

void CClickList::InsertIndex(int index) {
    if (!model_ || !doc_ || index < 1 || index >= doc_->GetRecords().Clicks().GetCount())
        return;
    AddClick(doc_->GetRecords().Clicks()[index]);
    // The rows below the new one have moved down by one and need repainting.
    Refresh();
}

void CClickList::ScrollToPosition(int64_t key, int above) {
    if (!model_)
        return;
    const int row = model_->FindKey(key);
    if (row < 0)
        return;
    const int top = std::max(0, row - above);
    // For row 50 with 3 above and a page of 20, top is 47: row 66 is shown first, then 47, which
    // leaves row 50 fourth from the top. Asking for 47 alone could leave it at the bottom edge.
    const int page = std::max(1, GetCountPerPage());
    // Showing the last row of the page first puts the wanted row at the top of the shown ones.
    EnsureVisible(std::min<long>(GetItemCount() - 1, top + page - 1));
    EnsureVisible(top);
}

void CClickList::DeselectAll() {
    Updating guard(updating_);
    for (int row : GetSelectedRows())
        SetItemState(row, 0, wxLIST_STATE_SELECTED);
}

void CClickList::SelectRow(int row, bool select) {
    if (row < 0 || row >= GetItemCount())
        return;
    Updating guard(updating_);
    // Deselecting leaves the focus out of the mask, so the focused row stays as it is.
    SetItemState(row, select ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                 wxLIST_STATE_SELECTED | (select ? wxLIST_STATE_FOCUSED : 0));
}

// Rows come in ascending order; MoveSelection relies on this to start from the topmost one.
std::vector<int> CClickList::GetSelectedRows() const {
    std::vector<int> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(int(row));
    return rows;
}

void CClickList::ClearSelection() {
    if (!model_)
        return;
    Updating guard(updating_);
    DeselectAll();
    model_->ClearBlock();
    // A record that was listed only while it was current goes again.
    if (extraKey_ >= 0)
        model_->RemoveKey(extraKey_);
    extraKey_ = -1;
    RedrawList();
}

// The free cursor, recognised by its address, gets no row of its own. Another record that the
// filter left out is listed for as long as it is current, and extraKey_ remembers to take it away
// again.
void CClickList::SelectClick(const Click &click) {
    if (!model_ || !doc_)
        return;
    Updating guard(updating_);
    DeselectAll();
    model_->ClearBlock();
    const int64_t key = Selection::GetListKey(click);
    int row = model_->FindKey(key);
    if (row < 0 && &click != &doc_->GetSelection().GetFreeCursor()) {
        row = model_->AddRecord(click, true);
        extraKey_ = key;
    }
    // The control must know the new count first, because SelectRow refuses rows beyond it.
    RedrawList();
    if (row < 0)
        return;
    SelectRow(row, true);
    EnsureVisible(row);
}

void CClickList::SelectBlock(int64_t start, int64_t end) {
    if (!model_)
        return;
    Updating guard(updating_);
    DeselectAll();
    model_->SetBlock(start, end);
    RedrawList();
    const int first = model_->GetBlockStartRow();
    const int last = model_->GetBlockEndRow();
    for (int row = first; row <= last; ++row)
        SelectRow(row, true);
    if (first >= 0) {
        const int page = std::max(1, GetCountPerPage());
        const int top = std::max(0, first - 3);
        EnsureVisible(std::min<long>(GetItemCount() - 1, top + page - 1));
        EnsureVisible(top);
    }
}

// A block takes precedence over a current record. Clearing first also removes the old block's edge
// rows and the extra record.
void CClickList::FollowDocument() {
    if (!doc_ || !model_)
        return;
    ClearSelection();
    if (doc_->GetSelection().HasBlock())
        SelectBlock(doc_->GetSelection().GetBlockStart(), doc_->GetSelection().GetBlockEnd());
    else if (const Click *current = doc_->GetSelection().Current().get())
        SelectClick(*current);
}

void CClickList::MoveSelection(int delta) {
    const std::vector<int> rows = GetSelectedRows();
    if (rows.empty())
        return;
    // A selected block shrinks to one row, counted from its first. The list cannot be empty here,
    // so the range is valid.
    const int row = std::clamp(rows.front() + delta, 0, GetItemCount() - 1);
    ChooseRow(row, false);
}

void CClickList::ChooseRow(int row, bool shift) {
    if (!doc_ || !model_ || row < 0 || row >= model_->GetCount())
        return;
    int64_t position = 0;
    const int index = model_->ChooseIndex(row, &position);
    if (index <= 0)
        return;
    if (!shift) {
        doc_->SelectClick(index);
        FollowDocument();
        return;
    }
    // The end that stays is the current record or, with a block, the end if the choice lies at or
    // before the start, otherwise the start. For a block from 1000 to 2000, choosing 600 keeps
    // 2000 and choosing 3000 keeps 1000.
    int64_t other =
        doc_->GetSelection().Current().get() ? doc_->GetSelection().Current().get()->position : position;
    if (doc_->GetSelection().HasBlock())
        other = doc_->GetSelection().GetBlockStart() + 4 >= position ? doc_->GetSelection().GetBlockEnd()
                                                                     : doc_->GetSelection().GetBlockStart();
    // The 4 added on either side leaves both positions inside the block: records at 1000 and 3000
    // ask for 996 to 3004.
    doc_->SetBlockAndZoom(std::min(position, other) - 4, std::max(position, other) + 4);
    FollowDocument();
}

void CClickList::OnSelected(wxListEvent &event) {
    if (updating_)
        return;
    // A click reports a selection and a focus change, a Shift+click over a range the focus only: the
    // last row reported is chosen once the control has finished its own selection.
    pendingRow_ = int(event.GetIndex());
    // Shift is read now, as the key may be up again when the deferred call runs.
    pendingShift_ = wxGetMouseState().ShiftDown();
    if (pending_)
        return;
    pending_ = true;
    CallAfter([this] {
        pending_ = false;
        ChooseRow(pendingRow_, pendingShift_);
    });
}

wxColour CClickList::CategoryColour(int category) {
    static const unsigned char colours[7][3] = {{208, 208, 208}, {200, 255, 200}, {255, 255, 200},
                                                {255, 200, 200}, {224, 224, 255}, {0, 0, 255},
                                                {255, 255, 255}};
    const int c = std::clamp(category, 0, 6);
    return wxColour(colours[c][0], colours[c][1], colours[c][2]);
}

wxString CClickList::OnGetItemText(long item, long column) const {
    if (!model_ || column != 0)
        return {};
    // The rows' padding would push the magnitude out of the column behind an ellipsis.
    wxString text(model_->GetText(int(item)));
    text.Trim(true);
    return text;
}

// The control gets the address of one shared member, so its contents hold until the next call.
wxItemAttr *CClickList::OnGetItemAttr(long item) const {
    if (!model_)
        return nullptr;
    const int row = int(item);
    const Click *click = model_->GetRecord(row);
    attr_.SetBackgroundColour(CategoryColour(model_->GetCategory(row)));
    wxColour text(0, 0, 0);
    if (model_->IsBlockEdgeRow(row) || (click && click->type == -4))
        text = wxColour(0, 0, 255);
    else if (click && click->type == -8)
        text = wxColour(255, 255, 255);
    attr_.SetTextColour(text);
    return &attr_;
}
