// The filter state and its session form: see FilterState.h.
#include "document/FilterState.h"

#include "audio/InputFileReader.h"
#include "foundation/ArchiveHelper.h"
#include "settings/FilterOptions.h"

#include <algorithm>

namespace {

// The record of what was applied decides what runs again, whatever the filter dialog held when the
// session was written; the other values of the filters come from the session's settings.
void TakeAppliedRecord(const AppliedFilters &applied, FilterOptions &filters) {
    filters.HissEnabled = applied.hissPasses > 0;
    // With no passes on record the hiss filter goes off, but its subtract value stays as the
    // settings had it.
    if (applied.hissPasses > 0)
        filters.HissSubtractValue = applied.hissPasses;
    filters.Treble = applied.treble;
    filters.TrebleEnabled = applied.treble != 0;
    filters.RumbleEnabled = applied.rumble;
    filters.HumEnabled = applied.hum;
    // These two do not come from the record: whatever the settings held, the mode becomes Replace
    // and EqEnabled goes off.
    filters.Replace = FilterApplyMode::Replace;
    filters.EqEnabled = false;
    // An empty name leaves GraphicFilter as the settings have it; it is not cleared here.
    if (!applied.graphicProfileName.empty())
        filters.GraphicFilter = applied.graphicProfileName;
}

} // namespace

void FilterState::Reset() {
    applied_ = AppliedFilters();
    filtered_ = false;
    stopPosition_ = 0;
    activeFilters_ = 0;
    secondProfileInUse_ = false;
    // The range and verdict are set here as well, so both profiles start from the same state
    // whatever Clear covers.
    for (NoiseProfile &profile : profiles_) {
        profile.Clear();
        profile.sourceStart = profile.sourceEnd = 0;
        profile.verdict = NoiseProfile::OnlyNoise;
    }
}

bool FilterState::AreFiltersApplied() const {
    const AppliedFilters &f = applied_;
    // Treble is a running sum, so steps of +2 and -2 leave 0 on record; filtered_ can still report
    // such audio as filtered.
    return filtered_ || f.rumble || f.hissPasses != 0 || f.hum || f.treble != 0 ||
           !f.graphicProfileName.empty();
}

FilterOptions FilterState::GetFiltersAsApplied() const {
    // This is a copy, so the record is laid over it and the document's own settings stay
    // unchanged.
    FilterOptions filters = c_.settings();
    TakeAppliedRecord(applied_, filters);
    return filters;
}

void FilterState::TakeAppliedIntoSettings() {
    // Here the record is written through the reference, so the document's settings themselves
    // change.
    TakeAppliedRecord(applied_, c_.settings());
}

void FilterState::SerializeAppliedFilters(ArchiveHelper &ar) {
    NoiseProfile &first = profiles_[0];
    if (ar.IsStoring()) {
        // The order and widths written here must match the reads below: four ints, two floats,
        // then two positions narrowed to 32 bits.
        ar.WriteInt(applied_.rumble ? 1 : 0);
        ar.WriteInt(applied_.hissPasses);
        ar.WriteInt(applied_.hum ? 1 : 0);
        ar.WriteInt(applied_.treble);
        ar.WriteFloat(c_.reader.leftGain);
        ar.WriteFloat(c_.reader.rightGain);
        ar.SerializeInt64As32(first.sourceStart);
        ar.SerializeInt64As32(first.sourceEnd);
        return;
    }
    // Everything is read into locals first, so a read that throws leaves the record, gains and
    // range as they were.
    int32_t rumble = 0, hiss = 0, hum = 0, treble = 0;
    float left = 1.0f, right = 1.0f;
    ar.ReadInt(rumble).ReadInt(hiss).ReadInt(hum).ReadInt(treble).ReadFloat(left).ReadFloat(right);
    int64_t profileStart = 0, profileEnd = 0;
    ar.SerializeInt64As32(profileStart);
    ar.SerializeInt64As32(profileEnd);
    applied_.rumble = rumble != 0;
    // Out-of-range values are pulled to the nearest limit: 7 passes become 3, and -1 becomes 0,
    // which counts as hiss off.
    applied_.hissPasses = std::clamp(hiss, 0, 3);
    applied_.hum = hum != 0;
    applied_.treble = std::clamp(treble, -6, 6);
    c_.reader.leftGain = left;
    c_.reader.rightGain = right;
    first.sourceStart = profileStart;
    first.sourceEnd = profileEnd;
    // Sessions with record versions were written after the profile had been checked.
    first.verdict = (ar.GetFlags() & 0x800) ? NoiseProfile::OnlyNoise : NoiseProfile::NotChecked;
    // A cached peak was measured at the gains just replaced.
    c_.forgetPeak();
}

void FilterState::SerializeProfiles(ArchiveHelper &ar) {
    NoiseProfile &second = profiles_[1];
    FilterOptions &filters = c_.settings();
    // The flag picks the layout for storing and loading alike, so it must be the same on both
    // sides or the reads go out of step.
    const bool versioned = (ar.GetFlags() & 0x800) != 0;
    if (ar.IsStoring()) {
        ar.WriteInt(secondProfileInUse_ ? 1 : 0);
        ar.SerializeInt64As32(second.sourceStart);
        ar.SerializeInt64As32(second.sourceEnd);
        if (versioned)
            filters.Serialize(ar);
        else
            filters.Profile.Serialize(ar);
        return;
    }
    int32_t inUse = 0;
    ar.ReadInt(inUse);
    int64_t profileStart = 0, profileEnd = 0;
    ar.SerializeInt64As32(profileStart);
    ar.SerializeInt64As32(profileEnd);
    // This loads straight into the document's settings, not into a local, and comes before the
    // second profile's members are assigned.
    if (versioned)
        filters.Serialize(ar);
    else
        filters.Profile.Serialize(ar);
    secondProfileInUse_ = inUse != 0;
    second.sourceStart = profileStart;
    second.sourceEnd = profileEnd;
    second.verdict = versioned ? NoiseProfile::OnlyNoise : NoiseProfile::NotChecked;
}
