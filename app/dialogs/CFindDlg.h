#pragma once
// "Find Correction": which correction or marker Find Next and Find Previous look for (a magnitude
// class, a custom magnitude limit, a marker type, or a timed jump), and the direction to search.
#include "app/dialogs/CBaseDialog.h"
#include "settings/ViewOptions.h"

class CFindDlg : public CBaseDialog {
public:
    enum {
        Mag30 = 1144,
        Mag15 = 1145,
        Custom = 1146,
        Limit = 1147,
        User = 1148,
        Cue = 1149,
        Cut = 1150,
        Timed = 1168,
        Interval = 1169,
        Preset33 = 1170,
        Preset45 = 1171,
        Preset78 = 1172,
        FindNext = 1167,
        FindPrevious = 4,
    };

    CFindDlg(FindSelectionMode selection, int limit, double interval, wxWindow *parent = nullptr);

    // After OK: 1 next, 0 previous.
    int GetDirection() const { return direction_; }
    FindSelectionMode GetSelection() const { return selection_; }
    int GetLimit() const { return limit_; }
    double GetInterval() const { return interval_; }

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void ApplyEnabling();
    void OnCriterion();
    void OnPreset(int id);
    void OnFind(int direction);

    int direction_ = 1;
    FindSelectionMode selection_;
    int limit_;
    double interval_;
};

// The document's "Find..." command: the dialog over the view settings; on OK the three values are
// stored and saved, and the find runs in the chosen direction (the command is sent to the window).
bool RunFindDialog(ViewOptions &view, wxWindow *parent, wxWindow *commandTarget);
