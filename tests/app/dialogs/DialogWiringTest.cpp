// The dialogs as the document opens them from the main window.
#include "app/dialogs/CMergeDlg.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <wx/checkbox.h>

namespace {

template <class T> T *FindShownDialog() {
    for (wxWindow *window : wxTopLevelWindows)
        if (auto *dialog = dynamic_cast<T *>(window); dialog && dialog->IsShown())
            return dialog;
    return nullptr;
}

class DialogWiringTest : public guitest::ShellWindowTest {};

TEST_F(DialogWiringTest, MergeOpenJoinsTwoFilesChosenInTheDialogAndScansThem) {
    test_support::TempFolder folder("quorvane-mergewire");
    const auto first = folder / "side1.wav";
    const auto second = folder / "side2.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(first));
    ASSERT_TRUE(guitest::WriteClickyRecording(second));
    const std::wstring merged = folder.Wide("side1Merged.wav");
    bool driven = false;
    frame_->CallAfter([&] {
        CMergeDlg *dialog = nullptr;
        guitest::PumpUntil([&] { return (dialog = FindShownDialog<CMergeDlg>()) != nullptr; });
        ASSERT_NE(dialog, nullptr);
        dialog->AddPaths({first.wstring(), second.wstring()}, false);
        wxDynamicCast(dialog->FindWindow(CMergeDlg::AsTracks), wxCheckBox)->SetValue(true);
        dialog->askMergedName = [&](const std::wstring &proposed, std::wstring &chosen) {
            chosen = proposed;
            return true;
        };
        guitest::SaveScreenshot(dialog, "merge-from-document");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog->FindWindow(wxID_OK));
        dialog->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
        driven = true;
    });
    doc_->GetDoc().OnMergeOpen();
    ASSERT_TRUE(driven);
    ASSERT_TRUE(std::filesystem::exists(merged));
    EXPECT_EQ(doc_->GetDoc().GetSourcePath(), merged);
    // Both inputs' data, one header.
    const auto inputBytes = std::filesystem::file_size(first);
    EXPECT_GE(std::filesystem::file_size(merged), 2 * (inputBytes - 44));
    EXPECT_TRUE(std::filesystem::exists(first));
}

} // namespace
