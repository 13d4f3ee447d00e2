#include "app/progress/DialogProgress.h"
#include "app/progress/CProgressDlg.h"
#include "app/progress/CTaskListCtrl.h"
#include "app/progress/ProgressBusy.h"
#include "tests/app/GuiTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/eventfilter.h>
#include <wx/gauge.h>
#include <wx/time.h>
#include <wx/uiaction.h>

namespace {

using guitest::MainFrameTest;
using guitest::TestPrompter;

struct PercentCase {
    int64_t minimum, maximum, position;
    int percent;
};

TEST(CProgressDlgPercentTest, PercentOfTheRange) {
    const PercentCase cases[] = {
        {0, 200, 50, 25},
        {0, 200, 200, 100},
        {0, 200, 300, 50}, // beyond the end the value wraps
        {0, 200, 0, 0},
        {100, 300, 150, 25},
        {7, 7, 7, 0}, // an empty range shows 0 %, not a division by zero
        {0, int64_t(1) << 40, int64_t(1) << 39, 50},
    };
    for (const PercentCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.position);
        EXPECT_EQ(CProgressDlg::Percent(c.minimum, c.maximum, c.position), c.percent);
    }
}

// Presses the dialog's Cancel button the way a click does: the event waits for the next pump.
void PressCancel(CProgressDlg *dialog) {
    wxButton *cancel = dialog->GetCancelButton();
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->AddPendingEvent(click);
}

// A fake long operation: walks from the range's minimum to its maximum in steps, stopping when
// SetPosition says so. Returns the position it stopped at, or -1 when it ran to the end.
int64_t RunStep(Progress &progress, int64_t minimum, int64_t maximum, int64_t step,
                const std::function<void(int64_t)> &atPosition = {}) {
    if (progress.SetRange(minimum, maximum))
        return minimum;
    for (int64_t position = minimum + step; position <= maximum; position += step) {
        if (atPosition)
            atPosition(position);
        if (progress.SetPosition(position))
            return position;
    }
    return -1;
}

class DialogProgressTest : public MainFrameTest {};

TEST_F(DialogProgressTest, ListsTasksWithTheCurrentOneAndShowsPercentAndDetail) {
    DialogProgress progress(L"Scanning ", 1);
    progress.SetClock(guitest::SteppingClock());
    CProgressDlg *dialog = progress.GetDialog();
    ASSERT_NE(dialog, nullptr);
    // Shown once it has a task to show, and only from then the open dialog that holds the program.
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_TRUE(frame_->IsEnabled());
    EXPECT_EQ(dialog->GetTitle(), L"Scanning ");
    EXPECT_EQ(frame_->GetModelessDialog(), nullptr);

    progress.AddTask(L"Scan for Tracks and Clicks", true);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(frame_->IsEnabled());
    EXPECT_EQ(frame_->GetModelessDialog(), dialog);
    progress.AddTask(L"Generate Corrections", true);
    progress.AddTask(L"Find Tracks", false);
    CTaskListCtrl *list = dialog->GetTaskList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetName(0), L"Scan for Tracks and Clicks");
    EXPECT_EQ(list->GetName(2), L"Find Tracks");
    EXPECT_EQ(list->GetCurrentRow(), 0);

    progress.SetStatusText(L"Pass 1");
    EXPECT_EQ(dialog->GetStatusText(), L"Pass 1");
    ASSERT_FALSE(progress.SetRange(0, 200));
    EXPECT_EQ(dialog->GetPercentText(), L"0%");
    progress.SetPositionFormat(L"Position %d");
    EXPECT_FALSE(progress.SetPosition(50));
    EXPECT_EQ(dialog->GetPercentText(), L"25%");
    EXPECT_EQ(dialog->GetDetailText(), L"Position 50");
    EXPECT_EQ(dialog->GetBar()->GetValue(), 50);
    EXPECT_FALSE(progress.SetPosition(200));
    EXPECT_EQ(dialog->GetPercentText(), L"100%");
    EXPECT_FALSE(progress.SetPosition(300));
    EXPECT_EQ(dialog->GetPercentText(), L"50%");

    // A new task clears the detail line and the position format.
    progress.NextTask();
    EXPECT_EQ(list->GetCurrentRow(), 1);
    EXPECT_EQ(list->GetCancelledRow(), -1);
    EXPECT_EQ(dialog->GetDetailText(), L"");
    EXPECT_TRUE(progress.GetPositionFormat().empty());
    EXPECT_EQ(RunStep(progress, 0, 1000, 100), -1);
    progress.SetDetailText(L"Track 2");
    EXPECT_EQ(dialog->GetDetailText(), L"Track 2");
}

