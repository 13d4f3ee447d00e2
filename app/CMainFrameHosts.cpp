// What the main window does for the views it holds and for the modeless windows beside it.
#include "app/CMainFrame.h"
#include "app/GuiDocument.h"

bool CMainFrame::ShowsDocument(const CPellar3Doc &doc) const {
    GuiDocument *document = GuiDocument::Get();
    return document && &document->GetDoc() == &doc;
}

void CMainFrame::RestoreHost() {
    Iconize(false);
    Show();
}

void CMainFrame::RunHostCommand(int windowId) {
    wxCommandEvent event(wxEVT_MENU, windowId);
    GetEventHandler()->ProcessEvent(event);
}
