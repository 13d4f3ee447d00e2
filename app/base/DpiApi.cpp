#include "app/base/DpiApi.h"

#include <wx/dcscreen.h>
#include <wx/window.h>

namespace {
int g_override = 0;
}

void DpiApi::SetOverride(int dpi) {
    g_override = dpi;
}

int GetWindowDpi(const wxWindow *window) {
    if (g_override > 0)
        return g_override;
    int dpi = 0;
    double pixelsPerUnit = 1.0;
    if (window) {
        dpi = window->GetDPI().x;
        pixelsPerUnit = window->GetContentScaleFactor();
    }
    if (dpi <= 0) {
        dpi = wxScreenDC().GetPPI().x;
        pixelsPerUnit = wxScreenDC().GetContentScaleFactor();
    }
#ifdef wxHAS_DPI_INDEPENDENT_PIXELS
    // GTK already scales every logical coordinate by the screen's scale factor (GDK_SCALE): the dpi
    // reported includes it, so sizes scaled by it again would be drawn twice as large.
    if (pixelsPerUnit > 1.0)
        dpi = static_cast<int>(dpi / pixelsPerUnit + 0.5);
#endif
    return dpi;
}

double ScaleFactorAt(int dpi) {
    return dpi / 96.0;
}

int ScaleValueAt(int dpi, int value) {
    return static_cast<int>(value * ScaleFactorAt(dpi));
}

wxRect ScaleRectAt(int dpi, const wxRect &rect) {
    const double factor = ScaleFactorAt(dpi);
    if (factor == 1.0)
        return rect;
    // Each corner is scaled, as the rectangle's coordinates are.
    const int left = static_cast<int>(rect.GetLeft() * factor);
    const int top = static_cast<int>(rect.GetTop() * factor);
    const int right = static_cast<int>((rect.GetLeft() + rect.GetWidth()) * factor);
    const int bottom = static_cast<int>((rect.GetTop() + rect.GetHeight()) * factor);
    return wxRect(left, top, right - left, bottom - top);
}

double GetScaleFactor(const wxWindow *window) {
    return ScaleFactorAt(GetWindowDpi(window));
}

int ScaleValue(const wxWindow *window, int value) {
    return ScaleValueAt(GetWindowDpi(window), value);
}

wxRect ScaleRect(const wxWindow *window, const wxRect &rect) {
    return ScaleRectAt(GetWindowDpi(window), rect);
}

void GetDialogSpacing(const wxWindow *dialog, wxSize &spacing7, wxSize &spacing5) {
    spacing7 = dialog->ConvertDialogToPixels(wxSize(5, 7));
    spacing5 = dialog->ConvertDialogToPixels(wxSize(5, 5));
}

wxSize GetDialogMargin(const wxWindow *dialog) {
    return dialog->ConvertDialogToPixels(wxSize(9, 9));
}

void WindowSizeToggle::Attach(wxWindow *window, int childId, int flags) {
    window_ = window;
    // Client sizes: a dialog's frame is the window manager's, not known before the dialog first shows.
    full_ = collapsed_ = window->GetClientSize();
    wxWindow *child = flags ? window->FindWindow(childId) : nullptr;
    if (!child)
        return;
    // The child's far corner in the window's client area, from the positions of the child and its
    // parents (screen positions are not known before the window shows).
    wxPoint corner(child->GetSize().x, child->GetSize().y);
    for (const wxWindow *w = child; w && w != window; w = w->GetParent())
        corner += w->GetPosition();
    const wxSize margin = GetDialogMargin(window);
    if (flags & CollapseWidth)
        collapsed_.x = corner.x + margin.x;
    if (flags & CollapseHeight)
        collapsed_.y = corner.y + margin.y;
}

void WindowSizeToggle::AttachDialogUnits(wxWindow *window, int units, int flags) {
    Attach(window, 0, 0);
    const wxSize pixels = window->ConvertDialogToPixels(wxSize(units, units));
    if (flags & CollapseWidth)
        collapsed_.x = pixels.x;
    if (flags & CollapseHeight)
        collapsed_.y = pixels.y;
}

void WindowSizeToggle::SetExpanded(bool expanded) {
    if (window_)
        window_->SetClientSize(expanded ? full_ : collapsed_);
}