TEST_F(DialogProgressTest, KeepsSevenNamesAndDrawsFiveRows) {
    DialogProgress progress(L"Save", 0);
    for (int i = 1; i <= 9; ++i)
        progress.AddTaskFormat(L"Track %d", i);
    progress.SetCurrentTask(2);
    CTaskListCtrl *list = progress.GetDialog()->GetTaskList();
    EXPECT_EQ(list->GetName(6), L"Track 7");
    EXPECT_EQ(list->GetName(7), L"") << "only seven names are kept";

    // Draw into a bitmap with room for seven rows and look for ink in each row's icon and text area.
    const int rowHeight = list->GetRowHeight();
    const int width = list->FromDIP(200);
    wxBitmap bitmap(width, 7 * rowHeight, 24);
    {
        wxMemoryDC dc(bitmap);
        list->Draw(dc);
    }
    wxImage image = bitmap.ConvertToImage();
    const wxColour background = list->GetBackgroundColour();
    auto inked = [&](int row, int x0, int x1) {
        for (int y = row * rowHeight; y < (row + 1) * rowHeight; ++y)
            for (int x = x0; x < x1; ++x)
                if (image.GetRed(x, y) != background.Red() || image.GetGreen(x, y) != background.Green() ||
                    image.GetBlue(x, y) != background.Blue())
                    return true;
        return false;
    };
    const int iconEnd = list->FromDIP(14);
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(inked(row, iconEnd, width), row < CTaskListCtrl::kRowCount) << "name";
        // Finished rows are ticked and the current row marked; later rows have no icon.
        EXPECT_EQ(inked(row, 0, iconEnd), row <= 2) << "icon";
    }
}

TEST(DialogProgressRowsTest, TheListMovesOnToKeepTheCurrentTaskDrawn) {
    struct Case {
        int current, count, first;
    };
    const Case cases[] = {
        {-1, 0, 0}, {0, 3, 0}, {4, 5, 0}, // all fit
        {3, 9, 0},                        // the current one on the fourth row, the next below it
        {4, 9, 1},  {6, 9, 3},            // moved on, one row kept for the next task
        {7, 9, 4},  {8, 9, 4},            // the last rows never leave the bottom empty
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.count);
        EXPECT_EQ(DialogProgress::FirstShownTask(c.current, c.count), c.first);
    }
}

TEST_F(DialogProgressTest, ALaterCurrentTaskIsDrawnInBoldAndCrossedOutWhenCancelled) {
    DialogProgress progress(L"Saving tracks", 0);
    for (int i = 1; i <= 9; ++i)
        progress.AddTaskFormat(L"Saving track %d", i);
    CTaskListCtrl *list = progress.GetDialog()->GetTaskList();
    progress.SetCurrentTask(6);
    EXPECT_EQ(list->GetCurrentRow(), 3);
    EXPECT_EQ(list->GetName(3), L"Saving track 7");
    EXPECT_EQ(list->GetName(0), L"Saving track 4");
    EXPECT_EQ(list->GetName(4), L"Saving track 8");
    guitest::SaveScreenshot(progress.GetDialog(), "progress-later-task");
    progress.NextTask();
    progress.NextTask();
    EXPECT_EQ(list->GetCurrentRow(), 4);
    EXPECT_EQ(list->GetName(4), L"Saving track 9");
    progress.Cancel();
    EXPECT_EQ(list->GetCancelledRow(), 4);
}

// The other windows are disabled while the dialog is on the screen, and only then: an operation that
// ends before it has anything to show (a search for a noise profile) never leaves the program
// disabled with no window saying why.
TEST_F(DialogProgressTest, DisablesTheOtherWindowsOnlyWhileItIsShown) {
    auto *tool = new wxFrame(frame_, wxID_ANY, L"Cut and Splice");
    tool->Show();
    EXPECT_TRUE(frame_->IsEnabled());
    {
        DialogProgress progress(L"Finding Noise Profile", 0);
        EXPECT_TRUE(ProgressBusy::IsActive());
        guitest::Pump();
        EXPECT_FALSE(progress.GetDialog()->IsShown());
        EXPECT_TRUE(frame_->IsEnabled());
        EXPECT_TRUE(tool->IsEnabled());
    }
    EXPECT_TRUE(frame_->IsEnabled());
    EXPECT_TRUE(tool->IsEnabled());
    {
        DialogProgress progress(L"Filtering", 0);
        progress.SetClock(guitest::SteppingClock());
        EXPECT_TRUE(frame_->IsEnabled());
        EXPECT_TRUE(tool->IsEnabled());
        EXPECT_TRUE(ProgressBusy::IsActive());
        progress.AddTask(L"Apply Filters", true);
        EXPECT_TRUE(progress.GetDialog()->IsShown());
        EXPECT_FALSE(frame_->IsEnabled());
        EXPECT_FALSE(tool->IsEnabled());
        EXPECT_TRUE(progress.GetDialog()->IsEnabled());
        EXPECT_EQ(RunStep(progress, 0, 100, 10, [&](int64_t) { EXPECT_FALSE(frame_->IsEnabled()); }), -1);
        // A close request that arrives while the operation pumps is refused.
        EXPECT_FALSE(frame_->Close());
        EXPECT_EQ(CMainFrame::Get(), frame_);
    }
    EXPECT_TRUE(frame_->IsEnabled());
    EXPECT_TRUE(tool->IsEnabled());
    EXPECT_FALSE(ProgressBusy::IsActive());
    guitest::Pump();
    EXPECT_EQ(frame_->GetModelessDialog(), nullptr);
    tool->Destroy();
}

