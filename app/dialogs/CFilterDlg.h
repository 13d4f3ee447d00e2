#pragma once
// "Apply Filter(s)": one set of filter settings (hiss and hum reduction, treble, hum and rumble
// cut-offs, the graphic equaliser with its saved filters, the record-equalisation curves). In apply
// mode it also shows what is applied already, offers replace or superimpose and opens the test panel
// that auditions the settings on a few seconds of the recording; in configure mode (the batch) it
// edits the settings only.
#include "app/dialogs/CBaseDialog.h"
#include "settings/FilterOptions.h"

#include <memory>
#include <string>

class CGraphButton;
class CPellar3Doc;
class CTestFilterDlg;
class FilterTestPlayer;
class FilterPreview;
class SavedFilters;
class wxButton;
class wxChoice;
class wxSizer;
class wxSlider;
class wxStaticBoxSizer;

class CFilterDlg : public CBaseDialog {
public:
    enum {
        HissCheck = 1181,
        HissSlider = 1117,
        HissGroup = 1118,
        HissOff = 1129,
        HissMin = 1130,
        HissMax = 1131,
        TrebleCheck = 1178,
        TrebleSlider = 1082,
        TrebleGroup = 1428,
        TrebleCut = 1150,
        TrebleOff = 1218,
        TrebleLift = 1219,
        TrebleResponse = 1395,
        HumCheck = 1098,
        HumEdit = 1389,
        HumSpin = 1491,
        RumbleCheck = 1081,
        RumbleEdit = 1388,
        RumbleSpin = 1490,
        RumbleDialog = 1396,
        GraphicCheck = 1179,
        SavedList = 1190,
        NewEdit = 1189,
        Graph = 1180,
        EqCheck = 1470,
        DeviceList = 1489,
        RecordingList = 1492,
        Replace = 1124,
        Superimpose = 1125,
        SaveSettings = 1188,
        Test = 1114,
        ApplyGroup = 1216,
        Summary = 1121,
    };

    // player: what the test panel plays through (null: it plays nothing).
    CFilterDlg(wxWindow *parent, SavedFilters &filters, CPellar3Doc *doc, bool configure,
               const FilterOptions &source, FilterTestPlayer *player = nullptr);
    ~CFilterDlg() override;

    // The working copy; the caller takes it back after OK.
    FilterOptions settings;

    // Controls to settings; false (said why, the dialog stays) when an edit is out of range.
    bool Exchange();
    // Captions, enabled states and the summary from the controls.
    void RefreshControls();
    // Tells an auditioning test panel that the settings changed.
    void NotifyTestPanel();
    bool IsTestPanelOpen() const { return testPanel_ != nullptr; }
    CTestFilterDlg *GetTestPanel() const { return testPanel_; }
    CGraphButton *GetGraph() const { return graph_; }
    CPellar3Doc *GetDocument() const { return doc_; }
    // The test panel's work on the recording; null before the first test.
    FilterPreview *GetPreview() const { return preview_.get(); }
    // The test panel's window went away: the three buttons come back.
    void OnTestPanelClosed();
    // The sample rate the treble and rumble responses are drawn for.
    int GetSampleRate() const;

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void Build();
    void Initialise();
    void FillSavedList();
    void OnSavedChosen();
    void OnEditGraphic();
    void OnTrebleResponse();
    void OnRumble();
    void OnTest();
    void OnApply();
    void OnCancel();
    // While the test panel is up the three buttons' keys only beep.
    bool RefuseWhileTesting();

    SavedFilters &filters_;
    CPellar3Doc *doc_;
    FilterTestPlayer *player_;
    bool configure_;
    wxSlider *hiss_ = nullptr;
    wxSlider *treble_ = nullptr;
    wxChoice *saved_ = nullptr;
    wxChoice *device_ = nullptr;
    wxChoice *recording_ = nullptr;
    CGraphButton *graph_ = nullptr;
    wxStaticBoxSizer *applyGroup_ = nullptr;
    CTestFilterDlg *testPanel_ = nullptr;
    // Where the open test panel sits within the group.
    wxSizer *testPlace_ = nullptr;
    std::unique_ptr<FilterPreview> preview_;
};
