/*
 * Runs made-up operations inside the batch dialog and checks what their progress calls do to its
 * log, bar, Quit button and abort flag. RunBatch sets the batch state around the function it is
 * given, and a BatchDialogProgress made inside that function passes task names, positions and
 * messages on to the dialog. A press of Quit is queued and takes effect while the operation
 * reports its positions. Without a dialog, errors and warnings go to the prompter instead.
 */
#include "app/batch/BatchDialogProgress.h"
#include "app/batch/CBatchDlg.h"
#include "tests/app/BatchDialogFixture.h"
#include "tests/app/GuiTestSupport.h"

#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

namespace {

using guitest::TestPrompter;

bool IsRedAt(wxTextCtrl *log, long position) {
    wxTextAttr style;
    // A position without a readable style counts as not red.
    if (!log->GetStyle(position, style))
        return false;
    return style.HasTextColour() && style.GetTextColour() == wxColour(255, 0, 0);
}

// The colour of the first character of text in the log.
bool IsRed(CBatchDlg *dialog, const std::wstring &text) {
    std::wstring all = dialog->GetLogText();
    size_t at = all.find(text);
    // Missing text fails the test here. Returning false alone would let a check that some text is
    // not red pass when the text was never logged.
    EXPECT_NE(at, std::wstring::npos) << "not in the log: " << wxString(text);
    return at != std::wstring::npos && IsRedAt(dialog->GetLog(), static_cast<long>(at) + 1);
}

void PressQuit(CBatchDlg *dialog) {
    wxWindow *quit = dialog->FindWindow(wxID_CANCEL);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(quit);
    // Queues a copy of the click instead of handling it at once, so it is dealt with when the
    // running operation lets events through, as a user's click would be.
    quit->GetEventHandler()->AddPendingEvent(click);
}

class BatchDialogProgressTest : public guitest::BatchDialogFixture {};

TEST_F(BatchDialogProgressTest, TaskNamesAndMessagesBecomeLogLines) {
    dialog_->RunBatch([&] {
        EXPECT_FALSE(frame_->IsEnabled());
        BatchDialogProgress progress(dialog_);
        // The loop below expects the bar to show each position as soon as SetPosition returns, so
        // the clock comes from the test and not from real time.
        progress.SetClock(guitest::SteppingClock());
        progress.AddTask(L"\t\tHiss: 8 Filter\r\n", true);
        progress.AddTask(L"\t\tTreble Lift\r\n", true);
        progress.AddTask(L"", true);
        ASSERT_FALSE(progress.SetRange(0, 1000));
        for (int position = 100; position <= 1000; position += 100) {
            ASSERT_FALSE(progress.SetPosition(position));
            EXPECT_EQ(dialog_->ProgressBar().GetPosition(), position);
        }
        // Two NextTask calls serve three names: the first name needs none, this call brings in the
        // second, and the later one the empty third.
        progress.NextTask();
        progress.ReportError(L"%s", L"Failed to open a.wav\r\n");
        progress.ReportWarning(L"Warning %d\r\n", 2);
        // The width of 5 pads "-3.5" with one blank, hence the two blanks after "=" in the log.
        progress.ReportInfo(L"Peak = %5.1f dB\r\n", -3.5);
        progress.NextTask(); // an empty name adds nothing
        progress.ReportNotice(61455);
    });
    // The "\r\n" ending a name or message becomes a single "\n" in the log.
    EXPECT_EQ(dialog_->GetLogText(), L"\t\tHiss: 8 Filter\n"
                                     L"\t\tTreble Lift\n"
                                     L"Failed to open a.wav\n"
                                     L"Warning 2\n"
                                     L"Peak =  -3.5 dB\n"
                                     // A notice is a whole message: it ends its line.
                                     L"This session file was created with a newer version of Quorvane.\n");
    EXPECT_FALSE(IsRed(dialog_, L"Hiss"));
    EXPECT_TRUE(IsRed(dialog_, L"Failed to open"));
    EXPECT_TRUE(IsRed(dialog_, L"Warning 2"));
    EXPECT_FALSE(IsRed(dialog_, L"Peak"));
    EXPECT_TRUE(frame_->IsEnabled());
    EXPECT_EQ(dialog_->ProgressBar().GetPosition(), 0) << "the bar is emptied when the batch ends";
}

TEST_F(BatchDialogProgressTest, AbortStopsTheRunningOperationWithoutAskingTwice) {
    TestPrompter prompter;
    // One answer is enough, as the question may come up only once.
    prompter.answers = {IDYES};
    wxButton *quit = static_cast<wxButton *>(dialog_->FindWindow(wxID_CANCEL));
    int64_t stopped = -1;
    dialog_->RunBatch([&] {
        EXPECT_EQ(quit->GetLabel(), L"Abort");
        BatchDialogProgress progress(dialog_);
        progress.SetClock(guitest::SteppingClock());
        progress.AddTask(L"\t\tFiltering\r\n", true);
        progress.SetRange(0, 1000);
        // The press is queued just before position 300 is reported, so the loop may stop there or
        // somewhat later but not before. SetPosition returning true is the operation's signal to
        // stop.
        for (int64_t position = 10; position <= 1000; position += 10) {
            if (position == 300)
                PressQuit(dialog_);
            if (progress.SetPosition(position)) {
                stopped = position;
                break;
            }
        }
        EXPECT_TRUE(progress.IsCancelled());
        // With the abort accepted, the button stays disabled until the batch has ended, so it
        // cannot be pressed again.
        EXPECT_FALSE(quit->IsEnabled());
    });
    EXPECT_GE(stopped, 300);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, L"Batch Processing will be aborted. Really abort?");
    EXPECT_EQ(dialog_->GetAbortFlag(), 1);
    EXPECT_TRUE(IsRed(dialog_, L"All further processing will be aborted. Please Wait"));
    EXPECT_EQ(quit->GetLabel(), L"Quit");
    EXPECT_TRUE(quit->IsEnabled());
}

TEST_F(BatchDialogProgressTest, AnsweringNoKeepsTheBatchRunning) {
    TestPrompter prompter;
    prompter.answers = {IDNO};
    dialog_->RunBatch([&] {
        BatchDialogProgress progress(dialog_);
        progress.SetClock(guitest::SteppingClock());
        progress.SetRange(0, 100);
        PressQuit(dialog_);
        // The queued press is handled during this loop; after the No, every position must still
        // report that work goes on.
        for (int position = 1; position <= 100; ++position)
            EXPECT_FALSE(progress.SetPosition(position));
    });
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(dialog_->GetAbortFlag(), 0);
    // No task was named, and a refused abort writes no line of its own.
    EXPECT_EQ(dialog_->GetLogText(), L"");
}

TEST(BatchDialogProgressNoDialogTest, ErrorsAndWarningsBecomeMessageBoxesInformationIsDropped) {
    TestPrompter prompter;
    BatchDialogProgress progress(nullptr);
    progress.SetClock(guitest::SteppingClock());
    progress.AddTask(L"Step", true);
    progress.ReportInfo(L"info");
    progress.ReportError(L"Failed to open %s", L"a.wav");
    progress.ReportWarning(L"careful");
    // Three messages were reported but only two boxes asked for: the information is dropped.
    ASSERT_EQ(prompter.asked.size(), 2u);
    EXPECT_EQ(prompter.asked[0].text, L"Failed to open a.wav");
    EXPECT_EQ(prompter.asked[1].text, L"careful");
    // With no bar to move, both calls still answer that the operation is not cancelled.
    EXPECT_FALSE(progress.SetRange(0, 10));
    EXPECT_FALSE(progress.SetPosition(5));
}

} // namespace