TEST_F(DialogProgressTest, CancelAsksTheAbortQuestionNoGoesOnYesStops) {
    TestPrompter prompter;
    prompter.answers = {IDNO, IDYES};
    DialogProgress progress(L"Scanning ", 1, L"Stop the scan?");
    progress.SetClock(guitest::SteppingClock());
    progress.AddTask(L"Scan for Tracks and Clicks", true);
    progress.AddTask(L"Generate Corrections", true);
    CProgressDlg *dialog = progress.GetDialog();

    // No: the operation goes on to its end.
    EXPECT_EQ(RunStep(progress, 0, 100, 10,
                      [&](int64_t p) {
                          if (p == 30)
                              PressCancel(dialog);
                      }),
              -1);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, L"Stop the scan?");
    EXPECT_EQ(prompter.asked[0].type & 0xF, unsigned(MB_YESNO));
    EXPECT_FALSE(progress.IsCancelled());

    // Yes: it stops, and the current task shows as cancelled.
    progress.NextTask();
    int64_t stopped = RunStep(progress, 0, 100, 10, [&](int64_t p) {
        if (p == 50)
            PressCancel(dialog);
    });
    EXPECT_GE(stopped, 50);
    EXPECT_EQ(prompter.asked.size(), 2u);
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_TRUE(progress.SetPosition(60));
    EXPECT_EQ(dialog->GetTaskList()->GetCurrentRow(), 1);
    EXPECT_EQ(dialog->GetTaskList()->GetCancelledRow(), 1);
    EXPECT_EQ(prompter.asked.size(), 2u) << "a cancelled operation is not asked again";
}

TEST_F(DialogProgressTest, CancelWithoutConfirmationStopsWithoutAsking) {
    TestPrompter prompter;
    DialogProgress progress(L"Saving", 0);
    progress.SetClock(guitest::SteppingClock());
    progress.AddTask(L"Save Track 1", false);
    CProgressDlg *dialog = progress.GetDialog();
    EXPECT_EQ(RunStep(progress, 0, 100, 10,
                      [&](int64_t p) {
                          if (p == 40)
                              PressCancel(dialog);
                      }),
              40);
    EXPECT_TRUE(prompter.asked.empty());
    EXPECT_FALSE(progress.IsCancelled());
}

// A real click on Cancel reaches the dialog while the rest of the program is disabled.
TEST_F(DialogProgressTest, RealClickOnCancelIsSeen) {
    DialogProgress progress(L"Scanning ", 0);
    progress.SetClock(guitest::SteppingClock());
    progress.AddTask(L"Scan", false);
    CProgressDlg *dialog = progress.GetDialog();
    ASSERT_TRUE(guitest::PumpUntil([&] { return dialog->GetCancelButton()->IsShownOnScreen(); }));
    wxButton *cancel = dialog->GetCancelButton();
    ASSERT_TRUE(guitest::PumpUntil([&] { return cancel->GetScreenRect().GetWidth() > 1; }));
    guitest::Pump();
    wxUIActionSimulator simulator;
    simulator.MouseMove(cancel->GetScreenRect().GetPosition() + cancel->GetSize() / 2);
    simulator.MouseClick();
    bool stopped = false;
    guitest::PumpUntil([&] { return stopped = progress.SetPosition(progress.GetPosition() + 1); });
    EXPECT_TRUE(stopped);
}

