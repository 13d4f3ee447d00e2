// The file dialogs built from a filter list: the list the user sees and the filter selected first.
#include "app/dialogs/CFileDialogEx.h"
#include "audio/InputFileReader.h"
#include "tests/app/GuiTestSupport.h"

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
