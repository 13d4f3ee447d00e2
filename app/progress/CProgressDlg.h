#pragma once
// The modeless progress dialog: task list, bar, percent, status and detail lines and Cancel. It never
// closes itself; Cancel only raises a flag that its owner reads. While it is shown every other window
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

    // Makes the dialog over parent (null = the main window), shown at once unless show is false (then
    // Reveal shows it). False when the dialog could not be made.
    bool Create(wxWindow *parent = nullptr, bool show = true);
    // Shows a dialog made hidden, the first time only: once shown, only the user's minimising hides it.
    // From then on it is the main window's open modeless dialog, and the program's other windows are
    // disabled until it goes.
    void Reveal();
    // Enables the windows this dialog disabled, then destroys it, once its last frame (drawn if the
    // operation ended between refreshes) has been on the screen long enough to be seen.
    bool Destroy() override;

    // Handles waiting events, then shows the position on the bar and in the percent text, drawn on
    // the screen before it returns (not more often than a few times a second, except for the end of
    // the range).
    void SetPos(int64_t position);
    // Shows the position and the task rows as they are now, drawn before it returns.
    void ShowStep(int64_t position);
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
    // How long it has waited for its frames to be drawn, in all (ms).
    int64_t GetWaitTime() const { return waited_; }
    std::wstring GetPercentText() const;
    std::wstring GetStatusText() const;
    std::wstring GetDetailText() const;

    // Percent shown for a position: (position - minimum) x 100 / (maximum - minimum) truncated,
    // 100 at exactly 100, else wrapped modulo 100; 0 for an empty range.
    static int Percent(int64_t minimum, int64_t maximum, int64_t position);

private:
    // Handles waiting events until the dialog has drawn what it shows now (at most a fraction of a
    // second): an operation that runs on without handling events would otherwise leave it showing
    // its last refresh, or nothing at all when it has only just been shown. Unless always, it does not
    // wait when waiting has taken its share of the time already.
    void ShowDrawn(bool always);
    // Shown, and (once drawn) still mapped on the display.
    bool CanBeDrawn() const;
    static int64_t Now();
    void OnCancel(wxCommandEvent &event);
    void OnClose(wxCloseEvent &event);
    void OnCharHook(wxKeyEvent &event);
    void OnIconize(wxIconizeEvent &event);
    void UpdatePercent();

    unsigned captionId_;
    bool cancelPressed_ = false;
    // Ordinary positions are waited for at most this often (ms), each wait at most kLongestWait, and all
    // of them together at most 1/kWaitShareDivisor of the time since the first.
    static constexpr int64_t kWaitInterval = 200;
    static constexpr int64_t kLongestWait = 300;
    static constexpr int64_t kWaitShareDivisor = 50;
    // How long the last frame stays on the screen before the dialog goes (ms): a frame that is gone
    // within a screen refresh or two is never seen.
    static constexpr int64_t kLastFrameHold = 120;

    // Times the dialog was drawn, the bar's position in its last frame, and when ShowDrawn last waited
    // for it (ms).
    unsigned paints_ = 0;
    int64_t drawnPosition_ = -1;
    // When the last frame was drawn (ms), and whether Reveal has shown the dialog.
    int64_t lastPaintAt_ = 0;
    bool revealed_ = false;
    int64_t lastDrawnWait_ = 0;
    // When ShowDrawn was first asked for, and how long it has waited in all (ms).
    int64_t shownAt_ = 0;
    int64_t waited_ = 0;
    // A wait ended without a paint: none is waited for until one comes.
    bool unpainted_ = false;
    ScaledGauge bar_;
    CTaskListCtrl *taskList_ = nullptr;
    wxButton *cancel_ = nullptr;
    wxStaticText *percent_ = nullptr;
    wxStaticText *status_ = nullptr;
    wxStaticText *detail_ = nullptr;
    std::unique_ptr<ProgressInputWindow> input_;
};
