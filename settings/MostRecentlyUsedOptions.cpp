/*
 * Keeps a short history of texts in memory and mirrors it to numbered keys of a store. The keys
 * are built from prefix and position, so loading and saving address the store directly instead of
 * going through the base's typed operations by code name. Add changes memory only; a later Save
 * carries it to the store.
 */
#include "settings/MostRecentlyUsedOptions.h"

#include "foundation/Format.h"

namespace {

// The recent-item lists have no declarations; they share this one empty list.
const OptionsSettingList &GetMruSettingsList() {
    static const OptionsSettingList empty;
    return empty;
}

} // namespace

MostRecentlyUsedOptions::MostRecentlyUsedOptions(const std::wstring &keyPrefix, size_t maximum)
    : Options(&GetMruSettingsList()), keyPrefix_(keyPrefix), maximum_(maximum) {}

MostRecentlyUsedOptions::MostRecentlyUsedOptions(const std::wstring &keyPrefix, size_t maximum,
                                                 std::shared_ptr<OptionsStore> store)
    : Options(&GetMruSettingsList(), std::move(store)), keyPrefix_(keyPrefix), maximum_(maximum) {}

// The assignment also takes over the linked group, which the base copy constructor leaves null.
MostRecentlyUsedOptions::MostRecentlyUsedOptions(const MostRecentlyUsedOptions &other)
    : Options(other), maximum_(0) {
    *this = other;
}

MostRecentlyUsedOptions &MostRecentlyUsedOptions::operator=(const MostRecentlyUsedOptions &other) {
    Options::operator=(other);
    keyPrefix_ = other.keyPrefix_;
    maximum_ = other.maximum_;
    entries_ = other.entries_;
    return *this;
}

// Positions count from 1: entries_[0] with prefix "Para" belongs to "Para1".
std::wstring MostRecentlyUsedOptions::GetKey(size_t position) const {
    return Format(L"%s%d", keyPrefix_, static_cast<int>(position));
}

void MostRecentlyUsedOptions::SetDefaults() {
    entries_.clear();
}

void MostRecentlyUsedOptions::Load(OptionsStore &store) {
    entries_.clear();
    for (size_t n = 1; n <= maximum_; ++n) {
        std::wstring text;
        store.ReadCString(GetKey(n).c_str(), text, std::wstring());
        // If keys 1 and 3 hold text and 2 is empty, they become entries 0 and 1; the next Save
        // moves them to keys 1 and 2 and deletes 3.
        if (!text.empty())
            entries_.push_back(text);
    }
}

void MostRecentlyUsedOptions::Save(OptionsStore &store, bool) {
    // Running over keys rather than entries leaves a surplus entry unwritten and stops leftovers
    // of a longer list from returning on the next Load.
    for (size_t n = 1; n <= maximum_; ++n) {
        std::wstring key = GetKey(n);
        if (n <= entries_.size())
            store.WriteCString(key.c_str(), entries_[n - 1]);
        else
            store.DeleteValue(key.c_str());
    }
}

bool MostRecentlyUsedOptions::operator==(const MostRecentlyUsedOptions &other) const {
    return keyPrefix_ == other.keyPrefix_ && maximum_ == other.maximum_ && entries_ == other.entries_;
}

void MostRecentlyUsedOptions::Add(const std::wstring &text) {
    // With a maximum of 6, seven entries shrink to six here and the insert makes seven again.
    if (entries_.size() > maximum_)
        RemoveAt(entries_.size() - 1);
    entries_.insert(entries_.begin(), text);
}
