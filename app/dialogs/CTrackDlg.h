#pragma once
// "Re-Scan for Tracks": find the tracks again automatically or to a target count, or remove every
// track marker; and whether boundaries are gapless.
#include "app/dialogs/CBaseDialog.h"

class CTrackDlg : public CBaseDialog {
public:
    enum {
        AutoDetect = 1307,
        UserAssisted = 1308,
        RemoveAll = 1309,
        TargetCount = 1306,
        Gapless = 1038,
        Warning = 1089
    };

    explicit CTrackDlg(wxWindow *parent = nullptr);

    // Set before ShowModal; read after OK.
    int targetIndex = 0;
    bool gapless = false;
    int mode = UserAssisted;

    // The number of tracks the target box asks for.
    int GetWanted() const { return targetIndex + 2; }
    // The box index for a track count (the nearest the box offers).
    static int IndexForCount(int count);

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void OnInit();
    void UpdateTargetBox();
};
