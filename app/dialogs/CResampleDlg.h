#pragma once
// "Resample Settings": target rate and bits, two-pass, dither and its distribution.
#include "app/dialogs/CBaseDialog.h"
#include "app/dialogs/ResampleChoice.h"

class ResampleOptions;
class wxChoice;

class CResampleDlg : public CBaseDialog {
public:
    enum { RateList = 1426, BitsList = 1364, TwoPass = 1177, DitherList = 1365, PdfList = 1366, Info = 1371 };

    // A current rate of 0 (the batch) shows no information line.
    CResampleDlg(ResampleOptions &options, int currentRate, int currentBits, wxWindow *parent = nullptr);

private:
    void OnOk();

    ResampleOptions &options_;
    ResampleChoice choice_;
};
