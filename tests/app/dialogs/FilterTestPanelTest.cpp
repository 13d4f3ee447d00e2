// "Filters..." on an opened recording: the filter dialog in apply mode and its test panel, which
// filters once per change of the settings and puts the exact samples back when the tests end.
#include "app/FilterCommands.h"
#include "app/controls/CPlayButton.h"
#include "app/dialogs/CFilterDlg.h"
#include "app/dialogs/CTestFilterDlg.h"
#include "app/dialogs/FilterPreview.h"
#include "app/frame/DialogHelpKeys.h"
#include "app/frame/HelpContext.h"
#include "app/playback/PlaybackEngine.h"
#include "app/views/CClickList.h"
#include "app/views/CClickView.h"
#include "document/DocumentSettings.h"
#include "document/ProcessingState.h"
#include "platform/audio/FakeAudioBackend.h"
#include "settings/GlobalOptions.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/image.h>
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

// The tests play through the waveform view into a fake sound card.
class FilterTestPanelTest : public guitest::ShellWindowTest {
protected:
    // A scanned recording in the main window, played through the fake card.
    void SetUp() override {
        ShellWindowTest::SetUp();
        if (!HasFatalFailure())
            OpenScanned();
    }
    void OpenScanned() {
        const auto wave = folder_ / "side.wav";
        ASSERT_TRUE(guitest::WriteClickyRecording(wave));
        CPellar3Doc &doc = doc_->GetDoc();
        ASSERT_TRUE(doc.OpenAudioFile(wave.wstring()));
        doc.SetProcessingState(StateWaveNotScanned);
        ASSERT_TRUE(doc_->RescanAll());
        view_ = frame_->GetClickView();
        ASSERT_NE(view_, nullptr);
        FakeAudioBackend::Device device;
        device.name = L"Fake Out";
        card_.AddDevice(AudioDirection::Output, device);
        view_->SetAudioBackend(&card_);
        doc.GetSettings().GetGlobalOptions().OutputDevice = 0;
        before_ = WorkingCopy(doc);
        ASSERT_FALSE(before_.empty());
    }
    // "Filters..." with drive() acting on the shown dialog; false when a step failed (the dialog is
    // then cancelled for the test to end).
    bool RunFilters(const std::function<void(CFilterDlg *)> &drive) {
        bool driven = false;
        frame_->CallAfter([&] {
            CFilterDlg *dialog = nullptr;
            guitest::PumpUntil([&] { return (dialog = ShownFilterDialog()) != nullptr; });
            ASSERT_NE(dialog, nullptr);
            drive(dialog);
            driven = !HasFatalFailure();
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        filter_commands::OnFilters(*doc_);
        return driven;
    }
    void TearDown() override {
        if (CMainFrame::Get() == frame_ && frame_->GetClickView())
            frame_->GetClickView()->SetAudioBackend(nullptr);
        ShellWindowTest::TearDown();
    }
    wxString ButtonText() const {
        return view_->GetPlayButton() ? view_->GetPlayButton()->GetLook().text : wxString();
    }
    const PlaybackRange &Range() const { return view_->GetPlaybackEngine()->GetRange(); }
    // The device plays frames, and the view's 20 ms tick notices.
    void Advance(int64_t frames) {
        card_.Advance(frames);
        view_->OnPlaybackTimer();
    }

    test_support::TempFolder folder_{"quorvane-filterpanel"};
    FakeAudioBackend card_;
    CClickView *view_ = nullptr;
    // The working copy as opened.
    std::vector<int> before_;
};

TEST_F(FilterTestPanelTest, TestPanelFiltersOncePerChangeRestoresExactlyAndApplyFilters) {
    CPellar3Doc &doc = doc_->GetDoc();
    const std::vector<int> &before = before_;
    ASSERT_TRUE(RunFilters([&](CFilterDlg *dialog) {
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
        EXPECT_EQ(ButtonText(), L"Testing... Filtered");
        guitest::Pump();
        guitest::SaveScreenshot(dialog, "filter-test-panel");

        // A change while playing filters again and plays on.
        Toggle(dialog, CFilterDlg::TrebleCheck, true);
        EXPECT_EQ(preview->GetFilterRuns(), 2);
        EXPECT_TRUE(panel->IsPlaying());
        // "Play Original" puts the unfiltered samples back for as long as it plays.
        guitest::ClickButton(panel, CTestFilterDlg::PlayOriginal);
        EXPECT_EQ(WorkingCopy(doc), before);
        EXPECT_EQ(Range().mode, 0);
        EXPECT_EQ(ButtonText(), L"Testing... Original");
        guitest::ClickButton(panel, CTestFilterDlg::PlayNoise);
        EXPECT_EQ(ButtonText(), L"Testing... Noise");
        EXPECT_EQ(preview->GetFilterRuns(), 2);
        EXPECT_NE(WorkingCopy(doc), before);

        // Apply is refused while testing; End Tests restores the samples exactly.
        guitest::ClickButton(dialog, wxID_OK);
        EXPECT_TRUE(dialog->IsModal());
        guitest::ClickButton(panel, CTestFilterDlg::EndTestsButton);
        guitest::Pump();
        EXPECT_EQ(dialog->GetTestPanel(), nullptr);
        EXPECT_EQ(view_->GetPlayButton(), nullptr);
        EXPECT_EQ(WorkingCopy(doc), before);
        EXPECT_TRUE(dialog->FindWindow(wxID_OK)->IsShown());

        Toggle(dialog, CFilterDlg::TrebleCheck, false);
        guitest::ClickButton(dialog, wxID_OK);
    }));
    EXPECT_TRUE(doc.GetFilterState().Applied().rumble);
    EXPECT_EQ(doc.GetFilterState().Applied().treble, 0);
    EXPECT_TRUE(doc.GetFilterState().IsFiltered());
}

// Each play button has the waveform view play the test range in its source, with the play button
// saying what is tested and the play cursor moving; the Loop check is the view's repeat flag.
TEST_F(FilterTestPanelTest, TestPanelPlaysItsRangeInTheWaveformViewAndLoopsWithTheCheckBox) {
    CPellar3Doc &doc = doc_->GetDoc();
    const std::vector<int> &before = before_;
    ASSERT_TRUE(RunFilters([&](CFilterDlg *dialog) {
        Toggle(dialog, CFilterDlg::TrebleCheck, true);
        guitest::ClickButton(dialog, CFilterDlg::Test);
        CTestFilterDlg *panel = dialog->GetTestPanel();
        ASSERT_NE(panel, nullptr);

        struct Row {
            int button;
            bool superimpose;
            int mode;
            const wchar_t *text;
        };
        const Row rows[] = {
            {CTestFilterDlg::PlayFiltered, false, 1, L"Testing... Filtered"},
            {CTestFilterDlg::PlayOriginal, false, 0, L"Testing... Original"},
            {CTestFilterDlg::PlayNoise, false, 2, L"Testing... Noise"},
            // Superimposed, the original is the recording with its filters already applied.
            {CTestFilterDlg::PlayOriginal, true, 1, L"Testing... Existing"},
            {CTestFilterDlg::PlayFiltered, true, 1, L"Testing... Filtered"},
        };
        for (const Row &r : rows) {
            SCOPED_TRACE(r.text);
            guitest::Choose(dialog, r.superimpose ? CFilterDlg::Superimpose : CFilterDlg::Replace);
            guitest::ClickButton(panel, r.button);
            ASSERT_TRUE(view_->IsPlaying());
            // The view plays the document's block, which is the test range.
            FilterPreview *preview = dialog->GetPreview();
            ASSERT_TRUE(preview->HasRange());
            EXPECT_EQ(doc.GetSelection().GetBlockStart(), preview->GetRangeStart());
            EXPECT_EQ(doc.GetSelection().GetBlockEnd(), preview->GetRangeEnd());
            EXPECT_EQ(Range().start, doc.FileToSplicedPosition(preview->GetRangeStart()));
            EXPECT_EQ(Range().end, doc.FileToSplicedPosition(preview->GetRangeEnd()));
            EXPECT_EQ(Range().mode, r.mode);
            ASSERT_NE(view_->GetPlayButton(), nullptr);
            EXPECT_TRUE(view_->GetPlayButton()->IsTestMode());
            EXPECT_EQ(ButtonText(), r.text);
            // The play cursor follows the device.
            Advance(4410);
            const int64_t played = Range().start + 4410 * 4;
            EXPECT_EQ(view_->GetPlaybackEngine()->GetPlayPosition(), played);
            EXPECT_NEAR(view_->GetPlayCursorX(), view_->GetGeometry().XOf(played), 1);
        }
        guitest::Choose(dialog, CFilterDlg::Replace);
        // Played on to just past the middle of the window, where the cursor shows.
        Advance((view_->GetGeometry().centre - Range().start) / 4 + 100);
        ASSERT_GT(view_->GetPlayCursorX(), view_->GetClientSize().x / 2);
        ASSERT_LT(view_->GetPlayCursorX(), view_->GetClientSize().x - 10);
        view_->GetPlayButton()->Refresh();
        guitest::Pump();
        guitest::SaveScreenshot(frame_, "filter-test-main-window");
        // The cursor shows over the block the test plays: the inverse of the block's colour beside it.
        guitest::SaveScreenshot(view_, "filter-test-play-cursor");
        wxImage shot;
        ASSERT_TRUE(shot.LoadFile(QUORVANE_SCREENSHOTS "/filter-test-play-cursor.png", wxBITMAP_TYPE_PNG));
        const int x = view_->GetPlayCursorX(), y = 40;
        ASSERT_LT(x + 6, shot.GetWidth());
        auto colour = [&](int px, bool inverse) {
            const int d = inverse ? 255 : 0;
            return wxColour(std::abs(d - shot.GetRed(px, y)), std::abs(d - shot.GetGreen(px, y)),
                            std::abs(d - shot.GetBlue(px, y)))
                .GetAsString(wxC2S_HTML_SYNTAX);
        };
        EXPECT_EQ(colour(x, false), colour(x + 6, true));

        // Loop on: the range starts again at its end, until the check is cleared.
        Toggle(panel, CTestFilterDlg::Loop, true);
        EXPECT_TRUE(view_->IsKeepPlaying());
        EXPECT_TRUE(dialog->settings.PreviewLoop);
        const int64_t frames = (Range().end - Range().start) / 4;
        const int opened = card_.openCount;
        Advance(frames);
        EXPECT_TRUE(view_->IsPlaying());
        EXPECT_EQ(card_.openCount, opened + 1);
        EXPECT_EQ(view_->GetPlaybackEngine()->GetPlayPosition(), Range().start);
        EXPECT_EQ(ButtonText(), L"Testing... Filtered");
        // A new play request keeps looping.
        guitest::ClickButton(panel, CTestFilterDlg::PlayNoise);
        EXPECT_TRUE(view_->IsKeepPlaying());
        Toggle(panel, CTestFilterDlg::Loop, false);
        EXPECT_FALSE(view_->IsKeepPlaying());
        Advance(frames);
        EXPECT_FALSE(view_->IsPlaying());
        EXPECT_EQ(view_->GetPlayButton(), nullptr);

        // End Tests stops a running test and puts the exact samples back.
        guitest::ClickButton(panel, CTestFilterDlg::PlayFiltered);
        ASSERT_TRUE(view_->IsPlaying());
        EXPECT_NE(WorkingCopy(doc), before);
        guitest::ClickButton(panel, CTestFilterDlg::EndTestsButton);
        EXPECT_FALSE(view_->IsPlaying());
        EXPECT_EQ(view_->GetPlayButton(), nullptr);
        EXPECT_EQ(WorkingCopy(doc), before);
        EXPECT_FALSE(doc.GetSelection().HasBlock());
        guitest::Pump();
        guitest::ClickButton(dialog, wxID_CANCEL);
    }));
    EXPECT_EQ(WorkingCopy(doc), before);
}

} // namespace

// The test range is the document's block while the tests run, and a block leaves only the free cursor
// current: when the tests end, the correction that was current is current again, in the document and
// in the list, also after the dialog has closed.
TEST_F(FilterTestPanelTest, EndTestsMakesTheCorrectionCurrentAgain) {
    CPellar3Doc &doc = doc_->GetDoc();
    CClickList *list = frame_->GetClickList();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetItemCount(), 2);
    list->ChooseRow(2, false);
    guitest::Pump();
    const std::vector<int> chosen = list->GetSelectedRows();
    ASSERT_EQ(chosen.size(), 1u);
    const int current = doc.GetSelection().GetCurrentIndex();
    ASSERT_GE(current, 1);
    ASSERT_TRUE(RunFilters([&](CFilterDlg *dialog) {
        Toggle(dialog, CFilterDlg::RumbleCheck, true);
        guitest::ClickButton(dialog, CFilterDlg::Test);
        CTestFilterDlg *panel = dialog->GetTestPanel();
        ASSERT_NE(panel, nullptr);
        guitest::ClickButton(panel, CTestFilterDlg::PlayFiltered);
        EXPECT_EQ(doc.GetSelection().GetCurrentIndex(), -1) << "the test range is a block";
        guitest::ClickButton(panel, CTestFilterDlg::EndTestsButton);
        guitest::Pump();
        EXPECT_EQ(doc.GetSelection().GetCurrentIndex(), current);
        EXPECT_EQ(list->GetSelectedRows(), chosen);
    }));
    guitest::Pump();
    EXPECT_EQ(doc.GetSelection().GetCurrentIndex(), current);
    EXPECT_EQ(list->GetSelectedRows(), chosen);
}

