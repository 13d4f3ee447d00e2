#include "app/batch/BatchDialogProgress.h"

#include "foundation/Prompt.h"

BatchDialogProgress::BatchDialogProgress(CBatchDlg *dialog) : dialog_(dialog) {}

BatchDialogProgress::~BatchDialogProgress() {
    Reset();
}

bool BatchDialogProgress::UpdatePosition() {
    if (!dialog_)
        return false;
    dialog_->ProgressBar().SetPos(GetPosition());
    if (IsCancelled() || dialog_->GetAbortFlag() == 0)
        return false;
    // The user confirmed Abort in the batch dialog already; asking the abort question on top would
    // ask twice, and after a No ask again at every refresh while the flag stays set.
    Cancel();
    return true;
}

void BatchDialogProgress::UpdateRange() {
    if (dialog_)
        dialog_->ProgressBar().SetRange(GetRangeMinimum(), GetRangeMaximum());
}

void BatchDialogProgress::ShowTask(const ProgressTask &task) {
    if (!task.name.empty())
        ShowInfo(task.name);
}

void BatchDialogProgress::ShowInfo(const std::wstring &text) {
    if (dialog_)
        dialog_->AppendLog(text, 0);
}

void BatchDialogProgress::ShowError(const std::wstring &text) {
    // Errors stand out in red like the batch's own error lines.
    if (dialog_)
        dialog_->AppendLog(text, 1);
    else
        ShowMessageBox(text, MB_OK);
}

void BatchDialogProgress::ShowWarning(const std::wstring &text) {
    if (dialog_)
        dialog_->AppendLog(text, 1);
    else
        ShowMessageBox(text, MB_OK);
}

void BatchDialogProgress::ShowNotice(const std::wstring &text, unsigned) {
    // A notice is a whole message: it ends its line, so the step after it starts a line of its own.
    if (!text.empty() && text.back() != L'\n')
        ShowInfo(text + L"\r\n");
    else
        ShowInfo(text);
}
