/*
 * Converts between time texts in seconds and position units, four to a frame. The parsing is
 * shared, so text without a number counts as 0 throughout.
 */
#include "app/dialogs/TrackTimes.h"

#include "foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

double ParseSeconds(const std::wstring &text) {
    wchar_t *end = nullptr;
    const double value = std::wcstod(text.c_str(), &end);
    return std::isfinite(value) ? value : 0.0;
}

std::wstring FormatTrackTime(int64_t units, int sampleRate) {
    // At 44100 Hz a second is 176400 units, so 88200 units show as 0.5.
    const double seconds = sampleRate > 0 ? double(units) / (double(sampleRate) * 4.0) : 0.0;
    return Format(L"%4.1f", seconds);
}

int SecondsToUnits(const std::wstring &text, int sampleRate) {
    // "0.3" at 44100 Hz gives 13230 frames, or 52920 units. Rounding before the multiplication
    // keeps the result on a whole frame.
    const double frames = std::round(std::clamp(ParseSeconds(text), 0.0, 3600.0) * sampleRate);
    return static_cast<int>(frames) * 4;
}

std::wstring LimitTimeText(const std::wstring &text) {
    return Format(L"%3.1f", std::clamp(ParseSeconds(text), 0.0, 9.9));
}
