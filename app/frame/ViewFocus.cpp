/*
 * Watches the program's events for a dialog being hidden and, once the current handling is over,
 * puts the focus back on the waveform view. The filter only observes: each path returns
 * Event_Skip, so normal processing goes on.
 */
#include "app/frame/ViewFocus.h"

#include "app/CMainFrame.h"
#include "app/frame/CChildFrame.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

ViewFocus::ViewFocus(CMainFrame &frame) : frame_(frame) {
    wxEvtHandler::AddFilter(this);
}

ViewFocus::~ViewFocus() {
    // The filter list keeps a plain pointer to this object, so it must be taken out before the
    // object goes.
    wxEvtHandler::RemoveFilter(this);
}

int ViewFocus::FilterEvent(wxEvent &event) {
    // The type is tested first because the cast holds only for show events.
    if (event.GetEventType() != wxEVT_SHOW || static_cast<wxShowEvent &>(event).IsShown())
        return Event_Skip;
    if (!dynamic_cast<wxDialog *>(event.GetEventObject()))
        return Event_Skip;
    // Once the dialog has gone and its caller has run on: the frame may be gone by then too.
    wxTheApp->CallAfter([] {
        if (CMainFrame *frame = CMainFrame::Get())
            Restore(*frame);
    });
    return Event_Skip;
}

void ViewFocus::Restore(CMainFrame &frame) {
    if (frame.IsBeingDeleted() || !frame.GetWaveFrame() || !frame.IsEnabled())
        return;
    for (wxWindow *window : wxTopLevelWindows)
        if (window != &frame && window->IsShown() && dynamic_cast<wxDialog *>(window))
            return;
    if (wxWindow *view = frame.GetWaveFrame()->GetView())
        view->SetFocus();
}
