#pragma once
// Progress of one file of a batch: the batch dialog's bar shows the position, the task names and the
// messages become lines of its log, its Abort stops the operation.
#include "app/batch/CBatchDlg.h"
#include "app/progress/ProgressBusy.h"
#include "foundation/Progress.h"

#include <wx/weakref.h>

class BatchDialogProgress : public Progress {
public:
    // dialog may be null: errors and warnings then become message boxes and information is dropped.
    explicit BatchDialogProgress(CBatchDlg *dialog);
    ~BatchDialogProgress() override;

    bool UpdatePosition() override;
    void UpdateRange() override;
    void ShowTask(const ProgressTask &task) override;
    void ShowInfo(const std::wstring &text) override;
    void ShowError(const std::wstring &text) override;
    void ShowWarning(const std::wstring &text) override;
    void ShowNotice(const std::wstring &text, unsigned stringId) override;

private:
    ProgressBusy busy_;
    wxWeakRef<CBatchDlg> dialog_;
};
