#pragma once
// The frequency response of one FIR filter, read-only; the filter dialog shows its treble filter here.
#include <string>

#include <wx/dialog.h>

class CGraphButton;
class FirFilter;

class CFirDlg : public wxDialog {
public:
    enum { Graph = 1180 };

    explicit CFirDlg(wxWindow *parent = nullptr);

    // The caption becomes the filter's name and the graph shows its response (the filter is not
    // owned and must outlive the dialog).
    void ShowResponse(FirFilter &filter, int sampleRate, bool lowFrequencyExpand);
    CGraphButton *GetGraph() const { return graph_; }

private:
    CGraphButton *graph_ = nullptr;
};
