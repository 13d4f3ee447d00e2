#pragma once
// The mouse over the lower view, as wx delivers it.
#include <wx/event.h>
#include <wx/window.h>

namespace guitest {

inline void LowerViewMouse(wxWindow *window, wxEventType type, int x, bool left) {
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.m_x = x;
    event.m_y = 60;
    event.m_leftDown = left;
    window->ProcessWindowEvent(event);
}

} // namespace guitest
