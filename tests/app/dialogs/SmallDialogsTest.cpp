// The resample, merge, confirmation and status dialogs under Xvfb, with a screenshot of each.
#include "app/dialogs/CConfirmSaveDlg.h"
#include "app/dialogs/CMergeDlg.h"
#include "app/dialogs/CResampleDlg.h"
#include "app/dialogs/CStatusDlg.h"
#include "settings/ResampleOptions.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/TempFolder.h"

#include <fstream>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

namespace {

// Runs each dialog modally while a callback works its controls, then checks the modal result and
// what the dialog left in its options or members. RunModal returns only when the dialog has ended,
// so checks on the open window belong in the callback and checks on the outcome after it. A
// TestPrompter collects the messages so that their number and text can be compared. The merge test
// also replaces the question for a file name with a function of its own.
TEST(SmallDialogsTest, ResampleOpensAStrangeRateOn44100AndWarnsAboutAthShaping) {
    guitest::TestPrompter prompter;
    ResampleOptions options;
    options.Rate = 32000;
    CResampleDlg dialog(options, 44100, 16);
    int result = guitest::RunModal(dialog, [&] {
        auto *rate = wxDynamicCast(dialog.FindWindow(CResampleDlg::RateList), wxChoice);
        EXPECT_EQ(rate->GetStringSelection(), L"44100");
        EXPECT_EQ(wxDynamicCast(dialog.FindWindow(CResampleDlg::Info), wxStaticText)->GetLabel(),
                  L"The current file sample rate is 44100/16");
        // Row 2 is 88200, a rate for which ATH shaping cannot be had.
        rate->SetSelection(2);
        wxDynamicCast(dialog.FindWindow(CResampleDlg::DitherList), wxChoice)
            ->SetStringSelection(L"ATH shaping");
        wxDynamicCast(dialog.FindWindow(CResampleDlg::TwoPass), wxCheckBox)->SetValue(true);
        guitest::SaveScreenshot(&dialog, "resample");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // The warning does not cancel OK: the rate and the two-pass choice are kept, and only the
    // dither falls back to triangular shaping. The dialog writes into the caller's options, which
    // must therefore outlive it.
    EXPECT_EQ(options.Rate, 88200);
    EXPECT_TRUE(options.TwoPass);
    EXPECT_EQ(options.Dither, DitherType::TriangularShaping);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_NE(prompter.asked[0].text.find(L"88200Hz is not available"), std::wstring::npos);
}

TEST(SmallDialogsTest, MergeRefusesAnInputsOwnNameAndHandsBackTheOrderedList) {
    guitest::TestPrompter prompter;
    test_support::TempFolder folder{"quorvane-mergedlg"};
    // One byte will do, as the dialog is only asked to list the files and nothing is merged here.
    std::ofstream(folder / "side1.wav") << "x";
    std::ofstream(folder / "side2.wav") << "x";
    CMergeDlg dialog;
    dialog.SetAsTracks(true);
    // The first answer reaches side1.wav through "/./", so its text differs from the input's path
    // and a plain string comparison would miss that both are the same file.
    std::vector<std::wstring> answers{folder.Wide() + L"/./side1.wav", folder.Wide("side1Merged.wav")};
    std::wstring proposed;
    // Hands out one answer for each press of OK and reports that a name was chosen. There are two
    // answers for two presses; a third call would read from an empty vector.
    dialog.askMergedName = [&](const std::wstring &offer, std::wstring &chosen) {
        proposed = offer;
        chosen = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    int result = guitest::RunModal(dialog, [&] {
        dialog.AddPaths({folder.Wide("side1.wav")}, false);
        // One file is not enough to merge, so OK stays disabled until the second is added.
        EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
        dialog.AddPaths({folder.Wide("side2.wav")}, true);
        EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
        wxDynamicCast(dialog.FindWindow(CMergeDlg::DeleteAfter), wxCheckBox)->SetValue(true);
        guitest::SaveScreenshot(&dialog, "merge");
        guitest::ClickButton(&dialog, wxID_OK);
        // The first answer was refused with a message and the dialog is still running, so the
        // second press asks again.
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_EQ(prompter.asked.size(), 1u);
        guitest::ClickButton(&dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    // The offer is the first input's name with "Merged" put before the extension.
    EXPECT_EQ(proposed, folder.Wide("side1Merged.wav"));
    EXPECT_EQ(dialog.GetPaths(),
              (std::vector<std::wstring>{folder.Wide("side1.wav"), folder.Wide("side2.wav")}));
    EXPECT_EQ(dialog.GetMergedPath(), folder.Wide("side1Merged.wav"));
    EXPECT_TRUE(dialog.deleteAfter);
    EXPECT_TRUE(dialog.asTracks);
}

TEST(SmallDialogsTest, ConfirmSaveListsEveryOutputAndStatusShowsItsText) {
    CConfirmSaveDlg confirm({L"* /music/01 Song.flac", L"   /music/02 Other.flac"});
    int result = guitest::RunModal(confirm, [&] {
        auto *list = wxDynamicCast(confirm.FindWindow(CConfirmSaveDlg::FileList), wxListView);
        ASSERT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetItemText(0), L"* /music/01 Song.flac");
        // The entry that starts with a star is the one drawn in red.
        EXPECT_EQ(list->GetItemTextColour(0), *wxRED);
        EXPECT_EQ(confirm.FindWindow(wxID_OK)->GetLabel(), L"Proceed");
        guitest::SaveScreenshot(&confirm, "confirm-save");
        guitest::ClickButton(&confirm, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);

    CStatusDlg status(L"Clicks: 12\nTracks: 3", L"Session File Properties");
    // This callback presses no button, so ending the dialog is left to RunModal, and its result is
    // not checked.
    guitest::RunModal(status, [&] {
        EXPECT_EQ(status.GetTitle(), L"Session File Properties");
        EXPECT_EQ(wxDynamicCast(status.FindWindow(CStatusDlg::Text), wxStaticText)->GetLabel(),
                  L"Clicks: 12\nTracks: 3");
        guitest::SaveScreenshot(&status, "status");
    });
}

} // namespace
