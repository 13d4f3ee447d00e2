/*
 * Turns slider positions and applied filters into display text, checks typed integers, and
 * computes the amplify dialog's percentages. The free functions keep no state. AmplifyModel
 * derives its bounds once in the constructor from the current gain and the peak; later calls work
 * on its public fields, so a changed gain shows up in the next GetRelativeGain.
 */
#include "app/dialogs/FilterDialogModel.h"

#include "document/CPellar3Doc.h"
#include "foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace filter_dialog {

std::wstring AppliedSummary(const AppliedFilters &applied) {
    std::wstring text;
    if (applied.rumble)
        text += L"Rumble, ";
    if (applied.hum)
        text += L"Hum, ";
    if (applied.hissPasses != 0)
        text += L"Hiss, ";
    if (!applied.graphicProfileName.empty())
        text += L"Graphic - " + applied.graphicProfileName + L", ";
    if (applied.treble != 0)
        text += L"Treble, ";
    // Each part ends in a comma and a blank; the last such pair becomes a full stop, as in
    // "Rumble, Hiss.".
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L", ") == 0)
        text.replace(text.size() - 2, 2, L".");
    return L"Currently Applied Filters:\n" + (text.empty() ? std::wstring(L"None") : text);
}

std::wstring HissCaption(int position) {
    // Positions 1, 2 and 3 read 8, 14 and 20 dB.
    return position == 0 ? L"Hiss/Hum Reduction: Off" : Format(L"Hiss/Hum Reduction: %ddB", 6 * position + 2);
}

std::wstring TrebleCaption(int position) {
    return position == 0 ? L"Treble Control: Off" : Format(L"Treble Control: %+ddB", 2 * position);
}

std::wstring BalanceCaption(int balance) {
    // The sign picks the side and the amount is shown as positive: -3 reads "Left +3dB".
    if (balance < 0)
        return Format(L"Channel Balance: Left %+ddB", -balance);
    if (balance > 0)
        return Format(L"Channel Balance: Right %+ddB", balance);
    return L"Channel Balance: Off";
}

int RumbleSpan(bool zoom, int sampleRate) {
    return zoom ? 400 : sampleRate / 2;
}

std::optional<int> CheckRange(const std::wstring &text, int low, int high, std::wstring &message) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    size_t end = text.size();
    while (end > i && std::iswspace(text[end - 1]))
        --end;
    const std::wstring digits = text.substr(i, end - i);
    bool valid = !digits.empty();
    // A sign counts only in first place and with something after it, so "+5" passes while "-" and
    // "5-" do not.
    for (size_t k = 0; k < digits.size() && valid; ++k)
        valid = std::iswdigit(digits[k]) ||
                (k == 0 && (digits[k] == L'-' || digits[k] == L'+') && digits.size() > 1);
    // At most nine characters, sign included, reach stoi, so the value fits an int and stoi cannot
    // throw.
    if (!valid || digits.size() > 9) {
        message = L"Please enter an integer.";
        return std::nullopt;
    }
    const int value = std::stoi(digits);
    if (value < low || value > high) {
        message = Format(L"Please enter an integer between %d and %d.", low, high);
        return std::nullopt;
    }
    message.clear();
    return value;
}

} // namespace filter_dialog

AmplifyModel::AmplifyModel(double currentFactor, double proposedFactor, int peakLevel)
    : peak(std::max(0, peakLevel)), current(static_cast<int>(std::floor(currentFactor * 100))),
      proposed(static_cast<int>(std::floor(proposedFactor * 100))) {
    // Needs peak and current, which the initializer list has already set.
    fullScale = GainForDb(0);
    // A silent recording has no full-scale gain (it would be current - 100): a fixed bound keeps
    // the edit usable.
    limit = peak > 0 ? fullScale : SilentLimit;
    // The opening gain is held to the limit, so a proposal of 250 with a full scale of 200 starts
    // at 200.
    gain = std::min(proposed, limit);
}

int AmplifyModel::GainForDb(double db) const {
    // With a peak of 16384 and current at 100, 0 dB gives 100 + 200 - 100 = 200.
    const int middle =
        peak > 0 ? static_cast<int>(std::floor(100 * std::pow(10.0, db / 20) * 32768 / peak)) : 0;
    return current + middle - 100;
}

int AmplifyModel::GetRelativeGain() const {
    return std::max(0, gain - current + 100);
}

int AmplifyModel::LeadingNumber(const std::wstring &text) {
    long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        // The cap keeps a long run of digits within int; "150%" gives 150 and "-5" gives 0.
        value = std::min<long long>(value * 10 + (c - L'0'), 1000000000);
    }
    return static_cast<int>(value);
}
