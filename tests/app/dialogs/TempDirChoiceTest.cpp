// The temporary-folder dialog's logic without a window.
#include "app/dialogs/TempDirChoice.h"

#include <gtest/gtest.h>

namespace {

TEST(TempDirChoiceTest, RadiosShowTheirFoldersAndOkFollowsTheLastCheck) {
    TempDirChoice choice(TempDirChoice::SameAsInput, L"/scratch", L"", L"/tmp", L"/home/me");
    EXPECT_EQ(choice.GetShownTempPath(), L"/home/me");
    EXPECT_FALSE(choice.IsOutputUser());
    EXPECT_TRUE(choice.IsOkEnabled());
    choice.ChooseTemp(TempDirChoice::UserTemp);
    EXPECT_EQ(choice.GetShownTempPath(), L"/scratch");
    // A user folder for output with none chosen yet: OK waits for one.
    choice.ChooseOutputUser();
    EXPECT_FALSE(choice.IsOkEnabled());
    choice.BrowseOutput(L"/music");
    EXPECT_EQ(choice.GetOutputPath(), L"/music");
    EXPECT_TRUE(choice.IsOkEnabled());
    // Output beside the input twice over, then back: the folder is still there.
    choice.ChooseOutputSameAsInput();
    choice.ChooseOutputSameAsInput();
    EXPECT_EQ(choice.GetOutputPath(), L"");
    choice.ChooseOutputUser();
    EXPECT_EQ(choice.GetOutputPath(), L"/music");
    // An unknown stored mode is the system's folder.
    EXPECT_EQ(TempDirChoice(7, L"", L"", L"/tmp", L"/").GetTempMode(), TempDirChoice::SystemTemp);
}

} // namespace
