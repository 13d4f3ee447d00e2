/*
 * Checks the progress base class through a display that records each call it gets, with the clock
 * and the user's answers supplied by the tests. A test changes the task list, range, position or
 * cancel state, then compares the getters with what the display and the prompter recorded. Time
 * stands still unless a test moves the fixture's clock, so throttling can be checked to the
 * millisecond. A cancel request starts in the display's position update and goes back to the base
 * class, which may ask a question before SetPosition tells its caller whether to stop.
 */
#include "foundation/Progress.h"

#include "foundation/Exceptions.h"
#include "foundation/Prompt.h"
#include "resources/StringTable.h"
#include "tests/support/RecordingPrompter.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// A display that records what the base class asks of it.
class RecordingProgress : public Progress {
public:
    using Progress::Progress;
    ~RecordingProgress() override = default;

    // The return value tells the base class that the user wants to stop. A request is handed over
    // once and then cleared, so setting stopRequest causes one cancel at the next refresh; a
    // throttled SetPosition does not get here and leaves the request pending.
    bool UpdatePosition() override {
        ++positionUpdates;
        // Reading the position back here checks that the base class stores the new value before it
        // asks for the redraw.
        shownPosition = GetPosition();
        bool request = stopRequest;
        stopRequest = false;
        return request;
    }
    void UpdateRange() override { ++rangeUpdates; }
    void UpdateTaskList() override { ++taskListUpdates; }
    void ShowTask(const ProgressTask &task) override { shownTasks.push_back(task.name); }
    void ShowInfo(const std::wstring &text) override { infos.push_back(text); }
    void SetDetailText(const std::wstring &text) override { details.push_back(text); }

    int positionUpdates = 0;
    int rangeUpdates = 0;
    int taskListUpdates = 0;
    // Starts outside the positions the tests use, so a display that was never refreshed cannot
    // pass for one showing 0.
    int64_t shownPosition = -1;
    bool stopRequest = false;
    std::vector<std::wstring> shownTasks;
    std::vector<std::wstring> infos;
    std::vector<std::wstring> details;
};

using test_support::RecordingPrompter;

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads the fixture's member at each call, so adding to now takes effect at
        // once.
        progress.SetClock([this] { return now; });
    }

    std::vector<std::wstring> TaskNames() const {
        std::vector<std::wstring> names;
        for (const ProgressTask &t : progress.GetTasks())
            names.push_back(t.name);
        return names;
    }
    // Names restart at T0 on each call and every task asks before a cancel. On an empty list the
    // first one becomes current, so T0 is current afterwards.
    void AddTasks(int count) {
        for (int i = 0; i < count; ++i)
            progress.AddTask(L"T" + std::to_wstring(i), true);
    }

    // In milliseconds, like the refresh interval.
    int64_t now = 100000;
    // Declared before progress, so it is built first and destroyed last.
    RecordingPrompter prompter;
    RecordingProgress progress{L"Scanning"};
};

// Without tasks the index is -1 and a default task stands in, named after the title. Its confirm
// flag is set while the confirm mode is still 0, so the two must not be taken for one value.
TEST_F(ProgressTest, FreshState) {
    EXPECT_EQ(progress.GetTitle(), L"Scanning");
    EXPECT_EQ(progress.GetCurrentIndex(), -1);
    EXPECT_EQ(progress.GetCurrentTask().name, L"Scanning");
    EXPECT_EQ(progress.GetAbortQuestion(), L"Really Abort?");
    EXPECT_TRUE(progress.GetDefaultTask().confirm);
    EXPECT_EQ(progress.GetConfirmMode(), 0);
    EXPECT_FALSE(progress.IsCancelled());
    EXPECT_EQ(progress.GetRangeMinimum(), 0);
    EXPECT_EQ(progress.GetRangeMaximum(), 2147483647);
    EXPECT_EQ(progress.GetRefreshInterval(), 600);

    RecordingProgress untitled;
    EXPECT_EQ(untitled.GetTitle(), L"");
    // A null title is accepted and reads back as empty.
    untitled.SetTitle(nullptr);
    EXPECT_EQ(untitled.GetTitle(), L"");
    untitled.SetTitle(L"Saving");
    EXPECT_EQ(untitled.GetTitle(), L"Saving");
}

