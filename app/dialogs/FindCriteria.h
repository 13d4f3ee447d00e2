#pragma once
// The find dialog's numbers: the custom magnitude limit and the timed-jump interval, checked and
// corrected as the dialog does before it closes, and the preset that an interval matches.
#include <optional>
#include <string>

namespace FindCriteria {

// Presets: one turn of a record at 33, 45 and 78 rpm.
constexpr double Preset33 = 1.8;
constexpr double Preset45 = 1.333;
constexpr double Preset78 = 0.77;

struct Result {
    int limit = 0;
    double interval = 0;
    // The texts the two edits show afterwards.
    std::wstring limitText;
    std::wstring intervalText;
    // A value outside its range check: the framework's range message, the previous value kept.
    bool limitRejected = false;
    bool intervalRejected = false;
};

// From the edits' texts and the previous values: an interval of 0 becomes 0.001, a limit above 30
// becomes 30; a number outside 0 .. 30 or -1000 .. 1000 (or none at all) keeps the previous value;
// the interval ends clamped to 0.001 .. 10 seconds.
Result Validate(const std::wstring &limitText, const std::wstring &intervalText, int previousLimit,
                double previousInterval);

// The preset id (1170, 1171, 1172) whose interval the value equals exactly, if any.
std::optional<int> MatchPreset(double interval);
double PresetInterval(int id);

// An interval as the edit shows it.
std::wstring FormatInterval(double interval);

} // namespace FindCriteria
