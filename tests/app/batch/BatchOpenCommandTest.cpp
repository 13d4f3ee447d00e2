// "Batch Open..." from the main window's menu: the dialog comes up over the batch settings, and what
// it shows when it closes is kept as the "Batch" group.
#include "app/batch/CBatchDlg.h"
#include "tests/app/ShellWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>

namespace {

class BatchOpenCommandTest : public guitest::ShellWindowTest {};

TEST_F(BatchOpenCommandTest, MenuCommandRunsTheDialogAndKeepsItsSettings) {
    EXPECT_TRUE(UpdatedItem(cmd::BatchOpen)->IsEnabled());
    EXPECT_TRUE(UpdatedItem(cmd::RecordNew)->IsEnabled());
    bool shown = false;
    wxTheApp->CallAfter([&] {
        guitest::PumpUntil([] { return wxWindow::FindWindowById(193) != nullptr; });
        auto *dialog = wxDynamicCast(wxWindow::FindWindowById(193), CBatchDlg);
        ASSERT_NE(dialog, nullptr);
        shown = dialog->IsModal();
        auto *trim = wxDynamicCast(dialog->FindWindow(CBatchDlg::Trim), wxCheckBox);
        trim->SetValue(true);
        wxCommandEvent event(wxEVT_CHECKBOX, CBatchDlg::Trim);
        event.SetEventObject(trim);
        trim->GetEventHandler()->ProcessEvent(event);
        dialog->EndModal(wxID_CANCEL);
    });
    wxCommandEvent open(wxEVT_MENU, WxIdOf(cmd::BatchOpen));
    frame_->GetEventHandler()->ProcessEvent(open);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(settings_->options.Batch.Output.Trim);
}

} // namespace
