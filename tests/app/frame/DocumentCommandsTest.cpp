// The document's commands in the main window: enabled and checked states by processing state, block,
// filters and playback (a table); the lower-view display commands, the splice and display switches
// routed through the real menus; the status panes and the status text.
#include "app/dialogs/CEditDlg.h"
#include "app/dialogs/CProfileDlg.h"
#include "app/dialogs/CStatusDlg.h"
#include "app/frame/DocumentCommandState.h"
#include "app/views/CClickView.h"
#include "app/views/CPellar3View.h"
#include "document/ProcessingState.h"
#include "foundation/Format.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <wx/menu.h>
#include <wx/statusbr.h>

#include <functional>

namespace {

class DocumentCommandsTest : public guitest::ShellWindowTest {
protected:
    void OpenClicky() {
        const auto wave = folder_ / "side.wav";
        ASSERT_TRUE(guitest::WriteClickyRecording(wave));
        ASSERT_TRUE(OpenStartFile(*doc_, wave.wstring()));
        guitest::Pump();
    }
    CPellar3Doc &Doc() { return doc_->GetDoc(); }

    test_support::TempFolder folder_{"quorvane-commands"};
};

// Columns: no file, opened and not scanned, scanned, scanned with a block shown, scanned while
// playing, scanned with filters applied.
enum Column { kEmpty, kOpened, kScanned, kBlock, kPlaying, kFiltered, kColumns };

struct Row {
    int id;
    const char *enabled; // one of "01" per column
};

const Row kRows[] = {
    {32773, "011101"},                    // Re-Scan All: a file, idle
    {32871, "011100"},                    // Re-Scan Clicks: idle, unfiltered
    {188, "011100"},                      // Super-Scan Clicks
    {32872, "011101"},                    // Re-Scan Tracks
    {32913, "011101"},                    // Find
    {32865, "000100"},                    // Remove Corrections: a block, unfiltered
    {32866, "000100"},                    // block Re-Scan
    {32867, "000100"},                    // block Super-Scan
    {32937, "000100"},                    // cut
    {32939, "000100"},                    // Merge Tracks in Block
    {32820, "000100"},                    // Merge Tracks: a block (no boundary is current)
    {32868, "111111"},                    // Record
    {57603, "011101"},                    // Save: a file, idle
    {57604, "111101"},                    // Save Session As
    {33051, "111101"},                    // Save Session
    {32826, "011101"},                    // Save && Close: a file, idle
    {32889, "000001"},                    // Remove Filtering: filters applied
    {32898, "001001"},                    // Edit Noise Profile: state >= 3, idle, no block shown
    {32887, "001001"},                    // Normalise: state >= 2, idle, no block shown
    {32890, "001001"},                    // Goto Max Sample
    {33070, "001001"},                    // Amplify
    {32896, "001001"},                    // Filters
    {32899, "001001"},                    // Channel Balance: and stereo
    {33015, "000000"},                    // Undo Volume Changes: no gain changed
    {32923, "000000"},                    // Undo Cut: no cut marker current
    {32996, "000000"},                    // Cue Markers -> Tracks: no cues
    {32938, "001111"},                    // Gapless: state > 1
    {32860, "001111"},                    // Signature: a correction listed, overview
    {32930, "111111"},                    // Fade Linear
    {32931, "111111"},                    // Fade Logarithmic
    {32926, "111111"},                    // splice choices
    {32928, "111111"}, {33068, "111111"}, // Auto track view
    {33020, "111111"},                    // Overview
    {32905, "111111"},                    // Spectrum
    {33019, "111111"},                    // Spectrogram
    {57600, "111111"},                    // Open
    {33010, "111111"},                    // Merge Open
    {190, "111111"},                      // Batch Open
    {32907, "111111"},                    // Paths
    {33013, "111111"},                    // External Encoders
    {33038, "111111"},                    // Load Settings
    {33039, "111111"},                    // Save Settings
    {32775, "111111"},                    // Auto-Scan Options
    {32921, "111111"},                    // delete key
    {32912, "111111"},                    // List
    {32900, "111111"},                    // Status
    {33064, "111111"},                    // wave/track switch
    {32999, "111111"},                    // Session File Properties
    {35000, "111111"},                    // the Tracks menu's items
};

} // namespace

