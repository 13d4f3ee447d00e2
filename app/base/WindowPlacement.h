#pragma once
// Where a tool window goes so that it leaves a region of the screen in sight: beside it, inside the
// screen. Window-free, so it is pinned by tables.
#include <wx/gdicmn.h>

// The top-left corner for a window of the given size: right of avoid where it fits on the screen,
// else left of it, else on the side with more room; its top at top. The window is kept inside screen.
wxPoint PlaceBeside(const wxRect &avoid, const wxSize &size, const wxRect &screen, int top);
