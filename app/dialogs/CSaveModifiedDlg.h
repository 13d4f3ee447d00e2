#pragma once
// The question about unsaved corrections: save the tracks, save the session, do not save, or cancel.
#include <wx/dialog.h>

class CSaveModifiedDlg : public wxDialog {
public:
    enum { SaveSession = 1044, SaveWaveFiles = 1045 };

    explicit CSaveModifiedDlg(wxWindow *parent = nullptr);

    // 1045 "Save Wave Files", 1044 "Save Session", 1 "Do Not Save" or 2 Cancel.
    int Ask();
};
