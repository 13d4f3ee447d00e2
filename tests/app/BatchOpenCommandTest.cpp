// "Batch Open..." from the main window's menu: the dialog comes up over the batch settings, and what
// it shows when it closes is kept as the "Batch" group.
#include "app/batch/CBatchDlg.h"
#include "app/controls/CGraphButton.h"
#include "app/dialogs/CBlockDlg.h"
#include "app/dialogs/CFilterDlg.h"
#include "app/dialogs/CGraphDlg.h"
#include "document/PublishedFormat.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/controls/GraphDriver.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WideText.h"

#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/modalhook.h>

namespace {

class BatchOpenCommandTest : public guitest::ShellWindowTest {
protected:
    // Opening a recording makes its folder the working folder; the next tests get theirs back, not a
    // temporary folder that is gone (where GTK's file chooser waits for ever).
    struct KeepWorkingFolder {
        KeepWorkingFolder() {
            std::error_code ec;
            saved = std::filesystem::current_path(ec);
        }
        ~KeepWorkingFolder() {
            std::error_code ec;
            std::filesystem::current_path(saved.empty() ? std::filesystem::temp_directory_path() : saved, ec);
        }
        std::filesystem::path saved;
    } keepWorkingFolder_;
};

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

// Opens the batch window's Configure Filters and its New/Edit.. and checks what they show of the
// batch curve: the saved filter chosen, its points as drawn at 44.1 kHz on a 22 kHz axis. With edit,
// one point of it is raised by 1 dB in the editor, which changes that point only; Cancel then keeps
// the batch settings as they were.
void CheckConfigureFilters(CBatchDlg *dialog, const std::wstring &name, const EqualizerProfile &drawn,
                           bool edit) {
    std::wstring chosen, editorTitle, chosenAfter;
    FixArray shown, editorShown, edited, shownAfter;
    std::wstring axisEnd, editorAxisEnd;
    wxTheApp->CallAfter([&] {
        CFilterDlg *filters = guitest::WaitForModal<CFilterDlg>();
        ASSERT_NE(filters, nullptr);
        chosen =
            guitest::Control<wxChoice>(filters, CFilterDlg::SavedList)->GetStringSelection().ToStdWstring();
        shown = filters->settings.Profile.GetPointsInUse();
        axisEnd = filters->GetGraph()->GetFrequencyLabels().back();
        wxTheApp->CallAfter([&] {
            CGraphDlg *editor = guitest::WaitForModal<CGraphDlg>();
            ASSERT_NE(editor, nullptr);
            editorTitle = editor->GetTitle().ToStdWstring();
            editorShown = editor->profile.GetPointsInUse();
            editorAxisEnd = editor->GetGraph()->GetFrequencyLabels().back();
            guitest::SaveScreenshot(editor, "CGraphDlg-batch-curve");
            if (edit) {
                CGraphButton *graph = editor->GetGraph();
                const Fix &point = drawn.GetPoints()[3];
                guitest::GraphMouse(graph, wxEVT_MOTION, graph->PointToPixel(point.position, point.gain));
                EXPECT_EQ(graph->GetSelected(), 3);
                wxKeyEvent key(wxEVT_KEY_DOWN);
                key.m_keyCode = WXK_DOWN;
                key.SetControlDown(true);
                key.SetEventObject(graph);
                graph->GetEventHandler()->ProcessEvent(key);
                edited = editor->profile.GetPoints();
                EXPECT_EQ(editor->profile.GetSampleRate(), 44100);
            }
            guitest::ClickButton(editor, wxID_CANCEL);
        });
        guitest::ClickButton(filters, CFilterDlg::NewEdit);
        chosenAfter =
            guitest::Control<wxChoice>(filters, CFilterDlg::SavedList)->GetStringSelection().ToStdWstring();
        shownAfter = filters->settings.Profile.GetPointsInUse();
        guitest::SaveScreenshot(filters, "CFilterDlg-batch-curve");
        filters->EndModal(wxID_CANCEL);
    });
    guitest::ClickButton(dialog, CBatchDlg::FilterConfigure);
    EXPECT_EQ(chosen, name);
    EXPECT_EQ(shown, drawn.GetPoints());
    EXPECT_EQ(axisEnd, L"22");
    EXPECT_EQ(editorTitle, L"Graphic Filter Editor - " + name);
    EXPECT_EQ(editorShown, drawn.GetPoints());
    EXPECT_EQ(editorAxisEnd, L"22");
    if (edit) {
        FixArray expected = drawn.GetPoints();
        expected[3].gain += 1;
        EXPECT_EQ(edited, expected);
        EXPECT_EQ(shownAfter, expected) << "the editor's curve comes back to the dialog";
    } else {
        EXPECT_EQ(chosenAfter, name);
        EXPECT_EQ(shownAfter, drawn.GetPoints());
    }
}

// The batch's graphic curve, a saved filter drawn at 44.1 kHz, stays chosen and as drawn in the batch
// window (its Configure Filters and the editor) and in the stored settings, after the window was
// opened for 48 kHz and then 44.1 kHz recordings, whether it ran the batch or was closed unused. The
// window serves files of any rate: an edit there changes only the point edited.
TEST_F(BatchOpenCommandTest, TheBatchCurveStaysChosenAndAsDrawnWhateverTheRateItWasOpenedFor) {
    test_support::TempFolder folder("batchcurve");
    const std::filesystem::path side = folder.Path() / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(side));
    // Points at 2, 6, 12, 18 and 20.5 kHz of a 44.1 kHz recording, and the 0 dB ends.
    EqualizerProfile drawn;
    drawn.SetRateInUse(44100);
    drawn.GetPoints().assign(
        {{0, 0, 0}, {23, 0, 6}, {70, 0, -4}, {139, 0, 8}, {209, 0, 3}, {238, 0, -6}, {255, 0, 0}});
    drawn.UpdateTable();
    const std::wstring name = L"Warm";
    ASSERT_TRUE(settings_->options.Filters.SetProfile(name, drawn));
    FilterOptions &filter = settings_->options.Batch.Filter;
    filter.GraphicEnabled = true;
    filter.GraphicFilter = name;
    ASSERT_TRUE(settings_->options.Filters.GetProfile(name, filter.Profile));
    ASSERT_EQ(filter.Profile.GetSampleRate(), 44100);

