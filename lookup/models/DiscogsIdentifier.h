/*
 * Declares a small text-only record that can be copied, reset, loaded and saved.
 */
#pragma once
// An identifier (barcode, matrix number ...) of a Discogs release.
#include "settings/Options.h"

#include <string>

class DiscogsIdentifier : public Options {
public:
    DiscogsIdentifier();
    DiscogsIdentifier(const DiscogsIdentifier &other);
    DiscogsIdentifier &operator=(const DiscogsIdentifier &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    std::wstring Description;
    std::wstring Type;
    // Kept as text because an identifier need not be a number: a matrix number may hold letters.
    std::wstring Value;
};
