#pragma once
// Progress shown only as a bar on a progress control that a window owns. The user cannot stop the
// operation from it.
#include "app/progress/ProgressBusy.h"
#include "app/progress/ScaledGauge.h"
#include "foundation/Progress.h"

class wxGauge;

class CProgressCtrlProgress : public Progress {
public:
    // control is not owned and may be null (nothing is shown).
    CProgressCtrlProgress(wxGauge *control, const wchar_t *title);
    ~CProgressCtrlProgress() override;

    bool UpdatePosition() override;
    void UpdateRange() override;
    void ShowTask(const ProgressTask &task) override;

protected:
    void SetControl(wxGauge *control);
    wxGauge *GetControl() const { return bar_.GetGauge(); }

private:
    ProgressBusy busy_;
    ScaledGauge bar_;
};
