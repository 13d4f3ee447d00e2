/*
 * Keeps the task list, range and position of a long operation, and decides when the display is
 * refreshed and when the operation has to stop. An operation plans its tasks, sets a range and
 * then calls SetPosition repeatedly until it is done or gets true back. Changes to the list are
 * passed on to the display's virtual operations, and SetCurrentTask also takes the confirm mode
 * from the task it selects. The message pump and the program's clock are shared by all objects,
 * but a clock set on one object takes precedence there.
 */
#include "foundation/Progress.h"

#include "foundation/Exceptions.h"
#include "foundation/Prompt.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <chrono>

namespace {

// A local static is built on first use, so the pump can be installed even while globals are still
// being initialised.
std::function<void()> &MessagePump() {
    static std::function<void()> pump;
    return pump;
}

Progress::Clock &ProgramClock() {
    static Progress::Clock clock;
    return clock;
}

int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void SetProgressMessagePump(std::function<void()> pump) {
    MessagePump() = std::move(pump);
}

void SetProgressClock(Progress::Clock clock) {
    ProgramClock() = std::move(clock);
}

Progress::Progress(const wchar_t *title) {
    defaultTask_.name = title ? title : L"";
    defaultTask_.abortQuestion = L"Really Abort?";
    defaultTask_.confirm = true;
}

Progress::~Progress() = default;

void Progress::EnableCancel(bool) {}

void Progress::UpdateTaskList() {}

void Progress::ShowInfo(const std::wstring &) {}

void Progress::ShowError(const std::wstring &text) {
    ShowMessageBox(text, MB_OK);
}

void Progress::ShowWarning(const std::wstring &text) {
    ShowMessageBox(text, MB_OK);
}

void Progress::Cancel() {
    cancelled_ = true;
}

void Progress::SetDetailText(const std::wstring &) {}

void Progress::SetStatusText(const std::wstring &) {}

void Progress::ShowNotice(const std::wstring &text, unsigned stringId) {
    // The notices tell the user to press F1 for their help.
    if (stringId != 0)
        ShowMessageBoxWithHelp(text, MB_OK, stringId);
    else
        ShowMessageBox(text, MB_OK);
}

void Progress::SetTitle(const wchar_t *title) {
    if (title)
        defaultTask_.name = title;
}

int Progress::AppendTask(ProgressTask task) {
    tasks_.push_back(std::move(task));
    int index = static_cast<int>(tasks_.size()) - 1;
    UpdateTaskList();
    // The first task added becomes current by itself: after adding A and B the index is 0, and one
    // NextTask reaches B.
    if (currentIndex_ == -1)
        SetCurrentTask(0);
    return index;
}

int Progress::AddTask(const std::wstring &name, bool confirm) {
    return AppendTask(ProgressTask{name, std::wstring(), confirm});
}

int Progress::AddTaskWithQuestion(const std::wstring &name, unsigned questionId) {
    return AppendTask(ProgressTask{name, LoadResourceString(questionId), true});
}

int Progress::InsertTask(const std::wstring &name, bool confirm) {
    int count = static_cast<int>(tasks_.size());
    // With 4 tasks and current index 1 this gives max(2, 3) = 3, just before the last; with
    // current index 3 it gives 4, which appends. The result is greater than currentIndex_, so
    // SetCurrentTask below does not return early.
    int at = std::max(currentIndex_ + 1, count - 1);
    at = std::clamp(at, 0, count);
    tasks_.insert(tasks_.begin() + at, ProgressTask{name, std::wstring(), confirm});
    UpdateTaskList();
    SetCurrentTask(at);
    return currentIndex_;
}

void Progress::RemoveTask(int index) {
    if (cancelled_ || index < 0 || index >= static_cast<int>(tasks_.size()))
        return;
    tasks_.erase(tasks_.begin() + index);
    // Removing the current task or one before it moves the current task's place back by one; a
    // later task leaves it where it is.
    if (index <= currentIndex_)
        SetCurrentTask(currentIndex_ - 1);
}

void Progress::RenameCurrentTask(const std::wstring &name, bool confirm) {
    if (tasks_.empty()) {
        AddTask(name, confirm);
        return;
    }
    ProgressTask &task = currentIndex_ >= 0 ? tasks_[currentIndex_] : defaultTask_;
    task.name = name;
    task.confirm = confirm;
    UpdateTaskList();
}

void Progress::SetCurrentTask(int index) {
    int count = static_cast<int>(tasks_.size());
    // An empty list gives -1 whatever index is asked for. With 3 tasks, index 7 becomes 2, so
    // NextTask on the last task stays there and shows nothing anew.
    if (index != -1 && count > 0) {
        if (index < -1)
            throw InvalidArgException();
        index = std::min(index, count - 1);
    } else {
        index = -1;
    }
    if (index == currentIndex_)
        return;
    currentIndex_ = index;
    const ProgressTask &task = GetCurrentTask();
    confirmMode_ = task.confirm ? 1 : 0;
    SetDetailText(std::wstring());
    ShowTask(GetCurrentTask());
}

int Progress::NextTask() {
    if (!cancelled_)
        SetCurrentTask(currentIndex_ + 1);
    return currentIndex_;
}

void Progress::Reset() {
    tasks_.clear();
    currentIndex_ = -1;
    cancelled_ = false;
    UpdateTaskList();
}

int Progress::RestartAfterCancel(const wchar_t *title, const ProgressTaskArray &undoTasks) {
    if (title && *title)
        SetTitle(title);
    // Reset has to come before NextTask, which does not move while the cancelled flag is set. It
    // also empties the list, so undoTasks must not be the reference that GetTasks returns.
    Reset();
    AddTask(L"Operation Cancelled", false);
    if (!undoTasks.empty()) {
        for (const ProgressTask &task : undoTasks)
            AddTask(task.name, true);
        NextTask();
    }
    return currentIndex_;
}

bool Progress::SetRange(int64_t minimum, int64_t maximum) {
    rangeMin_ = minimum;
    rangeMax_ = maximum;
    UpdateRange();
    return SetPosition(minimum);
}

bool Progress::SetPosition(int64_t position) {
    position_ = position;
    if (position != rangeMin_ && position != rangeMax_) {
        const Progress::Clock &program = ProgramClock();
        int64_t now = clock_ ? clock_() : program ? program() : SteadyMilliseconds();
        // With an interval of 600 and the last refresh at 1000, a call at 1600 returns here and
        // one at 1601 is shown. The minimum and maximum skip this test and leave lastRefresh_
        // alone.
        if (now - lastRefresh_ <= refreshInterval_)
            return cancelled_;
        lastRefresh_ = now;
    }
    bool requested = UpdatePosition();
    if (const auto &pump = MessagePump())
        pump();
    // Tested after the display and the pump have run, since either may have called Cancel; an
    // operation already cancelled is not asked about again.
    if (cancelled_)
        return true;
    if (!requested)
        return false;
    if (confirmMode_ != 1)
        return true;
    if (ShowMessageBox(GetAbortQuestion(), MB_YESNO) == IDYES) {
        Cancel();
        return true;
    }
    return false;
}

int Progress::SetConfirmCancel(int mode) {
    int previous = confirmMode_;
    confirmMode_ = mode;
    return previous;
}

void Progress::ReportNotice(unsigned id) {
    const wchar_t *text = FindResourceString(id);
    if (text)
        ShowNotice(text, id);
    else
        ShowNotice(Format(L"String resource ID %u not found.", id), 0);
}

const std::wstring &Progress::GetAbortQuestion() const {
    const ProgressTask &task = GetCurrentTask();
    return task.abortQuestion.empty() ? defaultTask_.abortQuestion : task.abortQuestion;
}

// The reference may point into tasks_, so adding, inserting or removing a task can invalidate it.
const ProgressTask &Progress::GetCurrentTask() const {
    return currentIndex_ >= 0 && currentIndex_ < static_cast<int>(tasks_.size()) ? tasks_[currentIndex_]
                                                                                 : defaultTask_;
}

void Progress::SetClock(Clock clock) {
    clock_ = std::move(clock);
}
