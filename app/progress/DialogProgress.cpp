#include "app/progress/DialogProgress.h"

#include "app/progress/CProgressDlg.h"
#include "app/progress/CTaskListCtrl.h"

#include <algorithm>

DialogProgress::DialogProgress(const wchar_t *title, int confirmMode, const wchar_t *abortQuestion)
    : Progress(nullptr) {
    if (abortQuestion && *abortQuestion)
        SetDefaultQuestion(abortQuestion);
    OpenDialog(title);
    SetCurrentTask(GetTaskCount() - 1);
    SetCancelledFlag(false);
    SetConfirmCancel(confirmMode);
}

DialogProgress::~DialogProgress() {
    CloseDialog();
}

void DialogProgress::OpenDialog(const wchar_t *title) {
    if (dialog_)
        return;
    auto *dialog = new CProgressDlg();
    // Shown once it has something to show (its tasks, a range, a position): an operation that handles
    // events while it plans its steps would otherwise have it drawn with an empty task list first.
    if (!dialog->Create(nullptr, false)) {
        // Never shown: without a dialog the operation runs without display or Cancel.
        delete dialog;
        return;
    }
    dialog_ = dialog;
    if (title)
        dialog_->SetTitle(title);
    UpdateTaskList();
}

void DialogProgress::CloseDialog() {
    if (dialog_) {
        dialog_->Destroy();
        dialog_ = nullptr;
    }
    Reset();
}

void DialogProgress::EnableCancel(bool enable) {
    if (dialog_)
        dialog_->EnableCancel(enable);
}

bool DialogProgress::UpdatePosition() {
    if (!dialog_)
        return false;
    dialog_->Reveal();
    dialog_->SetPos(GetPosition());
    if (!GetPositionFormat().empty()) {
        DetailText() = Format(GetPositionFormat(), GetPosition());
        dialog_->SetDetailText(DetailText());
    }
    return dialog_->TakeCancelPressed();
}

void DialogProgress::UpdateRange() {
    if (!dialog_)
        return;
    dialog_->SetRange(GetRangeMinimum(), GetRangeMaximum());
    dialog_->Reveal();
}

int DialogProgress::FirstShownTask(int current, int count) {
    // Once the current task would fall below the rows drawn, the list moves on with it, keeping one
    // row for the next task while there is one.
    const int rows = CTaskListCtrl::kRowCount;
    return std::clamp(current - (rows - 2), 0, std::max(0, count - rows));
}

void DialogProgress::ShowTaskRows(bool cancelled) {
    if (!dialog_)
        return;
    const int first = FirstShownTask(GetCurrentIndex(), GetTaskCount());
    if (CTaskListCtrl *list = dialog_->GetTaskList()) {
        list->ClearNames();
        const int count = std::min(GetTaskCount() - first, static_cast<int>(CTaskListCtrl::kNameCount));
        for (int i = 0; i < count; ++i)
            list->SetName(i, GetTasks()[first + i].name);
    }
    const int current = GetCurrentIndex() < 0 ? GetCurrentIndex() : GetCurrentIndex() - first;
    dialog_->SetCurrentRows(current, cancelled ? current : -1);
}

void DialogProgress::UpdateTaskList() {
    if (!dialog_)
        return;
    ShowTaskRows(false);
    if (GetTaskCount() > 0)
        dialog_->Reveal();
    dialog_->Refresh();
}

void DialogProgress::ShowTask(const ProgressTask &) {
    ShowTaskRows(false);
    if (dialog_ && GetCurrentIndex() >= 0)
        dialog_->Reveal();
    PositionFormat().clear();
    // A new step is seen with where the operation stands, however recently the bar was refreshed.
    if (dialog_ && GetCurrentIndex() > 0)
        dialog_->ShowStep(GetPosition());
}

void DialogProgress::Cancel() {
    Progress::Cancel();
    ShowTaskRows(true);
}

void DialogProgress::SetDetailText(const std::wstring &text) {
    DetailText() = text;
    if (!dialog_)
        return;
    dialog_->SetDetailText(text);
    if (!text.empty())
        dialog_->Reveal();
}

void DialogProgress::SetStatusText(const std::wstring &text) {
    if (!dialog_)
        return;
    dialog_->SetStatusText(text);
    if (!text.empty())
        dialog_->Reveal();
}
