// The save-tracks dialog under Xvfb, driven through its controls.
#include "app/dialogs/CSaveTracksDlg.h"
#include "audio/metadata/AlbumInfo.h"
#include "records/CTrackArray.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/TempFolder.h"

#include <fstream>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// One minute of audio as a position: 60 s * 44100 frames * 4 bytes = 10,584,000. The LL makes the
// whole product 64-bit, like the track positions built from it.
constexpr int64_t Minute = 60LL * 44100 * 4;

using guitest::Choose;
using guitest::Control;

// wxCheckBox::SetValue changes the box without sending an event, so the click is completed by
// hand. ProcessEvent runs the handlers before it returns, which lets a test check their effect on
// the next line.
void Tick(wxWindow *dialog, int id, bool on) {
    auto *box = Control<wxCheckBox>(dialog, id);
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(on);
    box->GetEventHandler()->ProcessEvent(event);
}

// Check sends no event either. Here the event's int is the row, not the new state, so the state
// has to be set in the list before the event goes out.
void TickRow(wxWindow *dialog, int row, bool on) {
    auto *list = Control<wxCheckListBox>(dialog, CSaveTracksDlg::TrackList);
    list->Check(row, on);
    wxCommandEvent event(wxEVT_CHECKLISTBOX, CSaveTracksDlg::TrackList);
    event.SetEventObject(list);
    event.SetInt(row);
    list->GetEventHandler()->ProcessEvent(event);
}

// Holds what the dialog is built from. The source handed to it points into this fixture, so each
// test makes its tracks and changes settings_ or album_ first, and then builds the dialog as a
// local that is gone before these members are.
class CSaveTracksDlgTest : public ::testing::Test {
protected:
    // The tracks abut and are one minute long, which is the 1:00 in the row labels. For i = 1 the
    // track runs from 10,584,000 to 21,168,000 and is titled "Song 2".
    void MakeTracks(int count) {
        for (int i = 0; i < count; ++i) {
            Track track;
            track.start = i * Minute;
            track.end = (i + 1) * Minute;
            track.title = L"Song " + std::to_wstring(i + 1);
            tracks_.Add(track);
        }
    }
    CSaveTracksDlg::Source MakeSource() {
        CSaveTracksDlg::Source source;
        source.tracks = &tracks_;
        source.album = &album_;
        // The names are first looked up beside this path: the overwrite test puts its file in the
        // same folder and sets no output folder.
        source.sourcePath = folder_.Wide("side.wav");
        return source;
    }
    ScopedConfigFolder config_;
    guitest::TestPrompter prompter_;
    test_support::TempFolder folder_{"quorvane-savedlg"};
    CTrackArray tracks_;
    // Built from tracks_, so it has to be declared after it.
    AlbumInfo album_{tracks_};
    ExternalEncoders encoders_;
    ProcessingOptions settings_{nullptr};
};

