// The dialogs as the document opens them from the main window.
#include "app/dialogs/CMergeDlg.h"
#include "app/dialogs/CSaveTracksDlg.h"
#include "app/dialogs/CTrackPropertiesDlg.h"
#include "audio/metadata/Metadata.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>

namespace {

// The first visible top-level window of type T, or null. Unlike guitest::WaitForModal it reports
// no failure and does not ask for a modal dialog, so callers can poll it until the dialog appears.
template <class T> T *FindShownDialog() {
    // The list also holds hidden windows and the main frame, hence the check for both type and
    // visibility.
    for (wxWindow *window : wxTopLevelWindows)
        if (auto *dialog = dynamic_cast<T *>(window); dialog && dialog->IsShown())
            return dialog;
    return nullptr;
}

// Adds nothing to the shared fixture, which supplies frame_ and doc_; it gives these tests a suite
// name of their own.
class DialogWiringTest : public guitest::ShellWindowTest {};

TEST_F(DialogWiringTest, MergeOpenJoinsTwoFilesChosenInTheDialogAndScansThem) {
    test_support::TempFolder folder("quorvane-mergewire");
    const auto first = folder / "side1.wav";
    const auto second = folder / "side2.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(first));
    ASSERT_TRUE(guitest::WriteClickyRecording(second));
    const std::wstring merged = folder.Wide("side1Merged.wav");
    // An ASSERT inside the callback leaves just the callback, not the test. The flag is set as its
    // last step, so the check after the command shows whether the callback got through to the end.
    bool driven = false;
    // Queued before the command because OnMergeOpen does not return until its dialog is closed.
    // The callback runs in the dialog's own event loop, while the locals it captures by reference
    // are still alive.
    frame_->CallAfter([&] {
        CMergeDlg *dialog = nullptr;
        guitest::PumpUntil([&] { return (dialog = FindShownDialog<CMergeDlg>()) != nullptr; });
        ASSERT_NE(dialog, nullptr);
        dialog->AddPaths({first.wstring(), second.wstring()}, false);
        // SetValue changes the box without sending an event, so no click handler runs for it.
        wxDynamicCast(dialog->FindWindow(CMergeDlg::AsTracks), wxCheckBox)->SetValue(true);
        // Stands in for the question about the merged file's name. Accepting the proposal makes
        // the result side1Merged.wav, the path the test looks for afterwards.
        dialog->askMergedName = [&](const std::wstring &proposed, std::wstring &chosen) {
            chosen = proposed;
            return true;
        };
        guitest::SaveScreenshot(dialog, "merge-from-document");
        // The OK event is handed to the button's handler, from where a command event travels up to
        // the dialog as it does after a real click.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog->FindWindow(wxID_OK));
        dialog->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
        driven = true;
    });
    // Blocks until the callback has pressed OK. The merge and the opening of its result are
    // finished when it returns, so the checks can follow directly.
    doc_->GetDoc().GetFileOpener().OnMergeOpen();
    ASSERT_TRUE(driven);
    ASSERT_TRUE(std::filesystem::exists(merged));
    EXPECT_EQ(doc_->GetDoc().GetRecording().sourcePath, merged);
    // Both inputs' data, one header.
    const auto inputBytes = std::filesystem::file_size(first);
    // 44 bytes is the size of a plain wave header. With inputs of 1000044 bytes the merged file
    // must have at least 2 * 1000000 bytes; the lower bound leaves room for its own header.
    EXPECT_GE(std::filesystem::file_size(merged), 2 * (inputBytes - 44));
    EXPECT_TRUE(std::filesystem::exists(first));
}

TEST_F(DialogWiringTest, SaveWritesTheFlacTracksChosenInTheDialog) {
    // The finished files are checked with these two programs, so the test is skipped, not failed,
    // where one of them is not installed.
    if (!test_support::HaveTool("flac") || !test_support::HaveTool("ffprobe"))
        GTEST_SKIP() << "flac or ffprobe missing";
    test_support::TempFolder folder("quorvane-savewire");
    const auto wave = folder / "side A.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    ASSERT_TRUE(doc_->GetDoc().OpenAudioFile(wave.wstring()));
    // The state is set back to not scanned, so the scan that follows starts from a recording
    // without results.
    doc_->GetDoc().SetProcessingState(StateWaveNotScanned);
    ASSERT_TRUE(doc_->RescanAll());
    // Entry 0 of the track array is not a track to save. The tracks are entries 1 to GetCount() -
    // 1, the numbers the file names use.
    const int trackCount = doc_->GetDoc().GetTrackList().Tracks().GetCount() - 1;
    ASSERT_GE(trackCount, 1);
    const std::wstring out = folder.Wide("out");
    bool driven = false;
    frame_->CallAfter([&] {
        CSaveTracksDlg *dialog = nullptr;
        guitest::PumpUntil([&] { return (dialog = FindShownDialog<CSaveTracksDlg>()) != nullptr; });
        ASSERT_NE(dialog, nullptr);
        auto *flac = wxDynamicCast(dialog->FindWindow(CSaveTracksDlg::Flac), wxRadioButton);
        // SetValue raises no event, so the radio button event is sent by hand for the dialog to
        // react to the new file type.
        flac->SetValue(true);
        wxCommandEvent choose(wxEVT_RADIOBUTTON, CSaveTracksDlg::Flac);
        choose.SetEventObject(flac);
        flac->GetEventHandler()->ProcessEvent(choose);
        // In the naming pattern # becomes the two-digit track number and Input the name of the
        // source file, so the first track is called "01 - side A".
        wxDynamicCast(dialog->FindWindow(CSaveTracksDlg::NamingBox), wxComboBox)->SetValue(L"# - Input");
        // The test does not create this folder, so saving has to make it before the first file is
        // written.
        dialog->SetOutputFolder(out);
        guitest::SaveScreenshot(dialog, "save-tracks-from-document");
        guitest::ClickButton(dialog, wxID_OK);
        driven = true;
    });
    // With its session saved once (File > Save Session...), saving the tracks saves the session again
    // without asking for a name.
    wxCommandEvent saveSession(wxEVT_MENU, WxIdOf(cmd::SaveSession));
    saveSession.SetEventObject(frame_);
    frame_->ProcessWindowEvent(saveSession);
    ASSERT_TRUE(doc_->GetDoc().SessionFileExists());
    // Marks the document as changed, so that finding it unmodified after SaveTracks shows the
    // session really was saved again.
    doc_->GetDoc().SetModifiedFlag(true);
    doc_->GetDoc().SaveTracks(false);
    ASSERT_TRUE(driven);
    EXPECT_FALSE(doc_->GetDoc().IsModified());
    for (int number = 1; number <= trackCount; ++number) {
        char name[64];
        std::snprintf(name, sizeof name, "/%02d - side A.flac", number);
        const std::string path = folder.Narrow("out") + name;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        // "flac -t" decodes the whole file and compares its checksum without writing output, so a
        // truncated or damaged track gives a non-zero exit code.
        EXPECT_EQ(test_support::RunTool({"flac", "-t", "-s", path}), 0) << path;
        std::string tags;
        // These options make ffprobe print the bare value of the track tag, without section lines
        // or the key, so the output can be read as a number.
        ASSERT_EQ(test_support::RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags=track",
                                         "-of", "default=nw=1:nk=1", path},
                                        &tags),
                  0);
        // Read as a number, "1" and "01" are equal and the line break after it is ignored.
        EXPECT_EQ(std::stoi(tags), number) << path;
    }
}

