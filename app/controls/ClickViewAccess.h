#pragma once
// What the strips over the waveform view ask of it: its mapping between x and file positions, its
// adjust mode and its commands. The waveform view implements it; until it exists the strips draw
// their empty state.
#include <cstdint>

class ClickViewAccess {
public:
    virtual ~ClickViewAccess() = default;
    // False once the document the strips draw went away (the window is closing).
    virtual bool HasDocument() const { return true; }
    virtual int64_t FilePositionFromX(int x) const = 0;
    virtual int XFromFilePosition(int64_t position) const = 0;
    // Pixels from position b to position a at the view's zoom.
    virtual int PixelOffset(int64_t a, int64_t b) const = 0;
    virtual bool IsAdjusting() const = 0;
    // The "Adjust/Insert" command.
    virtual void StartAdjust() = 0;
    virtual void OnStripDoubleClick(int x) = 0;
    // The "Wave" display is selected.
    virtual bool IsWaveDisplay() const = 0;
    // The correction density: entry 0 the x of the first 10-pixel column, then counts.
    virtual const int *GetDensity(int &count) const = 0;
};
