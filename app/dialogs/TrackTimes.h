#pragma once
// The fade and silence times of the track dialogs: seconds with one decimal on screen, position units
// (4 per frame) in the Track records.
#include <cstdint>
#include <string>

// The leading number of a text, as the C library reads it; 0 when there is none.
double ParseSeconds(const std::wstring &text);
// "%4.1f" seconds of a time in position units at the rate.
std::wstring FormatTrackTime(int64_t units, int sampleRate);
// Seconds to position units: whole frames, rounded, so that a time shown as 0.3 is stored as 0.3 s.
int SecondsToUnits(const std::wstring &text, int sampleRate);
// What a time edit shows once left: the number limited to 0 .. 9.9, "%3.1f".
std::wstring LimitTimeText(const std::wstring &text);
