// "Filters..." on an opened recording: the filter dialog in apply mode and its test panel, which
// filters once per change of the settings and puts the exact samples back when the tests end.
#include "app/FilterCommands.h"
#include "app/controls/CPlayButton.h"
#include "app/dialogs/CFilterDlg.h"
#include "app/dialogs/CTestFilterDlg.h"
#include "app/dialogs/FilterPreview.h"
#include "app/views/CClickView.h"
#include "document/ProcessingState.h"
#include "platform/audio/FakeAudioBackend.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

namespace {

std::vector<int> WorkingCopy(CPellar3Doc &doc) {
    InputFileReader &reader = doc.GetReader();
    SampleBuffer buffer;
    std::vector<int> values;
    if (reader.ReadWorkSamples(reader.GetDataStart(), reader.GetDataEnd() - reader.GetDataStart(), buffer,
                               true) == 0)
        return values;
    for (int i = 0; i < buffer.GetCount(); ++i)
        values.push_back(buffer.GetSample(i));
    return values;
}

CFilterDlg *ShownFilterDialog() {
    for (wxWindow *window : wxTopLevelWindows)
        if (auto *dialog = dynamic_cast<CFilterDlg *>(window); dialog && dialog->IsShown())
            return dialog;
    return nullptr;
}

void Toggle(wxWindow *dialog, int id, bool on) {
    auto *box = wxDynamicCast(dialog->FindWindow(id), wxCheckBox);
    ASSERT_NE(box, nullptr);
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(on);
    box->GetEventHandler()->ProcessEvent(event);
}

class FilterTestPanelTest : public guitest::ShellWindowTest {
protected:
    void TearDown() override {
        CTestFilterDlg::SetAudioBackend(nullptr);
        ShellWindowTest::TearDown();
    }
};

TEST_F(FilterTestPanelTest, TestPanelFiltersOncePerChangeRestoresExactlyAndApplyFilters) {
    test_support::TempFolder folder("quorvane-filterpanel");
    const auto wave = folder / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    CPellar3Doc &doc = doc_->GetDoc();
    ASSERT_TRUE(doc.OpenAudioFile(wave.wstring()));
    doc.SetProcessingState(StateWaveNotScanned);
    ASSERT_TRUE(doc_->RescanAll());
    FakeAudioBackend backend;
    FakeAudioBackend::Device device;
    device.name = L"Fake Out";
    backend.AddDevice(AudioDirection::Output, device);
    CTestFilterDlg::SetAudioBackend(&backend);
    const std::vector<int> before = WorkingCopy(doc);
    ASSERT_FALSE(before.empty());

    bool driven = false;
    frame_->CallAfter([&] {
        CFilterDlg *dialog = nullptr;
        guitest::PumpUntil([&] { return (dialog = ShownFilterDialog()) != nullptr; });
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(wxDynamicCast(dialog->FindWindow(CFilterDlg::Summary), wxStaticText)->GetLabel(),
                  L"Currently Applied Filters:\nNone");
        Toggle(dialog, CFilterDlg::RumbleCheck, true);
        guitest::ClickButton(dialog, CFilterDlg::Test);
        CTestFilterDlg *panel = dialog->GetTestPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(dialog->FindWindow(wxID_OK)->IsShown());

        // Filtered twice without a change filters once; the range holds the filtered samples.
        guitest::ClickButton(panel, CTestFilterDlg::PlayFiltered);
        guitest::ClickButton(panel, CTestFilterDlg::PlayFiltered);
        FilterPreview *preview = dialog->GetPreview();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->GetFilterRuns(), 1);
        EXPECT_TRUE(preview->IsFilteredValid());
        EXPECT_TRUE(panel->IsPlaying());
        EXPECT_NE(WorkingCopy(doc), before);
        // The status bar's play button names what is tested.
        CClickView *view = frame_->GetClickView();
        ASSERT_NE(view, nullptr);
        auto buttonText = [view] {
            return view->GetPlayButton() ? view->GetPlayButton()->GetLook().text : wxString();
        };
        EXPECT_EQ(buttonText(), L"Testing... Filtered");
        guitest::Pump();
        guitest::SaveScreenshot(dialog, "filter-test-panel");

        // A change while playing filters again and plays on.
        Toggle(dialog, CFilterDlg::TrebleCheck, true);
        EXPECT_EQ(preview->GetFilterRuns(), 2);
        EXPECT_TRUE(panel->IsPlaying());
        // "Play Original" puts the unfiltered samples back for as long as it plays.
        guitest::ClickButton(panel, CTestFilterDlg::PlayOriginal);
        EXPECT_EQ(WorkingCopy(doc), before);
        EXPECT_EQ(panel->GetPlayedRange().mode, 0);
        EXPECT_EQ(buttonText(), L"Testing... Original");
        guitest::ClickButton(panel, CTestFilterDlg::PlayNoise);
        EXPECT_EQ(buttonText(), L"Testing... Noise");
        EXPECT_EQ(preview->GetFilterRuns(), 2);
        EXPECT_NE(WorkingCopy(doc), before);

        // Apply is refused while testing; End Tests restores the samples exactly.
        guitest::ClickButton(dialog, wxID_OK);
        EXPECT_TRUE(dialog->IsModal());
        guitest::ClickButton(panel, CTestFilterDlg::EndTestsButton);
        guitest::Pump();
        EXPECT_EQ(dialog->GetTestPanel(), nullptr);
        EXPECT_EQ(view->GetPlayButton(), nullptr);
        EXPECT_EQ(WorkingCopy(doc), before);
        EXPECT_TRUE(dialog->FindWindow(wxID_OK)->IsShown());

        Toggle(dialog, CFilterDlg::TrebleCheck, false);
        guitest::ClickButton(dialog, wxID_OK);
        driven = true;
    });
    filter_commands::OnFilters(*doc_);
    ASSERT_TRUE(driven);
    EXPECT_TRUE(doc.GetAppliedFilters().rumble);
    EXPECT_EQ(doc.GetAppliedFilters().treble, 0);
    EXPECT_TRUE(doc.IsFiltered());
}

} // namespace
