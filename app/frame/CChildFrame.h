#pragma once
// The frame around one of the document's three views. On the waveform view's frame, its horizontal
// scroll bar moves the document's cursor instead of scrolling a window, and a vertical one beside the
// view scrolls the view's canvas (the view drives it: its picture is drawn whole at every repaint).
#include <cstdint>

#include <wx/panel.h>

class wxScrollBar;
class wxScrollEvent;
class wxSizer;

class CChildFrame : public wxPanel {
public:
    CChildFrame(wxWindow *parent, wxWindowID id, const wxString &name);

    // The view window inside the frame (an empty pane until the view is made).
    wxWindow *GetView() const { return view_; }
    void SetView(wxWindow *view);
    // The waveform view's frame gets a horizontal scroll bar with an empty range.
    void AddHorizontalScrollBar();
    wxScrollBar *GetScrollBar() const { return scroll_; }
    // A vertical scroll bar right of the view; its owner is the view, which sets and follows it.
    void AddVerticalScrollBar();
    wxScrollBar *GetVerticalScrollBar() const { return verticalScroll_; }
    // The area the view occupies.
    wxSize GetViewClientSize() const;

    // The cursor's new display position for a scroll code (wxEVT_SCROLL_* type), from the current
    // record's display position p, the frames per division s and, for thumb tracking, the page and
    // the thumb position; p when the code moves nothing.
    static int64_t ScrollTarget(wxEventType code, int64_t p, int64_t s, int page, int trackPos);

private:
    void OnScroll(wxScrollEvent &event);
    void OnSize(wxSizeEvent &event);
    // The row that holds the view and the vertical scroll bar (null once the sizer is gone).
    wxSizer *Row() const;

    wxWindow *view_ = nullptr;
    wxScrollBar *scroll_ = nullptr;
    wxScrollBar *verticalScroll_ = nullptr;
};
