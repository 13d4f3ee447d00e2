#pragma once
// "Amplify": a new overall gain in percent, with a warning when it would clip and a conversion from a
// target peak level in dB.
#include "app/dialogs/FilterDialogModel.h"

#include <functional>

#include <wx/dialog.h>

class CPellar3Doc;
class wxSpinButton;
class wxStaticText;
class wxTextCtrl;

class AmplifyDlg : public wxDialog {
public:
    enum { Current = 1415, NewGain = 1412, Spin = 1413, Clipped = 1416, Calculate = 1414 };

    // Factors are plain multipliers (1.0 = 100 %); the peak comes from the document.
    AmplifyDlg(double currentFactor, double proposedFactor, CPellar3Doc &doc, wxWindow *parent = nullptr);
    // The same with a known peak (16-bit scale).
    AmplifyDlg(double currentFactor, double proposedFactor, int peak, wxWindow *parent = nullptr);

    int GetRelativeGain() const { return model_.GetRelativeGain(); }
    const AmplifyModel &GetModel() const { return model_; }

    // Asks for a target peak level in dB for the peak; false when cancelled. The default asks with
    // a small entry dialog.
    std::function<bool(int peak, double &levelDb)> askLevel;

private:
    void Build(wxWindow *parent);
    void OnTextChanged();
    void OnCalculate();
    void OnOk();

    AmplifyModel model_;
    wxTextCtrl *edit_ = nullptr;
    wxSpinButton *spin_ = nullptr;
    wxStaticText *clipped_ = nullptr;
};
