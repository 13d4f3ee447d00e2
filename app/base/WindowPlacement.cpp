/*
 * Works from rectangles alone, first choosing the side and then clamping the corner to the screen.
 */
#include "app/base/WindowPlacement.h"

#include <algorithm>

wxPoint PlaceBeside(const wxRect &avoid, const wxSize &size, const wxRect &screen, int top) {
    constexpr int kGap = 8;
    // GetRight is the last pixel inside: with right edges 1919 and 999 the room is 912.
    const int rightRoom = screen.GetRight() - avoid.GetRight() - kGap;
    const int leftRoom = avoid.GetLeft() - screen.GetLeft() - kGap;
    int x;
    if (rightRoom >= size.x)
        x = avoid.GetRight() + 1 + kGap;
    else if (leftRoom >= size.x)
        x = avoid.GetLeft() - kGap - size.x;
    else
        x = rightRoom >= leftRoom ? screen.GetRight() + 1 - size.x : screen.GetLeft();
    // The outer max wins, so an oversized window keeps its left edge in sight.
    x = std::max(screen.GetLeft(), std::min(x, screen.GetRight() + 1 - size.x));
    const int y = std::max(screen.GetTop(), std::min(top, screen.GetBottom() + 1 - size.y));
    return {x, y};
}
