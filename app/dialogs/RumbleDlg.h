#pragma once
// "Rumble": the rumble filter's cut-off and roll-off, with the response they give.
#include "dsp/WorkingNoiseProfile.h"

#include <wx/dialog.h>

class CGraphButton;
class FilterOptions;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class RumbleDlg : public wxDialog {
public:
    enum {
        PreviousVersion = 1418,
        Cutoff = 1460,
        Spin = 1417,
        RollOff = 1491,
        Graph = 1180,
        Zoom = 1447,
        Reset = 6
    };

    RumbleDlg(int sampleRate, FilterOptions &settings, wxWindow *parent = nullptr);

    CGraphButton *GetGraph() const { return graph_; }
    int GetCutoff() const { return cutoff_; }
    // The span the graph shows, in Hz.
    int GetShownSpan() const;

private:
    // Takes the edit's cut-off when it is valid; false (said why) when not.
    bool TakeCutoff();
    void RefreshResponse();
    void OnOk();

    int sampleRate_;
    FilterOptions &settings_;
    WorkingNoiseProfile profile_;
    bool previousVersion_;
    int cutoff_;
    int rollOff_;
    bool zoom_ = true;
    CGraphButton *graph_ = nullptr;
    wxCheckBox *previous_ = nullptr;
    wxCheckBox *zoomBox_ = nullptr;
    wxTextCtrl *edit_ = nullptr;
    wxChoice *rollOffList_ = nullptr;
};
