#pragma once
// The control bar docked on the left of the main window ("Display"): display mode, vertical and
// horizontal scale, trace separation, channel buttons, the cursor read-out and the playback speed.
#include <wx/panel.h>

class wxCheckBox;
class wxRadioButton;
class wxSlider;
class wxSpinButton;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

class CQuorvBar : public wxPanel {
public:
    enum : int {
        WaveRadio = 1239,
        TrackRadio = 1452,
        VerticalValue = 1019,
        VerticalSpin = 1016,
        AutoScaleBox = 1467,
        HorizontalUnit = 1052,
        HorizontalValue = 1021,
        HorizontalSpin = 1020,
        TraceSepValue = 1018,
        TraceSepSpin = 1017,
        LeftChannel = 1027,
        RightChannel = 1029,
        CursorPosition = 1055,
        SpeedSlider = 1265,
        SpeedLabel = 1266,
    };
    static constexpr const wchar_t *kNormalSpeedText = L"Playback Speed\nX 1";

    explicit CQuorvBar(wxWindow *parent);

    wxRadioButton *wave;
    wxRadioButton *track;
    wxTextCtrl *verticalValue;
    wxSpinButton *verticalSpin;
    wxCheckBox *autoScale;
    wxStaticText *horizontalUnit;
    wxTextCtrl *horizontalValue;
    wxSpinButton *horizontalSpin;
    wxTextCtrl *traceSep;
    wxSpinButton *traceSpin;
    wxToggleButton *left;
    wxToggleButton *right;
    wxTextCtrl *cursor;
    wxSlider *speed;
    wxStaticText *speedLabel;

    // The speed label's text; red whenever it is not the normal speed's.
    void SetSpeedText(const wxString &text);
};
