#pragma once
// "Edit Noise Profile": the modeless window in which the user selects, auditions and confirms the block
// the noise profile is measured from, and picks the lead-out profile for shellac discs.
#include "app/dialogs/CBaseDialog.h"

#include <cstdint>

class CPellar3Doc;
class ToolWindowHost;

class CProfileDlg : public CBaseDialog {
public:
    enum {
        Instructions = 1313,
        CreateNew = 1311,
        Play = 1320,
        Stop = 1321,
        DualEnable = 1314,
        LeadIn = 1315,
        LeadOut = 1316,
    };
    // Before the end of the data the lead-out search starts (just under a second at 44.1 kHz).
    static constexpr int64_t LeadOutDistance = 176000;
    // The shortest block a profile can be measured from: two whole transforms.
    static constexpr int64_t MinimumBlock = 2 * 8192;

    CProfileDlg(CPellar3Doc &doc, ToolWindowHost &host, wxWindow *parent = nullptr);

    bool Show(bool show = true) override;
    // The view reports a block dragged while the window is up.
    void SetNewBlock(bool newBlock) { newBlock_ = newBlock; }
    bool IsNewBlock() const { return newBlock_; }
    int GetProfileIndex() const { return profileIndex_; }

    // Where "Lead-Out" puts the cursor: 176000 before the data's end, never before its start.
    static int64_t LeadOutPosition(int64_t dataStart, int64_t dataEnd);

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void OnCreateNew();
    void OnPlay();
    void StopPlayback();
    void OnDualEnable();
    void OnLeadIn();
    void OnLeadOut();
    void OnOk();
    void OnCancel();
    // Hide, controls back, noise-profile mode off, block cleared.
    void Leave();
    void ShowProfileBlock(int index);

    CPellar3Doc &doc_;
    ToolWindowHost &host_;
    bool newBlock_ = false;
    int profileIndex_ = 1;
};
