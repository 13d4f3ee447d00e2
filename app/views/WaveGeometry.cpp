/*
 * Converts between byte positions on the display timeline, four bytes to a frame, and window
 * columns. HalfSpan sets the edges that XOf and DataColumns measure from, while the mouse
 * conversions count from centre. framesPerDivision must not be zero, since PixelsPerFrame and XOf
 * divide by it.
 */
#include "app/views/WaveGeometry.h"

#include <cmath>
#include <cstdint>
#include <limits>

int64_t WaveGeometry::HalfSpan() const {
    const auto n = static_cast<int64_t>((width + 2) / PixelsPerFrame() + 2);
    // Half of n frames, cut to a whole frame: at width 798 and one pixel per frame n is 802, and
    // 3208 / 8 * 4 gives 1604 bytes.
    return ((n * 4) / 8) * 4;
}

int WaveGeometry::XOf(int64_t position) const {
    // 12.5 is 50 pixels over 4 bytes: at 50 frames per division, 400 bytes before the right edge
    // come out 100 pixels left of width.
    const double dx =
        static_cast<double>(RightEdge() - position) * 12.5 / static_cast<double>(framesPerDivision);
    // Far-away positions only need to land off screen.
    if (dx > 1e9)
        return std::numeric_limits<int>::min() / 2;
    if (dx < -1e9)
        return std::numeric_limits<int>::max() / 2;
    return width - static_cast<int>(dx);
}

int64_t WaveGeometry::MouseDelta(int x) const {
    const auto d = static_cast<int64_t>((x - width / 2) * (static_cast<double>(framesPerDivision) / 12.5));
    if (d <= 0)
        return d / 4 * 4;
    // Adding 4 first moves even an exact frame on, so 3 becomes 4 and 4 becomes 8.
    return (d + 4) / 4 * 4;
}

int64_t WaveGeometry::PositionFromX(int x) const {
    const double product = (static_cast<double>(framesPerDivision) / 12.5) * (x - width / 2);
    int64_t d;
    // The old code let an out-of-range cast decide; saturate instead.
    if (product >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        d = std::numeric_limits<int32_t>::max();
    else if (product <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        d = std::numeric_limits<int32_t>::min();
    else
        d = static_cast<int32_t>(product);
    return centre + d / 4 * 4;
}

void WaveGeometry::DataColumns(int64_t dataStart, int64_t dataEnd, int &left, int &right) const {
    const int64_t h = HalfSpan();
    const double p = PixelsPerFrame();
    left = 0;
    // The margin of 4000 bytes is 1000 frames. Neither column is clamped to the window.
    if (centre - h < dataStart + 4000)
        left = 1 + static_cast<int>(static_cast<double>(dataStart + h - centre + 4000) * p / 4);
    right = width + 20;
    if (centre + h > dataEnd - 2000)
        right = width - static_cast<int>(static_cast<double>(centre + h - (dataEnd - 2000)) * p / 4);
}

VerticalLayout ComputeVerticalLayout(int value, int level, int traceSep, bool twoChannels, int clientHeight) {
    VerticalLayout layout;
    if (value <= 0)
        value = 1;
    // A value of 500 gives 20 * 50 = 1000 here and a zero line of 400.
    layout.canvasHeight = (10000 / value) * 50;
    layout.zeroLine = 200000 / value;
    layout.scrollY = traceSep / 2 + level * 50 / value + (twoChannels ? 25 : 0) - clientHeight / 2 - 25;
    return layout;
}
