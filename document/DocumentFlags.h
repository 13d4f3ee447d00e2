#pragma once
// What the views show and the document's copies of a few settings, taken at load.
#include <cstdint>

struct DocumentFlags {
    bool spectrogram = false;
    // The lower view's mode (2: the spectrogram, shown while the spectrogram flag holds).
    int lowerViewMode = 0;
    bool signature = false;
    // The position under the mouse pointer over the views, for the status bar (0: none; below 1 the
    // negated number of a hovered track).
    int64_t hoverPosition = 0;
    bool autoSwitchToTrackView = false;
    int findSelection = 0;
    bool fadeLinear = false;
    int externalEncoder = 0;
    // The most rows the correction list takes.
    int listLimit = 0x7fffffff;
};
