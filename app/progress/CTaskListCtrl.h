#pragma once
// The progress dialog's task list: the names of the planned steps, finished steps ticked, the current
// one marked and in bold, a cancelled one crossed out.
#include <array>
#include <string>

#include <wx/bitmap.h>
#include <wx/window.h>

class CTaskListCtrl : public wxWindow {
public:
    // Names kept, and rows drawn.
    static constexpr int kNameCount = 7;
    static constexpr int kRowCount = 5;

    explicit CTaskListCtrl(wxWindow *parent, wxWindowID id = wxID_ANY);

    void ClearNames();
    // Rows outside 0..kNameCount-1 are ignored.
    void SetName(int row, const std::wstring &name);
    std::wstring GetName(int row) const;

    // Stores the current and the cancelled row (-1 = none) and repaints at once.
    void SetRows(int current, int cancelled);
    int GetCurrentRow() const { return current_; }
    int GetCancelledRow() const { return cancelled_; }

    int GetRowHeight() const;
    void Draw(wxDC &dc);

private:
    void OnPaint(wxPaintEvent &event);

    std::array<std::wstring, kNameCount> names_;
    int current_ = 0;
    int cancelled_ = -1;
    wxBitmap done_;
    wxBitmap currentIcon_;
    wxBitmap cancelledIcon_;
};