// F1 right after End Tests reaches the dialog: the focus leaves the hidden panel for a button that is
// shown (keys sent to a hidden control reach nothing until Tab), and F1 there asks for the filters' help.
TEST_F(FilterTestPanelTest, F1AfterEndTestsReachesTheFilterDialog) {
    ASSERT_TRUE(RunFilters([&](CFilterDlg *dialog) {
        guitest::ClickButton(dialog, CFilterDlg::Test);
        CTestFilterDlg *panel = dialog->GetTestPanel();
        ASSERT_NE(panel, nullptr);
        guitest::ClickButton(panel, CTestFilterDlg::EndTestsButton);
        guitest::Pump();
        // The dialog's own focus widget (the X focus may be another window's while the suite runs).
        GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(dialog->GetHandle()));
        ASSERT_NE(focus, nullptr) << "the focus went with the panel";
        wxWindow *test = dialog->FindWindow(CFilterDlg::Test);
        ASSERT_NE(test, nullptr);
        EXPECT_TRUE(test->IsShownOnScreen());
        EXPECT_TRUE(focus == test->GetHandle() || gtk_widget_is_ancestor(focus, test->GetHandle()))
            << G_OBJECT_TYPE_NAME(focus);
        EXPECT_EQ(DialogHelpKeys::ContextOf(test), helpctx::kWindow + 164);
    }));
}