TEST_F(CSaveTracksDlgTest, FlacWithARuleAndFolderHandsBackTicketTracksNumbersAndPaths) {
    MakeTracks(4);
    CSaveTracksDlg dialog(encoders_, settings_, MakeSource());
    const std::wstring out = folder_.Wide("out");
    int result = guitest::RunModal(dialog, [&] {
        auto *rows = Control<wxCheckListBox>(&dialog, CSaveTracksDlg::TrackList);
        for (unsigned i = 0; i < rows->GetCount(); ++i)
            EXPECT_TRUE(rows->IsChecked(i));
        // Every row ticked: the numbering switch has nothing to decide.
        EXPECT_FALSE(dialog.FindWindow(CSaveTracksDlg::Consecutive)->IsEnabled());
        // Rows count from 0: unticking 0 and 2 leaves the second and fourth tracks, which are
        // renumbered 1 and 2.
        TickRow(&dialog, 0, false);
        TickRow(&dialog, 2, false);
        EXPECT_TRUE(dialog.FindWindow(CSaveTracksDlg::Consecutive)->IsEnabled());
        EXPECT_EQ(rows->GetString(1), L"Track 1    1:00   Song 2");
        EXPECT_EQ(rows->GetString(0), L" ---            1:00   Song 1");
        Choose(&dialog, CSaveTracksDlg::Flac);
        Control<wxComboBox>(&dialog, CSaveTracksDlg::NamingBox)->SetValue(L"Album");
        // Without a number or title the two names are the same: OK waits.
        EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
        // The rule puts a two-digit number before the title, so track 2, now numbered 1, becomes
        // "01 Song 2".
        Control<wxComboBox>(&dialog, CSaveTracksDlg::NamingBox)->SetValue(L"# Title");
        dialog.SetOutputFolder(out);
        EXPECT_EQ(Control<wxTextCtrl>(&dialog, CSaveTracksDlg::FolderEdit)->GetValue(), out + L"/");
        auto *names = Control<wxListView>(&dialog, CSaveTracksDlg::NamesList);
        EXPECT_EQ(names->GetItemCount(), 2);
        EXPECT_EQ(names->GetItemText(0), L"01 Song 2.flac");
        guitest::SaveScreenshot(&dialog, "save-tracks");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    // Tracks are given by their place in the list counted from 1, so rows 1 and 3 come back as 2
    // and 4; the three lists run in parallel.
    EXPECT_EQ(dialog.GetTracks(), (std::vector<int>{2, 4}));
    EXPECT_EQ(dialog.GetNumbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(dialog.GetPaths(),
              (std::vector<std::wstring>{out + L"/01 Song 2.flac", out + L"/02 Song 4.flac"}));
    EXPECT_EQ(dialog.GetFolder(), out + L"/");
    EXPECT_EQ(dialog.GetSettings().Output.FileType, static_cast<int>(OutputFileType::Flac));
    EXPECT_EQ(dialog.GetSettings().Output.NamingRule, L"# Title");
}

TEST_F(CSaveTracksDlgTest, ScaleGainTypedJustBeforeOkIsClampedAndExistingFilesAreNoted) {
    MakeTracks(2);
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // dialog looks for it.
    std::ofstream(folder_ / "01 Song 1.wav") << "x";
    settings_.Output.NamingRule = L"# Title";
    CSaveTracksDlg dialog(encoders_, settings_, MakeSource());
    int result = guitest::RunModal(dialog, [&] {
        EXPECT_EQ(Control<wxStaticText>(&dialog, CSaveTracksDlg::Note)->GetLabel(),
                  L"*File already exists and will be overwritten");
        EXPECT_EQ(Control<wxListView>(&dialog, CSaveTracksDlg::NamesList)->GetItemText(0), L"*01 Song 1.wav");
        // Normalise and Scale exclude each other: ticking the second clears the first.
        Tick(&dialog, CSaveTracksDlg::Normalise, true);
        Tick(&dialog, CSaveTracksDlg::Scale, true);
        EXPECT_FALSE(Control<wxCheckBox>(&dialog, CSaveTracksDlg::Normalise)->GetValue());
        auto *level = Control<wxComboBox>(&dialog, CSaveTracksDlg::LevelBox);
        level->SetValue(L"12.7");
        Tick(&dialog, CSaveTracksDlg::Resample, true);
        EXPECT_EQ(level->GetValue(), L"10");
        EXPECT_EQ(Control<wxStaticText>(&dialog, CSaveTracksDlg::RateLabel)->GetLabel(), L"44100/16");
        // Typed again with no other control touched afterwards, so that OK itself has to bring
        // 12.7 down to 10.
        level->SetValue(L"12.7");
        guitest::SaveScreenshot(&dialog, "save-tracks-existing");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_TRUE(dialog.GetSettings().Output.Scale);
    EXPECT_EQ(dialog.GetSettings().Output.Gain, 10);
}

TEST_F(CSaveTracksDlgTest, ASingleTrackStartsWithItsOwnNumberAndRenumbersOnRequest) {
    MakeTracks(1);
    // Must precede the dialog: a lone track takes its number from here, hence "Track 5".
    album_.startTrack = 5;
    CSaveTracksDlg dialog(encoders_, settings_, MakeSource());
    guitest::RunModal(dialog, [&] {
        EXPECT_EQ(Control<wxCheckBox>(&dialog, CSaveTracksDlg::Consecutive)->GetLabel(), L"Re-number track");
        EXPECT_FALSE(Control<wxCheckBox>(&dialog, CSaveTracksDlg::Consecutive)->GetValue());
        EXPECT_FALSE(dialog.FindWindow(CSaveTracksDlg::StartEdit)->IsEnabled());
        EXPECT_FALSE(dialog.FindWindow(CSaveTracksDlg::SelectAll)->IsEnabled());
        EXPECT_EQ(Control<wxCheckListBox>(&dialog, CSaveTracksDlg::TrackList)->GetString(0),
                  L"Track 5    1:00   Song 1");
        Tick(&dialog, CSaveTracksDlg::Consecutive, true);
        auto *start = Control<wxTextCtrl>(&dialog, CSaveTracksDlg::StartEdit);
        EXPECT_TRUE(start->IsEnabled());
        EXPECT_EQ(start->GetValue(), L"5");
        // wxTextCtrl::SetValue sends its own text event, so none is made by hand; the 0 is raised
        // to 1 at once.
        start->SetValue(L"0");
        EXPECT_EQ(start->GetValue(), L"1");
        // OK is not pressed in this test, so the number is read from the model while the dialog is
        // open.
        EXPECT_EQ(dialog.GetModel().GetOutputs().at(0).number, 1);
        guitest::SaveScreenshot(&dialog, "save-tracks-single");
    });
}

} // namespace