    for (const bool start : {true, false}) {
        for (const int rate : {48000, 44100}) {
            SCOPED_TRACE(testing::Message() << (start ? "Start" : "Cancel") << " at " << rate);
            published_format::SetSampleRate(rate);
            std::wstring log;
            wxTheApp->CallAfter([&] {
                auto *dialog = guitest::WaitForModal<CBatchDlg>();
                ASSERT_NE(dialog, nullptr);
                {
                    SCOPED_TRACE("before");
                    CheckConfigureFilters(dialog, name, drawn, start && rate == 48000);
                }
                if (start) {
                    dialog->AddFiles({side.wstring()});
                    EXPECT_TRUE(dialog->FindWindow(wxID_OK)->IsEnabled());
                    guitest::ClickButton(dialog, wxID_OK);
                    log = dialog->GetLogText();
                    guitest::SaveScreenshot(dialog, "CBatchDlg-batch-open-filtered");
                    SCOPED_TRACE("after Start");
                    CheckConfigureFilters(dialog, name, drawn, false);
                }
                dialog->EndModal(wxID_CANCEL);
            });
            wxCommandEvent open(wxEVT_MENU, WxIdOf(cmd::BatchOpen));
            frame_->GetEventHandler()->ProcessEvent(open);
            if (start) {
                EXPECT_NE(log.find(L"----All Done----"), std::wstring::npos) << test_support::Narrow(log);
            }
            EXPECT_EQ(filter.GraphicFilter, name);
            EXPECT_EQ(filter.Profile.GetPoints(), drawn.GetPoints());
            EXPECT_EQ(filter.Profile.GetSampleRate(), 44100);
        }
    }
    EXPECT_TRUE(settings_->options.Filters.HoldsCurve(name, filter.Profile));
    EXPECT_TRUE(prompter_.asked.empty()) << wxString(prompter_.asked[0].text);
}