TEST_F(DialogProgressTest, EnterDoesNothingEscapeAndCloseAskToStop) {
    DialogProgress progress(L"Scanning ", 0);
    progress.AddTask(L"Scan", false);
    CProgressDlg *dialog = progress.GetDialog();
    struct KeyCase {
        int key;
        bool stops;
    };
    for (KeyCase c :
         {KeyCase{WXK_RETURN, false}, KeyCase{WXK_NUMPAD_ENTER, false}, KeyCase{WXK_ESCAPE, true}}) {
        SCOPED_TRACE(c.key);
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = c.key;
        key.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(key);
        EXPECT_EQ(dialog->TakeCancelPressed(), c.stops);
        EXPECT_TRUE(dialog->IsShown());
    }
    EXPECT_FALSE(dialog->Close());
    EXPECT_TRUE(dialog->TakeCancelPressed());
    EXPECT_EQ(progress.GetDialog(), dialog) << "the dialog never closes itself";
}

TEST_F(DialogProgressTest, MinimizingHidesTheDialogAndRestoringTheMainWindowShowsIt) {
    DialogProgress progress(L"Scanning ", 0);
    CProgressDlg *dialog = progress.GetDialog();
    wxIconizeEvent restore(frame_->GetId(), false);
    restore.SetEventObject(frame_);
    // Not yet shown, it does not come up with the main window either.
    frame_->GetEventHandler()->ProcessEvent(restore);
    EXPECT_FALSE(dialog->IsShown());

    progress.AddTask(L"Scan", false);
    wxIconizeEvent minimize(dialog->GetId(), true);
    minimize.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(minimize);
    EXPECT_FALSE(dialog->IsShown());

    frame_->GetEventHandler()->ProcessEvent(restore);
    EXPECT_TRUE(dialog->IsShown());
}

// A progress window opened inside an operation that shows one already (a step that opens its own): while
// it is up it is the main window's open dialog (the one shown again with the main window) and holds the
// outer one too; when it goes, the outer one is the open dialog again and takes input, until it goes too.
TEST_F(DialogProgressTest, NestedWindowsAreTheOpenDialogInTurn) {
    {
        DialogProgress outer(L"Applying Filters", 0);
        outer.SetClock(guitest::SteppingClock());
        outer.AddTask(L"Hiss Filter", true);
        CProgressDlg *outerDialog = outer.GetDialog();
        ASSERT_NE(outerDialog, nullptr);
        ASSERT_EQ(frame_->GetModelessDialog(), outerDialog);
        {
            DialogProgress inner(L"Finding Noise Profile", 0);
            inner.SetClock(guitest::SteppingClock());
            inner.AddTask(L"Search", true);
            ASSERT_NE(inner.GetDialog(), nullptr);
            EXPECT_EQ(frame_->GetModelessDialog(), inner.GetDialog());
            EXPECT_FALSE(outerDialog->IsEnabled());
            EXPECT_EQ(RunStep(inner, 0, 100, 25), -1);
            guitest::SaveScreenshot(inner.GetDialog(), "progress-nested");
        }
        guitest::Pump();
        EXPECT_EQ(frame_->GetModelessDialog(), outerDialog) << "the outer window was forgotten";
        EXPECT_TRUE(outerDialog->IsEnabled());
        EXPECT_FALSE(frame_->IsEnabled());
        EXPECT_EQ(RunStep(outer, 0, 100, 25), -1);
    }
    guitest::Pump();
    EXPECT_EQ(frame_->GetModelessDialog(), nullptr);
    EXPECT_TRUE(frame_->IsEnabled());
}

// What the progress dialogs showed each time one was drawn: the bold task, and when (ms).
class DrawnRows : public wxEventFilter {
public:
    struct Drawn {
        std::wstring bold;
        int value;
        wxLongLong at;
    };
    DrawnRows() { wxEvtHandler::AddFilter(this); }
    ~DrawnRows() override { wxEvtHandler::RemoveFilter(this); }
    DrawnRows(const DrawnRows &) = delete;
    DrawnRows &operator=(const DrawnRows &) = delete;
    int FilterEvent(wxEvent &event) override {
        // A window that goes is hidden at once (and deleted later).
        if (event.GetEventType() == wxEVT_SHOW && !static_cast<wxShowEvent &>(event).IsShown() &&
            dynamic_cast<CProgressDlg *>(event.GetEventObject()))
            closedAt = wxGetLocalTimeMillis();
        if (event.GetEventType() != wxEVT_PAINT)
            return Event_Skip;
        auto *dialog = dynamic_cast<CProgressDlg *>(event.GetEventObject());
        if (auto *list = dynamic_cast<CTaskListCtrl *>(event.GetEventObject()))
            dialog = dynamic_cast<CProgressDlg *>(list->GetParent());
        if (dialog && dialog->GetTaskList()) {
            const CTaskListCtrl &list = *dialog->GetTaskList();
            drawn.push_back(
                {list.GetName(list.GetCurrentRow()), dialog->GetBar()->GetValue(), wxGetLocalTimeMillis()});
        }
        return Event_Skip;
    }
    std::vector<Drawn> drawn;
    wxLongLong closedAt = 0;
};

