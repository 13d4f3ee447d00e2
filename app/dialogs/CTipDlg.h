#pragma once
// "Tip of the Day": one line of "tips.txt" at a time, with the "Show Tips on StartUp" switch.
#include "app/dialogs/CBaseDialog.h"
#include "app/dialogs/TipsReader.h"

#include <filesystem>
#include <memory>

class wxButton;
class wxCheckBox;
class wxStaticText;

class CTipDlg : public CBaseDialog {
public:
    enum : int { BitmapArea = 1000, StartUpBox = 1001, TipText = 1423, NextTipButton = 1420 };
    static constexpr const wchar_t *kMissingFile = L"Tips file does not exist in the prescribed directory";

    // tipsFile: "tips.txt" in the program's folder.
    CTipDlg(wxWindow *parent, std::shared_ptr<platform::Registry> registry,
            const std::filesystem::path &tipsFile);
    ~CTipDlg() override;

    // "Show Tips on StartUp" as read at construction (the start-up step reads it before showing).
    bool GetStartUpFlag() const { return startUp_; }
    wxString GetTip() const;
    bool CanShowNextTip() const;
    void ShowNextTip();
    // "&Close": writes "StartUp" and ends the dialog.
    void CloseDialog();

private:
    void OnPaintBitmapArea(wxPaintEvent &event);

    std::shared_ptr<platform::Registry> registry_;
    std::unique_ptr<TipsReader> reader_;
    bool startUp_ = true;
    wxStaticText *text_ = nullptr;
    wxCheckBox *box_ = nullptr;
    wxButton *next_ = nullptr;
    wxWindow *area_ = nullptr;
};
