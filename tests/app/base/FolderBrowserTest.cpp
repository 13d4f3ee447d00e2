/*
 * Checks what a folder choice turns into: the real call with its dialog answered by a hook, and
 * the rule for the returned path on its own. The first needs folders on disk, made and removed
 * around the test. The second works on strings alone.
 */
#include "app/base/FolderBrowser.h"
#include "tests/app/FolderDialogAnswer.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <wx/dirdlg.h>

namespace {

class BrowseForFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder,
        // which TearDown deletes with all its contents.
        root_ = std::filesystem::temp_directory_path() /
                ("quorvane-browse-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "start");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
};

TEST_F(BrowseForFolderTest, CancelReturnsTheStartFolderUnchanged) {
    // The trailing "/" shows that a cancelled dialog gives back the start text itself, not a
    // tidied path.
    const std::wstring start = (root_ / "start").wstring() + L"/";
    wxString shownTitle;
    int shown = 0;
    guitest::FolderDialogAnswer hook([&](wxDirDialog *dialog) {
        ++shown;
        shownTitle = dialog->GetMessage();
        return static_cast<int>(wxID_CANCEL);
    });
    EXPECT_EQ(BrowseForFolder(nullptr, L"Select a folder for Quorvane's Output files", start), start);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownTitle, L"Select a folder for Quorvane's Output files");
}

struct ChosenCase {
    const wchar_t *chosen;
    const wchar_t *result;
};

TEST(ChosenFolderOrStartTest, TrailingSlashGoesExceptForTheRoot) {
    // "/" keeps its slash, since cutting it would leave an empty path.
    const ChosenCase cases[] = {
        {L"/music/out", L"/music/out"},
        {L"/music/out/", L"/music/out"},
        {L"/", L"/"},
        {L"", L"/start/"}, // nothing chosen: the start folder as given
    };
    for (const ChosenCase &c : cases) {
        SCOPED_TRACE(wxString(c.chosen));
        EXPECT_EQ(ChosenFolderOrStart(c.chosen, L"/start/"), c.result);
    }
}

} // namespace
