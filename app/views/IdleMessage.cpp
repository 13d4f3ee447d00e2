#include "app/frame/IdleMessage.h"

#include "app/CMainFrame.h"

#include <wx/statusbr.h>

void ShowIdleMessage() {
    CMainFrame *frame = CMainFrame::Get();
    wxStatusBar *bar = frame ? frame->GetStatusBar() : nullptr;
    // Only a change repaints the pane: the pointer moves often.
    if (bar && bar->GetStatusText(CMainFrame::kMessagePane) != kIdleMessage)
        bar->SetStatusText(kIdleMessage, CMainFrame::kMessagePane);
}
