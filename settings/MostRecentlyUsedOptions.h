#pragma once
// The last few texts a user entered in a combo box, most recent first, stored under numbered keys
// (the prefix followed by 1, 2, 3 ...). In memory the list may hold one entry more than its maximum;
// the store holds at most the maximum.
#include "settings/Options.h"

#include <cstddef>
#include <string>
#include <vector>

class MostRecentlyUsedOptions : public Options {
public:
    MostRecentlyUsedOptions(const std::wstring &keyPrefix, size_t maximum);
    MostRecentlyUsedOptions(const std::wstring &keyPrefix, size_t maximum,
                            std::shared_ptr<OptionsStore> store);
    MostRecentlyUsedOptions(const MostRecentlyUsedOptions &other);
    MostRecentlyUsedOptions &operator=(const MostRecentlyUsedOptions &other);

    // Empties the list.
    void SetDefaults() override;
    // Reads the keys 1 to the maximum; missing and empty ones leave no gap.
    void Load(OptionsStore &store) override;
    // Writes the entries under keys 1, 2 ... and deletes the remaining keys up to the maximum.
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    bool operator==(const MostRecentlyUsedOptions &other) const;
    bool operator!=(const MostRecentlyUsedOptions &other) const { return !(*this == other); }

    // Puts the text first (it is not looked for among the entries); when the list already holds more
    // than the maximum, the last entry goes first.
    void Add(const std::wstring &text);
    std::wstring GetAt(size_t index) const { return entries_[index]; }
    size_t GetCount() const { return entries_.size(); }
    void RemoveAt(size_t index) { entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index)); }

    const std::wstring &GetKeyPrefix() const { return keyPrefix_; }
    size_t GetMaximum() const { return maximum_; }
    const std::vector<std::wstring> &GetEntries() const { return entries_; }

private:
    std::wstring GetKey(size_t position) const;

    std::wstring keyPrefix_;
    size_t maximum_;
    std::vector<std::wstring> entries_;
};

// The recent external-encoder command lines: "Para1" to "Para6".
class MruEncoderParameters : public MostRecentlyUsedOptions {
public:
    MruEncoderParameters() : MostRecentlyUsedOptions(L"Para", 6) {}
    explicit MruEncoderParameters(std::shared_ptr<OptionsStore> store)
        : MostRecentlyUsedOptions(L"Para", 6, std::move(store)) {}
};

// The recent output naming rules: "Rule1" to "Rule4".
class MruRules : public MostRecentlyUsedOptions {
public:
    MruRules() : MostRecentlyUsedOptions(L"Rule", 4) {}
    explicit MruRules(std::shared_ptr<OptionsStore> store)
        : MostRecentlyUsedOptions(L"Rule", 4, std::move(store)) {}
};
