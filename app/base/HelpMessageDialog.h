#pragma once
// A message box whose text offers help ("press 'F1' for additional help"): F1 in it opens the help
// on its string's topic. It is made of the toolkit's own controls, so its keys pass through the
// program's key handling (a native box keeps them to itself).
#include <wx/msgdlg.h>

// The generic box's header needs the one above first.
#include <wx/generic/msgdlgg.h>

class HelpMessageDialog : public wxGenericMessageDialog {
public:
    HelpMessageDialog(wxWindow *parent, const wxString &text, const wxString &caption, long style,
                      unsigned stringId)
        : wxGenericMessageDialog(parent, text, caption, style), stringId_(stringId) {}

    // The string table's number of the text, which numbers its help context.
    unsigned GetStringId() const { return stringId_; }

private:
    unsigned stringId_;
};