// A position between the ends is shown only when more than 600 ms have passed since the last such
// refresh; exactly 600 is too few. By the clock, 1400 is shown at 100601, the two ends at 100602
// and 100603, 1500 is held back at 101201 (600 ms after 1400) and 1600 is shown at 101202.
TEST_F(ProgressTest, ThrottleRefreshesAtMostEveryIntervalButAlwaysAtMinAndMax) {
    EXPECT_FALSE(progress.SetRange(1000, 2000));
    EXPECT_EQ(progress.rangeUpdates, 1);
    EXPECT_EQ(progress.positionUpdates, 1); // the minimum is always shown
    struct Step {
        int64_t advanceMs;
        int64_t position;
        bool refreshed;
    };
    // The first step adds no time after SetRange has refreshed the display, yet 1100 is shown: a
    // refresh at the minimum does not start an interval.
    const Step steps[] = {
        {0, 1100, true},    // first refresh of the run
        {100, 1200, false}, // 100 ms later
        {500, 1300, false}, // exactly 600 ms after the last refresh
        {1, 1400, true},    // 601 ms
        {1, 2000, true},    // the maximum, 1 ms later
        {1, 1000, true},    // the minimum
        {598, 1500, false}, // min and max did not move the last refresh: 600 ms since 1400
        {1, 1600, true},
    };
    for (const Step &s : steps) {
        now += s.advanceMs;
        int before = progress.positionUpdates;
        EXPECT_FALSE(progress.SetPosition(s.position)) << s.position;
        // A throttled position is still stored; only the display misses it.
        EXPECT_EQ(progress.GetPosition(), s.position);
        EXPECT_EQ(progress.positionUpdates - before, s.refreshed ? 1 : 0) << "position " << s.position;
        if (s.refreshed) {
            EXPECT_EQ(progress.shownPosition, s.position);
        }
    }
}

TEST_F(ProgressTest, MessagePumpRunsAfterEachRefreshOnly) {
    int pumped = 0;
    SetProgressMessagePump([&] { ++pumped; });
    progress.SetRange(0, 100);
    // SetRange leaves the position at the minimum, which is shown at once and so pumps once.
    EXPECT_EQ(pumped, 1);
    progress.SetPosition(10);
    progress.SetPosition(20); // throttled
    EXPECT_EQ(pumped, 2);
    // The pump is set by a free function, not on the progress object, and the lambda refers to a
    // local counter. It has to be removed before the test ends, or a refresh in a later test would
    // write to a variable that is gone.
    SetProgressMessagePump(nullptr);
    // The maximum is refreshed whatever the clock says, so an unchanged count shows that the pump
    // is really gone.
    progress.SetPosition(100);
    EXPECT_EQ(pumped, 2);
}

TEST_F(ProgressTest, ConfirmedCancelAnsweredNoGoesOn) {
    progress.AddTask(L"Scan", true);
    // The first task became current and brought its confirm flag along as the mode; with mode 0 no
    // question would be asked.
    ASSERT_EQ(progress.GetConfirmMode(), 1);
    progress.SetRange(0, 100);
    prompter.answers = {IDNO};
    progress.stopRequest = true;
    // The maximum gets past the throttle, so the display is asked and its request is picked up in
    // this very call.
    EXPECT_FALSE(progress.SetPosition(100));
    EXPECT_FALSE(progress.IsCancelled());
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"Really Abort?");
    // The low four bits of a message box type hold the button set; masking keeps icon and other
    // flags out of the comparison.
    EXPECT_EQ(prompter.types[0] & 0xF, static_cast<unsigned>(MB_YESNO));
    // The refused request leaves nothing behind: this refresh asks no second question and the run
    // goes on.
    EXPECT_FALSE(progress.SetPosition(0));
}

TEST_F(ProgressTest, ConfirmedCancelAnsweredYesStopsForGood) {
    progress.AddTask(L"Scan", true);
    progress.SetRange(0, 100);
    prompter.answers = {IDYES};
    progress.stopRequest = true;
    EXPECT_TRUE(progress.SetPosition(0));
    EXPECT_TRUE(progress.IsCancelled());
    now += 1000;
    // 1000 ms is past the interval, so the display is asked again and has no request. The result
    // is still true because the cancelled flag holds.
    EXPECT_TRUE(progress.SetPosition(50)); // refreshed
    now += 1;
    int updates = progress.positionUpdates;
    // Only 1 ms has passed, so the display is not consulted and the answer comes from the flag
    // alone. A loop may thus stop at any later call, refreshed or not.
    EXPECT_TRUE(progress.SetPosition(51)); // throttled
    EXPECT_EQ(progress.positionUpdates, updates);
    EXPECT_EQ(prompter.texts.size(), 1u);
}

