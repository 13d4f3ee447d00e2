#pragma once
// The batch dialog: its log of progress lines, the progress bar and the abort flag that the running
// batch checks. The file list, the batch settings and the loop itself build on this.
#include "app/progress/ScaledGauge.h"

#include <functional>
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class CBatchDlg : public wxDialog {
public:
    static constexpr int kProgressBarId = 1213;
    static constexpr int kLogId = 1222;

    explicit CBatchDlg(wxWindow *parent);
    ~CBatchDlg() override;

    // Appends text at the end of the log, red when error is 1, in the log's own colour when 0, and
    // keeps the end in view. No line end is added; "\r\n" in the text ends a line.
    void AppendLog(const std::wstring &text, int error);
    std::wstring GetLogText() const;
    wxTextCtrl *GetLog() const { return log_; }

    ScaledGauge &ProgressBar() { return bar_; }

    // 1 after the user confirmed Abort while the batch runs (or the batch stopped itself).
    int GetAbortFlag() const { return abort_; }
    void SetAbortFlag(int abort) { abort_ = abort; }
    bool IsRunning() const { return running_ != 0; }

    // Runs the batch loop with the dialog in its running state: abort flag cleared, Quit reading
    // "Abort", the other windows of the program disabled; afterwards the bar is emptied and the
    // button reads "Quit" again.
    void RunBatch(const std::function<void()> &loop);
    // Handles waiting events between the batch's steps.
    void PumpMessages();

private:
    void OnQuit(wxCommandEvent &event);
    void OnClose(wxCloseEvent &event);
    void AskAbort();

    int running_ = 0;
    int abort_ = 0;
    ScaledGauge bar_;
    wxTextCtrl *log_ = nullptr;
    wxButton *start_ = nullptr;
    wxButton *quit_ = nullptr;
};