TEST_F(DocumentCommandsTest, EveryCommandIsEnabledAsItsRuleSaysInEachState) {
    CommandContext contexts[kColumns];
    for (CommandContext &context : contexts) {
        context.doc = &Doc();
        context.view = &settings_->options.View;
    }
    std::vector<CommandState> states[kColumns];
    auto take = [&](Column column) {
        for (const Row &row : kRows) {
            std::optional<CommandState> state = GetDocumentCommandState(contexts[column], row.id);
            ASSERT_TRUE(state.has_value()) << row.id;
            states[column].push_back(*state);
        }
    };
    take(kEmpty);
    const auto wave = folder_ / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    ASSERT_TRUE(Doc().OpenAudioFile(wave.wstring()));
    Doc().SetProcessingState(StateWaveNotScanned);
    take(kOpened);
    ASSERT_TRUE(doc_->RescanAll());
    Doc().SetProcessingState(StateWaveNotCorrected);
    take(kScanned);
    // A block as the waveform view shows it.
    Doc().SetBlock(Doc().GetRecording().start + 4 * 4410, Doc().GetRecording().start + 4 * 44100);
    contexts[kBlock].showingBlock = true;
    take(kBlock);
    Doc().SetBlock(0, 0);
    contexts[kPlaying].playing = true;
    take(kPlaying);
    Doc().GetFilterState().SetFiltered(true);
    ASSERT_TRUE(Doc().GetFilterState().AreFiltersApplied());
    take(kFiltered);
    Doc().GetFilterState().SetFiltered(false);

    for (int column = 0; column < kColumns; ++column)
        for (size_t i = 0; i < std::size(kRows); ++i)
            EXPECT_EQ(states[column][i].enabled, kRows[i].enabled[column] == '1')
                << "command " << kRows[i].id << " in column " << column;
    // Ids the document does not carry are left to others.
    EXPECT_FALSE(GetDocumentCommandState(contexts[kScanned], 57665).has_value());
    EXPECT_FALSE(GetDocumentCommandState(contexts[kScanned], 32783).has_value());
}

TEST_F(DocumentCommandsTest, CheckMarksFollowTheDocument) {
    OpenClicky();
    CommandContext context;
    context.doc = &Doc();
    context.view = &settings_->options.View;
    auto checked = [&](int id) { return GetDocumentCommandState(context, id)->checked.value_or(false); };
    struct Case {
        const char *what;
        std::function<void()> set;
        std::vector<std::pair<int, bool>> marks;
    };
    const Case cases[] = {
        {"overview", [&] { Send(33020); }, {{33020, true}, {32905, false}, {33019, false}}},
        {"spectrum", [&] { Send(32905); }, {{33020, false}, {32905, true}, {33019, false}}},
        {"spectrogram", [&] { Send(33019); }, {{33020, false}, {32905, false}, {33019, true}}},
        {"logarithmic fades", [&] { Send(32931); }, {{32930, false}, {32931, true}}},
        {"linear fades", [&] { Send(32930); }, {{32930, true}, {32931, false}}},
        {"middle splice", [&] { Send(32927); }, {{32926, false}, {32927, true}, {32928, false}}},
        {"gapless", [&] { Doc().SetGapless(true); }, {{32938, true}}},
        {"whole side", [&] { Doc().GetTrackList().SetCurrentTrack(0); }, {{35000, true}, {35001, false}}},
    };
    for (const Case &c : cases) {
        c.set();
        for (const auto &[id, mark] : c.marks)
            EXPECT_EQ(checked(id), mark) << c.what << ": " << id;
    }
    const bool autoView = settings_->options.View.AutoSwitchToTrackView;
    Send(33068);
    EXPECT_NE(checked(33068), autoView);
    EXPECT_NE(settings_->options.View.AutoSwitchToTrackView, autoView);
    // The menu shows the same marks.
    Send(32905);
    EXPECT_TRUE(UpdatedItem(32905)->IsChecked());
    EXPECT_FALSE(UpdatedItem(33020)->IsChecked());
}