// In mode 0 the display's request is passed straight through as the result of SetPosition. Nothing
// is remembered, so a caller that ignores this one true gets false from the next call.
TEST_F(ProgressTest, UnconfirmedCancelStopsWithoutAskingOrSettingTheFlag) {
    progress.AddTask(L"Undo", false);
    ASSERT_EQ(progress.GetConfirmMode(), 0);
    progress.SetRange(0, 10);
    progress.stopRequest = true;
    EXPECT_TRUE(progress.SetPosition(10));
    EXPECT_FALSE(progress.IsCancelled());
    EXPECT_TRUE(prompter.texts.empty());
    EXPECT_FALSE(progress.SetPosition(0)); // no new request

    // SetConfirmCancel returns the mode it replaces: first the 0 taken from the task, then the 1
    // just set.
    EXPECT_EQ(progress.SetConfirmCancel(1), 0);
    EXPECT_EQ(progress.SetConfirmCancel(0), 1);
}

TEST_F(ProgressTest, TaskQuestionFromStringTable) {
    const unsigned id = 61455;
    // Without this string the task would fall back to the default question and the checks below
    // would prove nothing.
    ASSERT_NE(FindResourceString(id), nullptr);
    progress.AddTask(L"Load", true);
    progress.AddTaskWithQuestion(L"Scan", id);
    progress.AddTaskWithQuestion(L"Missing", 1); // no such string: the default question
    EXPECT_EQ(progress.GetTasks()[1].abortQuestion, LoadResourceString(id));
    EXPECT_TRUE(progress.GetTasks()[1].confirm);
    EXPECT_TRUE(progress.GetTasks()[2].abortQuestion.empty());

    // One answer for each of the two tasks. Both are No, because a Yes would cancel the run and
    // NextTask would then stay where it is.
    prompter.answers = {IDNO, IDNO};
    progress.NextTask();
    progress.stopRequest = true;
    // Going to the maximum forces a refresh without moving the clock, so the pending request is
    // seen at once.
    progress.SetPosition(progress.GetRangeMaximum());
    progress.NextTask();
    progress.stopRequest = true;
    progress.SetPosition(progress.GetRangeMaximum());
    ASSERT_EQ(prompter.texts.size(), 2u);
    EXPECT_EQ(prompter.texts[0], LoadResourceString(id));
    EXPECT_EQ(prompter.texts[1], L"Really Abort?");

    progress.SetDefaultQuestion(L"Stop now?");
    EXPECT_EQ(progress.GetAbortQuestion(), L"Stop now?");
}

// Only the first task added to an empty list becomes current. Later ones are appended, and their
// index is returned, without a change to the current task or its mode.
TEST_F(ProgressTest, FirstTaskBecomesCurrent) {
    EXPECT_EQ(progress.AddTask(L"Undo", false), 0);
    EXPECT_EQ(progress.GetCurrentIndex(), 0);
    EXPECT_EQ(progress.GetConfirmMode(), 0);
    EXPECT_EQ(progress.AddTaskFormat(L"Track %d of %d", 2, 5), 1);
    EXPECT_EQ(progress.GetCurrentIndex(), 0);
    EXPECT_EQ(progress.GetTasks()[1].name, L"Track 2 of 5");
    EXPECT_TRUE(progress.GetTasks()[1].confirm);
    // The task is shown and the detail text cleared once, by the switch to the first task, while
    // the task list is redrawn for both additions.
    EXPECT_EQ(progress.shownTasks, std::vector<std::wstring>{L"Undo"});
    EXPECT_EQ(progress.taskListUpdates, 2);
    EXPECT_EQ(progress.details, std::vector<std::wstring>{L""});

    progress.NextTask();
    EXPECT_EQ(progress.GetConfirmMode(), 1);
}

