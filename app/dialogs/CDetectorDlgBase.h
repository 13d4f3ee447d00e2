#pragma once
// The part both scan dialogs share: the threshold group, the collapsible advanced part (detect mode,
// correction width, AGC, discriminator, minimum magnitude, "Adv. Defaults"), its hint and "Advanced"
// toggle, and the red drawing of values that differ from their defaults. The dialog edits its own
// copy of the detector settings.
#include "app/base/DpiApi.h"
#include "app/dialogs/CBaseDialog.h"
#include "settings/ZoDidokOptions.h"

#include <set>

class wxBoxSizer;
class wxPanel;
class wxSlider;
class wxStaticBox;
class wxStaticText;
class wxToggleButton;

class CDetectorDlgBase : public CBaseDialog {
public:
    // How far below the hint the collapsed dialog ends: 10 pixels, or 9 dialog units through the size
    // toggle.
    enum class CollapsedEnd { TenPixelsBelowHint, MarginBelowHint };

    // The "Advanced" toggle's id differs between the two dialogs.
    explicit CDetectorDlgBase(int advancedToggleId, CollapsedEnd end = CollapsedEnd::TenPixelsBelowHint)
        : toggleId_(advancedToggleId), collapsedEnd_(end) {}

    bool IsExpanded() const;
    // Expands or collapses the advanced part as the toggle does.
    void SetExpanded(bool expanded);
    // The expanded dialog's client height.
    int GetFullHeight() const { return fullHeight_; }
    // The controls drawn red at the last refresh.
    const std::set<int> &GetRedControls() const { return red_; }

protected:
    // The tips of the shared controls.
    void GetToolTipText(int id, std::wstring &text) override;
    // Adds the threshold group (slider 0 .. 5 with its end labels) to the sizer.
    void AddThresholdGroup(wxWindow *parent, wxBoxSizer *sizer);
    // Adds the hint row and the advanced part; call once the other controls exist.
    void AddAdvancedPart(wxBoxSizer *sizer);
    // Refreshes the texts, measures the full height, then collapses, turns the tips on and centres;
    // after the sizer is set.
    void FinishLayout();
    // Controls from the settings copy (sliders and radios).
    void ShowDetector();
    // Slider and radio values into the settings copy, then the captions and colours.
    virtual void RefreshTexts();
    // Whether the advanced values count as defaults, and the red set, for this dialog.
    virtual bool AdvancedAtDefaults() const { return detector_.AreAdvancedDefault(); }
    virtual std::set<int> ComputeRed() const;
    // Draws a control in red on white, or in its normal colours.
    void Colour(int id, bool red);
    void OnRadio();
    void OnAdvancedDefaults();
    wxSlider *Slider(int id) const;

    ZoDidokOptions detector_;
    wxStaticBox *thresholdGroup_ = nullptr;
    wxPanel *advanced_ = nullptr;
    wxToggleButton *toggle_ = nullptr;
    wxStaticText *hint_ = nullptr;
    int toggleId_;
    CollapsedEnd collapsedEnd_;
    // With MarginBelowHint: the full size and the collapsed one.
    WindowSizeToggle sizeToggle_;
    int fullHeight_ = 0;
    std::set<int> red_;
};
