#pragma once
// The correction list at the right of the main window: a virtual list whose rows are drawn from the
// document on demand (only keys are kept), so a side with tens of thousands of corrections fills at once.
// A click makes the row's record current; Shift+click selects a block up to it; the document's own
// selection changes are followed the other way.
#include "app/views/CClickListModel.h"

#include <map>
#include <memory>

#include <wx/imaglist.h>
#include <wx/listctrl.h>

class CPellar3Doc;
class ViewOptions;

class CClickList : public wxListCtrl {
public:
    CClickList(wxWindow *parent, wxWindowID id);
    ~CClickList() override;

    // The document whose records are listed (none until it attaches itself).
    void Attach(CPellar3Doc *doc);
    CPellar3Doc *GetDocument() const { return doc_; }
    CClickListModel *GetModel() const { return model_.get(); }

    // Operations the document drives.
    void ResetContent(int reserve = 0);
    int AddClick(const Click &click);
    void RemoveKeys(const std::vector<int64_t> &keys);
    // Removes a row; a negative one is ignored.
    void DeleteRow(int row);
    // Removes the record's row (when it is listed).
    void RemoveClick(const Click &click);
    // Several rows change together: storage for rows more (when above 0), and no redrawing until the
    // matching EndUpdate, which redraws the list once.
    void BeginUpdate(int rows = 0);
    void EndUpdate();
    bool IsUpdating() const { return deferRedraw_ > 0; }
    void UpdateKey(int64_t oldKey, int index);
    void InsertIndex(int index);
    // Scrolls so that the row of a list key (a record's position, plus 1 for a track start) has above
    // rows over it.
    void ScrollToPosition(int64_t key, int above = 3);
    int GetMagnitudeThreshold() const { return model_ ? model_->GetThreshold() : threshold_; }
    // The filter's threshold from the view settings.
    void LoadMagnitudeThreshold(const ViewOptions &view);
    // The row of every listed key.
    void MapPositionsToRows(std::map<int64_t, int> &rows) const;
    // Repaints the row of a record (when listed), so that its state shows.
    void RedrawRowMarker(const Click &click);
    // Takes the model's row count and repaints every row.
    void RedrawList();
    // The document's current record or block is shown as the selection.
    void FollowDocument();
    void SelectClick(const Click &click);
    void SelectBlock(int64_t start, int64_t end);
    void ClearSelection();
    // The waveform view's Up and Down keys.
    void MoveSelection(int delta);

    // A click on a row (what the mouse handler does): the record becomes current, or with shift the
    // block up to it.
    void ChooseRow(int row, bool shift);
    // The rows currently selected.
    std::vector<int> GetSelectedRows() const;

    // Background colour of a category of Click::GetListCategory.
    static wxColour CategoryColour(int category);
    // The icon a row shows at its right end: none, the selected record's or the selected block's.
    enum SelectionIcon { kNoIcon = -1, kRecordIcon = 0, kBlockIcon = 1 };
    // Width of the icons' column at 96 dpi.
    static constexpr int kIconColumn = 15;
    SelectionIcon GetSelectionIcon(int row) const;

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr *OnGetItemAttr(long item) const override;
    int OnGetItemColumnImage(long item, long column) const override;

private:
    void DeselectAll();
    void SelectRow(int row, bool select);
    void OnSelected(wxListEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnSize(wxSizeEvent &event);

    CPellar3Doc *doc_ = nullptr;
    std::unique_ptr<CClickListModel> model_;
    int threshold_ = -1;
    // Set while the list changes its own selection, so that the change is not taken for a click.
    bool updating_ = false;
    // Above 0 while several rows change together: each change leaves the redraw to the end.
    int deferRedraw_ = 0;
    // The key of a record listed only because it is current (-1: none).
    int64_t extraKey_ = -1;
    // A row chosen by the mouse, taken once the control's own handling is over.
    bool pending_ = false;
    int pendingRow_ = -1;
    bool pendingShift_ = false;
    mutable wxItemAttr attr_;
    std::unique_ptr<wxImageList> icons_;
};
