/*
 * Checks DPI scaling on plain numbers first, then on real dialogs, and last a toggle that narrows
 * a dialog to one of its children. Pixel sizes of real dialogs depend on the desktop, so those
 * expectations are worked out from the dialog itself. The DPI override is shared state, which a
 * test has to put back.
 */
#include "app/base/DpiApi.h"
#include "tests/app/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>

namespace {

TEST(DpiApiTest, ScaleHelpersAt96And144Dpi) {
    struct Row {
        int dpi;
        double factor;
        int strip;   // the 20-pixel strip
        int splashX; // 325
    };
    // Fractions are cut off: 325 * 1.5 = 487.5 gives 487, and 325 * 1.25 = 406.25 gives 406.
    const Row rows[] = {{96, 1.0, 20, 325}, {144, 1.5, 30, 487}, {120, 1.25, 25, 406}};
    for (const Row &row : rows) {
        EXPECT_DOUBLE_EQ(ScaleFactorAt(row.dpi), row.factor);
        EXPECT_EQ(ScaleValueAt(row.dpi, 20), row.strip);
        EXPECT_EQ(ScaleValueAt(row.dpi, 325), row.splashX);
    }
    // Both corners are inclusive, so the rectangle is 175 wide and ends at 500. The edges are
    // scaled, not the size: 500 * 1.5 = 750 makes the width 750 - 487 = 263, where scaling 175
    // would give 262.
    const wxRect rect(wxPoint(325, 215), wxPoint(499, 229));
    EXPECT_EQ(ScaleRectAt(96, rect), rect);
    const wxRect big = ScaleRectAt(144, rect);
    EXPECT_EQ(big.GetLeft(), 487);
    EXPECT_EQ(big.GetTop(), 322);
    EXPECT_EQ(big.GetLeft() + big.GetWidth(), 750);
    EXPECT_EQ(big.GetTop() + big.GetHeight(), 345);
}

TEST(DpiApiTest, WindowsTakeTheOverrideOrTheirScreensDpi) {
    auto *dialog = new wxDialog(nullptr, wxID_ANY, L"dpi");
    EXPECT_GT(GetWindowDpi(dialog), 0);
    DpiApi::SetOverride(144);
    EXPECT_EQ(GetWindowDpi(dialog), 144);
    EXPECT_EQ(ScaleValue(dialog, 20), 30);
    // Zero ends the override, which would otherwise reach later tests.
    DpiApi::SetOverride(0);
    wxSize seven, five;
    GetDialogSpacing(dialog, seven, five);
    EXPECT_EQ(seven, dialog->ConvertDialogToPixels(wxSize(5, 7)));
    EXPECT_EQ(GetDialogMargin(dialog), dialog->ConvertDialogToPixels(wxSize(9, 9)));
    dialog->Destroy();
}

TEST(DpiApiTest, SizeToggleCollapsesToNineUnitsBeyondTheChild) {
    auto *dialog = new wxDialog(nullptr, wxID_ANY, L"toggle", wxDefaultPosition, wxSize(400, 300));
    // Two children, so that the dialog does not stretch a lone child over its client area.
    new wxWindow(dialog, 55, wxPoint(10, 10), wxSize(100, 50));
    new wxWindow(dialog, 56, wxPoint(10, 100), wxSize(50, 50));
    dialog->Show();
    guitest::Pump();
    WindowSizeToggle toggle;
    // Attach takes the current client size as the full one, so the dialog is shown and its events
    // handled before. The child's right edge is at 10 + 100 = 110.
    toggle.Attach(dialog, 55, WindowSizeToggle::CollapseWidth);
    EXPECT_EQ(toggle.GetFullSize(), dialog->GetClientSize());
    EXPECT_LT(toggle.GetCollapsedSize().x, toggle.GetFullSize().x);
    EXPECT_EQ(toggle.GetCollapsedSize().y, toggle.GetFullSize().y);
    toggle.SetExpanded(false);
    EXPECT_EQ(dialog->GetClientSize().x, toggle.GetCollapsedSize().x);
    // 9 dialog units beyond the child's right edge.
    EXPECT_EQ(toggle.GetCollapsedSize().x, 110 + GetDialogMargin(dialog).x);
    toggle.SetExpanded(true);
    EXPECT_EQ(dialog->GetClientSize(), toggle.GetFullSize());
    dialog->Destroy();
}

} // namespace
