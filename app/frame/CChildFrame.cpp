/*
 * Hosts a replaceable view with optional scroll bars and turns horizontal scrolling into cursor
 * moves in the document. A scroll event does not shift the view directly: OnScroll computes a
 * target position, limits and aligns it, and passes it to MoveCursor. The vertical bar is created
 * and laid out here, but no handler is bound to it.
 */
#include "app/frame/CChildFrame.h"

#include "app/CMainFrame.h"
#include "app/GuiDocument.h"

#include <algorithm>

#include <wx/scrolbar.h>
#include <wx/sizer.h>

CChildFrame::CChildFrame(wxWindow *parent, wxWindowID id, const wxString &name)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, name) {
    view_ = new wxPanel(this, wxID_ANY);
    view_->SetBackgroundColour(*wxWHITE);
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(view_, 1, wxEXPAND);
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(row, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_SIZE, &CChildFrame::OnSize, this);
}

// Relies on the row being the outer sizer's first item, so anything added to that sizer must come
// after it.
wxSizer *CChildFrame::Row() const {
    if (!GetSizer() || GetSizer()->GetItemCount() == 0)
        return nullptr;
    return GetSizer()->GetItem(size_t(0))->GetSizer();
}

void CChildFrame::SetView(wxWindow *view) {
    // The sizer has to exchange the windows before the old one is destroyed. Pointers to the
    // previous view are invalid afterwards.
    if (wxSizer *row = Row())
        row->Replace(view_, view);
    view_->Destroy();
    view_ = view;
    Layout();
}

void CChildFrame::AddHorizontalScrollBar() {
    if (scroll_)
        return;
    scroll_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    // An empty range until someone sets a real one.
    scroll_->SetScrollbar(0, 0, 0, 0);
    GetSizer()->Add(scroll_, 0, wxEXPAND);
    scroll_->Bind(wxEVT_SCROLL_LINEUP, &CChildFrame::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_LINEDOWN, &CChildFrame::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_PAGEUP, &CChildFrame::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_PAGEDOWN, &CChildFrame::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_THUMBTRACK, &CChildFrame::OnScroll, this);
    Layout();
}

void CChildFrame::AddVerticalScrollBar() {
    wxSizer *row = Row();
    if (verticalScroll_ || !row)
        return;
    verticalScroll_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    verticalScroll_->SetScrollbar(0, 0, 0, 0);
    row->Add(verticalScroll_, 0, wxEXPAND);
    Layout();
}

wxSize CChildFrame::GetViewClientSize() const {
    return view_->GetClientSize();
}

void CChildFrame::OnSize(wxSizeEvent &event) {
    Layout();
    // Skipped so that other handlers of the size event still run.
    event.Skip();
}

// Works in positions, four per frame, with s in frames: a line step is one division and a page
// step five. With p = 10000 and s = 100, line down gives 10400 and page up 8000; a thumb at frame
// 2500 gives 10000. Other events return p, which OnScroll takes as nothing to do.
int64_t CChildFrame::ScrollTarget(wxEventType code, int64_t p, int64_t s, int page, int trackPos) {
    if (code == wxEVT_SCROLL_LINEUP)
        return p - 4 * s;
    if (code == wxEVT_SCROLL_LINEDOWN)
        return p + 4 * s;
    if (code == wxEVT_SCROLL_PAGEUP)
        return p - 20 * s;
    if (code == wxEVT_SCROLL_PAGEDOWN)
        return p + 20 * s;
    // One scroll unit is a frame. The main frame already shifted the range by half a page so that the
    // thumb's position is the frame in the middle of the page.
    (void)page;
    if (code == wxEVT_SCROLL_THUMBTRACK)
        return int64_t(trackPos) * 4;
    return p;
}

void CChildFrame::OnScroll(wxScrollEvent &event) {
    GuiDocument *gui = GuiDocument::Get();
    CMainFrame *frame = CMainFrame::Get();
    // Scrolling moves the cursor, so it is ignored while an adjustment is in progress.
    if (!gui || !frame || gui->IsAdjusting())
        return;
    CPellar3Doc &doc = gui->GetDoc();
    Click *current = doc.GetSelection().Current().get();
    if (!current || doc.GetRecording().end == 0)
        return;
    // Steps count on the display timeline, the one the view and the thumb show.
    const int64_t p = doc.FileToSplicedPosition(current->GetBasePosition());
    const int64_t s = frame->GetFramesPerDivision();
    int64_t target = ScrollTarget(event.GetEventType(), p, s, scroll_->GetPageSize(), event.GetPosition());
    if (target == p)
        return;
    // Clamped to the whole side as displayed, on a whole frame.
    const int64_t first = doc.FileToSplicedPosition(doc.GetRecording().start);
    const int64_t last = doc.FileToSplicedPosition(doc.GetRecording().end);
    // clamp needs its lower bound not to exceed the upper one; the inner max ensures that.
    target = std::clamp<int64_t>(target, first, std::max(first, last));
    // Whole frames are counted from the alignment offset, not from 0: with offset 1, a target of
    // 10003 has remainder 2 and becomes 10001.
    target -= (target - doc.GetRecording().alignmentOffset) % 4;
    const int64_t file = doc.SplicedToFilePosition(target + doc.GetReader().GetPositionBase());
    // Compared again because limiting and aligning can bring the target back to the current
    // record, as at either end of the side.
    if (file == current->position)
        return;
    // Set before the move, so that code run by MoveCursor already finds the document in its
    // scrolling state.
    doc.SetScrolling(true);
    frame->ResetIdleCounter();
    doc.MoveCursor(file);
}
