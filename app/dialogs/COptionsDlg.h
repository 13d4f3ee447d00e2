#pragma once
// "Auto-Scan Options": the kind of source, the click threshold or the hiss step, track splitting,
// the up-sampling check and the advanced click-detection settings. Works on its own copy of the scan
// settings; the caller takes the copy back on OK.
#include "app/dialogs/CDetectorDlgBase.h"
#include "settings/ScanOptions.h"

class COptionsDlg : public CDetectorDlgBase {
public:
    enum {
        Vinyl = 1095,
        Tape = 1096,
        RestoreDefault = 1053,
        SplitTracks = 1305,
        Gapless = 1038,
        WebImport = 1485,
        DetectUpsampled = 1407,
        AlwaysPrompt = 1445,
        Advanced = 1107,
    };

    COptionsDlg(const ScanOptions &options, wxWindow *parent = nullptr);

    const ScanOptions &GetOptions() const { return options_; }

protected:
    void GetToolTipText(int id, std::wstring &text) override;
    void RefreshTexts() override;
    bool AdvancedAtDefaults() const override;
    std::set<int> ComputeRed() const override;

private:
    bool IsVinyl() const { return options_.Source == SourceType::Vinyl; }
    // The threshold slider's range and position for the source.
    void ShowSource();
    void OnSource();
    void OnRestoreDefault();
    void OnSplitTracks();
    // The check boxes into the copy.
    void ReadChecks();
    void OnOk();

    ScanOptions options_;
};