// A new task goes just before the last one, or after it when the last one is current. All five
// cases fit the larger of current + 1 and count - 1: with five tasks, current 1 gives max(2, 4) =
// 4 and current 4 gives max(5, 4) = 5. The inserted task becomes current at once.
TEST_F(ProgressTest, InsertTaskPositions) {
    struct Case {
        int tasks;
        int current;
        int insertedAt;
    };
    const Case cases[] = {{5, 1, 4}, {5, 4, 5}, {5, 0, 4}, {1, 0, 1}, {0, -1, 0}};
    for (const Case &c : cases) {
        RecordingProgress p(L"t");
        for (int i = 0; i < c.tasks; ++i)
            p.AddTask(L"T" + std::to_wstring(i), true);
        p.SetCurrentTask(c.current);
        // Taken after the setup, since each AddTask redraws the list too.
        int updates = p.taskListUpdates;
        EXPECT_EQ(p.InsertTask(L"New", false), c.insertedAt) << c.tasks << "/" << c.current;
        EXPECT_EQ(p.GetCurrentIndex(), c.insertedAt);
        EXPECT_EQ(p.GetTasks()[c.insertedAt].name, L"New");
        EXPECT_EQ(p.GetTaskCount(), c.tasks + 1);
        EXPECT_EQ(p.GetConfirmMode(), 0);
        EXPECT_EQ(p.shownTasks.back(), L"New");
        EXPECT_EQ(p.taskListUpdates, updates + 1);
    }
}

// The index is adjusted so that the same task stays current where possible: removing T0 while T2
// is current turns index 2 into 1. An index outside the list changes nothing.
TEST_F(ProgressTest, RemoveTaskKeepsTheCurrentTask) {
    struct Case {
        int removed;
        int currentIndex;
        const wchar_t *currentName;
    };
    // Five tasks T0..T4 with T2 current.
    const Case cases[] = {
        {3, 2, L"T2"},  // a later task
        {0, 1, L"T2"},  // an earlier task: T2 moved down
        {2, 1, L"T1"},  // the current task: the one before it
        {-1, 2, L"T2"}, // outside the list
        {5, 2, L"T2"},
    };
    for (const Case &c : cases) {
        RecordingProgress p(L"t");
        for (int i = 0; i < 5; ++i)
            p.AddTask(L"T" + std::to_wstring(i), true);
        p.SetCurrentTask(2);
        p.RemoveTask(c.removed);
        EXPECT_EQ(p.GetCurrentIndex(), c.currentIndex) << c.removed;
        EXPECT_EQ(p.GetCurrentTask().name, c.currentName) << c.removed;
        bool inside = c.removed >= 0 && c.removed < 5;
        EXPECT_EQ(p.GetTaskCount(), inside ? 4 : 5);
    }

    AddTasks(2);
    progress.RemoveTask(0);
    progress.RemoveTask(0);
    // Once the list is empty the state is that of a fresh object again, with the default task
    // standing in.
    EXPECT_EQ(progress.GetCurrentIndex(), -1);
    EXPECT_EQ(progress.GetCurrentTask().name, L"Scanning");

    AddTasks(2);
    progress.Cancel();
    // Index 1 is valid, yet the count stays 2: a cancelled progress keeps its task list.
    progress.RemoveTask(1);
    EXPECT_EQ(progress.GetTaskCount(), 2);
}

// Too large an index means the last task, 10 becoming 2 here. -1 is a valid choice of no task, and
// anything lower throws.
TEST_F(ProgressTest, SetCurrentTaskClampsAndShowsOnlyChanges) {
    AddTasks(3);
    progress.SetCurrentTask(10);
    EXPECT_EQ(progress.GetCurrentIndex(), 2);
    size_t shown = progress.shownTasks.size();
    progress.SetCurrentTask(2);
    // Choosing the task that is already current does not show it again.
    EXPECT_EQ(progress.shownTasks.size(), shown);
    progress.SetCurrentTask(-1);
    EXPECT_EQ(progress.GetCurrentTask().name, L"Scanning");
    EXPECT_THROW(progress.SetCurrentTask(-2), InvalidArgException);
}

// NextTask returns the index that is current afterwards. At the last task and after a cancel it
// repeats the old index, so the return value alone does not tell a caller that it moved.
TEST_F(ProgressTest, NextTaskStopsAtTheLastAndAfterCancel) {
    AddTasks(2);
    EXPECT_EQ(progress.NextTask(), 1);
    size_t shown = progress.shownTasks.size();
    EXPECT_EQ(progress.NextTask(), 1);
    EXPECT_EQ(progress.shownTasks.size(), shown);

    progress.SetCurrentTask(0);
    progress.Cancel();
    EXPECT_EQ(progress.NextTask(), 0);
    EXPECT_EQ(progress.GetCurrentTask().name, L"T0");
}

