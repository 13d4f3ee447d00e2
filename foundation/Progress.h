#pragma once
// The one interface through which every long operation reports: planned steps (tasks), a range and
// a position, texts, errors and warnings, and the user's request to stop. The displays (dialog,
// status bar, plain progress bar, batch log) derive from it and supply the pure operations.
#include "foundation/Format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ProgressTask {
    // Text shown for the step.
    std::wstring name;
    // Asked when the user cancels during this step; empty = the default task's question.
    std::wstring abortQuestion;
    // A cancel request during this step is confirmed with the abort question.
    bool confirm = true;
};

// The steps of an operation in display order.
class ProgressTaskArray : public std::vector<ProgressTask> {
public:
    // Appends a step with an empty abort question; returns its index.
    int Add(std::wstring name, bool confirm) {
        push_back(ProgressTask{std::move(name), std::wstring(), confirm});
        return static_cast<int>(size()) - 1;
    }
};

// Installs the function that handles the thread's waiting GUI events while a long operation runs
// (the GUI sets it at start-up; without one nothing is pumped). An empty function removes it.
void SetProgressMessagePump(std::function<void()> pump);

class Progress {
public:
    // A tick count in milliseconds; only differences matter.
    using Clock = std::function<int64_t()>;

    // title may be null: the default task then has an empty name.
    explicit Progress(const wchar_t *title = nullptr);
    explicit Progress(const std::wstring &title) : Progress(title.c_str()) {}
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // The display's operations, in the order every display overrides them.
    virtual void EnableCancel(bool enable);
    // Shows the stored position; true = the user asked to stop since the last call.
    virtual bool UpdatePosition() = 0;
    // Shows the stored range.
    virtual void UpdateRange() = 0;
    virtual void UpdateTaskList();
    // Shows that the given task is now current.
    virtual void ShowTask(const ProgressTask &task) = 0;
    virtual void ShowInfo(const std::wstring &text);
    virtual void ShowError(const std::wstring &text);
    virtual void ShowWarning(const std::wstring &text);
    virtual ~Progress();
    virtual void Cancel();
    virtual void SetDetailText(const std::wstring &text);
    virtual void SetStatusText(const std::wstring &text);
    // A notice from the string table (stringId 0 when the text is none of it).
    virtual void ShowNotice(const std::wstring &text, unsigned stringId);

    // Tasks.
    // The default task's name; a null text is ignored.
    void SetTitle(const wchar_t *title);
    void SetTitle(const std::wstring &title) { SetTitle(title.c_str()); }
    int AddTask(const std::wstring &name, bool confirm);
    template <class... A> int AddTaskFormat(std::wstring_view format, const A &...args) {
        return AddTask(Format(format, args...), true);
    }
    // The abort question is the string table's text of questionId (empty when there is none).
    int AddTaskWithQuestion(const std::wstring &name, unsigned questionId);
    // Inserts before the last task (or appends when the current task is the last) and makes the new
    // task current; returns the current index.
    int InsertTask(const std::wstring &name, bool confirm);
    void RemoveTask(int index);
    void RenameCurrentTask(const std::wstring &name, bool confirm);
    // -1 = the default task; an index beyond the list means the last task.
    void SetCurrentTask(int index);
    int NextTask();
    void Reset();
    // Shows the steps that undo a cancelled operation: "Operation Cancelled", then the names of
    // undoTasks with the first of them current. title may be null or empty to keep the title.
    int RestartAfterCancel(const wchar_t *title, const ProgressTaskArray &undoTasks);

    // Range, position and state.
    // Returns SetPosition(minimum).
    bool SetRange(int64_t minimum, int64_t maximum);
    // Stores the position and, at most every refresh interval (the minimum and the maximum always),
    // shows it and handles waiting events. True = the operation must stop now.
    bool SetPosition(int64_t position);
    // Sets the confirm mode (1 = confirm a cancel request); returns the previous mode.
    int SetConfirmCancel(int mode);
    int GetConfirmMode() const { return confirmMode_; }
    bool IsCancelled() const { return cancelled_; }

    // Reports: the text is formatted first; an empty text shows nothing. A finished text from
    // elsewhere goes in as ReportError(L"%s", text).
    template <class... A> void ReportError(std::wstring_view format, const A &...args) {
        if (std::wstring text = Format(format, args...); !text.empty())
            ShowError(text);
    }
    template <class... A> void ReportWarning(std::wstring_view format, const A &...args) {
        if (std::wstring text = Format(format, args...); !text.empty())
            ShowWarning(text);
    }
    template <class... A> void ReportInfo(std::wstring_view format, const A &...args) {
        if (std::wstring text = Format(format, args...); !text.empty())
            ShowInfo(text);
    }
    // The string table's text of id, or a note that it is missing.
    void ReportNotice(unsigned id);

    // Accessors.
    const std::wstring &GetTitle() const { return defaultTask_.name; }
    // The default task's abort question ("Really Abort?" unless changed).
    void SetDefaultQuestion(const std::wstring &question) { defaultTask_.abortQuestion = question; }
    // The question a cancel request during the current task asks.
    const std::wstring &GetAbortQuestion() const;
    const ProgressTaskArray &GetTasks() const { return tasks_; }
    int GetTaskCount() const { return static_cast<int>(tasks_.size()); }
    int GetCurrentIndex() const { return currentIndex_; }
    const ProgressTask &GetCurrentTask() const;
    const ProgressTask &GetDefaultTask() const { return defaultTask_; }
    int64_t GetPosition() const { return position_; }
    int64_t GetRangeMinimum() const { return rangeMin_; }
    int64_t GetRangeMaximum() const { return rangeMax_; }
    // printf-style text with one number (the position) for the detail line; displays clear it at
    // each new task.
    const std::wstring &GetPositionFormat() const { return positionFormat_; }
    void SetPositionFormat(const std::wstring &format) { positionFormat_ = format; }
    const std::wstring &GetDetailText() const { return detailText_; }

    // Replaces the tick source (milliseconds); an empty function restores the program's clock.
    void SetClock(Clock clock);
    int64_t GetRefreshInterval() const { return refreshInterval_; }

protected:
    void SetRefreshInterval(int64_t milliseconds) { refreshInterval_ = milliseconds; }
    void SetCancelledFlag(bool cancelled) { cancelled_ = cancelled; }
    ProgressTask &DefaultTask() { return defaultTask_; }
    std::wstring &PositionFormat() { return positionFormat_; }
    std::wstring &DetailText() { return detailText_; }

private:
    int AppendTask(ProgressTask task);

    ProgressTask defaultTask_;
    bool cancelled_ = false;
    int confirmMode_ = 0;
    std::wstring positionFormat_;
    std::wstring detailText_;
    int64_t rangeMin_ = 0;
    int64_t rangeMax_ = 2147483647;
    int64_t position_ = 0;
    // -1 = the default task is current.
    int currentIndex_ = -1;
    int64_t refreshInterval_ = 600;
    int64_t lastRefresh_ = 0;
    ProgressTaskArray tasks_;
    Clock clock_;
};

// Replaces the tick source of every Progress without a clock of its own (tests step it to see every
// position); an empty function restores the steady clock.
void SetProgressClock(Progress::Clock clock);
