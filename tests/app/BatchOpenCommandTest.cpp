// "Batch Open..." from the main window's menu: the dialog comes up over the batch settings, and what
// it shows when it closes is kept as the "Batch" group.
#include "app/batch/CBatchDlg.h"
#include "app/dialogs/CBlockDlg.h"
#include "tests/app/ShellWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/button.h>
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

TEST_F(BatchOpenCommandTest, ConfigureButtonsOpenTheirDialogsOverTheBatchSettings) {
    std::wstring title;
    bool declickEnabled = false;
    wxTheApp->CallAfter([&] {
        guitest::PumpUntil([] { return wxWindow::FindWindowById(193) != nullptr; });
        auto *dialog = wxDynamicCast(wxWindow::FindWindowById(193), CBatchDlg);
        ASSERT_NE(dialog, nullptr);
        auto *declick = wxDynamicCast(dialog->FindWindow(CBatchDlg::DeClick), wxCheckBox);
        declick->SetValue(true);
        wxCommandEvent tick(wxEVT_CHECKBOX, CBatchDlg::DeClick);
        tick.SetEventObject(declick);
        declick->GetEventHandler()->ProcessEvent(tick);
        wxWindow *configure = dialog->FindWindow(CBatchDlg::DeClickConfigure);
        declickEnabled = configure->IsEnabled();
        // The de-click settings come up in the block dialog's batch form.
        wxTheApp->CallAfter([&] {
            guitest::PumpUntil(
                [] { return wxDynamicCast(wxWindow::FindWindowById(157), CBlockDlg) != nullptr; });
            auto *block = wxDynamicCast(wxWindow::FindWindowById(157), CBlockDlg);
            ASSERT_NE(block, nullptr);
            title = block->GetTitle().ToStdWstring();
            block->EndModal(wxID_CANCEL);
        });
        wxCommandEvent press(wxEVT_BUTTON, CBatchDlg::DeClickConfigure);
        press.SetEventObject(configure);
        configure->GetEventHandler()->ProcessEvent(press);
        dialog->EndModal(wxID_CANCEL);
    });
    wxCommandEvent open(wxEVT_MENU, WxIdOf(cmd::BatchOpen));
    frame_->GetEventHandler()->ProcessEvent(open);
    EXPECT_TRUE(declickEnabled);
    EXPECT_EQ(title, L"Set De-Click Options");
}

} // namespace
