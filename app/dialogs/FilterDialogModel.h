#pragma once
// The window-free rules of the filter, rumble, amplify and balance dialogs: their captions and
// summary texts, the amplify dialog's gains and the integer fields that the dialogs check against a
// range.
#include <optional>
#include <string>

struct AppliedFilters;

namespace filter_dialog {

// "Currently Applied Filters:\n" and the applied filters ("None" when there are none).
std::wstring AppliedSummary(const AppliedFilters &applied);
// The hiss slider's group caption for a position 0..3.
std::wstring HissCaption(int position);
// The treble slider's group caption for a position -6..6.
std::wstring TrebleCaption(int position);
// The balance slider's group caption for a value in dB (negative = left).
std::wstring BalanceCaption(int balance);
// The span the rumble graph shows: 0..400 Hz zoomed, else 0..half the rate.
int RumbleSpan(bool zoom, int sampleRate);

// An integer field that must hold a whole number in a range. The number, or nothing when the text is
// no number or lies outside (then message says so, in the framework's words).
std::optional<int> CheckRange(const std::wstring &text, int low, int high, std::wstring &message);

} // namespace filter_dialog

// The amplify dialog's gains, all in whole percent (100 = unchanged).
class AmplifyModel {
public:
    // The upper bound when the recording is silent: no peak to bring to full scale.
    static constexpr int SilentLimit = 1000;

    AmplifyModel(double currentFactor, double proposedFactor, int peak);

    // current + floor(100 x 10^(dB/20) x 32768 / peak) - 100; with a peak of 0 the middle term is 0.
    int GainForDb(double db) const;
    // The gain to apply on top of the one in force: new - current + 100, at least 0.
    int GetRelativeGain() const;
    // Whether the gain would push the peak past full scale.
    bool IsClipped(int gain) const { return peak > 0 && gain > fullScale; }
    // The leading decimal digits of an edit's text; 0 when there are none.
    static int LeadingNumber(const std::wstring &text);

    int peak;
    int current;
    int proposed;
    int fullScale;
    int limit;
    int gain;
};
