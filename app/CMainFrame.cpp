#include "app/CMainFrame.h"

#include "app/progress/ProgressBusy.h"

#include <wx/statusbr.h>

namespace {

CMainFrame *g_mainFrame = nullptr;

// The panes' initial texts; their blanks set the pane widths.
const wchar_t *const kPaneTexts[CMainFrame::kPaneCount] = {
    L"",
    L" Wave Not Loaded                    ",
    L"Clicks: 0          ",
    L"Tracks: 0                            ",
};

} // namespace

CMainFrame::CMainFrame(wxDocManager *manager, const wxString &title)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1024, 720)) {
    g_mainFrame = this;
    SetClientSize(FromDIP(wxSize(1000, 640)));
    CreateStatusPanes();
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
}

CMainFrame::~CMainFrame() {
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

CMainFrame *CMainFrame::Get() {
    return g_mainFrame;
}

void CMainFrame::SetModelessDialog(wxWindow *dialog) {
    modelessDialog_ = dialog;
}

void CMainFrame::CreateStatusPanes() {
    wxStatusBar *bar = CreateStatusBar(kPaneCount);
    int widths[kPaneCount];
    widths[kMessagePane] = -1;
    for (int pane = 1; pane < kPaneCount; ++pane)
        widths[pane] = bar->GetTextExtent(kPaneTexts[pane]).GetWidth() + FromDIP(8);
    bar->SetStatusWidths(kPaneCount, widths);
    for (int pane = 0; pane < kPaneCount; ++pane)
        bar->SetStatusText(kPaneTexts[pane], pane);
}

void CMainFrame::OnClose(wxCloseEvent &event) {
    // A long operation pumps events, so a close request can arrive in the middle of it.
    if (ProgressBusy::IsActive() && event.CanVeto()) {
        event.Veto();
        return;
    }
    event.Skip();
}

void CMainFrame::OnIconize(wxIconizeEvent &event) {
    if (!event.IsIconized())
        if (wxWindow *dialog = GetModelessDialog())
            dialog->Show();
    event.Skip();
}
