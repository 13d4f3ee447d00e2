/*
 * Paints a short column of task names with state icons. The setters only store names or two row
 * indexes and ask for a repaint; the paint handler then redraws every row from that state. No row
 * keeps a status of its own: it follows from comparing its index with the current and cancelled
 * ones.
 */
#include "app/progress/CTaskListCtrl.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/xrc/xmlres.h>

namespace {

wxBitmap LoadIcon(const char *id) {
    wxBitmap bitmap = wxXmlResource::Get()->LoadBitmap(id);
    return bitmap.IsOk() ? bitmap : wxNullBitmap;
}

} // namespace

CTaskListCtrl::CTaskListCtrl(wxWindow *parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
      done_(LoadIcon("167")), currentIcon_(LoadIcon("168")), cancelledIcon_(LoadIcon("171")) {
    // The buffered paint DC needs this style; Draw therefore has to clear the whole background
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(ConvertDialogToPixels(wxSize(177, 0)).GetWidth(), kRowCount * GetRowHeight()));
    Bind(wxEVT_PAINT, &CTaskListCtrl::OnPaint, this);
}

void CTaskListCtrl::ClearNames() {
    for (std::wstring &name : names_)
        name.clear();
    Refresh();
}

void CTaskListCtrl::SetName(int row, const std::wstring &name) {
    if (row < 0 || row >= kNameCount)
        return;
    names_[row] = name;
    Refresh();
}

std::wstring CTaskListCtrl::GetName(int row) const {
    return row >= 0 && row < kNameCount ? names_[row] : std::wstring();
}

void CTaskListCtrl::SetRows(int current, int cancelled) {
    current_ = current;
    cancelled_ = cancelled;
    Refresh();
    // Paints now instead of at the next idle moment, which a busy operation may not reach soon.
    Update();
}

int CTaskListCtrl::GetRowHeight() const {
    return std::max(FromDIP(15), GetCharHeight() + FromDIP(2));
}

void CTaskListCtrl::Draw(wxDC &dc) {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const wxFont normal = GetFont();
    const wxFont bold = normal.Bold();
    dc.SetTextForeground(GetForegroundColour());
    const int rowHeight = GetRowHeight();
    const int textX = FromDIP(16);
    for (int row = 0; row < kRowCount; ++row) {
        const int y = row * rowHeight;
        auto drawIcon = [&](const wxBitmap &icon) {
            if (icon.IsOk())
                dc.DrawBitmap(icon, 0, y + (rowHeight - icon.GetHeight()) / 2, true);
        };
        if (row == current_)
            drawIcon(currentIcon_);
        // With current and cancelled both 2, rows 0 and 1 get the tick, row 2 gets the cancelled
        // icon over the current one, and later rows stay bare.
        if (row == cancelled_)
            drawIcon(cancelledIcon_);
        else if (row < current_)
            drawIcon(done_);
        dc.SetFont(row == current_ ? bold : normal);
        const wxRect box(textX, y, std::max(0, GetClientSize().GetWidth() - textX), rowHeight);
        // Cuts long names at the row's edge; the clip ends with each pass, so the next row's icon
        // is unaffected.
        wxDCClipper clip(dc, box);
        dc.DrawText(names_[row], textX, y + (rowHeight - dc.GetCharHeight()) / 2);
    }
    dc.SetFont(normal);
}

void CTaskListCtrl::OnPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}
