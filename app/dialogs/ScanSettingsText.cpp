/*
 * Translates detector values into group captions and into the set of control ids to be drawn red.
 * The functions keep no state and touch no controls, so a dialog calls them again after a value
 * changes and applies the results itself.
 */
#include "app/dialogs/ScanSettingsText.h"

#include "foundation/Format.h"
#include "settings/ZoDidokOptions.h"

namespace ScanSettingsText {

std::wstring Threshold(int sensitivity) {
    return sensitivity == 0 ? std::wstring(L" Click Threshold: Off ")
                            : Format(L" Click Threshold = %d ", sensitivity);
}

std::wstring HissReduction(int subtractor) {
    // Step 2 reads 14dB (6 * 2 + 2). Step 0 needs its own text because the formula would show 2dB
    // for it.
    return subtractor == 0 ? std::wstring(L" Hiss Reduction: Off ")
                           : Format(L" Hiss Reduction: %ddB ", 6 * subtractor + 2);
}

std::wstring Agc(int value) {
    return Format(L" AGC Setting = %d ", value);
}

std::wstring Discriminator(int value) {
    return Format(L" Noise Discriminator = %d ", value);
}

std::wstring MinMagnitude(int value) {
    return Format(L" Min. Magnitude = %d ", value);
}

std::wstring AdvancedHint(bool atDefaults) {
    return atDefaults ? L"For Advanced Options click here:\n(for expert users only):"
                      : L"WARNING! Advanced options are set.\nClick here to change:";
}

std::set<int> RedControls(const ZoDidokOptions &detector, bool advancedAtDefaults, bool vinyl,
                          int subtractor) {
    std::set<int> red;
    // The caller supplies this flag; it is not derived from the values tested below.
    if (!advancedAtDefaults)
        red.insert(scanids::AdvancedHint);
    if (detector.AGC != 0)
        red.insert(scanids::AgcGroup);
    if (detector.Discriminator != 0)
        red.insert(scanids::DiscriminatorGroup);
    if (detector.MinMagnitude != 0)
        red.insert(scanids::MagnitudeGroup);
    if (detector.DetectMode == ClickDetectMode::Differential)
        red.insert(scanids::Differential);
    if (detector.CorWidth == CorrectionWidth::Narrow)
        red.insert(scanids::Narrow);
    // One value is tested per medium: for vinyl a sensitivity of 3 leaves the group unmarked
    // whatever the hiss step is, and otherwise a step of 2 does.
    if (vinyl ? detector.Sensitivity != 3 : subtractor != 2)
        red.insert(scanids::ThresholdGroup);
    return red;
}

} // namespace ScanSettingsText