// An operation may handle events while it plans its steps (a question asked, a disk checked): its
// window is not drawn before it has something to show, so its first frame holds its task; its last
// frame, the bar at the end, stays on the screen for a moment before the window goes.
TEST_F(DialogProgressTest, FirstDrawnWithItsTaskAndLastWithItsEndSeenBeforeItGoes) {
    DrawnRows watch;
    {
        DialogProgress progress(L"Saving tracks", 0);
        CProgressDlg *dialog = progress.GetDialog();
        ASSERT_NE(dialog, nullptr);
        guitest::PumpUntil([] { return false; }, 0.5);
        progress.AddTask(L"Saving track 1", true);
        progress.AddTask(L"Saving track 2", true);
        ASSERT_FALSE(progress.SetRange(0, 100));
        ASSERT_TRUE(guitest::PumpUntil([&] { return !watch.drawn.empty(); }));
        ASSERT_TRUE(dialog->IsShownOnScreen());
        // The end comes between refreshes, right before the window goes.
        ASSERT_FALSE(progress.SetPosition(60));
        progress.NextTask();
        ASSERT_FALSE(progress.SetPosition(100));
    }
    ASSERT_FALSE(watch.drawn.empty());
    EXPECT_EQ(watch.drawn.front().bold, L"Saving track 1");
    EXPECT_EQ(watch.drawn.back().bold, L"Saving track 2");
    EXPECT_EQ(watch.drawn.back().value, 100);
    EXPECT_GE((watch.closedAt - watch.drawn.back().at).ToLong(), 100);
}

TEST_F(DialogProgressTest, CloseDialogEndsTheDisplayButReportsStillWork) {
    TestPrompter prompter;
    DialogProgress progress(L"Scanning ", 1);
    progress.AddTask(L"Scan", true);
    progress.CloseDialog();
    EXPECT_EQ(progress.GetDialog(), nullptr);
    EXPECT_TRUE(frame_->IsEnabled());
    EXPECT_EQ(progress.GetTaskCount(), 0);
    EXPECT_FALSE(progress.SetRange(0, 10));
    EXPECT_FALSE(progress.SetPosition(5));
    progress.ReportError(L"Failed to open %s", L"/tmp/x.wav");
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, L"Failed to open /tmp/x.wav");
}

TEST_F(DialogProgressTest, RestartAfterCancelListsTheUndoSteps) {
    DialogProgress progress(L"Filtering", 1);
    progress.AddTask(L"Apply Filters", true);
    progress.Cancel();
    ProgressTaskArray undo;
    undo.Add(L"Restore Original", true);
    progress.RestartAfterCancel(L"Filtering", undo);
    CTaskListCtrl *list = progress.GetDialog()->GetTaskList();
    EXPECT_EQ(list->GetName(0), L"Operation Cancelled");
    EXPECT_EQ(list->GetName(1), L"Restore Original");
    EXPECT_EQ(list->GetCurrentRow(), 1);
    EXPECT_EQ(list->GetCancelledRow(), -1);
}

} // namespace

namespace {

// The external-encoders dialog runs operations from inside a modal dialog: the progress dialog's
// Cancel must still take a real click then.
TEST_F(DialogProgressTest, RealClickOnCancelWorksOverAModalDialog) {
    wxDialog modal(frame_, wxID_ANY, L"External Encoders");
    bool stopped = false;
    modal.CallAfter([&] {
        {
            DialogProgress progress(L"Searching", 0);
            progress.SetClock(guitest::SteppingClock());
            progress.AddTask(L"Search", false);
            wxButton *cancel = progress.GetDialog()->GetCancelButton();
            guitest::PumpUntil(
                [&] { return cancel->IsShownOnScreen() && cancel->GetScreenRect().width > 1; });
            guitest::Pump();
            wxUIActionSimulator simulator;
            simulator.MouseMove(cancel->GetScreenRect().GetPosition() + cancel->GetSize() / 2);
            simulator.MouseClick();
            guitest::PumpUntil([&] { return stopped = progress.SetPosition(progress.GetPosition() + 1); }, 5);
            EXPECT_FALSE(modal.IsEnabled());
        }
        EXPECT_TRUE(modal.IsEnabled());
        modal.EndModal(wxID_OK);
    });
    modal.ShowModal();
    EXPECT_TRUE(stopped);
}

} // namespace
