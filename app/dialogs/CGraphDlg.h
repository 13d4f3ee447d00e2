#pragma once
// "Graphical Filter Editor": the points of a graphic-equaliser curve drawn on the graph control, and
// the user's saved filters (create, update, delete, undo, reset). It always ends with OK: the caller
// takes the curve as it stands, saved or not.
#include "app/dialogs/CBaseDialog.h"
#include "settings/EqualizerProfile.h"

#include <string>

class CGraphButton;
class SavedFilters;
class wxChoice;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

class CGraphDlg : public CBaseDialog {
public:
    enum {
        Graph = 1180,
        Spin = 1182,
        LfExpand = 1183,
        Readout = 1184,
        FilterList = 1185,
        Update = 1224,
        DeleteFilter = 1227,
        UndoChanges = 1221,
        NameEdit = 1225,
        Save = 1226,
        Reset = 6,
    };
    static constexpr const wchar_t *CreateNew = L"<Create New Filter>";

    CGraphDlg(SavedFilters &filters, wxWindow *parent = nullptr);

    // Sets up the controls from the profile and the name; call after filling them, before ShowModal.
    void Initialise();

    EqualizerProfile profile;
    std::wstring filterName;

    bool IsModified() const { return modified_; }
    CGraphButton *GetGraph() const { return graph_; }

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void Load(const std::wstring &name);
    // Saves under the name, asking first when one of that name exists and ask is set.
    bool SaveAs(const std::wstring &name, bool ask);
    void UpdateButtons();
    void OnGraphChanged();
    void OnListChosen();
    void OnDone();
    void OnDelete();
    void OnSave();
    void OnLfExpand();

    SavedFilters &filters_;
    CGraphButton *graph_ = nullptr;
    wxChoice *list_ = nullptr;
    wxTextCtrl *name_ = nullptr;
    wxStaticText *readout_ = nullptr;
    wxToggleButton *lfExpand_ = nullptr;
    bool modified_ = false;
    bool clearNameOnDone_ = false;
    int rangeIndex_ = 3;
};
