/*
 * Draws a coloured caption over one pane of a status bar and acts as a button there. The mode and
 * two flags choose text and colours through LookOf, and each setter repaints only on a real
 * change. Place fits the window to its pane, at construction and after the bar resizes. A press
 * followed by a release inside the window sends wxEVT_BUTTON with kId.
 */
#include "app/controls/CPlayButton.h"

#include <wx/dcbuffer.h>
#include <wx/statusbr.h>

CPlayButton::Look CPlayButton::LookOf(int mode, bool testMode, bool existingFilter) {
    if (testMode) {
        const wxColour green(0, 255, 0);
        if (mode == 0)
            return {L"Testing... Original", green, *wxBLACK};
        if (mode == 2)
            return {L"Testing... Noise", green, *wxBLACK};
        // The existing-filter flag matters only here: in test mode, with a mode other than 0 or 2.
        return {existingFilter ? L"Testing... Existing" : L"Testing... Filtered", green, *wxBLACK};
    }
    if (mode == 0)
        return {L"Playing... Original", wxColour(0, 0, 255), *wxWHITE};
    if (mode == 2)
        return {L"Playing... Noise", wxColour(255, 0, 0), *wxWHITE};
    return {L"Playing... Corrected", wxColour(0, 64, 64), *wxWHITE};
}

CPlayButton::CPlayButton(wxStatusBar *bar)
    : wxWindow(bar, kId, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE), bar_(bar) {
    // wxAutoBufferedPaintDC in OnPaint needs this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(bar->GetFont());
    Bind(wxEVT_PAINT, &CPlayButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CPlayButton::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click, so without this its release
    // would not count.
    Bind(wxEVT_LEFT_DCLICK, &CPlayButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CPlayButton::OnLeftUp, this);
    // Once capture is lost, a later release must not count as a click.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent &) { pressed_ = false; });
    // The bar lays its panes out again when the frame changes size.
    bar->Bind(wxEVT_SIZE, &CPlayButton::OnBarSize, this);
    Place();
}

void CPlayButton::Place() {
    wxRect pane;
    if (!bar_->GetFieldRect(kPane, pane))
        return;
    pane.Deflate(1);
    SetSize(pane);
}

void CPlayButton::OnBarSize(wxSizeEvent &event) {
    // Lets the bar's own size handling run too.
    event.Skip();
    // The panes have their new places only once the bar has handled its size.
    CallAfter([this] { Place(); });
}

void CPlayButton::SetMode(int mode) {
    if (mode != mode_) {
        mode_ = mode;
        Refresh();
    }
}

void CPlayButton::SetTestMode(bool on) {
    if (on != testMode_) {
        testMode_ = on;
        Refresh();
    }
}

void CPlayButton::SetExistingFilter(bool on) {
    if (on != existingFilter_) {
        existingFilter_ = on;
        Refresh();
    }
}

void CPlayButton::Render(wxDC &dc, const wxSize &size) const {
    const Look look = GetLook();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(look.background));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetFont(GetFont());
    dc.SetTextForeground(look.foreground);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxSize text = dc.GetTextExtent(look.text);
    // Text wider than the window keeps its start visible: width 100 with text 120 gives -10,
    // raised to 2.
    dc.DrawText(look.text, std::max(2, (size.x - text.x) / 2), (size.y - text.y) / 2);
}

void CPlayButton::OnPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc, GetClientSize());
}

void CPlayButton::OnLeftDown(wxMouseEvent &) {
    pressed_ = true;
    if (!HasCapture())
        CaptureMouse();
}

void CPlayButton::OnLeftUp(wxMouseEvent &event) {
    if (HasCapture())
        ReleaseMouse();
    // The captured mouse can be released outside the window, which cancels the click.
    const bool click = pressed_ && wxRect(GetClientSize()).Contains(event.GetPosition());
    pressed_ = false;
    if (!click)
        return;
    wxCommandEvent command(wxEVT_BUTTON, kId);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}
