#pragma once
// The dialog base: every control shows as its tool tip the string-table text whose id is the
// control's id, unless the dialog gives another text; and small exchange helpers between controls
// and standard strings and booleans.
#include <map>
#include <string>

#include <wx/dialog.h>

class CBaseDialog : public wxDialog {
public:
    CBaseDialog() = default;

    // Gives every control of the dialog its tip (call once the controls exist). The text is asked for
    // again each time the pointer comes over a control, so tips that follow the dialog's state are right.
    void EnableToolTips();
    // The tip of a control id: the string with that id (empty when none), then the override, cut to
    // 79 characters.
    std::wstring GetToolTipFor(int id);

protected:
    // Replaces the text of a control's tip; the default leaves it.
    virtual void GetToolTipText(int id, std::wstring &text) {
        (void)id;
        (void)text;
    }

private:
    void WalkControls(wxWindow *window);
    void UpdateToolTip(wxWindow *control);
    // Controls whose pointer entries ask for their tip, with the tip last given (a control without one
    // keeps whatever tip it has of its own).
    std::map<wxWindow *, std::wstring> asking_;
    bool askingAll_ = false;
};

// Limits a tip to the 79 characters its request buffer holds.
std::wstring SetToolTipText(const std::wstring &text);

// Data exchange: toDialog puts the value into the control, else reads it back.
void DDX_TextWString(wxWindow *dialog, int id, std::wstring &value, bool toDialog);
void DDX_CBStringWString(wxWindow *dialog, int id, std::wstring &value, bool toDialog);
void DDX_CheckBool(wxWindow *dialog, int id, bool &value, bool toDialog);
