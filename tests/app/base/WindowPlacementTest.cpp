/*
 * Checks where a window is put beside a region it should not cover. Each row is worked out for a
 * 300 by 200 window on a 1280 by 1024 screen, and the result must also lie wholly on that screen.
 */
#include "app/base/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacementTest, BesideTheRegionInsideTheScreen) {
    const wxRect screen(0, 0, 1280, 1024);
    const wxSize size(300, 200);
    struct Row {
        const char *what;
        wxRect avoid;
        int top;
        wxPoint expected;
    };
    // The gap is 8 pixels: 100 + 200 + 8 = 308 on the right, 1000 - 8 - 300 = 692 on the left.
    // When neither side fits, 200 pixels of room on the left beat 180 on the right. The lowest top
    // is 1024 - 200 = 824.
    const Row rows[] = {
        {"right of it where it fits", wxRect(100, 50, 200, 600), 60, {308, 60}},
        {"left of it when the right is short", wxRect(1000, 50, 200, 600), 60, {692, 60}},
        {"at the screen's edge on the roomier side when neither fits",
         wxRect(200, 50, 900, 600),
         60,
         {0, 60}},
        {"its top kept on the screen", wxRect(100, 50, 200, 600), 950, {308, 824}},
        {"never above the screen", wxRect(100, 50, 200, 600), -40, {308, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const wxPoint at = PlaceBeside(row.avoid, size, screen, row.top);
        EXPECT_EQ(at, row.expected);
        EXPECT_TRUE(screen.Contains(wxRect(at, size)));
    }
}

} // namespace
