#pragma once
// "Re-Balance Channels": a left/right correction in whole dB, or automatic balancing.
#include <string>

#include <wx/dialog.h>

class wxCheckBox;
class wxSlider;
class wxStaticBox;
class wxStaticText;

class CBalanceDlg : public wxDialog {
public:
    enum { Slider = 1127, Group = 1128, AutoBalance = 1443, Text = 1173 };

    explicit CBalanceDlg(wxWindow *parent = nullptr);

    // The text shown above the slider; set before ShowModal.
    void SetText(const std::wstring &text);

    bool autoBalance = false;
    int balance = 0;

private:
    void OnScroll();
    void OnAuto();

    wxSlider *slider_ = nullptr;
    wxStaticBox *group_ = nullptr;
    wxCheckBox *auto_ = nullptr;
    wxStaticText *text_ = nullptr;
};
