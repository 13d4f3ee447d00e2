#pragma once
// Mouse events as the graph control receives them, for the tests that draw on it.
#include "app/controls/CGraphButton.h"

#include <wx/event.h>

namespace guitest {

inline void GraphMouse(CGraphButton *graph, wxEventType type, wxPoint at, bool leftDown = false) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.m_leftDown = leftDown;
    event.SetEventObject(graph);
    graph->GetEventHandler()->ProcessEvent(event);
}

// A drag as the pointer makes it: over, press, moves, release.
inline void GraphDrag(CGraphButton *graph, wxPoint from, wxPoint to) {
    GraphMouse(graph, wxEVT_MOTION, from);
    GraphMouse(graph, wxEVT_LEFT_DOWN, from, true);
    GraphMouse(graph, wxEVT_MOTION, (from + to) / 2, true);
    GraphMouse(graph, wxEVT_MOTION, to, true);
    GraphMouse(graph, wxEVT_LEFT_UP, to);
}

} // namespace guitest
