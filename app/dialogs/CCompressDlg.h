#pragma once
// "Compression Settings": the built-in encoders' levels, the MP3 mode with its rate or quality, and
// the external encoder's command line. The MP3 logic is CompressChoice's.
#include "app/dialogs/CBaseDialog.h"
#include "app/dialogs/CompressChoice.h"
#include "settings/OutputOptions.h"

class ExternalEncoders;
class CSliderCtrlEx;
class MostRecentlyUsedOptions;
class wxComboBox;

class CCompressDlg : public CBaseDialog {
public:
    enum {
        ApeLevel = 1240,
        OggQuality = 1241,
        FlacLevel = 1243,
        Vbr = 1476,
        Abr = 1478,
        Cbr = 1390,
        Slider = 1469,
        SliderValue = 1387,
        SliderLabel = 1393,
        LeftLabel = 1391,
        RightLabel = 1481,
        EncoderName = 1455,
        CommandLine = 1280,
        RestoreDefaults = 1318,
    };

    // The encoder list may get the edited command line of the chosen encoder (it is not saved here);
    // the history gets a new command line at its front and is saved.
    CCompressDlg(ExternalEncoders &encoders, MostRecentlyUsedOptions &history, const OutputOptions &output,
                 wxWindow *parent = nullptr);

    // The output settings after OK.
    const OutputOptions &GetOutput() const { return output_; }

private:
    void SetUpMode(Mp3BitrateMode mode);
    void SwitchMode(Mp3BitrateMode mode);
    void OnOk();
    // The chosen encoder of the list, or null.
    const Encoder *ChosenEncoder() const;

    ExternalEncoders &encoders_;
    MostRecentlyUsedOptions &history_;
    OutputOptions output_;
    CompressChoice mp3_;
    CSliderCtrlEx *slider_ = nullptr;
    wxComboBox *command_ = nullptr;
};
