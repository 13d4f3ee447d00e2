/*
 * Parses the two edits strictly, corrects or rejects their numbers and hands back both the values
 * and the texts to show. Validate first replaces special inputs in the text, then parses again for
 * the range check, falling back to the previous value on failure. The preset functions translate
 * between button ids and intervals.
 */
#include "app/dialogs/FindCriteria.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace FindCriteria {

namespace {

// The whole text as a number (blanks around it allowed).
template <class T> std::optional<T> Parse(const std::wstring &text) {
    const wchar_t *begin = text.c_str();
    wchar_t *end = nullptr;
    const double value = std::wcstod(begin, &end);
    if (end == begin)
        return std::nullopt;
    while (*end && std::iswspace(static_cast<wint_t>(*end)))
        ++end;
    // Anything left after the number rejects the whole text, so "12x" is no number.
    if (*end)
        return std::nullopt;
    if constexpr (std::is_integral_v<T>) {
        // A whole number may be written in another form: "12.0" and "1e1" pass as 12 and 10,
        // "12.5" does not.
        if (value != static_cast<double>(static_cast<long long>(value)) || value < -1e9 || value > 1e9)
            return std::nullopt;
        return static_cast<T>(value);
    } else {
        return value;
    }
}

} // namespace

std::wstring FormatInterval(double interval) {
    wchar_t buffer[64];
    // Six significant digits are shown, so the text can be rounder than the value: 1.234567 shows
    // as 1.23457.
    std::swprintf(buffer, 64, L"%g", interval);
    return buffer;
}

Result Validate(const std::wstring &limitText, const std::wstring &intervalText, int previousLimit,
                double previousInterval) {
    Result r;
    r.limit = previousLimit;
    r.interval = previousInterval;
    std::wstring interval = intervalText;
    std::wstring limit = limitText;
    if (const auto v = Parse<double>(interval); v && *v == 0)
        interval = L"0.001";
    if (const auto v = Parse<int>(limit); v && *v > 30)
        limit = L"30";
    if (const auto v = Parse<int>(limit); v && *v >= 0 && *v <= 30)
        r.limit = *v;
    else
        r.limitRejected = true;
    if (const auto v = Parse<double>(interval); v && *v >= -1000 && *v <= 1000)
        r.interval = *v;
    else
        r.intervalRejected = true;
    // An interval of -5 or 500 passes the check above without a rejection and ends here as 0.001
    // or 10.
    r.interval = std::clamp(r.interval, 0.001, 10.0);
    r.limitText = std::to_wstring(r.limit);
    r.intervalText = FormatInterval(r.interval);
    return r;
}

std::optional<int> MatchPreset(double interval) {
    if (interval == Preset33)
        return 1170;
    if (interval == Preset45)
        return 1171;
    if (interval == Preset78)
        return 1172;
    return std::nullopt;
}

double PresetInterval(int id) {
    // An id other than the first two gives the 78 rpm interval.
    return id == 1170 ? Preset33 : id == 1171 ? Preset45 : Preset78;
}

} // namespace FindCriteria
