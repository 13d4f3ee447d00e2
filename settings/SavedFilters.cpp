#include "settings/SavedFilters.h"

#include "foundation/Exceptions.h"
#include "foundation/Format.h"

#include <algorithm>

namespace {

// The numbers the first versions always read and cleared; entries beyond run on without gaps.
constexpr unsigned kFixedEntries = SavedFilters::FixedEntries;
constexpr int kDefaultRate = 44100;

wchar_t LowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EqualNoCaseAscii(const std::wstring &a, const std::wstring &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

} // namespace

SavedFilter::SavedFilter() {
    Profile.SetRateInUse(kDefaultRate);
}

SavedFilter::SavedFilter(const std::wstring &name, const EqualizerProfile &profile) : SavedFilter() {
    Name = name;
    profile.SavePoints(Points);
}

const OptionsSettingList &SavedFilters::GetSettingsList() {
    return OptionsSettingList::GetEmpty();
}

SavedFilters::SavedFilters() : Options(&GetSettingsList()) {}

SavedFilters::SavedFilters(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), std::move(store)) {}

void SavedFilters::SetDefaults() {
    filters_.clear();
}

std::wstring SavedFilters::GetEntryKey(unsigned n) {
    return Format(L"Filt%02u", n);
}

void SavedFilters::Load(OptionsStore &store) {
    filters_.clear();
    for (unsigned n = 0;; ++n) {
        std::wstring name;
        store.ReadString(GetEntryKey(n).c_str(), name, std::wstring());
        if (name.empty()) {
            // The first hundred may have gaps; a save leaves none after them.
            if (n < kFixedEntries)
                continue;
            knownKeys_ = std::max(knownKeys_, n);
            break;
        }
        // A numbered key's own text is no curve (in JSON it would even pass for Base64).
        if (IsReservedName(name))
            continue;
        SavedFilter filter;
        if (!store.ReadBinary(name.c_str(), filter.Points))
            continue;
        filter.Name = name;
        filters_.push_back(std::move(filter));
    }
}

void SavedFilters::Save(OptionsStore &store, bool) {
    unsigned n = 0;
    for (const SavedFilter &filter : filters_) {
        if (filter.Name.empty() || filter.Points.IsEmpty() || IsReservedName(filter.Name))
            continue;
        store.WriteString(GetEntryKey(n).c_str(), filter.Name);
        store.WriteBinary(filter.Name.c_str(), filter.Points);
        ++n;
    }
    // Numbered keys of a longer list would otherwise be read back. Deleting a key that is not there
    // changes nothing, so every number this collection has met is cleared.
    knownKeys_ = std::max(knownKeys_, n);
    for (unsigned m = n; m < knownKeys_; ++m)
        store.DeleteValue(GetEntryKey(m).c_str());
}

SavedFilter &SavedFilters::ElementAt(int index) {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return filters_[static_cast<size_t>(index)];
}

const SavedFilter &SavedFilters::ElementAt(int index) const {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return filters_[static_cast<size_t>(index)];
}

int SavedFilters::Find(const std::wstring &name) const {
    for (size_t i = 0; i < filters_.size(); ++i)
        if (filters_[i].Name == name)
            return static_cast<int>(i);
    return -1;
}

bool SavedFilters::Contains(const std::wstring &name) const {
    return Find(name) >= 0;
}

bool SavedFilters::GetProfile(const std::wstring &name, EqualizerProfile &profile) {
    const int index = Find(name);
    if (index < 0)
        return false;
    SavedFilter &filter = filters_[static_cast<size_t>(index)];
    // From a fresh profile every time: points stored without a rate are read at the fresh profile's,
    // and a second call must give what the first gave.
    EqualizerProfile filled = SavedFilter().Profile;
    try {
        filled.SetPoints(filter.Points);
    } catch (const InvalidArgException &) {
        return false;
    }
    filter.Profile = filled;
    // The curve is loaded where the profile is used: it keeps the rate of its recordings.
    profile.TakeCurve(filled);
    return true;
}

bool SavedFilters::HoldsCurve(const std::wstring &name, const EqualizerProfile &profile) {
    EqualizerProfile saved;
    if (profile.IsTableMode() || !GetProfile(name, saved))
        return false;
    return saved.GetPoints() == profile.GetPoints() && saved.GetSampleRate() == profile.GetSampleRate();
}

bool SavedFilters::SetProfile(const std::wstring &name, const EqualizerProfile &profile) {
    if (CheckName(name) != NameCheck::Valid)
        return false;
    SavedFilter filter(name, profile);
    const int index = Find(name);
    if (index >= 0) {
        SavedFilter &existing = filters_[static_cast<size_t>(index)];
        existing.Name = filter.Name;
        existing.Points = filter.Points;
    } else {
        filters_.push_back(std::move(filter));
    }
    return true;
}

bool SavedFilters::Remove(const std::wstring &name) {
    const int index = Find(name);
    if (index < 0)
        return false;
    filters_.erase(filters_.begin() + index);
    return true;
}

SavedFilters::NameCheck SavedFilters::CheckName(const std::wstring &name) const {
    if (name.empty())
        return NameCheck::Empty;
    if (IsReservedName(name))
        return NameCheck::ReservedKey;
    // Replacing a filter under its own name is always allowed.
    if (Contains(name))
        return NameCheck::Valid;
    for (const SavedFilter &filter : filters_)
        if (EqualNoCaseAscii(filter.Name, name))
            return NameCheck::CaseClash;
    return NameCheck::Valid;
}

bool SavedFilters::IsReservedName(const std::wstring &name) {
    static const std::wstring prefix = L"filt";
    if (name.size() <= prefix.size() || !EqualNoCaseAscii(name.substr(0, prefix.size()), prefix))
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (name[i] < L'0' || name[i] > L'9')
            return false;
    return true;
}
