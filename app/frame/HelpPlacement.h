#pragma once
// Where the help window opens: beside the window that asked for it, on its screen, so that both are
// seen. At the size asked for where the screen has room beside that window, else narrower or lower down
// to a least size; where not even that fits, at the size asked for against the screen's edge that
// leaves most of the asking window in view.
#include <wx/gdicmn.h>

class HelpPlacement {
public:
    // asker: the asking window's outer rectangle; area: the work area of its screen; wanted and least:
    // the help window's outer sizes; gap: the room left between the two windows.
    static wxRect Beside(const wxRect &asker, const wxRect &area, const wxSize &wanted, const wxSize &least,
                         int gap);
};
