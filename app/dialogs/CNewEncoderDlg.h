#pragma once
// "New Encoder": one external encoder's program, command line and output extension.
#include "app/dialogs/CBaseDialog.h"
#include "settings/Encoder.h"

#include <functional>
#include <string>

class ExternalEncoders;

class CNewEncoderDlg : public CBaseDialog {
public:
    enum { Path = 1329, CommandLine = 1437, Extension = 1281, Browse = 1137 };

    CNewEncoderDlg(const ExternalEncoders &encoders, wxWindow *parent = nullptr);

    // The record shown at opening; read back after OK.
    Encoder record;

    int ShowModal() override;

    // Asks for the encoder program starting in a folder; false when cancelled. The default is the
    // open-file dialog; tests answer it themselves.
    std::function<bool(const std::wstring &start, std::wstring &chosen)> askProgram;

private:
    void OnBrowse();
    void OnOk();
};