// The names come from the album record that the album and track dialogs edit (and the tags are written
// from), and "Properties" opens the track properties over the highlighted row.
TEST_F(DialogWiringTest, SaveTracksNamesFollowTheAlbumRecordAndPropertiesOpens) {
    test_support::TempFolder folder("quorvane-savealbum");
    const auto wave = folder / "side A.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    CPellar3Doc &doc = doc_->GetDoc();
    ASSERT_TRUE(doc.OpenAudioFile(wave.wstring()));
    doc.SetProcessingState(StateWaveNotScanned);
    ASSERT_TRUE(doc_->RescanAll());
    // Fewer than three entries means fewer than two tracks, as entry 0 is no track. The first
    // track is then halved, since the second row is highlighted below: from 1000 to 5000 the cut
    // falls at 1000 + 4000 / 2 = 3000.
    if (doc.GetTrackList().Tracks().GetCount() < 3) {
        ASSERT_TRUE(doc.SplitTrackAt(
            doc.GetTrackList().Tracks()[1].start +
            (doc.GetTrackList().Tracks()[1].end - doc.GetTrackList().Tracks()[1].start) / 2));
    }
    // A reference to the document's own record. It is filled in before SaveTracks opens the
    // dialog, which builds the names from it.
    Metadata &album = doc.GetReader().GetMetadata();
    album.albumTitle = L"Blue Side";
    album.genre = L"Jazz";
    album.discNumber = L"2";
    album.startTrack = 5;
    std::vector<std::wstring> paths;
    bool propertiesShown = false;
    frame_->CallAfter([&] {
        CSaveTracksDlg *dialog = nullptr;
        guitest::PumpUntil([&] { return (dialog = FindShownDialog<CSaveTracksDlg>()) != nullptr; });
        ASSERT_NE(dialog, nullptr);
        wxDynamicCast(dialog->FindWindow(CSaveTracksDlg::NamingBox), wxComboBox)
            ->SetValue(L"%album-%genre-%disc-#");
        dialog->SetOutputFolder(folder.Wide("out"));
        // Copied while the dialog is open, since it is cancelled before the names are compared.
        paths = dialog->GetPaths();
        // Rows count from 0, so this highlights the second track.
        wxDynamicCast(dialog->FindWindow(CSaveTracksDlg::TrackList), wxCheckListBox)->SetSelection(1);
        // A second callback, queued before the click on Properties because that click blocks until
        // the properties dialog closes. It runs in that dialog's event loop and ends it; then the
        // click returns and the line after it can cancel the outer dialog.
        dialog->CallAfter([&] {
            CTrackPropertiesDlg *properties = nullptr;
            guitest::PumpUntil(
                [&] { return (properties = FindShownDialog<CTrackPropertiesDlg>()) != nullptr; });
            ASSERT_NE(properties, nullptr);
            propertiesShown = true;
            guitest::SaveScreenshot(properties, "track-properties-from-save-tracks");
            properties->EndModal(wxID_CANCEL);
        });
        guitest::ClickButton(dialog, CSaveTracksDlg::Properties);
        guitest::ClickButton(dialog, wxID_CANCEL);
    });
    // The answer for a cancelled dialog, not a number of tracks.
    EXPECT_EQ(doc.SaveTracks(false), 2);
    EXPECT_TRUE(propertiesShown);
    ASSERT_FALSE(paths.empty());
    // The pattern is filled from the record as "Blue Side", "Jazz" and "2", and the number starts
    // at startTrack, so the first track gets 05. The stem leaves out the folder and the extension.
    EXPECT_EQ(std::filesystem::path(paths[0]).stem().wstring(), L"Blue Side-Jazz-2-05");
}

} // namespace
