/*
 * Lays a gauge over a status bar pane and follows the bar's size events to keep it there. Both
 * windows are held by weak references, so either may be destroyed first.
 */
#include "app/progress/StatusBarProgress.h"

#include "app/progress/ModelessHost.h"

#include <wx/statusbr.h>

StatusBarProgress::StatusBarProgress(const wchar_t *title) : CProgressCtrlProgress(nullptr, title) {
    ModelessHost *main = ModelessHost::Get();
    statusBar_ = main ? main->GetHostStatusBar() : nullptr;
    if (!statusBar_)
        return;
    gauge_ = new wxGauge(statusBar_.get(), kControlId, 100, wxDefaultPosition, wxDefaultSize,
                         wxGA_HORIZONTAL | wxGA_SMOOTH);
    PlaceGauge();
    statusBar_->Bind(wxEVT_SIZE, &StatusBarProgress::OnStatusBarSize, this);
    SetControl(gauge_.get());
    // A virtual call made while the base was being constructed could not reach this override, so
    // the current task is shown here.
    ShowTask(GetCurrentTask());
}

StatusBarProgress::~StatusBarProgress() {
    // The base must let go of the gauge before it is destroyed.
    SetControl(nullptr);
    if (gauge_)
        gauge_->Destroy();
    if (statusBar_) {
        statusBar_->Unbind(wxEVT_SIZE, &StatusBarProgress::OnStatusBarSize, this);
        statusBar_->SetStatusText(wxEmptyString, ModelessHost::kMessagePane);
    }
    Reset();
}

void StatusBarProgress::ShowTask(const ProgressTask &task) {
    if (statusBar_)
        statusBar_->SetStatusText(task.name, ModelessHost::kMessagePane);
}

void StatusBarProgress::PlaceGauge() {
    wxRect pane;
    if (!gauge_ || !statusBar_ || !statusBar_->GetFieldRect(kPane, pane))
        return;
    const int margin = statusBar_->FromDIP(2);
    pane.y += margin;
    pane.height = std::max(1, pane.height - 2 * margin);
    gauge_->SetSize(pane);
}

void StatusBarProgress::OnStatusBarSize(wxSizeEvent &event) {
    PlaceGauge();
    // Skipped so that the status bar still handles its own resize.
    event.Skip();
}
