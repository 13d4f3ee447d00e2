#include "app/views/IdleMessage.h"

#include "app/progress/ModelessHost.h"

#include <wx/statusbr.h>

void ShowIdleMessage(wxStatusBar *bar) {
    // Only a change repaints the pane: the pointer moves often.
    if (bar && bar->GetStatusText(ModelessHost::kMessagePane) != kIdleMessage)
        bar->SetStatusText(kIdleMessage, ModelessHost::kMessagePane);
}
