/*
 * Paints three bitmaps in memory. Each function selects a fresh bitmap into a memory DC, draws
 * from back to front so that later shapes cover earlier ones, and deselects the bitmap before
 * returning it.
 */
#include "app/dialogs/ShellImages.h"

#include <wx/dcmemory.h>

namespace {
const wxColour kNavy(29, 43, 74);
const wxColour kGold(217, 180, 74);
} // namespace

wxBitmap MakeProgramIcon(int size) {
    wxBitmap bitmap(size, size, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // At size 32 the centre is 16 and the radii are 15, 8 and 3. The + 1 on the innermost keeps it
    // visible below 16 pixels, where size / 16 is 0.
    const int c = size / 2;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kNavy));
    dc.DrawCircle(c, c, c - 1);
    dc.SetBrush(wxBrush(kGold));
    dc.DrawCircle(c, c, size / 4);
    dc.SetBrush(wxBrush(kNavy));
    dc.DrawCircle(c, c, size / 16 + 1);
    // Releases the bitmap from the DC, so the caller can select it into another.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap MakeSplashBitmap() {
    wxBitmap bitmap(500, 300, 32);
    wxMemoryDC dc(bitmap);
    dc.GradientFillLinear(wxRect(0, 0, 500, 300), kNavy, wxColour(63, 109, 143), wxSOUTH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kGold));
    dc.DrawCircle(120, 140, 90);
    dc.SetBrush(wxBrush(kNavy));
    dc.DrawCircle(120, 140, 24);
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(wxFont(wxFontInfo(30).Bold()));
    dc.DrawText(L"Quorvane", 240, 110);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap MakeTipBitmap() {
    wxBitmap bitmap(48, 48, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(242, 209, 58)));
    // The circle reaches down to y = 34 and the rectangle starts at 32, so the two overlap without
    // a gap.
    dc.DrawCircle(24, 20, 14);
    dc.SetBrush(wxBrush(wxColour(136, 136, 136)));
    dc.DrawRectangle(18, 32, 12, 10);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}
