#pragma once
// What the two scan dialogs ("Auto-Scan Options" and the block "Scan Options") show for the detector
// values: the group captions, the advanced hint, and which controls are drawn red because their value
// differs from its default. Window-free, so the rules are tested without a display.
#include <set>
#include <string>

class ZoDidokOptions;

namespace scanids {
// Control ids shared by both dialogs.
enum : int {
    ThresholdGroup = 1087,
    ThresholdSlider = 1002,
    AdvancedHint = 1299,
    Differential = 1422,
    PerChannel = 1005,
    DetectGroup = 1097,
    Narrow = 1295,
    Normal = 1303,
    WidthGroup = 1099,
    AgcGroup = 1293,
    AgcSlider = 1294,
    DiscriminatorGroup = 1301,
    DiscriminatorSlider = 1008,
    MagnitudeGroup = 1300,
    MagnitudeSlider = 1009,
    AdvancedDefaults = 1425,
};
} // namespace scanids

namespace ScanSettingsText {

// " Click Threshold = %d ", or " Click Threshold: Off " for 0.
std::wstring Threshold(int sensitivity);
// " Hiss Reduction: %ddB " with 6 x step + 2, or " Hiss Reduction: Off " for 0.
std::wstring HissReduction(int subtractor);
std::wstring Agc(int value);
std::wstring Discriminator(int value);
std::wstring MinMagnitude(int value);
// The prompt beside the "Advanced" button: the expert prompt, or the warning when values are set.
std::wstring AdvancedHint(bool atDefaults);

// The controls drawn red: the hint when the advanced values are not at their defaults, each advanced
// group or radio whose value is not the default, and the threshold group when the threshold (vinyl)
// or the hiss step (tape) is not its default.
std::set<int> RedControls(const ZoDidokOptions &detector, bool advancedAtDefaults, bool vinyl,
                          int subtractor);

} // namespace ScanSettingsText