TEST_F(ProgressTest, RenameCurrentTask) {
    // With no current task to rename, one is added under that name and becomes current.
    progress.RenameCurrentTask(L"Only", false);
    EXPECT_EQ(TaskNames(), std::vector<std::wstring>{L"Only"});
    EXPECT_EQ(progress.GetCurrentIndex(), 0);

    progress.AddTask(L"Second", false);
    progress.NextTask();
    progress.RenameCurrentTask(L"Renamed", true);
    // The extra parentheses keep the comma in the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(TaskNames(), (std::vector<std::wstring>{L"Only", L"Renamed"}));
    EXPECT_TRUE(progress.GetCurrentTask().confirm);
}

// A restart replaces the list with a fixed first entry followed by the given tasks, clears the
// cancelled flag and continues at the first given task, index 1. The flag has to go, or
// SetPosition would stop the new work at its first call.
TEST_F(ProgressTest, RestartAfterCancel) {
    AddTasks(3);
    progress.NextTask();
    progress.Cancel();
    ProgressTaskArray undo;
    undo.Add(L"Restore 1", false);
    undo.Add(L"Restore 2", false);
    EXPECT_EQ(progress.RestartAfterCancel(L"Undoing", undo), 1);
    EXPECT_EQ(TaskNames(), (std::vector<std::wstring>{L"Operation Cancelled", L"Restore 1", L"Restore 2"}));
    EXPECT_EQ(progress.GetCurrentTask().name, L"Restore 1");
    EXPECT_FALSE(progress.IsCancelled());
    EXPECT_EQ(progress.GetTitle(), L"Undoing");
    EXPECT_FALSE(progress.GetTasks()[0].confirm);
    EXPECT_TRUE(progress.GetTasks()[1].confirm); // the given flags are not used
    EXPECT_TRUE(progress.GetTasks()[2].confirm);
    EXPECT_EQ(progress.GetConfirmMode(), 1);

    progress.Cancel();
    // With no tasks given only the fixed entry remains, at index 0, and its confirm flag is off,
    // so the mode becomes 0. An empty title leaves the previous one in place.
    EXPECT_EQ(progress.RestartAfterCancel(L"", ProgressTaskArray()), 0);
    EXPECT_EQ(TaskNames(), std::vector<std::wstring>{L"Operation Cancelled"});
    EXPECT_EQ(progress.GetTitle(), L"Undoing");
    EXPECT_EQ(progress.GetConfirmMode(), 0);
    EXPECT_FALSE(progress.SetPosition(progress.GetRangeMinimum()));
}

TEST_F(ProgressTest, ResetClearsTasksAndCancel) {
    AddTasks(2);
    progress.Cancel();
    // Unlike RemoveTask, Reset does work on a cancelled progress.
    progress.Reset();
    EXPECT_EQ(progress.GetTaskCount(), 0);
    EXPECT_EQ(progress.GetCurrentIndex(), -1);
    EXPECT_FALSE(progress.IsCancelled());
}

TEST_F(ProgressTest, Reports) {
    // Emptiness is judged after formatting: "%s" with an empty argument gives no message.
    progress.ReportError(L"%s", L"");
    progress.ReportWarning(L"");
    EXPECT_TRUE(prompter.texts.empty());

    progress.ReportError(L"%s", L"100% %d done"); // a finished text stays as it is
    progress.ReportWarning(L"Clipped %d samples", 3);
    progress.ReportNotice(61455);
    // An ID missing from the table still produces a message, one that names the ID, so the notice
    // is not lost.
    progress.ReportNotice(7);
    // Information goes to the display and not to the prompter, which is why it is absent from the
    // expected texts.
    progress.ReportInfo(L"Track %d", 1);
    const std::vector<std::wstring> expected = {
        L"100% %d done", L"Clipped 3 samples", LoadResourceString(61455), L"String resource ID 7 not found."};
    EXPECT_EQ(prompter.texts, expected);
    // A notice offers its help (F1) under its string's number; a text the table lacks has none.
    EXPECT_EQ(prompter.helpIds, (std::vector<unsigned>{0, 0, 61455, 0}));
    for (unsigned type : prompter.types)
        EXPECT_EQ(type & 0xF, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(progress.infos, std::vector<std::wstring>{L"Track 1"});
}

} // namespace
