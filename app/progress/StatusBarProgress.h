#pragma once
// Progress shown in the main window's status bar: a bar over pane 1 and the current task's name in
// pane 0. Without a main window it shows nothing.
#include "app/progress/CProgressCtrlProgress.h"

#include <wx/gauge.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

class StatusBarProgress : public CProgressCtrlProgress {
public:
    static constexpr int kControlId = 123;
    static constexpr int kPane = 1;

    explicit StatusBarProgress(const wchar_t *title);
    ~StatusBarProgress() override;

    void ShowTask(const ProgressTask &task) override;

    wxGauge *GetGauge() const { return gauge_.get(); }

private:
    void PlaceGauge();
    void OnStatusBarSize(wxSizeEvent &event);

    wxWeakRef<wxStatusBar> statusBar_;
    wxWeakRef<wxGauge> gauge_;
};
