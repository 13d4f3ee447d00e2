#pragma once
// "User Adjust Mode": the modeless window that is up while the user moves or resizes the current
// correction, or moves a track boundary, in the waveform view. "Apply" commits the edit, "Abort" puts
// the item back as it was when adjust mode began.
#include "records/Click.h"

#include <wx/dialog.h>

class CPellar3Doc;
class ToolWindowHost;

class CEditDlg : public wxDialog {
public:
    enum { Text = 1043 };

    CEditDlg(CPellar3Doc &doc, ToolWindowHost &host, wxWindow *parent = nullptr);

    // The item as it was when adjust mode began (set before the window is shown).
    void SetSaved(const Click &saved) { saved_ = saved; }
    const Click &GetSaved() const { return saved_; }
    void SetText(const std::wstring &text);
    // Apply and Abort as the buttons run them (the view's Enter and Esc in adjust mode).
    void OnApply();
    void OnAbort();

private:
    CPellar3Doc &doc_;
    ToolWindowHost &host_;
    Click saved_;
};
