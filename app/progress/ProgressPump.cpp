#include "app/progress/ProgressPump.h"

#include "app/progress/ProgressInputWindow.h"
#include "foundation/Progress.h"

#include <wx/app.h>
#include <wx/evtloop.h>

void ProgressPump::Install() {
    SetProgressMessagePump(&ProgressPump::Pump);
}

void ProgressPump::Uninstall() {
    SetProgressMessagePump({});
}

void ProgressPump::Pump() {
    if (!wxTheApp)
        return;
    long events = wxEVT_CATEGORY_ALL;
    if (!ProgressInputWindow::IsAnyOpen())
        events &= ~wxEVT_CATEGORY_USER_INPUT;
    if (wxEventLoopBase *active = wxEventLoopBase::GetActive()) {
        active->YieldFor(events);
        return;
    }
    // An operation started before the main loop runs (a file opened at start-up) still needs its
    // display painted.
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    loop.YieldFor(events);
}
