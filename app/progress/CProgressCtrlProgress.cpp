/*
 * Forwards the position and range held by Progress to a gauge owned elsewhere; tasks are not
 * shown.
 */
#include "app/progress/CProgressCtrlProgress.h"

CProgressCtrlProgress::CProgressCtrlProgress(wxGauge *control, const wchar_t *title)
    : Progress(title), bar_(control) {}

CProgressCtrlProgress::~CProgressCtrlProgress() {
    Reset();
}

void CProgressCtrlProgress::SetControl(wxGauge *control) {
    bar_.Attach(control);
}

bool CProgressCtrlProgress::UpdatePosition() {
    bar_.SetPos(GetPosition());
    // False reports no cancel request, as this display has no button to raise one.
    return false;
}

void CProgressCtrlProgress::UpdateRange() {
    bar_.SetRange(GetRangeMinimum(), GetRangeMaximum());
}

void CProgressCtrlProgress::ShowTask(const ProgressTask &) {}
