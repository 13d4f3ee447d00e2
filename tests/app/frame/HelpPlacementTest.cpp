// Where the help window opens: beside the window that asked, on its screen, narrower or lower down when
// the room beside it is small, and over it, covering least of it, when there is no room.
#include "app/frame/HelpPlacement.h"
#include "tests/app/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpPlacementTest, BesideTheAskingWindowOnItsScreen) {
    const wxRect screen(0, 0, 1280, 1024);
    struct Case {
        const char *what;
        wxRect area, asker, expected;
    };
    const Case cases[] = {
        // Below gives more room than the right: at the size asked for, level with the dialog's left.
        {"a small dialog near the top left", screen, {100, 100, 300, 200}, {100, 308, 900, 650}},
        // Only 442 pixels either side: narrower, on the right (the first of two alike).
        {"a dialog in the middle", screen, {450, 283, 380, 454}, {838, 283, 442, 650}},
        // No room anywhere: over it, from the bottom edge, which covers least of it.
        {"a wide dialog", screen, {157, 269, 965, 485}, {157, 374, 900, 650}},
        {"a window filling the screen", screen, screen, {380, 0, 900, 650}},
        // A screen smaller than the window asked for: no larger than the screen.
        {"a small screen", {0, 0, 800, 600}, {0, 0, 100, 100}, {108, 0, 692, 600}},
        // A second screen right of the first: on the asking window's screen.
        {"the second screen", {1280, 0, 1920, 1080}, {1400, 100, 400, 300}, {1808, 100, 900, 650}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const wxRect placed = HelpPlacement::Beside(c.asker, c.area, wxSize(900, 650), wxSize(400, 300), 8);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(c.area.Contains(placed)) << testing::PrintToString(placed);
    }
}

} // namespace
