/*
 * Tracks two choices, the temporary folder and the output folder, and the OK state that follows
 * from them. For each, the user's own folder is stored apart from the one in effect, so switching
 * to another radio and back brings it back.
 */
#include "app/dialogs/TempDirChoice.h"

TempDirChoice::TempDirChoice(int tempMode, std::wstring userTempPath, std::wstring outputPath,
                             std::wstring systemTemp, std::wstring currentFolder)
    : tempMode_(tempMode), userTempPath_(std::move(userTempPath)),
      rememberedOutputPath_(std::move(outputPath)), systemTemp_(std::move(systemTemp)),
      currentFolder_(std::move(currentFolder)) {
    // An unknown stored mode falls back to the system folder here, because ChooseTemp itself
    // treats any unrecognised mode as the user's folder.
    if (tempMode_ != SameAsInput && tempMode_ != UserTemp)
        tempMode_ = SystemTemp;
    ChooseTemp(tempMode_);
    if (rememberedOutputPath_.empty())
        ChooseOutputSameAsInput();
    else
        ChooseOutputUser();
}

void TempDirChoice::ChooseTemp(int mode) {
    tempMode_ = mode;
    shownTempPath_ = mode == SystemTemp ? systemTemp_ : mode == SameAsInput ? currentFolder_ : userTempPath_;
    okEnabled_ = !shownTempPath_.empty();
}

void TempDirChoice::BrowseTemp(const std::wstring &folder) {
    // Stored first, since ChooseTemp copies the shown path from it.
    userTempPath_ = folder;
    ChooseTemp(UserTemp);
}

void TempDirChoice::ChooseOutputSameAsInput() {
    // A second click must not lose the folder kept from before.
    if (!outputPath_.empty())
        rememberedOutputPath_ = outputPath_;
    outputPath_.clear();
    outputUser_ = false;
    okEnabled_ = true;
}

void TempDirChoice::ChooseOutputUser() {
    // After "/out" was chosen and then output beside the input, outputPath_ is empty but the
    // remembered copy still holds "/out", which returns here.
    outputPath_ = rememberedOutputPath_;
    outputUser_ = true;
    okEnabled_ = !outputPath_.empty();
}

void TempDirChoice::BrowseOutput(const std::wstring &folder) {
    rememberedOutputPath_ = folder;
    ChooseOutputUser();
}
