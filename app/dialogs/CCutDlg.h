#pragma once
// "Cut & Splice:": the modeless window of the cut-and-splice tool. The user adjusts the block in the
// view, chooses the splice (cross-fade) length, auditions with and without the cut, and applies or
// aborts.
#include "app/dialogs/CBaseDialog.h"

class CPellar3Doc;
class ToolWindowHost;

class CCutDlg : public CBaseDialog {
public:
    enum { Short = 1347, Medium = 1348, Long = 1349, PreviewCut = 1350, PreviewNoCut = 1351, Stop = 1321 };

    CCutDlg(CPellar3Doc &doc, ToolWindowHost &host, wxWindow *parent = nullptr);

    // The view calls it with true when playback ends.
    void EnablePreviewButtons(bool enable);
    // Shown by "Cut and Splice": the splice length shown is the one the document uses.
    bool Show(bool show = true) override;

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void OnPreview(bool cut);
    void OnStop();
    void OnApply();
    void OnAbort();
    // Hide, stop, end the view's cut mode.
    void Leave();

    CPellar3Doc &doc_;
    ToolWindowHost &host_;
};
