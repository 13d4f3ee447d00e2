#pragma once
// The modeless progress dialog: task list, bar, percent, status and detail lines and Cancel. It never
// closes itself; Cancel only raises a flag that its owner reads. While it exists every other window
// of the program is disabled.
#include "app/progress/ScaledGauge.h"

#include <cstdint>
#include <memory>
#include <string>

#include <wx/dialog.h>

class CTaskListCtrl;
class ProgressInputWindow;
class wxButton;
class wxGauge;
class wxStaticText;

class CProgressDlg : public wxDialog {
public:
    static constexpr unsigned kDefaultCaptionId = 105;
    static constexpr int kTaskListId = 1119;
    static constexpr int kBarId = 1003;
    static constexpr int kPercentId = 1004;
    static constexpr int kStatusId = 1006;
    static constexpr int kDetailId = 1424;

    // captionId: the string shown as the caption; 0 = "Scanning Waveform".
    explicit CProgressDlg(unsigned captionId = 0);
    ~CProgressDlg() override;

    // Disables the program's other windows and shows the dialog over parent (null = the main
    // window). False when the dialog could not be made; the windows are then enabled again.
    bool Create(wxWindow *parent = nullptr);
    // Enables the windows this dialog disabled, then destroys it.
    bool Destroy() override;

    // Handles waiting events, then shows the position on the bar and in the percent text.
    void SetPos(int64_t position);
    void SetRange(int64_t minimum, int64_t maximum);
    void SetStatusText(const std::wstring &text);
    void SetDetailText(const std::wstring &text);
    void SetCurrentRows(int current, int cancelled);
    // Handles waiting events, then returns whether Cancel was pressed since the last call.
    bool TakeCancelPressed();
    void EnableCancel(bool enable);

    CTaskListCtrl *GetTaskList() const { return taskList_; }
    wxGauge *GetBar() const { return bar_.GetGauge(); }
    wxButton *GetCancelButton() const { return cancel_; }
    std::wstring GetPercentText() const;
    std::wstring GetStatusText() const;
    std::wstring GetDetailText() const;

    // Percent shown for a position: (position - minimum) x 100 / (maximum - minimum) truncated,
    // 100 at exactly 100, else wrapped modulo 100; 0 for an empty range.
    static int Percent(int64_t minimum, int64_t maximum, int64_t position);

private:
    void OnCancel(wxCommandEvent &event);
    void OnClose(wxCloseEvent &event);
    void OnCharHook(wxKeyEvent &event);
    void OnIconize(wxIconizeEvent &event);
    void UpdatePercent();

    unsigned captionId_;
    bool cancelPressed_ = false;
    ScaledGauge bar_;
    CTaskListCtrl *taskList_ = nullptr;
    wxButton *cancel_ = nullptr;
    wxStaticText *percent_ = nullptr;
    wxStaticText *status_ = nullptr;
    wxStaticText *detail_ = nullptr;
    std::unique_ptr<ProgressInputWindow> input_;
};
