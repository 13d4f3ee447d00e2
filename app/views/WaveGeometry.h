#pragma once
// The waveform view's arithmetic: where a display position lands in the window and back, at one zoom
// around one centre, and the canvas that a vertical scale asks for. Window-free, so it is pinned by
// tables.
#include <cstdint>

struct WaveGeometry {
    int width = 0;
    // Sample frames shown per 50-pixel division.
    int64_t framesPerDivision = 50;
    // The display position shown at x = width / 2.
    int64_t centre = 0;

    double PixelsPerFrame() const { return 50.0 / static_cast<double>(framesPerDivision); }
    // Half the span that a repaint covers, in bytes (whole frames).
    int64_t HalfSpan() const;
    int64_t LeftEdge() const { return centre - HalfSpan(); }
    int64_t RightEdge() const { return centre + HalfSpan(); }
    // x of a display position.
    int XOf(int64_t position) const;
    // Frames per drawn column.
    int64_t Step() const { return framesPerDivision / 50 > 1 ? framesPerDivision / 50 : 1; }
    // The display-timeline offset from the centre under x, as the mouse uses it: toward zero to a
    // whole frame on the left, the next frame up on the right.
    int64_t MouseDelta(int x) const;
    // The display position under x for the edit window; a product beyond 32 bits saturates.
    int64_t PositionFromX(int x) const;
    // The columns that hold data between two display positions, as the spectrogram under the view
    // uses them: a few frames in from either end, so that no transform window reaches past the data;
    // left 0 and right width + 20 where the data goes on past the window's edge.
    void DataColumns(int64_t dataStart, int64_t dataEnd, int &left, int &right) const;
    // Pixels from b to a.
    int PixelOffset(int64_t a, int64_t b) const {
        return static_cast<int>(((a - b) / 4 * 50) / framesPerDivision);
    }
};

// The canvas of one vertical scale value.
struct VerticalLayout {
    int canvasHeight = 1000;
    int zeroLine = 400;
    int scrollY = 0;
};

// level: the old zero line times the old value / 50; traceSep: the gap between the channels' lines.
VerticalLayout ComputeVerticalLayout(int value, int level, int traceSep, bool twoChannels, int clientHeight);
