#pragma once
// The user's named graphic-equaliser curves: the group "Filters" of the root settings, of which there
// is one, shared by pointer with both processing groups and every FilterOptions.
//
// In its store section the n-th name is kept as text under "Filt%02u" of n ("Filt00", ..., "Filt99",
// "Filt100", ...) and each curve as a binary value under the filter's own name. Since names and the
// numbered keys share that section, a name of the form "Filt" and digits can never be a filter's.
#include "settings/BinaryValue.h"
#include "settings/EqualizerProfile.h"
#include "settings/Options.h"

#include <string>
#include <vector>

class SavedFilter {
public:
    // Empty name and points; a default profile at 44100 Hz.
    SavedFilter();
    // The name, and the profile's points as SavePoints writes them; a default profile.
    SavedFilter(const std::wstring &name, const EqualizerProfile &profile);

    // Scratch space filled from Points on request; only Name and Points are stored.
    EqualizerProfile Profile;
    BinaryValue Points;
    std::wstring Name;
};

class SavedFilters : public Options {
public:
    // Why a name cannot take a new filter.
    enum class NameCheck {
        Valid,
        Empty,
        // "Filt" and digits, in any letter case: it would land on one of the numbered keys.
        ReservedKey,
        // Another filter's name in other letter case: the registry keeps value names without regard
        // to case, so the two curves would overwrite each other there.
        CaseClash,
    };

    // "Filt00" to "Filt99" are always read and cleared; numbers above run on without gaps.
    static constexpr unsigned FixedEntries = 100;

    SavedFilters();
    explicit SavedFilters(std::shared_ptr<OptionsStore> store);
    // The collection is never duplicated: no copy, and assignment leaves the list as it is.
    SavedFilters(const SavedFilters &) = delete;
    SavedFilters &operator=(const SavedFilters &) { return *this; }
    // Two collections never compare equal.
    bool operator==(const SavedFilters &) const { return false; }

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    // Every numbered entry that names a filter with a stored curve, in number order.
    void Load(OptionsStore &store) override;
    // Numbers from 0 without gaps; numbered keys left over from a longer list are deleted.
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    int GetCount() const { return static_cast<int>(filters_.size()); }
    // Raises InvalidArgException for an index outside 0 .. count - 1.
    SavedFilter &ElementAt(int index);
    const SavedFilter &ElementAt(int index) const;
    // Names compare exactly (case-sensitive); the first match counts.
    bool Contains(const std::wstring &name) const;
    // Fills the profile from the first filter of that name (its rate in use stays); false, profile
    // untouched, when there is none or its stored points are damaged.
    bool GetProfile(const std::wstring &name, EqualizerProfile &profile);
    // True when the filter of that name holds this curve: the same points drawn at the same rate, in
    // point form. Where the curve is used does not matter.
    bool HoldsCurve(const std::wstring &name, const EqualizerProfile &profile);
    // Replaces the points of the filter of that name in its place, or appends a new filter. False,
    // changing nothing, for a name CheckName refuses.
    bool SetProfile(const std::wstring &name, const EqualizerProfile &profile);
    bool Remove(const std::wstring &name);

    NameCheck CheckName(const std::wstring &name) const;
    static bool IsReservedName(const std::wstring &name);
    // The numbered key of entry n: "Filt%02u".
    static std::wstring GetEntryKey(unsigned n);

private:
    int Find(const std::wstring &name) const;

    std::vector<SavedFilter> filters_;
    // Numbered keys from 0 up to this may be in the store: the most any load or save met.
    unsigned knownKeys_ = FixedEntries;
};
