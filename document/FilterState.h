#pragma once
// What the filters left in the working copy and need to run again: the record of the filters applied,
// whether the audio is filtered, where a run stopped and which filters it ran, the two noise profiles,
// and the session form of all of it with the channel gains.
#include "dsp/NoiseProfile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class ArchiveHelper;
class FilterOptions;
class InputFileReader;

// The filters applied to the working copy.
struct AppliedFilters {
    bool rumble = false;
    int hissPasses = 0;
    bool hum = false;
    // The sum of the treble steps applied, negative for a cut.
    int treble = 0;
    std::wstring graphicProfileName;
};

class FilterState {
public:
    // What the filter state reaches of the rest of the document.
    struct Context {
        // The channel gains travel with the applied filters in a session.
        InputFileReader &reader;
        // The document's filter settings (the interactive "Settings" group's).
        std::function<FilterOptions &()> settings;
        // Reading gains makes the peak unknown.
        std::function<void()> forgetPeak;
    };

    explicit FilterState(Context context) : c_(std::move(context)) {}
    FilterState(const FilterState &) = delete;
    FilterState &operator=(const FilterState &) = delete;

    // Nothing applied, nothing filtered, both profiles empty and trusted.
    void Reset();

    AppliedFilters &Applied() { return applied_; }
    const AppliedFilters &Applied() const { return applied_; }
    // Anything filtered, or any filter on record.
    bool AreFiltersApplied() const;
    bool IsFiltered() const { return filtered_; }
    void SetFiltered(bool on) { filtered_ = on; }
    int64_t GetStopPosition() const { return stopPosition_; }
    void SetStopPosition(int64_t position) { stopPosition_ = position; }
    int GetActiveFilters() const { return activeFilters_; }
    void SetActiveFilters(int filters) { activeFilters_ = filters; }

    std::array<NoiseProfile, 2> &GetNoiseProfiles() { return profiles_; }
    NoiseProfile &GetNoiseProfile(int index) { return profiles_[index == 0 ? 0 : 1]; }
    bool IsSecondProfileInUse() const { return secondProfileInUse_; }
    void SetSecondProfileInUse(bool on) { secondProfileInUse_ = on; }

    // The filter settings a restore runs again: the current ones with the record of what was applied
    // taking precedence; TakeAppliedIntoSettings writes the same into the settings.
    FilterOptions GetFiltersAsApplied() const;
    void TakeAppliedIntoSettings();

    // The session form: applied filters, channel gains and the first profile's range
    // (SerializeAppliedFilters); the second profile and the filter settings (SerializeProfiles, with
    // the archive's record-versions flag deciding the settings' form).
    void SerializeAppliedFilters(ArchiveHelper &ar);
    void SerializeProfiles(ArchiveHelper &ar);

private:
    Context c_;
    AppliedFilters applied_;
    bool filtered_ = false;
    int64_t stopPosition_ = 0;
    int activeFilters_ = 0;
    std::array<NoiseProfile, 2> profiles_;
    bool secondProfileInUse_ = false;
};
