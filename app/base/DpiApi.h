#pragma once
// Screen scaling: pixel sizes fixed at 96 dpi grow by the window's factor dpi / 96 (truncated), and
// dialog units become pixels. WindowSizeToggle switches a dialog or panel between a full and a
// collapsed size.
#include <wx/gdicmn.h>

class wxWindow;

namespace DpiApi {
// Forces the dpi every window reports (0: the real one); for tests on a 96 dpi display.
void SetOverride(int dpi);
} // namespace DpiApi

// The window's dots per inch in its own logical pixels: its monitor's, else the screen's logical dpi.
int GetWindowDpi(const wxWindow *window);
double GetScaleFactor(const wxWindow *window);
int ScaleValue(const wxWindow *window, int value);
wxRect ScaleRect(const wxWindow *window, const wxRect &rect);

// The same at a given dpi.
double ScaleFactorAt(int dpi);
int ScaleValueAt(int dpi, int value);
wxRect ScaleRectAt(int dpi, const wxRect &rect);

// 5 x 7 and 5 x 5 dialog units of the dialog, in pixels.
void GetDialogSpacing(const wxWindow *dialog, wxSize &spacing7, wxSize &spacing5);
// 9 x 9 dialog units in pixels.
wxSize GetDialogMargin(const wxWindow *dialog);

class WindowSizeToggle {
public:
    enum : int { CollapseWidth = 1, CollapseHeight = 2 };

    // Full size = the window's client size; with flags and a child, the collapsed client area ends 9
    // dialog units beyond the child's right (flag 1) or bottom (flag 2) edge. Sizes are client sizes.
    void Attach(wxWindow *window, int childId, int flags);
    // The collapsed width and/or height are units dialog units.
    void AttachDialogUnits(wxWindow *window, int units, int flags);
    // Resizes without moving.
    void SetExpanded(bool expanded);

    wxSize GetFullSize() const { return full_; }
    wxSize GetCollapsedSize() const { return collapsed_; }

private:
    wxWindow *window_ = nullptr;
    wxSize full_;
    wxSize collapsed_;
};
