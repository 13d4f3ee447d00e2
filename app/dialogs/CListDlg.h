#pragma once
// "Correction List": which corrections the correction list shows, all of them or those above a
// magnitude threshold ("30+", "15+" or a custom limit 0 .. 99).
#include "app/dialogs/CBaseDialog.h"
#include "settings/ViewOptions.h"

class CListDlg : public wxDialog {
public:
    enum { All = 1149, Mag30 = 1163, Mag15 = 1164, Custom = 1165, Limit = 1147 };

    // allAllowed: the whole list fits within the document's list limit, so "All Corrections" is offered.
    CListDlg(ListSelectionMode selection, int limit, bool allAllowed, wxWindow *parent = nullptr);

    ListSelectionMode GetSelection() const { return selection_; }
    int GetLimit() const { return limit_; }

    // The custom limit as the edit holds it, limited to 0 .. 99 (no number: 0).
    static int ClampLimit(const std::wstring &text);

private:
    void OnRadio();
    void Clamp();

    ListSelectionMode selection_;
    int limit_;
};

class CPellar3Doc;

// The document's "List...": the dialog over the view settings; on OK the filter is stored, saved and
// the list refilled.
bool RunListDialog(CPellar3Doc &doc, ViewOptions &view, wxWindow *parent);
