#pragma once
// The temporary-folder dialog's logic without a window: which folder each radio shows, the output
// folder kept while output goes beside the input, and when OK may be pressed.
#include <string>

class TempDirChoice {
public:
    enum TempMode { SystemTemp = 1135, SameAsInput = 1136, UserTemp = 1142 };

    // systemTemp and currentFolder are what the first two radios show.
    TempDirChoice(int tempMode, std::wstring userTempPath, std::wstring outputPath, std::wstring systemTemp,
                  std::wstring currentFolder);

    void ChooseTemp(int mode);
    // A browsed temporary folder becomes the user's and is chosen.
    void BrowseTemp(const std::wstring &folder);
    void ChooseOutputSameAsInput();
    void ChooseOutputUser();
    void BrowseOutput(const std::wstring &folder);

    int GetTempMode() const { return tempMode_; }
    const std::wstring &GetShownTempPath() const { return shownTempPath_; }
    const std::wstring &GetOutputPath() const { return outputPath_; }
    bool IsOutputUser() const { return outputUser_; }
    bool IsOkEnabled() const { return okEnabled_; }

private:
    int tempMode_;
    std::wstring userTempPath_;
    std::wstring shownTempPath_;
    std::wstring outputPath_;
    std::wstring rememberedOutputPath_;
    std::wstring systemTemp_;
    std::wstring currentFolder_;
    bool outputUser_ = false;
    bool okEnabled_ = true;
};
