// "Batch Open..." from the main window's menu: the dialog comes up over the batch settings, and what
// it shows when it closes is kept as the "Batch" group.
#include "app/batch/CBatchDlg.h"
#include "app/dialogs/CBlockDlg.h"
#include "document/PublishedFormat.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WideText.h"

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

// The batch's graphic curve, drawn at 44.1 kHz, comes back from the dialog as drawn after it was opened
// for 48 kHz and for 44.1 kHz recordings in turn, whether it ran the batch or was closed unused.
TEST_F(BatchOpenCommandTest, TheBatchCurveStaysAsDrawnWhateverTheRateItWasOpenedFor) {
    test_support::TempFolder folder("batchcurve");
    const std::filesystem::path side = folder.Path() / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(side));
    FilterOptions &filter = settings_->options.Batch.Filter;
    filter.GraphicEnabled = true;
    filter.Profile.GetPoints().assign(
        {{0, 0, 0}, {40, 0, 0}, {120, 0, 0}, {200, 0, 0}, {236, 0, 3}, {245, 0, -6}, {255, 0, 0}});
    filter.Profile.UpdateTable();
    const EqualizerProfile drawn = filter.Profile;
    ASSERT_EQ(drawn.GetSampleRate(), 44100);

    for (const bool start : {true, false}) {
        for (const int rate : {48000, 44100}) {
            SCOPED_TRACE(testing::Message() << (start ? "Start" : "Cancel") << " at " << rate);
            published_format::SetSampleRate(rate);
            std::wstring log;
            wxTheApp->CallAfter([&] {
                guitest::PumpUntil([] { return wxWindow::FindWindowById(193) != nullptr; });
                auto *dialog = wxDynamicCast(wxWindow::FindWindowById(193), CBatchDlg);
                ASSERT_NE(dialog, nullptr);
                if (start) {
                    dialog->AddFiles({side.wstring()});
                    EXPECT_TRUE(dialog->FindWindow(wxID_OK)->IsEnabled());
                    guitest::ClickButton(dialog, wxID_OK);
                    log = dialog->GetLogText();
                    guitest::SaveScreenshot(dialog, "CBatchDlg-batch-open-filtered");
                }
                dialog->EndModal(wxID_CANCEL);
            });
            wxCommandEvent open(wxEVT_MENU, WxIdOf(cmd::BatchOpen));
            frame_->GetEventHandler()->ProcessEvent(open);
            if (start) {
                EXPECT_NE(log.find(L"----All Done----"), std::wstring::npos) << test_support::Narrow(log);
            }
            EXPECT_EQ(filter.Profile.GetPoints(), drawn.GetPoints());
            EXPECT_EQ(filter.Profile.GetSampleRate(), 44100);
        }
    }
    EXPECT_EQ(filter.Profile, drawn);
}

} // namespace
