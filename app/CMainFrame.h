#pragma once
// The main window: the document frame with the status bar. The views, tool bar and control bar are
// laid out here as they come.
#include <wx/docview.h>
#include <wx/weakref.h>

class wxDocManager;

class CMainFrame : public wxDocParentFrame {
public:
    // Status bar panes.
    enum StatusPane { kMessagePane = 0, kStatePane = 1, kClicksPane = 2, kTracksPane = 3, kPaneCount = 4 };

    CMainFrame(wxDocManager *manager, const wxString &title);
    ~CMainFrame() override;

    // The program's main frame, or null before it is made and after it is gone.
    static CMainFrame *Get();

    // The modeless dialog open beside the main window (progress, batch or record dialog), shown again
    // when the main window is restored; null when none is open.
    void SetModelessDialog(wxWindow *dialog);
    wxWindow *GetModelessDialog() const { return modelessDialog_.get(); }

private:
    void CreateStatusPanes();
    void OnClose(wxCloseEvent &event);
    void OnIconize(wxIconizeEvent &event);

    wxWeakRef<wxWindow> modelessDialog_;
};