// Records every modal dialog but the batch window and lets none of them show: a batch runs unattended.
class NoOtherModalDialog : public wxModalDialogHook {
public:
    NoOtherModalDialog() { Register(); }
    ~NoOtherModalDialog() override { Unregister(); }
    std::vector<std::wstring> shown;

protected:
    int Enter(wxDialog *dialog) override {
        if (dynamic_cast<CBatchDlg *>(dialog))
            return wxID_NONE;
        shown.push_back(dialog->GetTitle().ToStdWstring());
        return wxID_OK;
    }
    void Exit(wxDialog *) override {}
};

// A batch over a recording with music from its first sample (no lead-in, no gap to take a noise
// profile from) runs to its end without a box. With the graphic equaliser alone no filter uses a
// noise profile, so there is nothing to tell; with hiss reduction the unreliable profile is told in
// the log, on a line of its own.
TEST_F(BatchOpenCommandTest, ABatchNeverStopsForTheNoiseProfileNotice) {
    test_support::TempFolder folder("batchnotice");
    const std::filesystem::path side = folder.Path() / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(side));
    const std::wstring notice = L"press 'F1' for additional help.";
    for (const bool hiss : {false, true}) {
        SCOPED_TRACE(hiss ? "hiss" : "graphic alone");
        FilterOptions &filter = settings_->options.Batch.Filter;
        filter.GraphicEnabled = !hiss;
        filter.HissEnabled = hiss;
        filter.HissSubtractValue = 2;
        NoOtherModalDialog boxes;
        prompter_.asked.clear();
        std::wstring log;
        wxTheApp->CallAfter([&] {
            auto *dialog = guitest::WaitForModal<CBatchDlg>();
            ASSERT_NE(dialog, nullptr);
            dialog->AddFiles({side.wstring()});
            guitest::ClickButton(dialog, wxID_OK);
            log = dialog->GetLogText();
            guitest::SaveScreenshot(dialog, hiss ? "CBatchDlg-notice-in-log" : "CBatchDlg-graphic-alone");
            dialog->EndModal(wxID_CANCEL);
        });
        wxCommandEvent open(wxEVT_MENU, WxIdOf(cmd::BatchOpen));
        frame_->GetEventHandler()->ProcessEvent(open);
        EXPECT_NE(log.find(L"----All Done----"), std::wstring::npos) << test_support::Narrow(log);
        EXPECT_TRUE(boxes.shown.empty()) << wxString(boxes.shown[0]);
        EXPECT_TRUE(prompter_.asked.empty()) << wxString(prompter_.asked[0].text);
        const size_t at = log.find(notice);
        if (!hiss) {
            EXPECT_EQ(log.find(L"Noise Profile"), std::wstring::npos) << test_support::Narrow(log);
            continue;
        }
        ASSERT_NE(at, std::wstring::npos) << test_support::Narrow(log);
        const size_t from = log.rfind(L"Warning\n", at);
        ASSERT_NE(from, std::wstring::npos) << test_support::Narrow(log);
        EXPECT_TRUE(from > 0 && log[from - 1] == L'\n') << test_support::Narrow(log);
        EXPECT_EQ(log.substr(at + notice.size(), 10), L"\n\tSaving: ") << test_support::Narrow(log);
        EXPECT_EQ(log.find(notice, at + 1), std::wstring::npos) << "told once: " << test_support::Narrow(log);
    }
}

} // namespace
