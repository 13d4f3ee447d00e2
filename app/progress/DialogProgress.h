#pragma once
// Progress shown in its own modeless progress dialog, which appears once it has something to show and
// keeps the rest of the program disabled while it is up.
#include "app/progress/ProgressBusy.h"
#include "foundation/Progress.h"

class CProgressDlg;

class DialogProgress : public Progress {
public:
    // title: the dialog's caption; confirmMode 1 asks before a cancel takes effect; abortQuestion,
    // when not empty, replaces "Really Abort?".
    explicit DialogProgress(const wchar_t *title, int confirmMode = 0,
                            const wchar_t *abortQuestion = nullptr);
    ~DialogProgress() override;

    // Closes the dialog and forgets the tasks; later reports show nothing.
    void CloseDialog();
    // Null when the dialog could not be made or is closed.
    CProgressDlg *GetDialog() const { return dialog_; }

    void EnableCancel(bool enable) override;
    bool UpdatePosition() override;
    void UpdateRange() override;
    void UpdateTaskList() override;
    void ShowTask(const ProgressTask &task) override;
    void Cancel() override;
    void SetDetailText(const std::wstring &text) override;
    void SetStatusText(const std::wstring &text) override;

    // The first task that the dialog's list shows, so that the current one is among the rows drawn.
    static int FirstShownTask(int current, int count);

private:
    void OpenDialog(const wchar_t *title);
    // Shows the tasks from FirstShownTask with the current one marked (and crossed out when cancelled).
    void ShowTaskRows(bool cancelled);

    ProgressBusy busy_;
    CProgressDlg *dialog_ = nullptr;
};
