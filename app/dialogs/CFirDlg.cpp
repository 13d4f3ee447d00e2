/*
 * Shows the response curve of a FIR filter in a graph control; ShowResponse connects the filter
 * after construction.
 */
#include "app/dialogs/CFirDlg.h"

#include "app/controls/CGraphButton.h"
#include "dsp/FirFilter.h"

#include <wx/button.h>
#include <wx/sizer.h>

CFirDlg::CFirDlg(wxWindow *parent) {
    Create(parent, 256, L"Filter Response");
    auto *top = new wxBoxSizer(wxVERTICAL);
    graph_ = new CGraphButton(this, Graph, wxDefaultPosition, FromDIP(wxSize(460, 240)));
    top->Add(graph_, 1, wxEXPAND | wxALL, 8);
    top->Add(new wxButton(this, wxID_CANCEL, L"Cancel"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(top);
    CentreOnParent();
}

void CFirDlg::ShowResponse(FirFilter &filter, int sampleRate, bool lowFrequencyExpand) {
    // A filter without a name keeps the caption set in the constructor.
    if (!filter.GetName().empty())
        SetTitle(filter.GetName());
    // The graph receives the filter's address, which is why its lifetime matters.
    graph_->SetFillSource(&filter, sampleRate, 10);
    graph_->SetLowFrequencyExpand(lowFrequencyExpand);
}