TEST_F(DocumentCommandsTest, LowerViewDisplayCommandsSwitchTheView) {
    OpenClicky();
    CPellar3View *lower = frame_->GetLowerView();
    Send(32905);
    EXPECT_EQ(lower->GetDisplay(), CPellar3View::kSpectrum);
    EXPECT_EQ(Doc().Flags().lowerViewMode, 1);
    Send(33019);
    EXPECT_EQ(lower->GetDisplay(), CPellar3View::kSpectrogram);
    EXPECT_TRUE(Doc().Flags().spectrogram);
    Send(33020);
    EXPECT_EQ(lower->GetDisplay(), CPellar3View::kOverview);
    EXPECT_FALSE(Doc().Flags().spectrogram);
    // The view's own choice reaches the document, so the menu marks follow it.
    lower->SetDisplay(CPellar3View::kSpectrum);
    EXPECT_TRUE(UpdatedItem(32905)->IsChecked());
    lower->SetDisplay(CPellar3View::kOverview);

    // Signature: toggles the saved view setting and the document's flag.
    const bool before = settings_->options.View.Signature;
    Send(32860);
    EXPECT_NE(settings_->options.View.Signature, before);
    EXPECT_EQ(Doc().Flags().signature, settings_->options.View.Signature);

    // F5's command switches between the wave and the track display.
    const bool wave = frame_->IsWaveMode();
    Send(33064);
    EXPECT_NE(frame_->IsWaveMode(), wave);
    Send(33064);
    EXPECT_EQ(frame_->IsWaveMode(), wave);
}

TEST_F(DocumentCommandsTest, RoutedMenuItemsAreEnabled) {
    OpenClicky();
    for (int id : {33020, 32905, 33019, 32900, 32930, 57604, 33051, 32938, 32907, 33013, 32913, 32912, 32896,
                   33070, 32887, 32898}) {
        wxMenuItem *item = UpdatedItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_TRUE(item->IsEnabled()) << id;
    }
}

TEST_F(DocumentCommandsTest, EditNoiseProfileShowsItsWindowAndCancelGivesTheControlsBack) {
    OpenClicky();
    Send(32898);
    guitest::Pump();
    auto *window = wxDynamicCast(wxWindow::FindWindowById(223), CProfileDlg);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    guitest::SaveScreenshot(window, "noise-profile-from-menu");
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(window->FindWindow(wxID_CANCEL));
    window->GetEventHandler()->ProcessEvent(cancel);
    guitest::Pump();
    EXPECT_FALSE(window->IsShown());
}

TEST_F(DocumentCommandsTest, AdjustingACorrectionShowsTheEditWindowAndAbortPutsItBack) {
    OpenClicky();
    CPellar3Doc &doc = Doc();
    ASSERT_GT(doc.GetRecords().Clicks().GetCount(), 3);
    int index = 1;
    while (index + 1 < doc.GetRecords().Clicks().GetCount() &&
           !doc.GetRecords().Clicks()[index].IsCorrection())
        ++index;
    ASSERT_LT(index + 1, doc.GetRecords().Clicks().GetCount());
    doc.SelectClick(index);
    guitest::Pump();
    const Click before = *doc.GetSelection().Current().get();
    CClickView *view = frame_->GetClickView();
    ASSERT_NE(view, nullptr);
    guitest::TestPrompter yes;
    yes.fallback = IDYES;
    ASSERT_TRUE(view->RunCommand(cmd::AdjustInsert));
    guitest::Pump();
    auto *edit = wxDynamicCast(wxWindow::FindWindowById(140), CEditDlg);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsShown());
    EXPECT_EQ(edit->GetTitle(), L"User Adjust Mode");
    guitest::SaveScreenshot(edit, "edit-tool-from-view");
    // What a drag of the edge does.
    ASSERT_TRUE(doc.EditCorrection(doc.GetCurrentIndex(),
                                   (before.width & ~Click::WidthCodeMask) | (before.GetWidthCode() + 8), 0));
    EXPECT_NE(doc.GetSelection().Current().get()->width, before.width);
    wxCommandEvent abort(wxEVT_BUTTON, wxID_CANCEL);
    abort.SetEventObject(edit->FindWindow(wxID_CANCEL));
    edit->GetEventHandler()->ProcessEvent(abort);
    guitest::Pump();
    EXPECT_FALSE(edit->IsShown());
    EXPECT_FALSE(view->IsAdjustMode());
    EXPECT_EQ(doc.GetSelection().Current().get()->width, before.width);
    EXPECT_EQ(doc.GetSelection().Current().get()->position, before.position);
}

