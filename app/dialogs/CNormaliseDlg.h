#pragma once
// "Normalise Amplitude": the recording's current peak level and the new peak level, -20 .. 0 dB.
#include <string>

#include <wx/dialog.h>

class wxSlider;

class CNormaliseDlg : public wxDialog {
public:
    enum { CurrentLevel = 1106, LevelGroup = 1090, LevelSlider = 1109 };

    // peak: the largest sample magnitude on the 16-bit scale (0 .. 32768). renameOk: the default
    // button reads "&Ok" rather than "Normalise" (the amplify dialog's use).
    CNormaliseDlg(int peak, bool renameOk = false, wxWindow *parent = nullptr);

    // The chosen new peak level in dB.
    int GetLevel() const { return level_; }

    // "Current Peak Level = %5.1f dB".
    static std::wstring CurrentLevelText(int peak);
    // "Set New Peak level to: %d dB".
    static std::wstring LevelCaption(int level);

private:
    void OnScroll();

    wxSlider *slider_ = nullptr;
    int level_ = -1;
};
