// The file dialogs built from a filter list: the list the user sees and the filter selected first.
#include "app/dialogs/CFileDialogEx.h"
#include "app/base/CommandTables.h"
#include "audio/InputFileReader.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

TEST(CFileDialogExTest, OffersTheFilterListWithEachPatternInBothCases) {
    // The open dialog's list: every readable kind, and all of them together first.
    CFileDialogEx open(nullptr, L"Open... Select Wave File to Process", L"", L"", GetInputFileFilter(),
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(
        open.GetWildcard(),
        L"All Compatible Files|*.ape;*.APE;*.flac;*.FLAC;*.mp3;*.MP3;*.ses;*.SES;*.bak;*.BAK;*.wav;*.WAV|"
        L"Ape Files (*.ape)|*.ape;*.APE|Flac Files (*.flac)|*.flac;*.FLAC|Mp3 Files (*.mp3)|*.mp3;*.MP3|"
        L"Quorvane Session Files (*.ses;*.bak)|*.ses;*.SES;*.bak;*.BAK|Wave Files  (*.wav)|*.wav;*.WAV");
    EXPECT_EQ(open.GetFilterIndex(), 0);

    // A row marked as the default is the one selected first; a pattern without letters stays single.
    const FileFilter pictures = BuildFileFilter(
        {{L"Jpeg Files", L"*.jpg"}, {L"Png Files", L"*.png"}, {L"Every File", L"*", true}}, false);
    CFileDialogEx save(nullptr, L"Save As", L"", L"folder.jpg", pictures, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(save.GetWildcard(),
              L"Jpeg Files (*.jpg)|*.jpg;*.JPG|Png Files (*.png)|*.png;*.PNG|Every File (*)|*");
    EXPECT_EQ(save.GetFilterIndex(), 2);
    EXPECT_EQ(save.GetFilename(), L"folder.jpg");
}

namespace {

// The wildcard of the application's open-file list as the dialogs hand it to GTK.
const wchar_t *const kOpenWildcard =
    L"All Compatible Files|*.ape;*.APE;*.flac;*.FLAC;*.mp3;*.MP3;*.ses;*.SES;*.bak;*.BAK;*.wav;*.WAV|"
    L"Ape Files (*.ape)|*.ape;*.APE|Flac Files (*.flac)|*.flac;*.FLAC|Mp3 Files (*.mp3)|*.mp3;*.MP3|"
    L"Quorvane Session Files (*.ses;*.bak)|*.ses;*.SES;*.bak;*.BAK|Wave Files  (*.wav)|*.wav;*.WAV";

class OpenDialogTest : public guitest::ShellWindowTest {};

} // namespace

// File > Open on a folder of recordings and a session: the chooser lists what the first filter takes,
// and GTK has nothing to complain about while it does (the run fails on any GTK warning or critical).
TEST_F(OpenDialogTest, ListsRecordingsAndSessionsOfTheFolderQuietly) {
    test_support::TempFolder folder("quorvane-open");
    ASSERT_TRUE(guitest::WriteClickyRecording(folder / "side A.wav"));
    if (!guitest::ConvertToFlac(folder / "side A.wav", folder / "side B.flac"))
        test_support::WriteBytes(folder / "side B.flac", "fLaC", 4);
    test_support::WriteBytes(folder / "side A.ses", "session", 7);
    test_support::WriteBytes(folder / "side A.bak", "session", 7);
    test_support::WriteBytes(folder / "notes.txt", "notes", 5);
    doc_->SetCurrentFolder(folder.Wide(""));

    guitest::FileDialogWatch watch(4, "open-dialog");
    wxCommandEvent open(wxEVT_MENU, WxIdOf(cmd::FileOpen));
    open.SetEventObject(frame_);
    frame_->ProcessWindowEvent(open);
    ASSERT_EQ(watch.shown.size(), 1u);
    EXPECT_EQ(watch.shown[0].message, L"Open... Select Wave File to Process");
    EXPECT_EQ(watch.shown[0].wildcard, kOpenWildcard);
    EXPECT_EQ(watch.shown[0].listed, 4) << "the two recordings, the session and its backup, not the text file";
    EXPECT_TRUE(doc_->GetDoc().GetRecording().sourcePath.empty());
}