TEST_F(DocumentCommandsTest, StatusPanesCountClicksAndShowThePointer) {
    StatusPaneTexts empty = GetStatusPaneTexts(Doc(), 0);
    EXPECT_EQ(empty.state, L" Wave Not Loaded");
    EXPECT_EQ(empty.clicks, L"Clicks: 0");
    OpenClicky();
    CPellar3Doc &doc = Doc();
    const int tracks = doc.GetTrackList().Tracks().GetCount();
    const int clicks = doc.GetRecords().Clicks().GetCount() - 2 * tracks -
                       doc.GetCuts().BlocksForChange().GetCount() -
                       int(doc.GetTrackList().CuePositions().size());
    ASSERT_GT(clicks, 0);
    doc.GetTrackList().SetCurrentTrack(0);
    const StatusPaneTexts texts = GetStatusPaneTexts(doc, 0);
    EXPECT_EQ(texts.state, L" " + GetProcessingStateText(doc.GetProcessingState()));
    EXPECT_EQ(texts.clicks, Format(L"Clicks: %d", clicks));
    EXPECT_EQ(texts.tracks, Format(L"Tracks: %d", tracks - 1));

    // A quarter of a second before the current track's start.
    ASSERT_TRUE(doc.SplitTrackAt(doc.GetRecording().start + 4 * 44100 * 6));
    ASSERT_EQ(doc.GetTrackList().Tracks().GetCount(), tracks + 1);
    doc.GetTrackList().SetCurrentTrack(2);
    const int64_t start = doc.GetTrackList().Tracks()[2].start;
    EXPECT_EQ(GetStatusPaneTexts(doc, start - 4 * 11025).tracks, L"-00:00:250");
    EXPECT_EQ(GetStatusPaneTexts(doc, start + 4 * 44100 * 2).tracks, L" 00:02:000");
    EXPECT_EQ(GetStatusPaneTexts(doc, 0).tracks, Format(L"Tr.2 of %d", tracks));
    // Below 1 the value names a track.
    EXPECT_EQ(GetStatusPaneTexts(doc, -1).tracks, doc.GetTrackList().Tracks()[1].GetLabel(1));
    EXPECT_EQ(FormatSignedTime(-4 * 11025, 44100, true), L"-00:00:250");
    EXPECT_EQ(FormatSignedTime(4 * 44100 * 61, 44100, true), L" 01:01:000");

    // The panes show it at the next idle pass.
    frame_->GetStatusBar()->SetStatusText(L"", CMainFrame::kClicksPane);
    guitest::Pump();
    EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(CMainFrame::kClicksPane),
              GetStatusPaneTexts(doc, 0).clicks);
}

TEST_F(DocumentCommandsTest, StatusTextListsTracksClicksFiltersLevelsAndFormat) {
    EXPECT_EQ(GetDocumentStatusText(Doc()), L"File Not Loaded");
    OpenClicky();
    CPellar3Doc &doc = Doc();
    const int entries = doc.GetTrackList().Tracks().GetCount();
    const int corrected = std::max(0, doc.GetRecords().Clicks().GetCount() - 2 * entries);
    const std::wstring head = Format(L"Tracks Found:\t%d\n\nClicks Corrected:%d\n\n", entries - 1, corrected);
    const std::wstring tail =
        L"\n\nSample Rate:\t44.1 kS/sec\nBit Depth:\t16 bits per sample\nSample Format:\t" +
        doc.GetReader().GetFormat().GetFormatName();
    EXPECT_EQ(GetDocumentStatusText(doc),
              head + L"Currently Applied Filters:\n\tNone\n\nTreble Control:\tNone\n" +
                  L"\nVolume Adjustments\n\t\tLeft: +0.0dB\n\t\tRight: +0.0dB" + tail);

    AppliedFilters &applied = doc.GetFilterState().Applied();
    applied.rumble = true;
    applied.hissPasses = 1;
    applied.graphicProfileName = L"Warm";
    applied.treble = -2;
    doc.GetReader().leftGain = 2.0f;
    const std::wstring text = GetDocumentStatusText(doc);
    EXPECT_NE(text.find(L"Currently Applied Filters:\n\t\tRumble\n\t\tHiss\n\t\tGraphic - Warm\n\nTreble "
                        L"Control:\t-4dB\n"),
              std::wstring::npos)
        << text;
    EXPECT_NE(text.find(L"Left: +6.0dB"), std::wstring::npos) << text;
}

TEST_F(DocumentCommandsTest, StatusCommandShowsTheStatusDialog) {
    OpenClicky();
    wxString shown;
    bool seen = false;
    frame_->CallAfter([&] {
        for (wxWindow *window : wxTopLevelWindows)
            if (auto *dialog = dynamic_cast<CStatusDlg *>(window); dialog && dialog->IsModal()) {
                seen = true;
                shown = dialog->FindWindow(CStatusDlg::Text)->GetLabel();
                guitest::SaveScreenshot(dialog, "status-dialog");
                dialog->EndModal(wxID_OK);
            }
    });
    Send(32900);
    ASSERT_TRUE(seen);
    EXPECT_EQ(shown.ToStdWstring(), GetDocumentStatusText(Doc()));
}
